// The business account's auto-reply and the test's hand on the account's
// business state. GET /business-auto-reply answers the saved settings (off
// and unavailable before any save, unless a test made it available); PUT
// takes exactly enabled, text, mode and pauseHours, as the app sends them,
// and answers what it keeps. /__test/business makes an account a business
// one with a profile, or takes it back, and offers the auto-reply.

import { failure } from '../lib/app.mjs';

const MODES = ['closed', 'away', 'always'];
const PAUSES = [1, 12, 24, 168];

export default function businessRoutes(app, deps) {
  const { store } = deps;
  const replies = new Map();
  const standard = (user) => ({ available: user.accountType === 'business' && user.autoReplyAvailable !== false,
    enabled: false, text: '', mode: 'closed', pauseHours: 12 });

  app.get('/api/business-auto-reply', ({ user }) => {
    if (user.autoReplyAnswer !== undefined) return user.autoReplyAnswer;
    return { ...standard(user), ...(replies.get(user.id) ?? {}) };
  }, { auth: true });

  app.put('/api/business-auto-reply', ({ user, body }) => {
    const keys = body && typeof body === 'object' && !Array.isArray(body) ? Object.keys(body) : [];
    if (keys.join(',') !== 'enabled,text,mode,pauseHours') throw failure(400, 'Некорректные настройки автоответа');
    if (typeof body.enabled !== 'boolean' || typeof body.text !== 'string' || !MODES.includes(body.mode)
        || !PAUSES.includes(body.pauseHours)) throw failure(400, 'Некорректные настройки автоответа');
    const kept = { enabled: body.enabled, text: body.text, mode: body.mode, pauseHours: body.pauseHours };
    replies.set(user.id, kept);
    return { ...standard(user), ...kept };
  }, { auth: true });

  // {userId, business: true|false, profile?, autoReplyAvailable?, autoReplyAnswer?}
  app.post('/__test/business', ({ body }) => {
    const user = store.user(typeof body?.userId === 'string' ? body.userId : '');
    if (!user) throw failure(400, 'no such user');
    if (body.business === true) {
      user.accountType = 'business';
      user.businessProfile = { companyName: 'Студия', ...(body.profile ?? {}), enabled: true };
    } else if (body.business === false) {
      user.accountType = 'personal';
      user.businessProfile = null;
    }
    if (typeof body.autoReplyAvailable === 'boolean') user.autoReplyAvailable = body.autoReplyAvailable;
    if (body.autoReplyAnswer !== undefined) user.autoReplyAnswer = body.autoReplyAnswer;
    return { ok: true };
  });

}
