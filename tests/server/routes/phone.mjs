// Phone identity: sign-in, registration and recovery by phone number, a
// phone added to the signed-in account, the phone of a user, the search by
// phone and the legal documents of the phone sign-up. Phone requests must
// carry "X-Velmina-Phone: 1" and a 43-character "X-Phone-Device".
//
// A confirmation is an attempt: start answers {"attemptId", "attemptToken",
// "state": "otp" | "verified" | "failed" | "consumed", "delivery",
// "expiresAt", "retryAfter"} (times on the server's clock, which
// /__test/clock moves); status (under the base path, or the capabilities'
// "statusPath") and verify answer the attempt's state; finish answers the
// session, {"requireLoginChallenge", "phoneAccountId"} for an account with
// the challenge switch, or {"success"} for an account action. The code of
// an attempt is GET /__test/codes?userId=<attemptId> ({"codes": {"phone"}});
// /__test/phone/attempt switches how the next attempts and the last one go.

import { createHash, randomBytes } from 'node:crypto';

import { failure } from '../lib/app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

// The fixed documents; /__test/phone/document replaces one for a test.
const DOCUMENTS = {
  terms: '<!doctype html>\n<html lang="ru"><head><meta charset="utf-8"><title>Условия</title></head>'
    + '<body><h1>Условия использования</h1><p>Velmina: тестовая редакция.</p></body></html>\n',
  privacy: '<!doctype html>\n<html lang="ru"><head><meta charset="utf-8"><title>Конфиденциальность</title></head>'
    + '<body><h1>Политика конфиденциальности</h1><p>Тестовая редакция.</p></body></html>\n',
  'phone-auth-consent': '<!doctype html>\n<html lang="ru"><head><meta charset="utf-8"><title>Согласие</title>'
    + '<style>p { color: red }</style><script>document.title = "x"</script></head>'
    + '<body><nav><p>Меню сайта</p></nav><h1>Согласие на обработку номера</h1>'
    + '<p>Номер нужен для входа в <b>Velmina</b> и восстановления доступа.</p>'
    + 'Текст прямо в теле.<ul><li>Номер скрыт от других.</li><li> </li></ul>'
    + '<footer><p>© Velmina</p></footer></body></html>\n',
  'service-sms-consent': '<!doctype html>\n<html lang="ru"><head><meta charset="utf-8"><title>Сервисные SMS</title></head>'
    + '<body><h2>Сервисные SMS</h2><p>Коды приходят от SMS Aero.</p></body></html>\n',
  'phone-distribution': '<!doctype html>\n<html lang="ru"><head><meta charset="utf-8"><title>Показ номера</title></head>'
    + '<body><h1>Согласие на распространение номера</h1><p>Номер увидят все вошедшие пользователи Velmina.</p>'
    + '<p>Согласие отзывается в настройках номера.</p></body></html>\n',
};

function requirePhoneHeaders(headers) {
  if (headers['x-velmina-phone'] !== '1' || !/^[\w-]{43}$/.test(text(headers['x-phone-device']))) {
    throw failure(400, 'Обновите приложение: нет идентификатора устройства', { code: 'PHONE_DEVICE_REQUIRED' });
  }
}

function phoneNumber(body) {
  const number = text(body?.number).trim();
  if (!/^\+\d{10,15}$/.test(number)) throw failure(400, 'Неверный номер телефона', { code: 'INVALID_PHONE' });
  return number;
}

export default function phoneRoutes(app, deps) {
  const { store, tokens } = deps;
  const auth = { auth: true };
  deps.phoneDocuments = new Map(); // id -> {text, padTo, chunked}; cleared by /__test/reset
  const attempts = new Map(); // attemptId -> attempt
  // {"delivery"?, "verifiedAtStart"?, "statusStatus"? (400, 410 or 429),
  // "state"?, "expiresIn"? (s), "retryIn"? (s), "omitExpiresAt"?}
  let switches = {};

  const signIn = (user, headers) => {
    const session = store.addSession(user.id, { deviceName: text(headers['x-device-name']), clientName: text(headers['x-client-name']), deviceType: text(headers['x-device-type']) });
    return { success: true, ...tokens.pair(user.id, session.id), user: store.publicUser(user) };
  };

  const at = (seconds) => new Date(store.serverNow() + seconds * 1000).toISOString();
  const view = (a) => {
    const answer = { success: true, attemptId: a.attemptId, attemptToken: a.attemptToken, state: a.state, delivery: a.delivery, retryAfter: a.retryAfter };
    if (!a.omitExpiresAt) answer.expiresAt = a.expiresAt;
    return answer;
  };

  // A Russian mobile number as +79XXXXXXXXX from any punctuation, else a 400.
  const mobileNumber = (body) => {
    let digits = text(body?.number).replace(/\D/g, '');
    if (digits.length === 10) digits = `7${digits}`;
    else if (digits.startsWith('8')) digits = `7${digits.slice(1)}`;
    if (!/^79\d{9}$/.test(digits)) throw failure(400, 'Неверный номер телефона', { code: 'INVALID_PHONE' });
    return `+${digits}`;
  };

  const startAttempt = (body, userId, forAccount) => {
    const number = mobileNumber(body);
    const purpose = text(body?.purpose);
    const legal = body?.legal ?? {};
    if (legal.phoneConsent !== true || legal.smsConsent !== true || (purpose === 'register' && legal.acceptTerms !== true)) {
      throw failure(400, 'Нужно согласие', { code: 'CONSENT_REQUIRED' });
    }
    const attempt = {
      attemptId: store.newId(), attemptToken: randomBytes(16).toString('hex'), number, purpose, userId, forAccount,
      state: switches.verifiedAtStart ? 'verified' : 'otp', delivery: switches.delivery ?? 'queued',
      expiresAt: at(switches.expiresIn ?? 300), retryAfter: at(switches.retryIn ?? 60), omitExpiresAt: switches.omitExpiresAt === true,
      legal, managementToken: body?.managementToken ?? null,
    };
    attempts.set(attempt.attemptId, attempt);
    store.issueCode(attempt.attemptId, 'phone');
    return view(attempt);
  };

  // The attempt its credentials name, for that kind of caller.
  const attemptOf = (body, forAccount) => {
    const attempt = attempts.get(text(body?.attemptId));
    if (!attempt || attempt.attemptToken !== body?.attemptToken || attempt.forAccount !== forAccount) {
      throw failure(404, 'Подтверждение не найдено', { code: 'PHONE_ATTEMPT_NOT_FOUND' });
    }
    return attempt;
  };

  const status = (body, forAccount) => {
    const attempt = attemptOf(body, forAccount);
    if (switches.statusStatus) throw failure(switches.statusStatus, switches.statusStatus === 429 ? 'Слишком много запросов' : 'Подтверждение истекло');
    if (switches.state) attempt.state = switches.state;
    if (switches.delivery) attempt.delivery = switches.delivery;
    return view(attempt);
  };

  const verify = (body, forAccount) => {
    const attempt = attemptOf(body, forAccount);
    if (attempt.state !== 'otp') throw failure(409, 'Подтверждение завершилось');
    if (!store.takeCode(attempt.attemptId, 'phone', body?.code)) throw failure(400, 'Неверный код', { code: 'INVALID_CODE' });
    attempt.state = 'verified';
    return view(attempt);
  };

  const verifiedAttempt = (body, forAccount) => {
    const attempt = attemptOf(body, forAccount);
    if (attempt.state !== 'verified') throw failure(409, 'Номер не подтверждён', { code: 'PHONE_NOT_VERIFIED' });
    return attempt;
  };

  const documentList = () => ['phone-auth-consent', 'service-sms-consent', 'privacy', 'terms', 'phone-distribution'].map((id) => ({
    id, version: '2026-1', sha256: createHash('sha256').update(Buffer.from(DOCUMENTS[id], 'utf8')).digest('hex'),
  }));
  // /__test/phone/capabilities replaces the answer for a test.
  const defaultCapabilities = () => ({
    enabled: true, mode: 'test', statusPath: '/phone/confirmation/status',
    documents: [...documentList(), { id: 'contacts-consent', version: '1', title: 'Согласие на синхронизацию контактов' }],
  });
  deps.phoneCapabilities = defaultCapabilities();
  deps.resetPhoneCapabilities = () => {
    deps.phoneCapabilities = defaultCapabilities();
    attempts.clear();
    switches = {};
  };
  app.get('/api/auth/phone/capabilities', () => deps.phoneCapabilities);

  app.post('/__test/phone/attempt', ({ body }) => {
    switches = body && typeof body === 'object' && !Array.isArray(body) ? { ...body } : {};
    const last = [...attempts.values()].at(-1);
    if (last && typeof switches.state === 'string') last.state = switches.state;
    if (last && typeof switches.delivery === 'string') last.delivery = switches.delivery;
    return { ok: true, attempt: last ?? null };
  });

  app.post('/api/auth/phone/start', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    return startAttempt(body, null, false);
  });
  for (const path of ['/api/auth/phone/status', '/api/phone/confirmation/status']) {
    app.post(path, ({ body, headers }) => {
      requirePhoneHeaders(headers);
      return status(body, false);
    });
  }
  app.post('/api/auth/phone/verify', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    return verify(body, false);
  });

  // A number without an account registers one, which needs a name of 2 to
  // 32 characters; a login or recovery needs an account.
  app.post('/api/auth/phone/finish', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    const attempt = verifiedAttempt(body, false);
    let user = store.findUserByPhone(attempt.number);
    if (!user) {
      if (attempt.purpose !== 'register') throw failure(404, 'Аккаунт с этим номером не найден', { code: 'PHONE_ACCOUNT_NOT_FOUND' });
      const username = text(body?.username).trim();
      if (username.length < 2 || username.length > 32) throw failure(400, 'Укажите имя', { code: 'USERNAME_REQUIRED' });
      user = store.addPhoneUser({ phone: attempt.number, username });
    }
    attempt.state = 'consumed';
    if (user.loginChallenge) return { success: true, requireLoginChallenge: true, challengeId: store.newId(), phoneAccountId: user.id };
    return signIn(user, headers);
  });

  app.post('/api/account/phone/start', ({ body, headers, user }) => {
    requirePhoneHeaders(headers);
    const owner = store.findUserByPhone(mobileNumber(body));
    if (owner && owner.id !== user.id) throw failure(409, 'Номер уже привязан к другому аккаунту', { code: 'PHONE_TAKEN' });
    return startAttempt(body, user.id, true);
  }, auth);
  app.post('/api/account/phone/status', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    return status(body, true);
  }, auth);
  app.post('/api/account/phone/verify', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    return verify(body, true);
  }, auth);

  // {"success": false} while the switch "refuseAccountAction" is on.
  app.post('/api/account/phone/finish', ({ body, headers, user }) => {
    requirePhoneHeaders(headers);
    const attempt = verifiedAttempt(body, true);
    if (attempt.userId !== user.id) throw failure(404, 'Подтверждение не найдено', { code: 'PHONE_ATTEMPT_NOT_FOUND' });
    if (switches.refuseAccountAction) return { success: false };
    attempt.state = 'consumed';
    user.phone = attempt.number;
    return { success: true, user: store.publicUser(user) };
  }, auth);

  app.get('/api/users/:id/phone', ({ params, headers }) => {
    requirePhoneHeaders(headers);
    const user = store.user(params.id);
    if (!user || !user.phone) throw failure(404, 'Номер не найден');
    return { number: user.phone };
  }, auth);

  app.post('/api/contacts/phone-search', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    const user = store.findUserByPhone(phoneNumber(body));
    return { success: true, user: user ? store.publicUser(user) : null };
  }, auth);

  app.get('/api/auth/phone/documents/:id', ({ params, res }) => {
    const override = deps.phoneDocuments.get(params.id);
    let body = override?.text ?? DOCUMENTS[params.id];
    if (body === undefined) throw failure(404, 'Документ не найден');
    let bytes = Buffer.from(body, 'utf8');
    if (override?.padTo > bytes.length) bytes = Buffer.concat([bytes, Buffer.alloc(override.padTo - bytes.length, 0x20)]);
    const headers = { 'content-type': override?.contentType ?? 'text/html; charset=utf-8', 'cache-control': 'no-store' };
    if (!override?.chunked) headers['content-length'] = bytes.length;
    res.writeHead(200, headers);
    // Sent in pieces, as a large page would arrive; a client may stop reading.
    const PIECE = 64 * 1024;
    for (let at = 0; at < bytes.length; at += PIECE) res.write(bytes.subarray(at, at + PIECE));
    res.end();
    return undefined;
  });

  // Replaces a document until the next reset: {"id", "text"?, "contentType"?,
  // "padTo"? (blanks appended up to that many bytes), "chunked"? (no length)}.
  app.post('/__test/phone/document', ({ body }) => {
    const id = text(body?.id);
    if (!/^[a-z-]{1,64}$/.test(id)) throw failure(400, 'id expected');
    const padTo = body.padTo ?? 0;
    if (!Number.isInteger(padTo) || padTo < 0 || padTo > 8 * 1024 * 1024) throw failure(400, 'padTo must be an integer up to 8 MiB');
    deps.phoneDocuments.set(id, {
      text: body.text === undefined ? DOCUMENTS[id] ?? '' : text(body.text),
      contentType: body.contentType === undefined ? undefined : text(body.contentType),
      padTo,
      chunked: body.chunked === true,
    });
    return { ok: true };
  });
}
