// One-to-one call signalling as a real server relays it. Offers, answers,
// candidates and video states go to every socket of "to" with "from" added
// (offers also with the caller's "fromName" and "fromAvatar"); the caller
// hears "call_accept_confirmed" before the answer, and the callee's other
// sockets hear "call_answered_elsewhere". Hang-up, cancel and reject become
// the partner's end events. An offer waits for its callee until answered or
// ended, and "get_pending_offer" sends it again. Heartbeats are acknowledged
// with {ok: true}. The REST fall-backs answer {"success": true} (the request
// log keeps their bodies).
//
// Switches, POST /__test/calls {serverSessionId?, callError?}:
// - "serverSessionId": the waiting offer carries this id instead of the
//   caller's, as a server that names its calls itself;
// - "callError": {message, recoverable?}: the next offer is not relayed; its
//   sender hears "call_error" with that message and the offer's session id;
// - "turnCredentials": the body GET /api/turn-credentials answers.
// {ok: false} for a heartbeat is a socket fault (/__test/socket/fault), and
// a socket drop is /__test/socket/drop.

import { failure } from './app.mjs';
import { addSocketEvents } from './socket.mjs';
import { userRoom } from './socket-rooms.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

export default function callRoutes(app, deps) {
  const { store } = deps;
  // callee id → the offer as relayed.
  const pendingOffers = new Map();
  let switches = {};
  deps.resetCalls = () => {
    pendingOffers.clear();
    switches = {};
  };

  const to = (io, userId, event, payload) => io.to(userRoom(userId)).emit(event, payload);
  const forget = (a, b) => {
    for (const id of [a, b]) pendingOffers.delete(id);
  };

  // A client's payload for its partner, with the sender as "from".
  const relay = (event) => ({ io, userId }, [body]) => {
    const target = text(body?.to);
    if (!target) return;
    to(io, target, event, { ...(body ?? {}), from: userId });
  };

  const ending = (event) => ({ io, userId }, [body]) => {
    const target = text(body?.to);
    if (!target) return;
    forget(target, userId);
    const payload = { callSessionId: body?.callSessionId ?? null, chatId: body?.chatId ?? null, from: userId };
    if (body?.duration !== undefined) payload.duration = body.duration;
    if (body?.reason !== undefined) payload.reason = body.reason;
    to(io, target, event, payload);
  };

  addSocketEvents(deps, {
    call_offer: ({ io, socket, userId }, [body]) => {
      const target = text(body?.to);
      if (!target) return;
      if (switches.callError) {
        const { message, recoverable } = switches.callError;
        switches.callError = undefined;
        socket.emit('call_error', {
          message, callSessionId: body?.callSessionId ?? null, ...(recoverable !== undefined ? { recoverable } : {}),
        });
        return;
      }
      const caller = store.user(userId);
      const offer = { ...(body ?? {}), from: userId, fromName: caller?.username ?? '', fromAvatar: caller?.avatar ?? '' };
      if (!body?.isRenegotiation) {
        pendingOffers.set(target, switches.serverSessionId ? { ...offer, callSessionId: switches.serverSessionId } : offer);
      }
      to(io, target, 'call_offer', offer);
    },
    get_pending_offer: ({ socket, userId }) => {
      const offer = pendingOffers.get(userId);
      if (offer) socket.emit('call_offer', offer);
    },
    call_answer: ({ io, socket, userId }, [body]) => {
      const target = text(body?.to);
      if (!target) return;
      pendingOffers.delete(userId);
      const callSessionId = body?.callSessionId ?? null;
      to(io, target, 'call_accept_confirmed', { callSessionId });
      to(io, target, 'call_answer', { ...(body ?? {}), from: userId });
      socket.to(userRoom(userId)).emit('call_answered_elsewhere', {
        callSessionId, chatId: body?.chatId ?? null, from: target,
      });
    },
    ice_candidate: relay('ice_candidate'),
    call_video_state: relay('call_video_state'),
    call_established: () => {},
    call_heartbeat: (_ctx, _args, ack) => ack({ ok: true }),
    call_hangup: ending('call_ended_by_partner'),
    call_cancel: ending('call_canceled_incoming'),
    call_reject: ending('call_rejected_by_partner'),
  });

  for (const path of ['/api/calls/end', '/api/calls/reject', '/api/calls/diagnostics']) {
    app.post(path, ({ body }) => {
      if (body === null || typeof body !== 'object') throw failure(400, 'JSON object expected');
      if (path !== '/api/calls/diagnostics') forget(text(body.callId), '');
      return { success: true };
    });
  }

  // The TURN credentials: none by default (no TURN server here), good for
  // an hour; "turnCredentials" replaces the answer's body.
  app.get('/api/turn-credentials', () => switches.turnCredentials
    ?? { iceServers: [], expiresAt: new Date(Date.now() + 3600_000).toISOString() }, { auth: true });

  app.post('/__test/calls', ({ body }) => {
    if (body === null || typeof body !== 'object') throw failure(400, 'JSON object expected');
    if (body.serverSessionId !== undefined && typeof body.serverSessionId !== 'string') {
      throw failure(400, 'serverSessionId must be text');
    }
    if (body.callError !== undefined && (typeof body.callError !== 'object' || typeof body.callError?.message !== 'string')) {
      throw failure(400, 'callError must be {message}');
    }
    switches = { ...switches, ...body };
    return { ok: true };
  });
}
