// Sign-in with a sample account: the login is its e-mail address, handle or
// phone number ("email", "login" or "phone" in the body).

import { failure } from '../lib/app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

export default function authRoutes(app, { store, tokens }) {
  app.post('/api/auth/login', ({ body }) => {
    const login = text(body?.email) || text(body?.login) || text(body?.phone);
    const password = text(body?.password);
    if (!login.trim() || !password) throw failure(400, 'Введите логин и пароль', { code: 'MISSING_CREDENTIALS' });
    const user = store.findUserByLogin(login);
    if (!user || !store.checkPassword(user.id, password)) {
      throw failure(401, 'Неверный логин или пароль', { code: 'INVALID_CREDENTIALS' });
    }
    return {
      success: true,
      token: tokens.access(user.id),
      refreshToken: tokens.refresh(user.id),
      user: store.publicUser(user),
    };
  });
}
