// Login challenges: the extra check the server asks for before a sign-in, an
// access recovery or a change of the signed-in account goes through. The
// same three actions (select, finish, status) answer under
// "/api/auth/security" for sign-in and recovery challenges and under
// "/api/account-security/challenge" for the signed-in account's own. Codes a
// method sends are kept in the store (GET /__test/codes shows them as
// "challengeEmail", "challengeTotp" and "challengeRecoveryCode"); an approval
// on another device is a test switch. A challenge ends with its final answer:
// the sign-in's tokens, a recovery grant (with them) or a management token,
// after which it answers 410.

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');
const CODE_PURPOSES = { email: 'challengeEmail', totp: 'challengeTotp', recovery_code: 'challengeRecoveryCode' };
const DEFAULT_METHODS = ['email', 'totp', 'trusted_device', 'recovery_code'];
const MIN_NEW_PASSWORD = 10;

export default function loginChallengeRoutes(app, deps) {
  const { store, tokens } = deps;
  const challenges = new Map();
  // Recovery grants: grant -> {userId, used}.
  const grants = new Map();
  deps.resetLoginChallenges = () => {
    challenges.clear();
    grants.clear();
  };

  const publicChallenge = (c) => ({
    success: true,
    requireLoginChallenge: true,
    challengeId: c.id,
    purpose: c.purpose,
    methods: c.methods,
    ...(c.matchingNumber !== undefined ? { matchingNumber: c.matchingNumber } : {}),
    ...(c.expiresAt ? { expiresAt: c.expiresAt } : {}),
    ...(c.phonePrimaryReady ? { phonePrimaryReady: true } : {}),
    ...(c.externalFactorProved ? { externalFactorProved: true } : {}),
  });

  // A new challenge for the account; the routes that answer
  // "requireLoginChallenge" call it (deps.openLoginChallenge).
  const open = (user, options = {}) => {
    const management = options.management === true;
    const c = {
      id: store.newId(),
      userId: user.id,
      management,
      purpose: text(options.purpose) || (management ? 'management' : 'login'),
      methods: Array.isArray(options.methods) ? options.methods.filter((m) => typeof m === 'string') : DEFAULT_METHODS,
      matchingNumber: options.matchingNumber ?? String(10 + (randomBytes(1)[0] % 90)),
      expiresAt: text(options.expiresAt) || new Date(store.now() + 10 * 60 * 1000).toISOString(),
      phonePrimaryReady: options.phonePrimaryReady === true,
      externalFactorProved: options.externalFactorProved === true,
      // A right code still waits for an approval elsewhere.
      waitOnFinish: options.waitOnFinish === true,
      approved: options.phonePrimaryReady === true || options.externalFactorProved === true,
      selected: null,
      used: false,
      // Statuses the next status requests fail with, oldest first.
      statusFailures: [],
    };
    challenges.set(c.id, c);
    return publicChallenge(c);
  };
  deps.openLoginChallenge = open;

  const signInPair = (user, headers) => {
    const session = store.addSession(user.id, {
      deviceName: text(headers['x-device-name']),
      clientName: text(headers['x-client-name']),
      deviceType: text(headers['x-device-type']),
    });
    return { ...tokens.pair(user.id, session.id), user: store.publicUser(user) };
  };

  const finalAnswer = (c, headers) => {
    c.used = true;
    const user = store.user(c.userId);
    // The account's own challenge ends with a token for its one change; a
    // signed-out one with the sign-in's tokens.
    const granted = c.management
      ? { managementToken: deps.issueManagementToken?.(c.userId) ?? randomBytes(18).toString('base64url') }
      : signInPair(user, headers);
    if (c.purpose === 'recovery' || c.purpose === 'phone_recovery') {
      const recoveryGrant = randomBytes(18).toString('base64url');
      grants.set(recoveryGrant, { userId: c.userId, used: false });
      return { success: true, recoveryGrant, ...granted };
    }
    return { success: true, ...granted };
  };

  // The challenge a request names, if it may still be answered under this base.
  const live = (body, management, user) => {
    const c = challenges.get(text(body?.challengeId));
    if (!c || c.management !== management || (management && c.userId !== user?.id)) {
      throw failure(404, 'Запрос подтверждения не найден', { code: 'CHALLENGE_NOT_FOUND' });
    }
    if (c.used) throw failure(410, 'Запрос подтверждения уже завершён', { code: 'CHALLENGE_USED' });
    if (Date.parse(c.expiresAt) <= store.now()) throw failure(410, 'Время подтверждения истекло', { code: 'CHALLENGE_EXPIRED' });
    return c;
  };

  for (const [base, management] of [['/api/auth/security', false], ['/api/account-security/challenge', true]]) {
    const options = { auth: management };

    app.post(`${base}/select`, ({ body, user }) => {
      // The recovery requests of routes/signin.mjs choose their way here too.
      const recovery = !management ? store.recoveryChallenges.get(text(body?.challengeId)) : null;
      if (recovery && !challenges.has(text(body?.challengeId))) {
        const method = text(body?.method);
        if (method === 'email_reset' && recovery.userId) store.issueCode(recovery.userId, 'passwordReset');
        return { success: true, method };
      }
      const c = live(body, management, user);
      const method = text(body?.method);
      if (!c.methods.includes(method)) throw failure(400, 'Этот способ недоступен', { code: 'METHOD_NOT_OFFERED' });
      c.selected = method;
      if (CODE_PURPOSES[method]) store.issueCode(c.userId, CODE_PURPOSES[method]);
      if (method === 'email_reset') store.issueCode(c.userId, 'passwordReset');
      const messages = {
        email: 'Код отправлен на почту',
        trusted_device: 'Запрос отправлен на доверенное устройство',
        email_reset: 'Ссылка для входа отправлена на почту',
      };
      return { success: true, method, ...(messages[method] ? { message: messages[method] } : {}) };
    }, options);

    app.post(`${base}/finish`, ({ body, user, headers }) => {
      const c = live(body, management, user);
      const purpose = CODE_PURPOSES[c.selected];
      if (!purpose) throw failure(400, 'Сначала выберите способ', { code: 'METHOD_NOT_SELECTED' });
      if (!store.takeCode(c.userId, purpose, text(body?.code))) throw failure(400, 'Неверный код', { code: 'INVALID_CODE' });
      if (c.waitOnFinish) return { success: true, waiting: true };
      return finalAnswer(c, headers);
    }, options);

    app.post(`${base}/status`, ({ body, user, headers }) => {
      const c = live(body, management, user);
      const status = c.statusFailures.shift();
      if (status) throw failure(status, 'Проверка пока недоступна', { code: 'STATUS_FAILED' });
      if (!c.approved) return { success: false, waiting: true };
      return finalAnswer(c, headers);
    }, options);
  }

  // The new password after a recovery; the grant serves once.
  app.post('/api/auth/security/recovery/password', ({ body }) => {
    const grant = grants.get(text(body?.recoveryGrant));
    if (!grant || grant.used) throw failure(410, 'Разрешение на смену пароля устарело', { code: 'GRANT_INVALID' });
    const password = text(body?.newPassword);
    if (password.length < MIN_NEW_PASSWORD) throw failure(400, 'Пароль слишком короткий', { code: 'WEAK_PASSWORD' });
    grant.used = true;
    store.setPassword(grant.userId, password);
    return { success: true };
  });

  // ---- test switches --------------------------------------------------------

  // {userId, purpose?, management?, methods?, matchingNumber?, expiresAt?,
  //  phonePrimaryReady?, externalFactorProved?, waitOnFinish?} → the challenge.
  app.post('/__test/login-challenge', ({ body }) => {
    const user = store.user(text(body?.userId));
    if (!user) throw failure(404, 'no such user');
    return open(user, body ?? {});
  });

  // Another device approves: the next status answers the final answer.
  app.post('/__test/login-challenge/approve', ({ body }) => {
    const c = challenges.get(text(body?.challengeId));
    if (!c) throw failure(404, 'no such challenge');
    c.approved = true;
    return { ok: true };
  });

  // {challengeId, statuses: [409, 500, 410]}: the next status requests fail so.
  app.post('/__test/login-challenge/status-failures', ({ body }) => {
    const c = challenges.get(text(body?.challengeId));
    if (!c) throw failure(404, 'no such challenge');
    const statuses = Array.isArray(body?.statuses) ? body.statuses : [];
    if (!statuses.every((s) => Number.isInteger(s) && s >= 400 && s <= 599)) throw failure(400, 'statuses: 400 to 599');
    c.statusFailures.push(...statuses);
    return { ok: true };
  });

  // A signed-in device of the account as the sessions list shows it:
  // {userId, userAgent?, deviceType?, deviceName?, clientName?, country?,
  //  countryCode?, city?, ip?, loginAt?} → {ok, sessionId}.
  app.post('/__test/sessions', ({ body }) => {
    const user = store.user(text(body?.userId));
    if (!user) throw failure(404, 'no such user');
    const session = store.addSession(user.id, {
      deviceName: text(body?.deviceName),
      clientName: text(body?.clientName),
      deviceType: text(body?.deviceType),
    });
    for (const key of ['userAgent', 'country', 'countryCode', 'city', 'ip', 'loginAt']) {
      if (typeof body?.[key] === 'string') session[key] = body[key];
    }
    return { ok: true, sessionId: session.id };
  });
}
