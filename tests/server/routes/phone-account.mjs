// The signed-in account's own phone: the linked number with its SMS
// recovery switch, who sees the number and who finds the account by it
// ("visibility" and "search", each {"mode", "always", "never"}), and the
// receipts of the separate consent to show the number to everyone
// ("phone-distribution"). Changes of the number and of the recovery switch
// spend a management token from "/account-security/authorize"; privacy and
// receipts need none. Every request here must carry the phone headers; the
// last "X-Velmina-Trusted-Device" header received is kept for the tests.
//
// Test switches: POST /__test/phone-account {userId, "number"? (text or
// null), "canRemove"?, "recoveryEnabled"?, "privacy"? (stored as given, so a
// rule may be missing), "distributionActive"?}; GET
// /__test/phone-account?userId= shows the account's record with its
// receipts and the last trusted-device header.

import { failure } from '../lib/app.mjs';

const MODES = ['everyone', 'contacts', 'nobody'];
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
export const DISTRIBUTION_VERSION = '2026-1';

const text = (v) => (typeof v === 'string' ? v : '');
const isMap = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function requirePhoneHeaders(headers) {
  if (headers['x-velmina-phone'] !== '1' || !/^[\w-]{43}$/.test(text(headers['x-phone-device']))) {
    throw failure(400, 'Обновите приложение: нет идентификатора устройства', { code: 'PHONE_DEVICE_REQUIRED' });
  }
}

// A rule as the client must send it: a known mode and two lists of ids of at
// most 100 each.
function checkedRule(rule, name) {
  if (!isMap(rule) || !MODES.includes(rule.mode)) throw failure(400, `Неверное правило ${name}`, { code: 'INVALID_PRIVACY' });
  for (const list of ['always', 'never']) {
    const ids = rule[list];
    if (!Array.isArray(ids) || ids.length > 100 || ids.some((id) => typeof id !== 'string' || !id)) {
      throw failure(400, `Неверный список ${name}.${list}`, { code: 'INVALID_PRIVACY' });
    }
  }
  return { mode: rule.mode, always: [...rule.always], never: [...rule.never] };
}

export default function phoneAccountRoutes(app, deps) {
  const { store } = deps;
  const auth = { auth: true };
  let accounts = new Map();
  const previousReset = deps.resetPhoneCapabilities;
  deps.resetPhoneCapabilities = () => {
    previousReset?.();
    accounts = new Map();
  };

  const account = (userId) => {
    if (!accounts.has(userId)) {
      accounts.set(userId, {
        recoveryEnabled: false,
        canRemove: true,
        privacy: {
          visibility: { mode: 'contacts', always: [], never: [] },
          search: { mode: 'contacts', always: [], never: [] },
        },
        distributionActive: false,
        receipts: [],
        lastTrustedHeader: null,
      });
    }
    return accounts.get(userId);
  };
  const seen = (user, headers) => {
    requirePhoneHeaders(headers);
    const state = account(user.id);
    const header = headers['x-velmina-trusted-device'];
    state.lastTrustedHeader = typeof header === 'string' && header ? header : null;
    return state;
  };
  const spend = (user, body) => {
    if (!deps.takeManagementToken?.(user.id, body?.managementToken)) {
      throw failure(403, 'Подтвердите действие ещё раз', { code: 'MANAGEMENT_TOKEN_INVALID' });
    }
  };

  app.get('/api/account/phone', ({ user, headers }) => {
    const state = seen(user, headers);
    const answer = {
      verified: Boolean(user.phone),
      recoveryEnabled: Boolean(user.phone) && state.recoveryEnabled,
      canRemove: state.canRemove,
      privacy: state.privacy,
      distribution: { active: state.distributionActive },
    };
    if (user.phone) answer.number = user.phone;
    return answer;
  }, auth);

  app.put('/api/account/phone/recovery', ({ user, body, headers }) => {
    const state = seen(user, headers);
    if (typeof body?.enabled !== 'boolean') throw failure(400, 'Укажите enabled');
    spend(user, body);
    if (!user.phone) throw failure(409, 'Номер не привязан', { code: 'PHONE_NOT_LINKED' });
    state.recoveryEnabled = body.enabled;
    return { success: true };
  }, auth);

  app.delete('/api/account/phone', ({ user, body, headers }) => {
    const state = seen(user, headers);
    spend(user, body);
    if (!user.phone) throw failure(409, 'Номер не привязан', { code: 'PHONE_NOT_LINKED' });
    if (!state.canRemove) throw failure(409, 'Сначала привяжите и подтвердите email и настройте пароль.', { code: 'PHONE_LAST_LOGIN' });
    user.phone = null;
    state.recoveryEnabled = false;
    return { success: true };
  }, auth);

  // Showing the number to everyone needs the consent first.
  app.put('/api/account/phone/privacy', ({ user, body, headers }) => {
    const state = seen(user, headers);
    const visibility = checkedRule(body?.visibility, 'visibility');
    const search = checkedRule(body?.search, 'search');
    if (visibility.mode === 'everyone' && !state.distributionActive) {
      throw failure(409, 'Нужно отдельное согласие на публичный показ номера', { code: 'DISTRIBUTION_CONSENT_REQUIRED' });
    }
    state.privacy = { visibility, search };
    return { success: true, privacy: state.privacy };
  }, auth);

  // A grant without conditions makes the consent active; one with
  // conditions waits for a review and changes nothing yet. A withdrawal ends
  // the consent and takes the number out of public view.
  app.post('/api/account/phone/legal/receipts', ({ user, body, headers }) => {
    const state = seen(user, headers);
    if (!UUID_V4.test(text(body?.requestId))) throw failure(400, 'Неверный requestId', { code: 'INVALID_RECEIPT' });
    if (body.documentId !== 'phone-distribution' || body.version !== DISTRIBUTION_VERSION) {
      throw failure(400, 'Неизвестная редакция документа', { code: 'DOCUMENT_VERSION' });
    }
    if (body.affirmative !== true) throw failure(400, 'Нужно явное согласие', { code: 'INVALID_RECEIPT' });
    const receipt = { requestId: body.requestId, documentId: body.documentId, version: body.version, action: body.action, affirmative: true };
    if (body.action === 'grant') {
      const scope = body.scope;
      if (!isMap(scope) || !text(scope.subjectName) || !text(scope.contact)
          || !Array.isArray(scope.categories) || scope.categories.length !== 1 || scope.categories[0] !== 'phone') {
        throw failure(400, 'Укажите имя и контакт', { code: 'INVALID_SCOPE' });
      }
      receipt.scope = scope;
      receipt.status = text(scope.conditions) ? 'review' : 'active';
      if (receipt.status === 'active') state.distributionActive = true;
    } else if (body.action === 'withdraw') {
      receipt.status = 'withdrawn';
      state.distributionActive = false;
      if (state.privacy?.visibility?.mode === 'everyone') state.privacy.visibility.mode = 'nobody';
    } else {
      throw failure(400, 'Неизвестное действие', { code: 'INVALID_RECEIPT' });
    }
    state.receipts.push(receipt);
    return { success: true, status: receipt.status };
  }, auth);

  app.post('/__test/phone-account', ({ body }) => {
    const userId = text(body?.userId);
    if (!userId) throw failure(400, 'userId expected');
    const state = account(userId);
    if (body.number !== undefined) {
      const user = store.user(userId);
      if (!user) throw failure(404, 'no such user');
      user.phone = typeof body.number === 'string' && body.number ? body.number : null;
    }
    for (const key of ['canRemove', 'recoveryEnabled', 'distributionActive']) {
      if (typeof body[key] === 'boolean') state[key] = body[key];
    }
    if (isMap(body.privacy)) state.privacy = body.privacy;
    return { ok: true };
  });

  app.get('/__test/phone-account', ({ query }) => {
    const userId = text(query.userId);
    const state = account(userId);
    return { ok: true, number: store.user(userId)?.phone ?? null, ...state };
  });
}
