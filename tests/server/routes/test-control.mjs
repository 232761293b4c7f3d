// Switches for tests, under /__test/ (loopback only; never logged, never
// faulted). Each answers {"ok": true, ...} or 400 with the reason.

import { bytesReply, failure } from '../lib/app.mjs';
import { userRoom } from '../lib/socket.mjs';
import { emitTo } from '../lib/posting.mjs';
import { seedVolume, VOLUME_GROUP_ID, VOLUME_USER_ID } from '../lib/volume.mjs';
import { worstNotebook } from '../lib/worst.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

function object(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw failure(400, 'JSON object expected');
  return body;
}

function userId(body) {
  if (typeof body.userId !== 'string' || !body.userId) throw failure(400, 'userId expected');
  return body.userId;
}

// Turns an Error from a validating setter into a 400.
function checked(action) {
  try {
    return action();
  } catch (err) {
    throw failure(400, err.message);
  }
}

export default function testControlRoutes(app, deps) {
  const { faults, socketFaults, endpoints, tokens, store } = deps;

  app.post('/__test/fault', ({ body }) => {
    checked(() => faults.add(object(body)));
    return { ok: true };
  });

  // Sends the answers a "hold" fault keeps back: {"route"?} selects them as
  // a fault's route does; without it all go.
  app.post('/__test/release', ({ body }) => {
    const { route } = body ?? {};
    if (route !== undefined && typeof route !== 'string') throw failure(400, 'route must be text');
    return { ok: true, released: checked(() => app.releaseHeld(route)) };
  });

  app.get('/__test/requests', ({ query }) => ({ ok: true, requests: checked(() => faults.requests(query.route)) }));

  // Back to the state at start: no faults, empty log, the default endpoint
  // list; with {"store": true} also the sample accounts' data.
  app.post('/__test/reset', ({ body }) => {
    faults.reset();
    app.dropHeld();
    socketFaults.reset();
    endpoints.reset();
    deps.phoneDocuments?.clear();
    deps.resetPhoneCapabilities?.();
    deps.sitePages?.clear();
    deps.chatCreation = undefined;
    deps.resetSettingsFlows?.();
    deps.resetMediaShapes?.();
    deps.resetCalls?.();
    deps.resetGroupCalls?.();
    deps.resetBotCallbacks?.();
    deps.resetAssistant?.();
    deps.resetLoginChallenges?.();
    deps.resetLoginSecurity?.();
    deps.resetBroadcasts?.();
    deps.resetWinter?.();
    deps.resetStickerWorkshop?.();
    if (body?.store === true) store.reset();
    return { ok: true };
  });

  // The phone capabilities' answer, as given.
  app.post('/__test/phone/capabilities', ({ body }) => {
    deps.phoneCapabilities = body && typeof body === 'object' ? body : {};
    return { ok: true };
  });

  // A phone book imported on another device: {userId, enabled, available,
  // needsConsentRenewal, revision, items: [{userId, name, numericId}]}.
  app.post('/__test/contacts/book', ({ body }) => {
    const userId = text(body?.userId);
    const book = store.contactBookOf(userId);
    store.contactBooks.set(userId, {
      available: body?.available ?? book.available,
      enabled: body?.enabled ?? book.enabled,
      needsConsentRenewal: body?.needsConsentRenewal ?? book.needsConsentRenewal,
      revision: body?.revision ?? book.revision + 1,
      items: Array.isArray(body?.items) ? body.items : book.items,
    });
    return { ok: true };
  });

  // The codes the server would have mailed to a user, by purpose.
  app.get('/__test/codes', ({ query }) => ({ ok: true, codes: store.codesOf(text(query.userId)) }));

  app.post('/__test/endpoints', ({ body }) => {
    const { v, api, signWith, payload } = object(body);
    checked(() => endpoints.set({ v, api, signWith, payloadText: payload }));
    return { ok: true, publicKey: endpoints.publicKeyBase64(endpoints.signWith) };
  });

  // The large account (lib/volume.mjs) with its own sizes, for benches and
  // screens: {"chats": 10000, "messages": 10000, "members": 4}.
  app.post('/__test/volume', ({ body }) => {
    const { chats = 10000, messages = 10000, members = 4 } = object(body);
    if (![chats, messages, members].every((n) => Number.isInteger(n) && n >= 0 && n <= 100000)) throw failure(400, 'chats, messages and members: 0 to 100000');
    seedVolume(store, { chats, messages, members });
    return { ok: true, userId: VOLUME_USER_ID, groupId: VOLUME_GROUP_ID };
  });

  // The worst-case account's notebook (lib/worst.mjs), which lives on the
  // device: the book's bytes for the app's folder of `owner`.
  app.get('/__test/worst/notebook', ({ query }) => {
    if (!store.worst) throw failure(404, 'not a worst-case server');
    if (typeof query.owner !== 'string' || !/^[0-9a-f]{64}$/.test(query.owner)) throw failure(400, 'owner: the folder name');
    return bytesReply(Buffer.from(worstNotebook(query.owner), 'utf8'));
  });

  // Mints tokens without a sign-in; a negative expiresIn gives an expired one.
  app.post('/__test/token', ({ body }) => {
    const id = userId(object(body));
    if (!store.user(id)) throw failure(400, 'no such user');
    const ttl = body.expiresIn ?? undefined;
    if (ttl !== undefined && !Number.isInteger(ttl)) throw failure(400, 'expiresIn must be an integer');
    if (body.session !== undefined && typeof body.session !== 'boolean') throw failure(400, 'session must be true or false');
    // With "session": a sign-in of its own, which can then be revoked.
    const sid = body.session ? store.addSession(id).id : undefined;
    return { ok: true, token: tokens.access(id, ttl, sid), refreshToken: tokens.refresh(id, undefined, sid), sessionId: sid ?? null };
  });

  // Revokes one sign-in as another device of the account would.
  app.post('/__test/session/revoke', ({ body }) => {
    const { sessionId } = object(body);
    const session = typeof sessionId === 'string' ? store.session(sessionId) : null;
    if (!session) throw failure(400, 'no such session');
    session.revoked = true;
    return { ok: true };
  });

  // Account switches for the sign-in roads (see Store.setAccountFlags).
  app.post('/__test/account', ({ body }) => {
    const id = userId(object(body));
    checked(() => store.setAccountFlags(id, body));
    return { ok: true };
  });

  // What the account centre answers for an account: "rating" (any value,
  // sent as given), "violations", "ratingRecoversAt" and "description";
  // null takes one back.
  app.post('/__test/account-center', ({ body }) => {
    const user = store.user(userId(object(body)));
    if (!user) throw failure(400, 'no such user');
    const fields = { rating: 'accountCenterRating', violations: 'accountCenterViolations',
      ratingRecoversAt: 'accountCenterRecoversAt', description: 'accountCenterDescription' };
    for (const [key, field] of Object.entries(fields)) {
      if (body[key] === null) delete user[field];
      else if (body[key] !== undefined) user[field] = body[key];
    }
    return { ok: true };
  });

  // Another device confirms a QR code for an account (or denies it).
  app.post('/__test/qr/confirm', ({ body }) => {
    const code = store.qrCode(text(object(body).tokenId));
    if (!code) throw failure(400, 'no such QR code');
    // {"status": "scanned" | "denied" | "expired"} tells what the other
    // device did short of confirming.
    const status = text(body.status);
    if (['scanned', 'denied', 'expired'].includes(status)) {
      code.status = status;
    } else if (body.deny === true) {
      code.status = 'denied';
    } else {
      code.userId = userId(body);
      code.status = 'confirmed';
    }
    return { ok: true };
  });

  // Restricts an account until "expiresAt" (by the server's clock), or
  // lifts it with {"userId", "clear": true}; the other keys go out as sent.
  app.post('/__test/restrict', ({ body }) => {
    const id = userId(object(body));
    if (body.clear === true) {
      store.restrictions.delete(id);
      return { ok: true };
    }
    // "title", "reason", "level", "supportAllowed" and the rest go out as sent.
    if (typeof body.expiresAt !== 'string' || Number.isNaN(Date.parse(body.expiresAt))) throw failure(400, 'expiresAt expected');
    const { userId: _ignored, clear: _clear, ...restriction } = body;
    store.restrictions.set(id, { level: 12, restrictionType: 'temporary', source: 'security', supportAllowed: true, ...restriction });
    return { ok: true };
  });

  // The support team answers a public ticket: {"ticketId", "text", "status"?}
  // (the status becomes "answered" unless given).
  app.post('/__test/support/reply', ({ body }) => {
    const { ticketId, text: reply, status } = object(body);
    const entry = store.supportTickets.get(text(ticketId));
    if (!entry) throw failure(404, 'no such ticket');
    if (typeof reply === 'string' && reply) {
      entry.ticket.messages.push({ author: 'admin', content: reply, createdAt: new Date(store.now()).toISOString() });
    }
    entry.ticket.status = typeof status === 'string' && status ? status : 'answered';
    return { ok: true, ticket: entry.ticket };
  });

  // Moves the server's clock against the real one.
  app.post('/__test/clock', ({ body }) => {
    const { offsetMs } = object(body);
    if (!Number.isInteger(offsetMs)) throw failure(400, 'offsetMs must be an integer');
    store.clockOffsetMs = offsetMs;
    const delivered = deps.deliverDueScheduled?.() ?? 0;
    return { ok: true, serverTime: new Date(store.serverNow()).toISOString(), delivered };
  });

  // Messages straight into a chat's history, oldest first, a second apart
  // and ending now (or at "endAt"): {"chatId", "senderId", "count", "content"?, "endAt"?}.
  app.post('/__test/messages', ({ body }) => {
    // {"fields"?}: wire fields every message gets as well ("type", "fileUrl", ...).
    // {"replyMarkup"?}: a bot's keyboard on the last of them; {"deliver"?: true}:
    // they also reach the members' sockets as new messages.
    const { chatId, senderId, count, content = 'сообщение', fields = {}, endAt, replyMarkup, deliver = false } = object(body);
    if (replyMarkup !== undefined && (replyMarkup === null || typeof replyMarkup !== 'object' || Array.isArray(replyMarkup))) {
      throw failure(400, 'replyMarkup must be a map');
    }
    if (!store.chat(text(chatId))) throw failure(404, 'no such chat');
    if (!Number.isInteger(count) || count < 0 || count > 10000) throw failure(400, 'count must be 0..10000');
    const end = endAt === undefined ? store.now() : Date.parse(text(endAt));
    if (!Number.isFinite(end)) throw failure(400, 'endAt must be an ISO time');
    const ids = [];
    for (let i = 0; i < count; i++) {
      const createdAt = new Date(end - (count - i) * 1000).toISOString();
      const extra = replyMarkup !== undefined && i === count - 1 ? { ...object(fields), replyMarkup } : object(fields);
      const message = store.addMessage({ chatId, senderId: text(senderId), text: `${content} ${i + 1}`, createdAt, fields: extra });
      ids.push(message.id);
      if (deliver === true) emitTo(deps, store.chat(chatId).participants, 'receive_message', store.messageView(message));
    }
    return { ok: true, ids };
  });

  // A stored file under /uploads/<name>: {"name", "base64", "widths"?}.
  // "widths" ({"320": base64, …}) are the copies the server resizes to,
  // served for "?w=<width>" as a real server's resizing would.
  app.post('/__test/uploads', ({ body }) => {
    const { name, base64, widths } = object(body);
    if (!/^[A-Za-z0-9._-]{1,100}$/.test(text(name))) throw failure(400, 'name must be a plain file name');
    const sized = new Map();
    for (const [width, bytes] of Object.entries(widths === undefined ? {} : object(widths))) {
      if (!/^[1-9][0-9]{0,4}$/.test(width)) throw failure(400, 'widths are keyed by whole numbers');
      sized.set(width, Buffer.from(text(bytes), 'base64'));
    }
    store.uploads.set(name, { name, bytes: Buffer.from(text(base64), 'base64'), widths: sized });
    return { ok: true, url: `/uploads/${name}` };
  });

  app.post('/__test/socket/kick', async ({ body }) => {
    const room = userRoom(userId(object(body)));
    const sockets = (await deps.io.in(room).fetchSockets()).length;
    deps.io.in(room).disconnectSockets(true);
    return { ok: true, sockets };
  });

  app.post('/__test/socket/emit', async ({ body }) => {
    const { event, args = [] } = object(body);
    const room = userRoom(userId(body));
    if (typeof event !== 'string' || !event) throw failure(400, 'event expected');
    if (!Array.isArray(args)) throw failure(400, 'args must be a list');
    const sockets = (await deps.io.in(room).fetchSockets()).length;
    checked(() => deps.io.to(room).emit(event, ...args)); // reserved names ("connect", ...) throw
    return { ok: true, sockets };
  });

  // Cuts that user's connections without a word: no DISCONNECT, no close
  // frame, as when the network goes away.
  app.post('/__test/socket/drop', async ({ body }) => {
    const sockets = await deps.io.in(userRoom(userId(object(body)))).fetchSockets();
    for (const remote of sockets) {
      const local = deps.io.sockets.sockets.get(remote.id);
      const raw = local?.conn?.transport?.socket;
      if (typeof raw?.terminate === 'function') raw.terminate();
      else local?.conn?.close();
    }
    return { ok: true, sockets: sockets.length };
  });

  app.post('/__test/socket/fault', ({ body }) => {
    checked(() => socketFaults.add(object(body)));
    return { ok: true };
  });

  app.post('/__test/socket/release', ({ body }) => {
    const { event } = body ?? {};
    if (event !== undefined && typeof event !== 'string') throw failure(400, 'event must be text');
    return { ok: true, released: socketFaults.release(event) };
  });

  // {hold: true} parks new connections in their handshake; {hold: false}
  // lets the parked ones through.
  app.post('/__test/socket/handshakes', ({ body }) => {
    const { hold } = object(body);
    if (typeof hold !== 'boolean') throw failure(400, 'hold must be true or false');
    return { ok: true, released: socketFaults.holdHandshakes(hold) };
  });

  app.get('/__test/socket/handshakes', () => ({ ok: true, parked: socketFaults.handshakes.length }));

  app.get('/__test/socket/events', ({ query }) => ({ ok: true, events: socketFaults.events(query.event) }));
}
