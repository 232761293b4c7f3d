// The further sign-in roads: the e-mail code, the password reset, the login
// challenge and the QR code. A QR code is made by the device that wants to
// sign in; another device (here a test switch) confirms it for an account;
// the claim must bring back the cookie the code was made with.

import { failure, reply } from '../lib/app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

const QR_TTL_SEC = 60;
const QR_COOKIE = 'velmina_qr_claim';

function cookieValue(header, name) {
  for (const part of text(header).split(';')) {
    const [key, ...rest] = part.trim().split('=');
    if (key === name) return rest.join('=');
  }
  return '';
}

export default function signInRoutes(app, { store, tokens }) {
  const signIn = (user, headers) => {
    const session = store.addSession(user.id, {
      deviceName: text(headers['x-device-name']),
      clientName: text(headers['x-client-name']),
      deviceType: text(headers['x-device-type']),
    });
    return { success: true, ...tokens.pair(user.id, session.id), user: store.publicUser(user) };
  };

  // Confirms an address with its code; a confirmed account is signed in
  // (unless it asks for a login challenge).
  app.post('/api/auth/verify-code', ({ body, headers }) => {
    const user = store.findUserByLogin(text(body?.email));
    if (!user || !store.takeCode(user.id, 'emailVerification', body?.code)) {
      throw failure(400, 'Неверный или просроченный код', { code: 'INVALID_CODE' });
    }
    user.emailVerified = true;
    if (user.loginChallenge) return { success: true, requireLoginChallenge: true, challengeId: store.newId() };
    if (user.verifyWithoutSignIn) return { success: true, verified: true };
    return signIn(user, headers);
  });

  // Mails the address's confirmation code again (a new one replaces the old).
  app.post('/api/auth/resend-code', ({ body }) => {
    const user = store.findUserByLogin(text(body?.email));
    if (!user || user.emailVerified) throw failure(400, 'Не удалось отправить код', { code: 'RESEND_REFUSED' });
    store.issueCode(user.id, 'emailVerification');
    return { success: true };
  });

  app.post('/api/auth/forgot-password', ({ body }) => {
    const user = store.findUserByLogin(text(body?.email));
    if (user) store.issueCode(user.id, 'passwordReset');
    return { success: true };
  });

  // The reset token is the mailed code prefixed with the user id and ":".
  app.post('/api/auth/reset-password', ({ body }) => {
    const [userId, code] = text(body?.token).split(':');
    const password = text(body?.newPassword);
    const user = store.user(userId ?? '');
    if (password.length < 6) throw failure(400, 'Пароль слишком короткий', { code: 'WEAK_PASSWORD' });
    if (!user || !store.takeCode(user.id, 'passwordReset', code)) throw failure(400, 'Ссылка для сброса устарела', { code: 'INVALID_RESET_TOKEN' });
    store.setPassword(user.id, password);
    store.revokeSessionsOf(user.id);
    if (user.loginChallenge) return { success: true, requireLoginChallenge: true, challengeId: store.newId() };
    return { success: true };
  });

  // Access recovery: the start names the account's ways back in (an unknown
  // address gets the same shape, so that it tells nothing); choosing
  // "email_reset" mails a reset code (GET /__test/codes?userId=<id> shows it
  // as "passwordReset"; the reset token is "<userId>:<code>").
  app.post('/api/auth/security/recovery/start', ({ body }) => {
    const email = text(body?.email).trim();
    if (!email) throw failure(400, 'Укажите почту', { code: 'EMAIL_REQUIRED' });
    const user = store.findUserByLogin(email);
    const challengeId = store.newId();
    store.recoveryChallenges.set(challengeId, { userId: user?.id ?? null });
    const methods = user?.recoveryMethods ?? ['email_reset', 'phone_code'];
    return { success: true, challengeId, purpose: 'recovery', methods };
  });

  // Choosing the way ("/api/auth/security/select") is answered by
  // routes/login-challenge.mjs, with the sign-in challenges' own.

  app.post('/api/auth/qr/generate', () => {
    const code = store.addQrCode(QR_TTL_SEC);
    const cookie = `${QR_COOKIE}=${code.cookie}; Path=/api/auth/qr; HttpOnly; Secure; SameSite=Strict`;
    return reply(200, { success: true, tokenId: code.id, challenge: code.challenge, signature: code.signature, expiresIn: QR_TTL_SEC }, {
      'set-cookie': ['velmina_tracking=none; Path=/', cookie],
    });
  });

  app.get('/api/auth/qr/status/:id', ({ params }) => {
    const code = store.qrCode(params.id);
    if (!code) throw failure(404, 'QR-код не найден', { code: 'QR_NOT_FOUND' });
    return { success: true, status: code.status, ttl: code.ttl() };
  });

  app.post('/api/auth/qr/claim', ({ body, headers }) => {
    const code = store.qrCode(text(body?.tokenId));
    if (!code) throw failure(404, 'QR-код не найден', { code: 'QR_NOT_FOUND' });
    if (cookieValue(headers.cookie, QR_COOKIE) !== code.cookie) throw failure(403, 'Вход с другого устройства', { code: 'QR_COOKIE_MISMATCH' });
    if (text(body?.challenge) !== code.challenge || text(body?.signature) !== code.signature) {
      throw failure(400, 'Подпись QR-кода не совпадает', { code: 'QR_SIGNATURE_MISMATCH' });
    }
    if (code.status !== 'confirmed') throw failure(409, 'QR-код ещё не подтверждён', { code: 'QR_NOT_CONFIRMED' });
    code.status = 'claimed';
    return signIn(store.user(code.userId), headers);
  });
}
