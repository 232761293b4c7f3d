// Phone identity: sign-in and registration by phone number, a phone added to
// the signed-in account, the phone of a user, the search by phone and the
// legal documents of the phone sign-up. Phone requests must carry
// "X-Velmina-Phone: 1" and a 43-character "X-Phone-Device". The code of a
// confirmation flow is kept in the store under the flow id
// (GET /__test/codes?userId=<flowId> answers {"codes": {"phone"}}).

import { failure } from '../lib/app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

// The fixed documents; /__test/phone/document replaces one for a test.
const DOCUMENTS = {
  terms: '<!doctype html>\n<html lang="ru"><head><meta charset="utf-8"><title>Условия</title></head>'
    + '<body><h1>Условия использования</h1><p>Velmina: тестовая редакция.</p></body></html>\n',
  privacy: '<!doctype html>\n<html lang="ru"><head><meta charset="utf-8"><title>Конфиденциальность</title></head>'
    + '<body><h1>Политика конфиденциальности</h1><p>Тестовая редакция.</p></body></html>\n',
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

  const signIn = (user, headers) => {
    const session = store.addSession(user.id, { deviceName: text(headers['x-device-name']), clientName: text(headers['x-client-name']), deviceType: text(headers['x-device-type']) });
    return { success: true, ...tokens.pair(user.id, session.id), user: store.publicUser(user) };
  };

  const startFlow = (number, purpose, userId, forAccount) => {
    const flowId = store.newId();
    store.phoneFlows.set(flowId, { number, purpose, userId, forAccount });
    store.issueCode(flowId, 'phone');
    return { success: true, flowId, codeLength: 6, expiresIn: 300 };
  };

  // The flow of a finish request once its code matched.
  const confirmedFlow = (body, forAccount) => {
    const flowId = text(body?.flowId);
    const flow = store.phoneFlows.get(flowId);
    if (!flow || flow.forAccount !== forAccount) throw failure(404, 'Подтверждение не найдено', { code: 'PHONE_FLOW_NOT_FOUND' });
    if (!store.takeCode(flowId, 'phone', body?.code)) throw failure(400, 'Неверный код', { code: 'INVALID_CODE' });
    store.phoneFlows.delete(flowId);
    return flow;
  };

  // /__test/phone/capabilities replaces the answer for a test.
  const defaultCapabilities = () => ({ enabled: true, documents: [{ id: 'contacts-consent', version: '1', title: 'Согласие на синхронизацию контактов' }] });
  deps.phoneCapabilities = defaultCapabilities();
  deps.resetPhoneCapabilities = () => { deps.phoneCapabilities = defaultCapabilities(); };
  app.get('/api/auth/phone/capabilities', () => deps.phoneCapabilities);

  app.post('/api/auth/phone/start', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    const number = phoneNumber(body);
    const user = store.findUserByPhone(number);
    return { ...startFlow(number, text(body?.purpose), user?.id ?? null, false), registered: Boolean(user) };
  });

  // A number without an account registers one, which needs a name; the
  // code stays valid until the name comes.
  app.post('/api/auth/phone/finish', ({ body, headers }) => {
    requirePhoneHeaders(headers);
    const pending = store.phoneFlows.get(text(body?.flowId));
    const username = text(body?.username).trim();
    if (pending && !pending.forAccount && !store.findUserByPhone(pending.number) && !username) {
      throw failure(400, 'Укажите имя', { code: 'USERNAME_REQUIRED' });
    }
    const flow = confirmedFlow(body, false);
    const user = store.findUserByPhone(flow.number) ?? store.addPhoneUser({ phone: flow.number, username });
    return signIn(user, headers);
  });

  app.post('/api/account/phone/start', ({ body, headers, user }) => {
    requirePhoneHeaders(headers);
    const number = phoneNumber(body);
    const owner = store.findUserByPhone(number);
    if (owner && owner.id !== user.id) throw failure(409, 'Номер уже привязан к другому аккаунту', { code: 'PHONE_TAKEN' });
    return startFlow(number, text(body?.purpose), user.id, true);
  }, auth);

  app.post('/api/account/phone/finish', ({ body, headers, user }) => {
    requirePhoneHeaders(headers);
    const flow = confirmedFlow(body, true);
    if (flow.userId !== user.id) throw failure(404, 'Подтверждение не найдено', { code: 'PHONE_FLOW_NOT_FOUND' });
    user.phone = flow.number;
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
