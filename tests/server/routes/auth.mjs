// Sign-in, registration, token refresh and the current user. The login is a
// sample account's e-mail address, handle or phone number ("email", "login"
// or "phone" in the body). Each sign-in opens a session; its tokens carry the
// session id, so revoking the session ends them.

import { failure, reply } from '../lib/app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

// The device headers the client sends name the session in the sessions list.
function deviceOf(headers) {
  return {
    deviceName: text(headers['x-device-name']),
    clientName: text(headers['x-client-name']),
    deviceType: text(headers['x-device-type']),
  };
}

export default function authRoutes(app, deps) {
  const { store, tokens } = deps;
  const signIn = (user, headers) => {
    const session = store.addSession(user.id, deviceOf(headers));
    return { success: true, ...tokens.pair(user.id, session.id), user: store.publicUser(user) };
  };

  app.post('/api/auth/login', ({ body, headers }) => {
    const login = text(body?.email) || text(body?.login) || text(body?.phone);
    const password = text(body?.password);
    if (!login.trim() || !password) throw failure(400, 'Введите логин и пароль', { code: 'MISSING_CREDENTIALS' });
    const user = store.findUserByLogin(login);
    if (!user || !store.checkPassword(user.id, password)) {
      throw failure(401, 'Неверный логин или пароль', { code: 'INVALID_CREDENTIALS' });
    }
    if (!user.emailVerified) {
      store.issueCode(user.id, 'emailVerification');
      return { success: false, requireVerification: true, email: user.email };
    }
    if (user.loginChallenge) {
      // routes/login-challenge.mjs keeps the challenge it can then finish.
      const challenge = deps.openLoginChallenge?.(user) ?? { requireLoginChallenge: true, challengeId: store.newId() };
      return { ...challenge, success: false, userId: user.id };
    }
    if (user.twoFactorEnabled) {
      store.issueCode(user.id, 'login2fa');
      return { success: false, require2FA: true, userId: user.id };
    }
    return signIn(user, headers);
  });

  app.post('/api/auth/login-2fa', ({ body, headers }) => {
    const user = store.user(text(body?.userId));
    if (!user || !store.takeCode(user.id, 'login2fa', body?.code)) throw failure(401, 'Неверный код', { code: 'INVALID_2FA_CODE' });
    return signIn(user, headers);
  });

  app.post('/api/auth/register', ({ body }) => {
    const email = text(body?.email).trim();
    const password = text(body?.password);
    if (!/^[^@\s]+@[^@\s]+$/.test(email) || password.length < 6) {
      throw failure(400, 'Укажите адрес почты и пароль не короче 6 символов', { code: 'INVALID_REGISTRATION' });
    }
    const user = store.addUser({ email, password, username: text(body?.username).trim() });
    if (!user) throw failure(409, 'Этот адрес уже зарегистрирован', { code: 'EMAIL_TAKEN' });
    store.issueCode(user.id, 'emailVerification');
    return { success: true, requireVerification: true, email: user.email };
  });

  // Refresh: terminal refusals carry the codes the client ends the session on.
  app.post('/api/auth/refresh', ({ body }) => {
    const verdict = tokens.verify(text(body?.refreshToken), 'refresh');
    if (verdict.error) {
      const code = verdict.error === 'TOKEN_EXPIRED' ? 'REFRESH_EXPIRED' : 'REFRESH_INVALID';
      return reply(401, { success: false, error: 'Refresh refused', code });
    }
    if (!store.user(verdict.id)) return reply(401, { success: false, error: 'No such user', code: 'AUTH_USER_NOT_FOUND' });
    if (verdict.sid && store.session(verdict.sid)?.revoked !== false) {
      return reply(401, { success: false, error: 'Session revoked', code: 'SESSION_REVOKED' });
    }
    const { token, refreshToken } = tokens.pair(verdict.id, verdict.sid);
    return { success: true, accessToken: token, refreshToken };
  });

  app.post('/api/auth/logout', ({ body }) => {
    const verdict = tokens.verify(text(body?.refreshToken), 'refresh');
    const session = verdict.sid ? store.session(verdict.sid) : null;
    if (session) session.revoked = true;
    return { success: true };
  });

  app.get('/api/auth/me', ({ user }) => ({ success: true, user: store.publicUser(user) }), { auth: true });
}
