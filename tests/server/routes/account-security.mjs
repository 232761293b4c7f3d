// The account's login protection under /api/account-security: the status,
// the option switches, the authenticator (its current code is shown to tests
// at /__test/codes under "totp"), recovery codes, the password, trusted
// devices (the header "X-Velmina-Trusted-Device" is checked against the
// enrolled tokens), login approvals, emergency protection and the set-up
// mark. Every change needs a management token from "authorize", which serves
// one change (the authenticator's start and confirm share one).
// Test switches: POST /__test/account-security {userId, ...} sets the
// account's fields ("passwordAvailable", "emailAvailable", "phoneAvailable",
// "challenge": true to answer "authorize" with a login challenge, "setupSeen",
// "recoveryCodesRemaining", "pending",
// "events"); GET /__test/account-security?userId= shows them with the last
// trusted-device header received.

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';
import { bandsPng } from '../lib/seed-pictures.mjs';

const OPTION_KEYS = ['emailEnabled', 'requireApproval', 'blockNewDevices', 'notifications'];

export default function accountSecurityRoutes(app, deps) {
  const { store } = deps;
  const auth = { auth: true };
  let accounts = new Map();
  let tokens = new Map();
  let next = 1;
  deps.resetLoginSecurity = () => {
    accounts = new Map();
    tokens = new Map();
  };
  // Management tokens are shared with the other account pages' routes and
  // the management challenge: one issued here is spent by the first change.
  deps.issueManagementToken = (userId) => {
    const issued = randomBytes(16).toString('hex');
    tokens.set(issued, { userId });
    return issued;
  };
  deps.takeManagementToken = (userId, value) => {
    const entry = typeof value === 'string' ? tokens.get(value) : null;
    if (!entry || entry.userId !== userId) return false;
    tokens.delete(value);
    return true;
  };

  const account = (userId) => {
    if (!accounts.has(userId)) {
      accounts.set(userId, {
        emailEnabled: false,
        authenticatorEnabled: false,
        totpSecret: null,
        recoveryCodes: [],
        requireApproval: false,
        blockNewDevices: false,
        notifications: true,
        devices: [],
        pending: [],
        events: [],
        passwordAvailable: true,
        emailAvailable: true,
        phoneAvailable: false,
        challenge: false,
        // The seeded accounts count as set up, so the start-up gate leaves
        // them alone unless a test says otherwise.
        setupSeen: true,
        lastTrustedHeader: null,
      });
    }
    return accounts.get(userId);
  };
  const headerOf = (headers) => {
    const value = headers?.['x-velmina-trusted-device'];
    return typeof value === 'string' && value ? value : null;
  };
  const trustedDevice = (state, headers) => {
    const token = headerOf(headers);
    return token ? state.devices.find((d) => d.token === token) ?? null : null;
  };
  const event = (state, type, headers) => {
    state.events.unshift({ type, at: new Date(store.now()).toISOString(), device: trustedDevice(state, headers)?.label ?? 'Velmina' });
    state.events.length = Math.min(state.events.length, 20);
  };
  const status = (userId, headers) => {
    const state = account(userId);
    state.lastTrustedHeader = headerOf(headers);
    const current = trustedDevice(state, headers);
    return {
      emailEnabled: state.emailEnabled,
      authenticatorEnabled: state.authenticatorEnabled,
      recoveryCodesRemaining: state.recoveryCodes.length,
      currentDeviceTrusted: Boolean(current),
      requireApproval: state.requireApproval,
      blockNewDevices: state.blockNewDevices,
      notifications: state.notifications,
      devices: state.devices.map((d) => ({ _id: d.id, label: d.label, isCurrent: d === current })),
      pending: state.pending,
      events: state.events,
      passwordAvailable: state.passwordAvailable,
      phoneAvailable: state.phoneAvailable,
      emailAvailable: state.emailAvailable,
      setupVersion: state.setupSeen ? 1 : 0,
    };
  };
  // The token's holder, checked; a used or foreign token is refused.
  const token = (user, body, consume = true) => {
    const entry = tokens.get(body?.managementToken);
    if (!entry || entry.userId !== user.id) throw failure(403, 'Подтвердите действие ещё раз', { code: 'MANAGEMENT_TOKEN_INVALID' });
    if (consume) tokens.delete(body.managementToken);
    return entry;
  };

  app.get('/api/account-security', ({ user, headers }) => status(user.id, headers), auth);

  app.post('/api/account-security/authorize', ({ user, body, headers }) => {
    const state = account(user.id);
    state.lastTrustedHeader = headerOf(headers);
    const password = typeof body?.password === 'string' ? body.password : null;
    if (password === null) throw failure(400, 'Укажите пароль');
    if (state.passwordAvailable && !store.checkPassword(user.id, password)) throw failure(400, 'Неверный пароль');
    // A real challenge of the account's own, whose final answer is the
    // change's management token.
    if (state.challenge) return deps.openLoginChallenge(user, { management: true });
    const issued = randomBytes(16).toString('hex');
    tokens.set(issued, { userId: user.id });
    return { managementToken: issued };
  }, auth);

  app.post('/api/account-security/settings', ({ user, body, headers }) => {
    // The providers that confirm a new sign-in: the whole list each time.
    if (Array.isArray(body?.externalConfirmationProviders)) {
      if (body.managementToken !== `manage-${user.id}`) token(user, body);
      user.externalConfirmationProviders = body.externalConfirmationProviders.filter((p) => typeof p === 'string');
      return { success: true };
    }
    const keys = OPTION_KEYS.filter((k) => typeof body?.[k] === 'boolean');
    if (keys.length !== 1) throw failure(400, 'Укажите одну настройку');
    token(user, body);
    const state = account(user.id);
    const [key] = keys;
    if (body[key] && (key === 'requireApproval' || key === 'blockNewDevices')
        && (!trustedDevice(state, headers) || state.recoveryCodes.length === 0)) {
      throw failure(409, 'Сначала доверьте это устройство и создайте резервные коды');
    }
    state[key] = body[key];
    event(state, 'security_settings_changed', headers);
    return { success: true };
  }, auth);

  app.post('/api/account-security/totp/start', ({ user, body }) => {
    const entry = token(user, body, false);
    const state = account(user.id);
    entry.totpSecret = randomBytes(10).toString('hex').toUpperCase();
    store.issueCode(user.id, 'totp');
    const png = bandsPng(29, 29, [[0, 0, 0], [255, 255, 255], [0, 0, 0], [255, 255, 255], [0, 0, 0]]);
    state.totpPending = entry.totpSecret;
    return { qrDataUrl: `data:image/png;base64,${png.toString('base64')}`, secret: entry.totpSecret };
  }, auth);

  app.post('/api/account-security/totp/confirm', ({ user, body, headers }) => {
    const entry = token(user, body, false);
    if (!entry.totpSecret) throw failure(400, 'Сначала начните подключение');
    if (!store.takeCode(user.id, 'totp', body?.code)) {
      store.issueCode(user.id, 'totp');
      throw failure(400, 'Неверный код из приложения');
    }
    tokens.delete(body.managementToken);
    const state = account(user.id);
    state.authenticatorEnabled = true;
    state.totpSecret = entry.totpSecret;
    event(state, 'authenticator_enabled', headers);
    return { success: true };
  }, auth);

  app.post('/api/account-security/totp/disable', ({ user, body, headers }) => {
    token(user, body);
    const state = account(user.id);
    state.authenticatorEnabled = false;
    state.totpSecret = null;
    event(state, 'authenticator_disabled', headers);
    return { success: true };
  }, auth);

  app.post('/api/account-security/recovery-codes', ({ user, body, headers }) => {
    token(user, body);
    const state = account(user.id);
    state.recoveryCodes = Array.from({ length: 10 }, () => {
      const hex = randomBytes(4).toString('hex');
      return `${hex.slice(0, 4)}-${hex.slice(4)}`;
    });
    event(state, 'recovery_codes_replaced', headers);
    return { codes: state.recoveryCodes };
  }, auth);

  app.post('/api/account-security/password', ({ user, body, headers }) => {
    token(user, body);
    const next = typeof body?.newPassword === 'string' ? body.newPassword : '';
    if (next.length < 10) throw failure(400, 'Пароль должен быть не короче 10 символов');
    store.setPassword(user.id, next);
    event(account(user.id), 'password_changed', headers);
    return { success: true };
  }, auth);

  app.post('/api/account-security/devices/enroll', ({ user, body, headers }) => {
    token(user, body);
    const state = account(user.id);
    const label = typeof body?.label === 'string' && body.label.trim() ? body.label.trim().slice(0, 80) : 'Устройство';
    const issued = randomBytes(24).toString('hex');
    state.devices.push({ id: `device-${next++}`, label, token: issued });
    event(state, 'trusted_device_added', headers);
    return { trustedDeviceToken: issued };
  }, auth);

  app.post('/api/account-security/devices/revoke', ({ user, body, headers }) => {
    token(user, body);
    const state = account(user.id);
    const before = state.devices.length;
    state.devices = state.devices.filter((d) => d.id !== body?.deviceId);
    if (state.devices.length === before) throw failure(404, 'Устройство не найдено');
    event(state, 'trusted_device_revoked', headers);
    return { success: true };
  }, auth);

  app.post('/api/account-security/approvals/decide', ({ user, body, headers }) => {
    const state = account(user.id);
    const entry = state.pending.find((p) => p._id === body?.challengeId);
    if (!entry) throw failure(404, 'Запрос не найден');
    if (typeof body?.approve !== 'boolean') throw failure(400, 'Укажите решение');
    if (!('matchingNumber' in (body ?? {}))) throw failure(400, 'Укажите номер');
    if (body.approve && (typeof body.matchingNumber !== 'string' || body.matchingNumber !== (entry.matchingNumber ?? body.matchingNumber))) {
      throw failure(400, 'Номер не совпадает');
    }
    state.pending = state.pending.filter((p) => p !== entry);
    event(state, body.approve ? 'login_approved' : 'login_denied', headers);
    return { success: true };
  }, auth);

  app.post('/api/account-security/emergency', ({ user, body, headers }) => {
    token(user, body);
    const state = account(user.id);
    state.devices = state.devices.filter((d) => d === trustedDevice(state, headers));
    state.requireApproval = true;
    event(state, 'emergency_protection', headers);
    return { success: true };
  }, auth);

  app.post('/api/account-security/setup-seen', ({ user, body }) => {
    if (body?.accountId !== user.id) throw failure(400, 'Неверный аккаунт');
    account(user.id).setupSeen = true;
    return { success: true };
  }, auth);

  // The account's phone itself (GET /api/account/phone) is in phone-account.mjs.

  app.post('/__test/account-security', ({ body }) => {
    if (typeof body?.userId !== 'string' || !body.userId) throw failure(400, 'userId expected');
    const state = account(body.userId);
    for (const key of ['passwordAvailable', 'emailAvailable', 'phoneAvailable', 'challenge', 'setupSeen', 'recoveryCodesRemaining']) {
      if (key === 'recoveryCodesRemaining' && Number.isInteger(body[key])) {
        state.recoveryCodes = Array.from({ length: body[key] }, (_, i) => `seed-${i}`);
      } else if (typeof body[key] === 'boolean') state[key] = body[key];
    }
    if (Array.isArray(body.pending)) state.pending = body.pending;
    if (Array.isArray(body.events)) state.events = body.events;
    return { ok: true };
  });

  app.get('/__test/account-security', ({ query }) => {
    const state = account(typeof query.userId === 'string' ? query.userId : '');
    return {
      ok: true,
      lastTrustedHeader: state.lastTrustedHeader,
      setupSeen: state.setupSeen,
      authenticatorEnabled: state.authenticatorEnabled,
      devices: state.devices.map((d) => ({ _id: d.id, label: d.label, token: d.token })),
    };
  });
}
