// The call history over the calls the relay (calls.mjs) saw: each call
// becomes one entry for each side once it ends (the callee's unanswered
// call as "missed"), newest last in the store, served newest first.
// GET /api/calls/history {success, calls}; DELETE /api/calls/history
// empties the caller's own entries; DELETE /api/calls/history/:id removes
// one of them (404 for an unknown id). The log keeps the deleted ids in
// order (GET /__test/call-history). POST /__test/call-history {userId,
// entries} seeds loose entries as stored (any shape: partner under any key,
// numeric ids, bad "createdAt").
//
// Feedback: POST /api/call-feedback/claim answers {shouldShow} as set by
// POST /__test/call-feedback {shouldShow}; POST /api/call-feedback is
// recorded (GET /__test/call-feedback lists the claims and the ratings).

import { failure } from './app.mjs';

const text = (v) => (typeof v === 'string' ? v : '');
const pad = (n) => String(n).padStart(2, '0');
const duration = (ms) => `${pad(Math.floor(ms / 60000))}:${pad(Math.floor(ms / 1000) % 60)}`;

export default function callHistoryRoutes(app, deps) {
  const { store } = deps;
  const auth = { auth: true };
  // user id → entries (loose JSON, as stored).
  const history = new Map();
  // session id (else "from|to") → the call under way.
  const calls = new Map();
  let deleted = [];
  let feedback = { shouldShow: false, claims: [], ratings: [] };
  let nextId = 1;

  const previousReset = deps.resetCalls;
  deps.resetCalls = () => {
    previousReset?.();
    history.clear();
    calls.clear();
    deleted = [];
    feedback = { shouldShow: false, claims: [], ratings: [] };
  };

  const entriesOf = (userId) => {
    if (!history.has(userId)) history.set(userId, []);
    return history.get(userId);
  };
  const partnerView = (userId) => {
    const user = store.user(userId);
    return user ? { _id: user.id, username: user.username, avatar: user.avatar ?? null } : { _id: userId };
  };
  const keyOf = (body, a, b) => text(body?.callSessionId) || `${a}|${b}`;

  const finish = (key) => {
    const call = calls.get(key);
    if (!call) return;
    calls.delete(key);
    const createdAt = new Date(call.startedAt).toISOString();
    const length = call.answeredAt ? duration(Date.now() - call.answeredAt) : undefined;
    const type = call.video ? 'video' : 'voice';
    const entry = (owner, partner, outgoing) => ({
      _id: `call-${nextId++}`,
      chatId: call.chatId,
      partner: partnerView(partner),
      callType: !outgoing && !call.answeredAt ? 'missed' : type,
      isOutgoing: outgoing,
      createdAt,
      ...(length !== undefined ? { duration: length } : {}),
    });
    entriesOf(call.caller).push(entry(call.caller, call.callee, true));
    entriesOf(call.callee).push(entry(call.callee, call.caller, false));
  };

  // Wraps the relay's own handlers, so the signalling stays theirs.
  const events = deps.socketEvents ?? {};
  const wrap = (event, before) => {
    const inner = events[event];
    events[event] = (ctx, args, ack) => {
      try {
        before(ctx, args?.[0]);
      } finally {
        inner?.(ctx, args, ack);
      }
    };
  };
  wrap('call_offer', ({ userId }, body) => {
    const to = text(body?.to);
    if (!to || body?.isRenegotiation) return;
    calls.set(keyOf(body, userId, to), {
      caller: userId, callee: to, chatId: text(body?.chatId), video: body?.isVideo === true, startedAt: Date.now(),
    });
  });
  wrap('call_answer', ({ userId }, body) => {
    const call = calls.get(keyOf(body, text(body?.to), userId));
    if (call && !call.answeredAt) call.answeredAt = Date.now();
  });
  for (const event of ['call_hangup', 'call_cancel', 'call_reject']) {
    wrap(event, ({ userId }, body) => {
      const to = text(body?.to);
      const session = text(body?.callSessionId);
      if (session) return finish(session);
      finish(`${userId}|${to}`);
      finish(`${to}|${userId}`);
    });
  }

  const newestFirst = (entries) => [...entries].reverse();
  app.get('/api/calls/history', ({ user }) => ({ success: true, calls: newestFirst(entriesOf(user.id)) }), auth);
  app.delete('/api/calls/history', ({ user }) => {
    history.set(user.id, []);
    return { success: true };
  }, auth);
  app.delete('/api/calls/history/:id', ({ user, params }) => {
    const entries = entriesOf(user.id);
    const id = params.id;
    const at = entries.findIndex((e) => String(e?._id ?? e?.id) === id);
    if (at < 0) throw failure(404, 'Запись не найдена');
    entries.splice(at, 1);
    deleted.push(id);
    return { success: true };
  }, auth);

  app.post('/api/call-feedback/claim', ({ user, body }) => {
    feedback.claims.push({ userId: user.id, body });
    return { success: true, shouldShow: feedback.shouldShow };
  }, auth);
  app.post('/api/call-feedback', ({ user, body }) => {
    feedback.ratings.push({ userId: user.id, body });
    return { success: true };
  }, auth);

  app.post('/__test/call-history', ({ body }) => {
    if (body === null || typeof body !== 'object' || !text(body.userId) || !Array.isArray(body.entries)) {
      throw failure(400, '{userId, entries} expected');
    }
    entriesOf(body.userId).push(...body.entries);
    return { ok: true };
  });
  app.get('/__test/call-history', () => ({ deleted, history: Object.fromEntries(history) }));
  app.post('/__test/call-feedback', ({ body }) => {
    if (body === null || typeof body !== 'object' || typeof body.shouldShow !== 'boolean') {
      throw failure(400, '{shouldShow} expected');
    }
    feedback.shouldShow = body.shouldShow;
    return { ok: true };
  });
  app.get('/__test/call-feedback', () => ({ claims: feedback.claims, ratings: feedback.ratings }));
}
