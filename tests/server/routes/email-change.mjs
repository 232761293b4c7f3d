// The e-mail change of the signed-in account: POST /api/users/request-email-change
// {"newEmail", "currentPassword"?, "managementToken"?}. An account with an
// address proves itself with its password, one without with a management
// token (spent by this change). The answer is {"success": true, "code",
// "expiresIn"}: the eight-character code the web page behind the mailed link
// asks for, valid "expiresIn" seconds. The pending change and its code are
// the "emailChange" entry of /__test/codes.

import { randomBytes } from 'node:crypto';

import { failure } from '../lib/app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');
const isEmail = (v) => /^[^@\s]+@[^@\s]+$/.test(v);
// No 0/O or 1/I: the code is read off one screen and typed on another.
const ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const CODE_SECONDS = 600;

function newCode() {
  const bytes = randomBytes(8);
  return Array.from(bytes, (b) => ALPHABET[b % ALPHABET.length]).join('');
}

export default function emailChangeRoutes(app, deps) {
  const { store } = deps;

  app.post('/api/users/request-email-change', ({ user, body }) => {
    const newEmail = text(body?.newEmail).trim().toLowerCase();
    if (!isEmail(newEmail)) throw failure(400, 'Некорректный адрес почты');
    if (text(user.email).trim() !== '') {
      if (typeof body?.currentPassword !== 'string' || !store.checkPassword(user.id, body.currentPassword)) {
        throw failure(403, 'Неверный пароль', { code: 'INVALID_PASSWORD' });
      }
    } else if (!deps.takeManagementToken?.(user.id, body?.managementToken)) {
      throw failure(403, 'Подтвердите действие ещё раз', { code: 'MANAGEMENT_TOKEN_INVALID' });
    }
    if (store.findUserByLogin(newEmail)) throw failure(409, 'Этот адрес уже занят', { code: 'EMAIL_TAKEN' });
    const code = newCode();
    store.codes.set(`${user.id}:emailChange`, { code, newEmail });
    return { success: true, code, expiresIn: CODE_SECONDS };
  }, { auth: true });
}
