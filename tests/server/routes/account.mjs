// The signed-in account: security status, sessions, two-factor protection,
// e-mail verification (the change is routes/email-change.mjs), the account centre and the profile.
// Codes that would go out by mail are kept in the store (see /__test/codes).

import { failure } from '../lib/app.mjs';


export default function accountRoutes(app, { store }) {
  const auth = { auth: true };

  // The restriction by the server's clock, which may run apart from the
  // client's; "serverTime" lets the client count down on it.
  app.get('/api/security/status', ({ user }) => {
    const restriction = store.restrictionOf(user.id);
    return {
      success: true,
      restricted: Boolean(restriction),
      ...(restriction ? { restriction } : {}),
      serverTime: new Date(store.serverNow()).toISOString(),
      behaviorWarning: Boolean(user.behaviorWarning),
      ...(typeof user.securityRating === 'number' ? { securityRating: user.securityRating } : {}),
    };
  }, auth);

  // Another user's public profile, as any signed-in user may read it; the
  // body is the user map itself.
  app.get('/api/users/profile/:id', ({ params }) => {
    const other = store.user(params.id);
    if (!other) throw failure(404, 'Пользователь не найден', { code: 'USER_NOT_FOUND' });
    return store.publicUser(other);
  }, auth);

  app.get('/api/users/security-status', ({ user }) => ({
    success: true,
    email: user.email,
    emailVerified: user.emailVerified,
    twoFactorEnabled: user.twoFactorEnabled,
    phoneVerified: Boolean(user.phoneVerified),
    ...(typeof user.securityScore === 'number' ? { score: user.securityScore } : {}),
    sessionsCount: store.sessionsOf(user.id).length,
  }), auth);

  // The link to set a new password goes to the account's address.
  app.post('/api/users/send-reset', ({ user }) => {
    store.issueCode(user.id, 'passwordReset');
    return { success: true };
  }, auth);

  app.get('/api/users/sessions', ({ user, sessionId }) => ({
    success: true,
    sessions: store.sessionsOf(user.id).map((s) => ({
      _id: s.id,
      id: s.id,
      deviceId: s.id,
      deviceName: s.deviceName,
      userAgent: s.userAgent ?? s.clientName,
      ip: s.ip ?? '127.0.0.1',
      ...(s.country !== undefined ? { country: s.country } : {}),
      ...(s.countryCode !== undefined ? { countryCode: s.countryCode } : {}),
      ...(s.city !== undefined ? { city: s.city } : {}),
      loginAt: s.loginAt ?? s.createdAt,
      lastActive: s.lastActiveAt,
      clientName: s.clientName,
      deviceType: s.deviceType,
      createdAt: s.createdAt,
      lastActiveAt: s.lastActiveAt,
      current: s.id === sessionId,
      isCurrent: s.id === sessionId,
    })),
  }), auth);

  app.delete('/api/users/sessions/actions/revoke-others', ({ user, sessionId }) => {
    for (const s of store.sessionsOf(user.id)) if (s.id !== sessionId) s.revoked = true;
    return { success: true };
  }, auth);

  app.delete('/api/users/sessions/:id', ({ user, params }) => {
    const session = store.session(params.id);
    if (!session || session.userId !== user.id || session.revoked) throw failure(404, 'Сессия не найдена');
    session.revoked = true;
    return { success: true };
  }, auth);

  app.post('/api/users/2fa/request', ({ user, body }) => {
    if (typeof body?.enabled !== 'boolean') throw failure(400, 'Укажите, включить или выключить защиту');
    store.issueCode(user.id, 'twoFactor', { enabled: body.enabled });
    return { success: true, sent: true, email: user.email };
  }, auth);

  app.post('/api/users/2fa/confirm', ({ user, body }) => {
    const entry = store.takeCode(user.id, 'twoFactor', body?.code);
    if (!entry || entry.enabled !== body?.enabled) throw failure(400, 'Неверный код');
    user.twoFactorEnabled = entry.enabled;
    return { success: true, twoFactorEnabled: user.twoFactorEnabled };
  }, auth);

  app.post('/api/users/email-verification/request', ({ user }) => {
    if (user.emailVerified) return { success: true, alreadyVerified: true };
    store.issueCode(user.id, 'emailVerification');
    return { success: true, sent: true };
  }, auth);

  app.get('/api/account-center', ({ user }) => ({
    accounts: [store.publicUser(user)],
    warningSeen: user.accountCenterWarningSeen,
    rating: user.accountCenterRating ?? 100,
    violations: user.accountCenterViolations ?? [],
    ...(user.accountCenterRecoversAt ? { ratingRecoversAt: user.accountCenterRecoversAt } : {}),
    ...(user.accountCenterDescription ? { description: user.accountCenterDescription } : {}),
  }), auth);

  app.post('/api/account-center/warning-seen', ({ user }) => {
    user.accountCenterWarningSeen = true;
    return { success: true };
  }, auth);

  // Answers the user record itself (with its settings).
  app.post('/api/users/update', ({ user, body }) => {
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw failure(400, 'JSON object expected');
    for (const key of ['username', 'handle', 'bio']) {
      if (Object.hasOwn(body, key) && typeof body[key] !== 'string') throw failure(400, `${key} must be text`);
    }
    // A nickname is one account's: another's is refused, letter case aside.
    if (typeof body.handle === 'string' && body.handle !== '') {
      const wanted = body.handle.replace(/^@/, '').toLowerCase();
      for (const other of store.users.values()) {
        if (other.id !== user.id && String(other.handle ?? '').replace(/^@/, '').toLowerCase() === wanted) {
          throw failure(409, 'Этот никнейм уже занят', { code: 'HANDLE_TAKEN' });
        }
      }
    }
    return store.publicUser(store.updateUser(user.id, body));
  }, auth);
}
