// Socket.IO on the HTTPS server. A connection must present an access token of
// this server in its handshake ("auth": {"token"}); it then joins the room
// "user:<id>", which the test switches use to reach that user's sockets.
//
// Events are added the same way as routes: one handler per event in
// socketEvents below, given the socket, its user and the event's arguments.
// Every emitted event is logged first and may be taken by a socket fault
// (lib/socket-faults.mjs) before its handler sees it.

import { Server } from 'socket.io';

import { checkedSend, markRead, memberChat, postMessage } from './posting.mjs';
import { chatRoom, userRoom } from './socket-rooms.mjs';

export { userRoom };

// A REST-style failure as the socket acknowledges it.
function ackError(err) {
  return { error: err?.body?.error ?? err?.message ?? 'Error', code: err?.body?.code };
}

// Splits Socket.IO arguments into (args, ack); ack is a no-op when none.
function splitAck(args) {
  const last = args[args.length - 1];
  return typeof last === 'function' ? [args.slice(0, -1), last] : [args, () => {}];
}

const socketEvents = {
  // Acknowledges with exactly the arguments it was sent.
  echo: (_ctx, args, ack) => ack(...args),
  // Acknowledges with several values: the elements of a list argument, else
  // the arguments themselves.
  echo_multi: (_ctx, args, ack) => ack(...(args.length === 1 && Array.isArray(args[0]) ? args[0] : args)),
  // The realtime send: the same checks and the same de-duplication by the
  // client's id as the REST send.
  send_message: ({ deps, userId, store }, [body], ack) => {
    try {
      const user = store.user(userId);
      const chat = checkedSend(store, body, user);
      ack({ status: 'ok', data: store.messageView(postMessage(deps, chat, user, body)) });
    } catch (err) {
      ack(ackError(err));
    }
  },
  mark_read: ({ deps, userId, store }, [body], ack) => {
    try {
      const chat = memberChat(store, body?.chatId, store.user(userId));
      markRead(deps, chat, userId, body?.lastMessageId);
      ack({ ok: true });
    } catch (err) {
      ack(ackError(err));
    }
  },
  join_chat: ({ socket, userId, store }, [body]) => {
    const chat = store.chat(body?.chatId);
    if (chat && chat.participants.includes(userId)) socket.join(chatRoom(chat.id));
  },
};

// Route modules add their own events and hear connections and disconnections
// (presence) through the server's deps, so each server keeps its own.
export function addSocketEvents(deps, handlers) {
  Object.assign((deps.socketEvents ??= {}), handlers);
}
export function onSocketLifecycle(deps, listener) {
  (deps.socketLifecycle ??= []).push(listener);
}

export function attachSocketServer(httpsServer, { deps, tokens, store, socketFaults, pingInterval, pingTimeout, log }) {
  const io = new Server(httpsServer, {
    path: '/socket.io/',
    transports: ['websocket', 'polling'],
    pingInterval,
    pingTimeout,
    serveClient: false,
  });

  io.use((socket, next) => {
    const verdict = tokens.verify(socket.handshake.auth?.token);
    // A revoked sign-in's handshake is refused as the REST calls refuse it.
    if (verdict.sid && store.session(verdict.sid)?.revoked) return next(new Error('SESSION_REVOKED'));
    if (verdict.id && store.user(verdict.id)) {
      socket.data.userId = verdict.id;
      if (socketFaults.parkHandshake(() => next())) return;
      return next();
    }
    next(new Error(verdict.error ?? 'UNAUTHORIZED'));
  });

  io.on('connection', (socket) => {
    const userId = socket.data.userId;
    socket.join(userRoom(userId));
    for (const l of deps.socketLifecycle ?? []) l.connect?.({ io, socket, userId, store, deps });
    socket.on('disconnect', () => {
      for (const l of deps.socketLifecycle ?? []) l.disconnect?.({ io, socket, userId, store, deps });
    });
    socket.onAny((event, ...raw) => {
      const [args, ack] = splitAck(raw);
      socketFaults.record({ userId, event, args, withAck: raw.length !== args.length, at: Date.now() });
      const taken = socketFaults.take(event, ack);
      if (taken === true) return;
      // Route modules add events of their own (addSocketEvents).
      const handler = Object.hasOwn(socketEvents, event) ? socketEvents[event]
        : Object.hasOwn(deps.socketEvents ?? {}, event) ? deps.socketEvents[event] : null;
      if (!handler) return;
      try {
        // A dropped acknowledgement: the event is handled, its answer lost.
        handler({ io, socket, userId, store, deps }, args, taken === 'drop-ack' ? () => {} : ack);
      } catch (err) {
        log(`test server: socket event ${event}: ${err?.stack ?? err}`);
      }
    });
  });

  return io;
}
