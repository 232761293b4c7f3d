// The account's settings that have no other home: the app icon, the business
// profile, the sign-in methods linked to the account, the external sign-in
// through an identity provider and the Yandex Disk connection. For the last
// two the server also plays the provider: it hands out authorization URLs on
// the provider's host, and /__test/external/flow tells a test the code and
// the receipt the provider would send the browser back with. A code and a
// receipt are each accepted once.

import { randomBytes } from 'node:crypto';

import { failure } from '../lib/app.mjs';

const APP_ICONS = ['free1', 'free2', 'free3', 'free4', 'free5', 'free6', 'free7',
  ...Array.from({ length: 18 }, (_, i) => `pro${i + 1}`)];
const AUTH_HOSTS = { yandex: 'oauth.yandex.ru', vk: 'id.vk.com' };
const token = () => randomBytes(12).toString('hex');
const text = (v) => (typeof v === 'string' ? v : '');

export default function settingsRoutes(app, deps) {
  const { store, tokens } = deps;
  const auth = { auth: true };
  // Flows by intent id: { kind, provider, userId, state, clientProof, code, receipt, codeUsed, receiptUsed, link }.
  const flows = new Map();
  deps.settingsFlows = flows;

  // A test may make the provider point somewhere else (a foreign host).
  let authorizationOrigin = null;

  const newFlow = (kind, provider, userId, extra = {}) => {
    const flow = {
      kind, provider, userId, intentId: token(), state: token(), clientProof: token(), code: token(), receipt: token(),
      codeUsed: false, receiptUsed: false, ...extra,
    };
    flows.set(flow.intentId, flow);
    const host = authorizationOrigin ?? `https://${kind === 'cloud' ? AUTH_HOSTS.yandex : AUTH_HOSTS[provider]}`;
    return { flow, url: `${host}/authorize?client_id=velmina&state=${flow.state}` };
  };

  // Spends the code (with its state) or the receipt of the flow.
  const spend = (flow, body) => {
    if (typeof body?.code === 'string') {
      if (flow.codeUsed || body.code !== flow.code || body.state !== flow.state) throw failure(400, 'Код уже использован или неверен');
      flow.codeUsed = true;
      return;
    }
    if (flow.receiptUsed || body?.receipt !== flow.receipt) throw failure(400, 'Квитанция уже использована или неверна');
    flow.receiptUsed = true;
  };

  // ---- app icon

  app.post('/api/settings/app-icon', ({ user, body }) => {
    const icon = text(body?.icon);
    if (!APP_ICONS.includes(icon)) throw failure(400, 'Иконка недоступна');
    // A test may make the server choose another icon than the one asked for.
    const chosen = user.forcedAppIcon ?? icon;
    user.settings = { ...user.settings, selectedAppIcon: chosen };
    return { success: true, icon: chosen };
  }, auth);

  // ---- business profile

  // The permissions a test may narrow through user.businessPermissions.
  app.get('/api/business-profile', ({ user }) => ({
    success: true, businessProfile: user.businessProfile ?? null, isBusiness: user.accountType === 'business',
    canEdit: true, canEnable: true, canDisable: true, ...(user.businessPermissions ?? {}),
  }), auth);

  app.put('/api/business-profile', ({ user, body }) => {
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw failure(400, 'JSON object expected');
    if (!text(body.companyName).trim()) return { success: false, message: 'Укажите название компании', error: 'companyName' };
    user.businessProfile = { ...body, enabled: true };
    user.accountType = 'business';
    return { success: true, user: { ...store.publicUser(user), accountType: 'business', businessProfile: user.businessProfile } };
  }, auth);

  app.delete('/api/business-profile', ({ user }) => {
    user.businessProfile = null;
    user.accountType = 'personal';
    return { success: true, user: { ...store.publicUser(user), accountType: 'personal', businessProfile: null } };
  }, auth);

  // ---- linked sign-in methods

  const linked = (user) => (user.linkedProviders ??= {});

  const management = (user, body) => {
    if (body?.managementToken === `manage-${user.id}`) return;
    if (!deps.takeManagementToken?.(user.id, body?.managementToken)) throw failure(403, 'Подтвердите управление аккаунтом');
  };

  // The linked methods as the sign-in methods page reads them; a test may
  // give {"externalLinks"} (any entries) and {"availableProviders"} through
  // /__test/external/settings.
  app.get('/api/account/external', ({ user }) => {
    const providers = Object.entries(linked(user)).map(([provider, info]) => ({ provider, ...info }));
    return {
      success: true,
      providers,
      links: user.externalLinks ?? providers,
      availableProviders: user.availableProviders ?? ['yandex', 'vk'],
      externalConfirmationProviders: user.externalConfirmationProviders ?? [],
    };
  }, auth);

  // The providers that confirm a new sign-in are set on
  // /api/account-security/settings, with the login protection's switches
  // (routes/account-security.mjs).

  app.post('/__test/external/settings', ({ body }) => {
    const user = store.user(text(body?.userId));
    if (!user) throw failure(400, 'no user');
    for (const key of ['externalLinks', 'availableProviders', 'externalConfirmationProviders']) {
      if (body[key] !== undefined) user[key] = body[key];
    }
    return { ok: true };
  });

  app.get('/api/auth/external/capabilities', () => ({ success: true, providers: ['yandex', 'vk'] }));

  for (const provider of Object.keys(AUTH_HOSTS)) {
    // Sign-in flows of somebody not signed in (or adding an account).
    for (const action of ['start', 'confirmation/start']) {
      app.post(`/api/auth/${provider}/${action}`, ({ body }) => {
        if (!text(body?.clientInstanceId)) throw failure(400, 'clientInstanceId expected');
        const { flow, url } = newFlow('auth', provider, null);
        return { success: true, authorizationUrl: url, intentId: flow.intentId, clientProof: flow.clientProof, state: flow.state };
      });
    }
    for (const action of ['finish', 'finish-code']) {
      app.post(`/api/auth/${provider}/${action}`, ({ body }) => {
        const flow = flows.get(text(body?.intentId));
        if (!flow || flow.kind !== 'auth' || flow.provider !== provider || body?.clientProof !== flow.clientProof) {
          throw failure(400, 'Вход не найден');
        }
        spend(flow, body);
        if (flow.registration && body?.acceptTerms !== true) {
          // The code is spent; a new receipt finishes the registration.
          flow.receipt = token();
          flow.receiptUsed = false;
          return { success: true, registrationRequired: true, receipt: flow.receipt, termsVersion: '2026-1', profile: flow.profile ?? { name: 'Иван Петров', email: '' } };
        }
        if (flow.requireVerification) return { success: true, requireVerification: true, email: flow.requireVerification };
        if (flow.loginChallenge) return { success: true, requireLoginChallenge: true, challengeId: store.newId() };
        if (flow.linked) return { success: true, linked: true };
        let user;
        if (flow.registration) {
          // The new account takes the form's name and address.
          const name = text(body?.name).trim();
          if (!name || !text(body?.termsVersion)) throw failure(400, 'Заполните форму');
          user = store.addPhoneUser({ phone: '', username: name });
          user.email = text(body?.email).trim();
        } else {
          user = store.user(flow.signsIn ?? store.findUserByLogin('boris@velmina.test').id);
        }
        const userId = user.id;
        const sid = store.addSession(userId).id;
        return { success: true, token: tokens.access(userId, undefined, sid), refreshToken: tokens.refresh(userId, undefined, sid), user: store.publicUser(user) };
      });
    }
    // Linking a method to the signed-in account.
    app.post(`/api/account/external/${provider}/start`, ({ user, body }) => {
      management(user, body);
      const { flow, url } = newFlow('auth', provider, user.id, { link: true });
      return { success: true, authorizationUrl: url, intentId: flow.intentId, clientProof: flow.clientProof, state: flow.state };
    }, auth);
    for (const action of ['finish', 'finish-code']) {
      app.post(`/api/account/external/${provider}/${action}`, ({ user, body }) => {
        management(user, body);
        const flow = flows.get(text(body?.intentId));
        if (!flow || !flow.link || flow.userId !== user.id || body?.clientProof !== flow.clientProof) throw failure(400, 'Вход не найден');
        spend(flow, body);
        linked(user)[provider] = { linkedAt: new Date(store.now()).toISOString() };
        return { success: true, linked: true };
      }, auth);
    }
    app.post(`/api/account/external/${provider}/unlink`, ({ user, body }) => {
      management(user, body);
      const seeded = (user.externalLinks ?? []).some((l) => l?.provider === provider);
      if (!linked(user)[provider] && !seeded) return { success: false, error: 'Способ входа не привязан' };
      delete linked(user)[provider];
      if (user.externalLinks) user.externalLinks = user.externalLinks.filter((l) => l?.provider !== provider);
      return { success: true };
    }, auth);
  }

  // ---- Yandex Disk

  // The Disk as the screen reads it: connection, consent, auto-save, space
  // and copy jobs; the own attachments come newest first, two a page, the
  // cursor being the last id of a page.
  const disk = (user) => (user.yandexDisk ??= {
    connected: false, available: true, needsReconnect: false, autoSave: false, consentVersion: 'v1',
    space: null, jobs: [], files: ['a.txt', 'b.txt', 'c.txt'].map((name) => ({ id: name, name, size: 1_500_000 })),
  });

  app.post('/api/cloud/yandex/connect', ({ user, body }) => {
    if (body?.accept !== true) throw failure(400, 'Примите условия');
    const { flow, url } = newFlow('cloud', 'yandex', user.id);
    return { success: true, authorizationUrl: url, intentId: flow.intentId, state: flow.state };
  }, auth);

  for (const action of ['finish', 'finish-code']) {
    app.post(`/api/cloud/yandex/${action}`, ({ user, body }) => {
      const flow = flows.get(text(body?.intentId));
      if (!flow || flow.kind !== 'cloud' || flow.userId !== user.id) return { success: false, error: 'bad_intent', message: 'Подключение не найдено' };
      spend(flow, body);
      disk(user).connected = true;
      return { success: true, connected: true };
    }, auth);
  }

  const status = (user) => {
    const { files, ...shown } = disk(user);
    return { success: true, error: null, ...shown, space: shown.space ?? undefined };
  };
  app.get('/api/cloud/yandex/status', ({ user }) => status(user), auth);
  app.post('/api/cloud/yandex/space', ({ user }) => {
    const d = disk(user);
    if (d.connected) d.space = { total: 10 * 2 ** 30, used: 2.5 * 2 ** 30, checkedAt: '20.12.2026 06:00', ...(d.space ?? {}) };
    return status(user);
  }, auth);
  app.post('/api/cloud/yandex/preferences', ({ user, body }) => {
    const d = disk(user);
    if (!d.connected) throw failure(400, 'Диск не подключён');
    if (body?.enabled === true && (body?.accept !== true || body?.consentVersion !== d.consentVersion)) {
      return { success: false, error: 'consent', message: 'Примите условия автосохранения' };
    }
    d.autoSave = body?.enabled === true;
    return status(user);
  }, auth);
  app.post('/api/cloud/yandex/disconnect', ({ user }) => {
    Object.assign(disk(user), { connected: false, autoSave: false, needsReconnect: false, space: null });
    return status(user);
  }, auth);
  app.post('/api/cloud/yandex/archive', ({ user, body }) => {
    const d = disk(user);
    const file = d.files.find((f) => f.id === body?.assetId);
    if (!d.connected || !file) return { success: false, error: 'not_found', message: 'Вложение не найдено' };
    d.jobs = [...d.jobs, { name: file.name, status: 'queued' }];
    return { success: true, queued: true };
  }, auth);
  app.get('/api/cloud/yandex/files', ({ user, query }) => {
    const before = text(query.before);
    const older = [...disk(user).files].sort((a, b) => (a.id < b.id ? 1 : -1)).filter((f) => !before || f.id < before);
    const files = older.slice(0, 2);
    return { success: true, files, next: older.length > 2 ? files.at(-1).id : undefined };
  }, auth);

  // The account's own cloud; a user given {"cloud": null} has none (404).
  app.get('/api/storage/status', ({ user }) => {
    if (user.cloudStorage === null) throw failure(404, 'Not found');
    return { success: true, cloud: user.cloudStorage ?? { usedBytes: 3 * 2 ** 30, limitBytes: 16 * 2 ** 30, overLimit: false } };
  }, auth);

  // {"userId", "disk": fields to set, "cloud": the storage map or null}.
  app.post('/__test/cloud', ({ body }) => {
    const user = store.user(text(body?.userId));
    if (!user) throw failure(400, 'no user');
    if (body.disk && typeof body.disk === 'object') Object.assign(disk(user), body.disk);
    if (body.cloud !== undefined) user.cloudStorage = body.cloud;
    return { ok: true, disk: disk(user) };
  });

  // ---- switches for tests

  app.get('/__test/external/flow', () => {
    const last = [...flows.values()].at(-1);
    if (!last) throw failure(400, 'no flow');
    return { ok: true, ...last };
  });

  // For the last flow: {"registration": true} makes its finish ask for a
  // registration (with {"profile"} as the provider's profile) and then make
  // the account; {"requireVerification": email}, {"loginChallenge": true}
  // and {"linked": true} make it answer those instead; {"signsIn": userId}
  // names who it signs in. {"origin"} where authorization URLs point;
  // {"appIcon"} the icon the server picks.
  app.post('/__test/external/config', ({ body }) => {
    const last = [...flows.values()].at(-1);
    if (last && typeof body?.registration === 'boolean') last.registration = body.registration;
    if (last && body?.profile && typeof body.profile === 'object') last.profile = body.profile;
    if (last && typeof body?.requireVerification === 'string') last.requireVerification = body.requireVerification;
    if (last && typeof body?.loginChallenge === 'boolean') last.loginChallenge = body.loginChallenge;
    if (last && typeof body?.linked === 'boolean') last.linked = body.linked;
    if (last && typeof body?.signsIn === 'string') last.signsIn = body.signsIn;
    if (body?.origin !== undefined) authorizationOrigin = body.origin;
    if (typeof body?.userId === 'string' && body.appIcon !== undefined) {
      const user = store.user(body.userId);
      if (user) user.forcedAppIcon = body.appIcon ?? undefined;
    }
    return { ok: true };
  });

  deps.resetSettingsFlows = () => {
    flows.clear();
    authorizationOrigin = null;
  };
}
