// Group calls of group chats: one active call per chat, kept as records
// {id, chatId, status, version, ownerId, startedAt, participants,
// mediaRestrictions}. Every change raises "version" and goes to each member
// of the chat as "group_call:state" (a start), "group_call:updated" or
// "group_call:ended"; a kicked participant hears "group_call:kicked" and a
// blocked source "group_call:media_command". A join answers the room's
// address on this same loopback port ("wss://127.0.0.1:<port>") and an HS256
// room token signed with GROUP_CALL_ROOM_SECRET.
//
// Switches, POST /__test/group-calls:
// - "ack": "missing" (never answered), "late" (answered after "lateMs",
//   default 16 s) or "non-map" (answered with a text), for the next request
//   of "event" (any group_call event when absent);
// - "notFound": true: the next end is answered {code: "CALL_NOT_FOUND"};
// - "refuse": an event: its next request is refused with an error and not
//   carried out;
// - "calls": [records] put as they are (a call started elsewhere); with
//   "announce": true each goes to the chat's members as a start
//   ("group_call:state"), or as "group_call:ended" when its status is
//   "ended".
// GET /__test/group-calls lists the records.

import { createHmac } from 'node:crypto';

import { failure } from './app.mjs';
import { postMessage } from './posting.mjs';
import { addSocketEvents } from './socket.mjs';
import { userRoom } from './socket-rooms.mjs';
import roomSignalRoutes from './room-signal.mjs';

export const GROUP_CALL_ROOM_SECRET = 'velmina-test-room-secret';
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const b64 = (v) => Buffer.from(typeof v === 'string' ? v : JSON.stringify(v)).toString('base64url');

export function signRoomToken(claims, secret = GROUP_CALL_ROOM_SECRET) {
  const head = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64(claims)}`;
  return `${head}.${createHmac('sha256', secret).update(head).digest('base64url')}`;
}

export default function groupCallRoutes(app, deps) {
  const { store } = deps;
  const calls = new Map(); // id → record
  let switches = {};
  let counter = 0;
  deps.resetGroupCalls = () => {
    calls.clear();
    switches = {};
  };

  const activeFor = (chatId) => [...calls.values()].find((c) => c.chatId === chatId && c.status === 'active') ?? null;
  const toMembers = (io, call, event) => {
    const chat = store.chat(call.chatId);
    for (const member of chat?.participants ?? []) io.to(userRoom(member)).emit(event, call);
  };
  const changed = (io, call, event = 'group_call:updated') => {
    call.version += 1;
    toMembers(io, call, event);
  };
  // The chat's card of a start or an end: a system message with the call's
  // ids, the group's name and its times.
  const postCard = (call, userId, action, extra = {}) => {
    const chat = store.chat(call.chatId);
    const user = store.user(userId);
    if (!chat || !user) return;
    postMessage(deps, chat, user, {
      chatId: chat.id, content: action === 'sys_group_call_ended' ? 'Групповой звонок завершён' : 'Групповой звонок начат',
      type: 'system',
      systemMeta: { action, groupCallId: call.id, groupId: chat.id, groupName: chat.name ?? '', startedAt: call.startedAt, ...extra },
    });
  };
  const mayModerate = (call, userId) => {
    const chat = store.chat(call.chatId);
    return call.ownerId === userId || chat?.owner === userId || (chat?.admins ?? []).includes(userId);
  };

  // The acknowledgement as the switch wants it.
  const answering = (event, handler) => (ctx, args, ack) => {
    const reply = typeof ack === 'function' ? ack : () => {};
    const fault = switches.ack && (!switches.ackEvent || switches.ackEvent === event) ? switches.ack : null;
    if (fault) switches.ack = undefined;
    if (switches.refuse === event) {
      switches.refuse = undefined;
      return reply({ success: false, error: 'Сервер отклонил запрос' });
    }
    const answer = (value) => {
      if (fault === 'missing') return;
      if (fault === 'non-map') return reply('not a map');
      if (fault === 'late') return setTimeout(() => reply(value), switches.lateMs ?? 16_000).unref?.();
      reply(value);
    };
    answer(handler(ctx, args[0] ?? {}));
  };
  const notFound = () => ({ success: false, code: 'CALL_NOT_FOUND', error: 'Звонок не найден' });

  addSocketEvents(deps, {
    'group_call:get': answering('group_call:get', (_ctx, body) => ({ success: true, call: activeFor(text(body.chatId)) })),
    'group_call:start': answering('group_call:start', ({ io, userId }, body) => {
      const chat = store.chat(text(body.chatId));
      if (!chat || chat.type !== 'group' || !chat.participants.includes(userId)) {
        return { success: false, error: 'Групповые звонки доступны только в группах' };
      }
      const running = activeFor(chat.id);
      if (running) return { success: true, call: running };
      counter += 1;
      const call = {
        id: `gc${Date.now().toString(36)}${counter}`, chatId: chat.id, status: 'active', version: 0, ownerId: userId,
        startedAt: new Date().toISOString(), participants: [], mediaRestrictions: [],
      };
      calls.set(call.id, call);
      changed(io, call, 'group_call:state');
      postCard(call, userId, 'sys_group_call_started');
      return { success: true, call };
    }),
    'group_call:join': answering('group_call:join', ({ io, socket, userId }, body) => {
      const call = calls.get(text(body.callId));
      if (!call || call.status !== 'active') return notFound();
      if (!store.chat(call.chatId)?.participants.includes(userId)) return { success: false, error: 'Нет доступа' };
      if (!call.participants.includes(userId)) {
        call.participants.push(userId);
        changed(io, call);
      }
      const port = socket.request?.socket?.localPort ?? io.httpServer?.address()?.port;
      const user = store.user(userId);
      const token = signRoomToken({
        sub: userId, name: user?.username ?? '', metadata: JSON.stringify({ avatar: user?.avatar ?? '' }),
        video: { room: call.id, roomJoin: true }, exp: Math.floor(Date.now() / 1000) + 3600,
      });
      return { success: true, call, livekitUrl: `wss://127.0.0.1:${port}`, token };
    }),
    'group_call:leave': answering('group_call:leave', ({ io, userId }, body) => {
      const call = calls.get(text(body.callId));
      if (!call) return notFound();
      if (call.participants.includes(userId)) {
        call.participants = call.participants.filter((p) => p !== userId);
        changed(io, call);
      }
      return { success: true };
    }),
    'group_call:end': answering('group_call:end', ({ io, userId }, body) => {
      const call = calls.get(text(body.callId));
      if (switches.notFound || !call || call.status !== 'active') {
        switches.notFound = undefined;
        return notFound();
      }
      if (!mayModerate(call, userId)) return { success: false, error: 'Завершить звонок может только его владелец' };
      call.status = 'ended';
      call.participants = [];
      changed(io, call, 'group_call:ended');
      const endedAt = new Date().toISOString();
      postCard(call, userId, 'sys_group_call_ended', {
        endedAt, durationSeconds: Math.max(0, Math.round((Date.parse(endedAt) - Date.parse(call.startedAt)) / 1000)),
      });
      return { success: true, call };
    }),
    'group_call:invite': answering('group_call:invite', (_ctx, body) => (calls.get(text(body.callId))?.status === 'active'
      ? { success: true } : notFound())),
    'group_call:kick': answering('group_call:kick', ({ io, userId }, body) => {
      const call = calls.get(text(body.callId));
      if (!call) return notFound();
      if (!mayModerate(call, userId)) return { success: false };
      const target = text(body.userId);
      call.participants = call.participants.filter((p) => p !== target);
      changed(io, call);
      io.to(userRoom(target)).emit('group_call:kicked', { callId: call.id });
      return { success: true, call };
    }),
    'group_call:moderate_media': answering('group_call:moderate_media', ({ io, userId }, body) => {
      const call = calls.get(text(body.callId));
      if (!call) return notFound();
      if (!mayModerate(call, userId)) return { success: false, error: 'Нет прав' };
      const target = text(body.userId);
      const source = text(body.source);
      let entry = call.mediaRestrictions.find((r) => r.userId === target);
      if (!entry) call.mediaRestrictions.push((entry = { userId: target, microphone: false, camera: false, screen: false }));
      entry[source] = body.blocked === true;
      changed(io, call);
      if (body.blocked === true) io.to(userRoom(target)).emit('group_call:media_command', { callId: call.id, enabled: false, source });
      return { success: true, call };
    }),
  });

  app.post('/__test/group-calls', ({ body }) => {
    if (body === null || typeof body !== 'object') throw failure(400, 'JSON object expected');
    if (body.ack !== undefined && !['missing', 'late', 'non-map'].includes(body.ack)) {
      throw failure(400, 'ack must be missing, late or non-map');
    }
    for (const call of Array.isArray(body.calls) ? body.calls : []) {
      calls.set(text(call.id), { ...call });
      if (body.announce === true && deps.io) {
        toMembers(deps.io, calls.get(text(call.id)), call.status === 'ended' ? 'group_call:ended' : 'group_call:state');
      }
    }
    const given = { ack: body.ack, ackEvent: body.event, lateMs: body.lateMs, notFound: body.notFound,
      refuse: body.refuse };
    for (const [key, value] of Object.entries(given)) if (value !== undefined) switches[key] = value;
    return { ok: true };
  });
  app.get('/__test/group-calls', () => ({ ok: true, calls: [...calls.values()] }));
  roomSignalRoutes(app, deps);
}
