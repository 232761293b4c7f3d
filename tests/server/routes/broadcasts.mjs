// Live broadcasts of channels over the socket: at most one live broadcast
// per channel, started by its owner or an admin, joined by its members.
// Every change goes as "channel_broadcast:state" (a start, an invitation's
// answer), "channel_broadcast:updated" (counts and settings, with
// "stateScope" "viewer") or "channel_broadcast:ended" to the channel's
// members; comments and reactions to the sockets in the broadcast; an
// invitation to the invited user; a kick to the kicked one. "signal" is
// relayed only between a publisher and the sockets watching it, and the
// server stamps "fromSocketId" and "fromUserId" itself.
//
// Questions and polls keep their voters; each member is sent the counts
// and its own "votedByMe". A start and an end leave the channel a system
// message ("sys_broadcast_started", "sys_broadcast_ended") with the
// broadcast's title and times, which the chat shows as its card.
//
// Switches, POST /__test/broadcasts:
// - "ack": "missing" (never answered), "held" (kept until "release": true),
//   "list" (one value: a list holding the answer) or "pair" (two values:
//   null, then the answer), for the next request of "event" (any
//   channel_broadcast request when absent);
// - "notFound": an event: its next request is answered
//   {code: "BROADCAST_NOT_FOUND"};
// - "refuse": an event: its next request is refused with an error and not
//   carried out, carrying the broadcast when "withBroadcast" is true;
// - "release": true sends the held answers;
// - "broadcasts": [records] put as they are;
// - "comments": [comments] said in their "broadcastId", kept for a pin.
// GET /__test/broadcasts lists the records and the sockets in each.

import { failure } from '../lib/app.mjs';
import { postMessage } from '../lib/posting.mjs';
import { addSocketEvents, onSocketLifecycle } from '../lib/socket.mjs';
import { userRoom } from '../lib/socket-rooms.mjs';

const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const ACK_FAULTS = ['missing', 'held', 'list', 'pair'];
const broadcastRoom = (id) => `broadcast:${id}`;
const MODES = ['audio', 'video', 'screen'];
const ROLES = ['cohost', 'moderator', 'speaker'];
const PERMISSION_KEYS = ['microphone', 'camera', 'screen'];
// What a mode needs of a speaker's permissions.
const MODE_NEEDS = { audio: 'microphone', video: 'camera', screen: 'screen' };
const KEPT_COMMENTS = 50;

// A list of voters' ids as the member sees it: the count and its own vote.
// Records put by a test as they are (counts without voters) stay so.
// A record put with a count of its own keeps it under the voters it gets.
const votesFor = (entry, userId) => (Array.isArray(entry.voters)
  ? (({ voters, seededVotes, ...rest }) => ({
    ...rest, votes: (seededVotes ?? 0) + voters.length, votedByMe: voters.includes(userId),
  }))(entry)
  : entry);
const votersOf = (entry) => {
  if (!Array.isArray(entry.voters)) {
    entry.seededVotes = Number.isInteger(entry.votes) ? entry.votes : 0;
    entry.voters = [];
  }
  return entry.voters;
};
const presentBroadcast = (broadcast, userId) => {
  if (!broadcast || typeof broadcast !== 'object') return broadcast;
  const shown = { ...broadcast };
  if (Array.isArray(broadcast.questions)) shown.questions = broadcast.questions.map((q) => votesFor(q, userId));
  if (broadcast.activePoll && Array.isArray(broadcast.activePoll.options)) {
    shown.activePoll = { ...broadcast.activePoll, options: broadcast.activePoll.options.map((o) => votesFor(o, userId)) };
  }
  return shown;
};

export default function broadcastRoutes(app, deps) {
  const { store } = deps;
  const broadcasts = new Map(); // id → record
  const members = new Map(); // id → Map(socketId → {userId, publisher})
  const comments = new Map(); // id → the latest comments, for a pin
  let switches = {};
  let held = [];
  let counter = 0;
  deps.resetBroadcasts = () => {
    broadcasts.clear();
    members.clear();
    comments.clear();
    switches = {};
    held = [];
  };

  const userView = (id) => {
    const user = store.user(id);
    return { _id: id, username: user?.username ?? '', avatar: user?.avatar ?? null };
  };
  const isAdmin = (chat, userId) => chat?.owner === userId || (chat?.admins ?? []).includes(userId);
  const liveFor = (chatId) => [...broadcasts.values()].find((b) => b.chatId === chatId && b.status === 'live') ?? null;
  const inBroadcast = (id) => members.get(id) ?? members.set(id, new Map()).get(id);
  const viewerCount = (id) => new Set([...inBroadcast(id).values()].map((m) => m.userId)).size;
  const toMembers = (io, broadcast, event, extra = {}) => {
    for (const member of store.chat(broadcast.chatId)?.participants ?? []) {
      io.to(userRoom(member)).emit(event, { ...presentBroadcast(broadcast, member), ...extra });
    }
  };
  // The channel's card of a start or an end, from the host.
  const postLifecycle = (broadcast, action) => {
    const chat = store.chat(broadcast.chatId);
    const host = store.user(broadcast.hostId);
    if (!chat || !host) return;
    const ended = action === 'sys_broadcast_ended';
    const meta = { action, broadcastId: broadcast.id, title: broadcast.title, startedAt: broadcast.startedAt };
    if (ended) {
      meta.endedAt = broadcast.endedAt;
      meta.durationSeconds = Math.max(0, Math.round((Date.parse(broadcast.endedAt) - Date.parse(broadcast.startedAt)) / 1000));
    }
    postMessage(deps, chat, host, {
      chatId: chat.id, content: `Трансляция ${ended ? 'завершена' : 'началась'}: ${broadcast.title}`,
      type: 'system', systemMeta: meta,
    });
  };
  const endBroadcast = (io, broadcast) => {
    broadcast.status = 'ended';
    broadcast.endedAt = new Date().toISOString();
    members.delete(broadcast.id);
    comments.delete(broadcast.id);
    if (io) toMembers(io, broadcast, 'channel_broadcast:ended');
    postLifecycle(broadcast, 'sys_broadcast_ended');
  };
  const speakerOf = (broadcast, userId) => broadcast.speakers.find((s) => s.userId === userId) ?? null;
  const socketsOf = (broadcastId, userId) => [...inBroadcast(broadcastId).entries()]
    .filter(([, m]) => m.userId === userId).map(([sid]) => sid);
  const publishes = (broadcast, userId) => broadcast.hostId === userId
    || broadcast.speakers.some((s) => s.userId === userId && s.status === 'active');
  const mayManage = (broadcast, userId) => broadcast.hostId === userId
    || isAdmin(store.chat(broadcast.chatId), userId)
    || broadcast.speakers.some((s) => s.userId === userId && s.role === 'cohost');
  // Comments, the pinned card and polls are moderators' too.
  const mayModerate = (broadcast, userId) => mayManage(broadcast, userId)
    || broadcast.speakers.some((s) => s.userId === userId && s.role === 'moderator');
  const countsChanged = (io, broadcast) => {
    broadcast.viewerCount = viewerCount(broadcast.id);
    toMembers(io, broadcast, 'channel_broadcast:updated', { stateScope: 'viewer' });
  };
  const notFound = () => ({ success: false, code: 'BROADCAST_NOT_FOUND', error: 'Трансляция не найдена' });
  const found = (body) => {
    const broadcast = broadcasts.get(text(body.broadcastId));
    return broadcast && broadcast.status === 'live' ? broadcast : null;
  };

  // The acknowledgement as the switches want it.
  const answering = (event, handler) => (ctx, args, ack) => {
    const reply = typeof ack === 'function' ? ack : () => {};
    const fault = switches.ack && (!switches.ackEvent || switches.ackEvent === event) ? switches.ack : null;
    if (fault) switches.ack = undefined;
    const body = args[0] && typeof args[0] === 'object' ? args[0] : {};
    let value;
    if (switches.refuse === event) {
      switches.refuse = undefined;
      value = { success: false, error: 'Сервер отклонил запрос' };
      const broadcast = broadcasts.get(text(body.broadcastId)) ?? liveFor(text(body.chatId));
      if (switches.withBroadcast && broadcast) value.broadcast = broadcast;
    } else if (switches.notFound === event) {
      switches.notFound = undefined;
      value = notFound();
    } else {
      value = handler(ctx, body);
    }
    if (value && typeof value === 'object' && value.broadcast) {
      value = { ...value, broadcast: presentBroadcast(value.broadcast, ctx.userId) };
    }
    if (fault === 'missing') return;
    if (fault === 'held') return held.push(() => reply(value));
    if (fault === 'list') return reply([value]);
    if (fault === 'pair') return reply(null, value);
    reply(value);
  };
  const action = (event, change) => answering(event, (ctx, body) => {
    const broadcast = found(body);
    if (!broadcast) return notFound();
    const refused = change(ctx, broadcast, body);
    if (refused) return { success: false, error: refused, broadcast };
    toMembers(ctx.io, broadcast, 'channel_broadcast:updated');
    return { success: true, broadcast };
  });
  const leaveAll = (io, socket, broadcastId) => {
    const here = members.get(broadcastId);
    const member = here?.get(socket.id);
    if (!member) return false;
    here.delete(socket.id);
    socket.leave(broadcastRoom(broadcastId));
    const broadcast = broadcasts.get(broadcastId);
    if (!broadcast) return true;
    for (const [sid, other] of here) {
      if (other.publisher) io.to(sid).emit('channel_broadcast:viewer_left', { broadcastId, socketId: socket.id, userId: member.userId });
    }
    if (broadcast.status === 'live') countsChanged(io, broadcast);
    return true;
  };

  onSocketLifecycle(deps, {
    disconnect: ({ io, socket }) => {
      for (const id of members.keys()) leaveAll(io, socket, id);
    },
  });

  addSocketEvents(deps, {
    'channel_broadcast:get': answering('channel_broadcast:get', ({ userId }, body) => {
      const chat = store.chat(text(body.chatId));
      if (!chat || !chat.participants.includes(userId)) return { success: false, error: 'Нет доступа' };
      const live = liveFor(chat.id);
      return live ? { success: true, broadcast: live } : { success: true };
    }),
    'channel_broadcast:start': answering('channel_broadcast:start', ({ io, socket, userId }, body) => {
      const chat = store.chat(text(body.chatId));
      if (!chat || chat.type !== 'channel') return { success: false, error: 'Трансляции доступны только в каналах' };
      if (!isAdmin(chat, userId)) return { success: false, error: 'Начинать трансляцию могут только владелец и администраторы канала' };
      const running = liveFor(chat.id);
      // The host's other device finds its broadcast published already.
      if (running) {
        const published = [...inBroadcast(running.id).values()].some((m) => m.publisher && m.userId === running.hostId);
        return { success: true, broadcast: running, alreadyActive: true, publishing: running.hostId === userId && !published };
      }
      counter += 1;
      const broadcast = {
        id: `br${Date.now().toString(36)}${counter}`, chatId: chat.id, hostId: userId,
        title: text(body.title).trim() || 'Прямой эфир', mediaMode: ['audio', 'video', 'screen'].includes(body.mediaMode) ? body.mediaMode : 'audio',
        status: 'live', startedAt: new Date().toISOString(), viewerCount: 0, host: userView(userId), speakers: [],
        commentsEnabled: true, joinRequestMode: 'popup', paused: false, videoHidden: false, audioMuted: false,
        questions: [], activePoll: null, commentBans: [], guestPermissions: { microphone: true, camera: false, screen: false },
        pinnedOverlay: null,
      };
      broadcasts.set(broadcast.id, broadcast);
      inBroadcast(broadcast.id).set(socket.id, { userId, publisher: true });
      socket.join(broadcastRoom(broadcast.id));
      broadcast.viewerCount = viewerCount(broadcast.id);
      toMembers(io, broadcast, 'channel_broadcast:state');
      postLifecycle(broadcast, 'sys_broadcast_started');
      return { success: true, broadcast };
    }),
    'channel_broadcast:join': answering('channel_broadcast:join', ({ io, socket, userId }, body) => {
      const broadcast = found(body);
      if (!broadcast) return notFound();
      if (!store.chat(broadcast.chatId)?.participants.includes(userId)) return { success: false, error: 'Нет доступа' };
      const here = inBroadcast(broadcast.id);
      // One device of a person publishes; the others watch.
      const publisher = publishes(broadcast, userId)
        && ![...here.entries()].some(([sid, m]) => sid !== socket.id && m.publisher && m.userId === userId);
      here.set(socket.id, { userId, publisher });
      socket.join(broadcastRoom(broadcast.id));
      for (const [sid, other] of here) {
        if (sid !== socket.id && other.publisher) {
          io.to(sid).emit('channel_broadcast:viewer_joined', { broadcastId: broadcast.id, socketId: socket.id, user: userView(userId) });
        }
      }
      countsChanged(io, broadcast);
      const others = [...here.entries()].filter(([sid]) => sid !== socket.id);
      return {
        success: true, broadcast, publishing: publisher, muted: false,
        viewers: publisher ? others.map(([sid]) => sid) : [],
        viewerUsers: [...new Set(others.map(([, m]) => m.userId))].map(userView),
      };
    }),
    'channel_broadcast:leave': answering('channel_broadcast:leave', ({ io, socket }, body) => {
      if (!broadcasts.has(text(body.broadcastId))) return notFound();
      leaveAll(io, socket, text(body.broadcastId));
      return { success: true };
    }),
    'channel_broadcast:end': answering('channel_broadcast:end', ({ io, userId }, body) => {
      const broadcast = found(body);
      if (!broadcast) return notFound();
      if (!mayManage(broadcast, userId)) return { success: false, error: 'Завершить эфир может только ведущий', broadcast };
      endBroadcast(io, broadcast);
      return { success: true, broadcast };
    }),
    'channel_broadcast:invite': action('channel_broadcast:invite', ({ io, userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Приглашать на сцену может только ведущий';
      const target = text(body.userId);
      if (!target || target === broadcast.hostId) return 'Нельзя пригласить этого участника';
      broadcast.speakers = broadcast.speakers.filter((s) => s.userId !== target);
      broadcast.speakers.push({ userId: target, status: 'invited', muted: false, role: 'speaker', mediaMode: 'audio',
        permissions: { ...broadcast.guestPermissions }, user: userView(target) });
      io.to(userRoom(target)).emit('channel_broadcast:invited', presentBroadcast(broadcast, target));
      return null;
    }),
    'channel_broadcast:accept_invite': answering('channel_broadcast:accept_invite', ({ io, socket, userId }, body) => {
      const broadcast = found(body);
      if (!broadcast) return notFound();
      const speaker = broadcast.speakers.find((s) => s.userId === userId && s.status === 'invited');
      if (!speaker) return { success: false, error: 'Приглашение недействительно', broadcast };
      speaker.status = 'active';
      const here = inBroadcast(broadcast.id);
      here.set(socket.id, { userId, publisher: true });
      socket.join(broadcastRoom(broadcast.id));
      toMembers(io, broadcast, 'channel_broadcast:state');
      return { success: true, broadcast, publishing: true, viewers: [...here.keys()].filter((sid) => sid !== socket.id) };
    }),
    'channel_broadcast:decline_invite': answering('channel_broadcast:decline_invite', ({ io, userId }, body) => {
      const broadcast = found(body);
      if (!broadcast) return notFound();
      broadcast.speakers = broadcast.speakers.filter((s) => !(s.userId === userId && s.status === 'invited'));
      toMembers(io, broadcast, 'channel_broadcast:updated');
      return { success: true };
    }),
    'channel_broadcast:raise_hand': answering('channel_broadcast:raise_hand', ({ io, userId }, body) => {
      const broadcast = found(body);
      if (!broadcast) return notFound();
      if (broadcast.joinRequestMode === 'off') return { success: false, error: 'Ведущий отключил запросы на участие' };
      io.to(userRoom(broadcast.hostId)).emit('channel_broadcast:hand_raised', { broadcastId: broadcast.id, user: userView(userId) });
      return { success: true };
    }),
    'channel_broadcast:comment': answering('channel_broadcast:comment', ({ io, socket, userId }, body) => {
      const broadcast = found(body);
      if (!broadcast) return notFound();
      if (!inBroadcast(broadcast.id).has(socket.id)) return { success: false, error: 'Сначала подключитесь к эфиру' };
      if (!broadcast.commentsEnabled) return { success: false, error: 'Комментарии отключены' };
      if (broadcast.commentBans.some((b) => b.userId === userId)) return { success: false, error: 'Вам запрещено комментировать' };
      const said = text(body.text).trim().slice(0, 280);
      if (!said) return { success: false, error: 'Пустой комментарий' };
      counter += 1;
      const comment = {
        id: `cm${counter}`, broadcastId: broadcast.id, text: said, createdAt: new Date().toISOString(), user: userView(userId),
      };
      const kept = comments.get(broadcast.id) ?? [];
      kept.push(comment);
      comments.set(broadcast.id, kept.slice(-KEPT_COMMENTS));
      io.to(broadcastRoom(broadcast.id)).emit('channel_broadcast:comment', comment);
      return { success: true };
    }),
    'channel_broadcast:reaction': answering('channel_broadcast:reaction', ({ io }, body) => {
      const broadcast = found(body);
      if (!broadcast) return notFound();
      const emoji = text(body.emoji).slice(0, 16);
      if (!emoji) return { success: false, error: 'Пустая реакция' };
      counter += 1;
      io.to(broadcastRoom(broadcast.id)).emit('channel_broadcast:reaction', {
        id: `re${counter}`, broadcastId: broadcast.id, emoji, createdAt: new Date().toISOString(),
      });
      return { success: true, broadcast };
    }),
    'channel_broadcast:moderate': action('channel_broadcast:moderate', ({ io, userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      const target = text(body.userId);
      if (['kick', 'block', 'remove'].includes(text(body.action))) {
        const here = inBroadcast(broadcast.id);
        for (const [sid, member] of [...here]) {
          if (member.userId === target) here.delete(sid);
        }
        broadcast.speakers = broadcast.speakers.filter((s) => s.userId !== target);
        io.to(userRoom(target)).emit('channel_broadcast:kicked', { broadcastId: broadcast.id });
      }
      return null;
    }),
    'channel_broadcast:media': action('channel_broadcast:media', ({ userId }, broadcast, body) => {
      if (broadcast.hostId !== userId) return 'Источник может менять только ведущий';
      broadcast.mediaMode = ['audio', 'video', 'screen'].includes(body.mediaMode) ? body.mediaMode : broadcast.mediaMode;
      return null;
    }),
    'channel_broadcast:join_request_settings': action('channel_broadcast:join_request_settings', ({ userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      if (['popup', 'menu', 'off'].includes(body.mode)) broadcast.joinRequestMode = body.mode;
      return null;
    }),
    'channel_broadcast:comments_settings': action('channel_broadcast:comments_settings', ({ userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      broadcast.commentsEnabled = body.enabled === true;
      return null;
    }),
    'channel_broadcast:poll_create': action('channel_broadcast:poll_create', ({ userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      const options = (Array.isArray(body.options) ? body.options : []).map(text).filter((o) => o.trim());
      if (!text(body.question).trim() || options.length < 2) return 'Нужен вопрос и два варианта';
      counter += 1;
      broadcast.activePoll = { id: `po${counter}`, question: text(body.question), closed: false,
        options: options.map((o, i) => ({ id: `po${counter}-${i}`, text: o, voters: [] })) };
      return null;
    }),
    'channel_broadcast:poll_close': action('channel_broadcast:poll_close', ({ userId }, broadcast) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      if (!broadcast.activePoll) return 'Опроса нет';
      broadcast.activePoll.closed = true;
      broadcast.activePoll.closedAt = new Date().toISOString();
      return null;
    }),
    'channel_broadcast:signal': ({ io, socket, userId }, [body]) => {
      const id = text(body?.broadcastId);
      const here = members.get(id);
      const from = here?.get(socket.id);
      const to = here?.get(text(body?.toSocketId));
      // Only a publisher and a socket watching it talk to each other.
      if (!from || !to || (!from.publisher && !to.publisher)) return;
      io.to(text(body.toSocketId)).emit('channel_broadcast:signal', {
        broadcastId: id, fromSocketId: socket.id, fromUserId: userId, kind: text(body.kind), payload: body.payload,
      });
    },
  });
  addSocketEvents(deps, {
    // Questions: anyone in the channel asks; everyone supports or takes the
    // support back; moderators mark them answered or put them back.
    'channel_broadcast:question_submit': action('channel_broadcast:question_submit', ({ userId }, broadcast, body) => {
      const asked = text(body.text).trim();
      if (!asked) return 'Пустой вопрос';
      if (asked.length > 280) return 'Вопрос длиннее 280 символов';
      counter += 1;
      broadcast.questions = [...(broadcast.questions ?? []), {
        id: `qu${counter}`, text: asked, voters: [], answered: false, createdAt: new Date().toISOString(), user: userView(userId),
      }];
      return null;
    }),
    'channel_broadcast:question_vote': action('channel_broadcast:question_vote', ({ userId }, broadcast, body) => {
      const question = (broadcast.questions ?? []).find((q) => q.id === text(body.questionId));
      if (!question) return 'Вопрос не найден';
      if (question.answered) return 'На вопрос уже ответили';
      const voters = votersOf(question);
      question.voters = voters.includes(userId) ? voters.filter((v) => v !== userId) : [...voters, userId];
      return null;
    }),
    'channel_broadcast:question_answered': action('channel_broadcast:question_answered', ({ userId }, broadcast, body) => {
      if (!mayModerate(broadcast, userId)) return 'Недостаточно прав';
      const question = (broadcast.questions ?? []).find((q) => q.id === text(body.questionId));
      if (!question) return 'Вопрос не найден';
      question.answered = body.answered === true;
      return null;
    }),
    // One vote per person in an open poll; a second one moves it.
    'channel_broadcast:poll_vote': action('channel_broadcast:poll_vote', ({ userId }, broadcast, body) => {
      const poll = broadcast.activePoll;
      if (!poll) return 'Опроса нет';
      if (poll.closed) return 'Опрос завершён';
      const option = poll.options.find((o) => o.id === text(body.optionId));
      if (!option) return 'Нет такого варианта';
      for (const other of poll.options) other.voters = votersOf(other).filter((v) => v !== userId);
      option.voters.push(userId);
      return null;
    }),
    'channel_broadcast:pin': action('channel_broadcast:pin', ({ userId }, broadcast, body) => {
      if (!mayModerate(broadcast, userId)) return 'Недостаточно прав';
      if (body.clear === true) {
        broadcast.pinnedOverlay = null;
        return null;
      }
      const comment = (comments.get(broadcast.id) ?? []).find((c) => c.id === text(body.commentId));
      if (!comment) return 'Комментарий не найден';
      broadcast.pinnedOverlay = { sourceType: 'comment', commentId: comment.id, text: comment.text, user: comment.user };
      return null;
    }),
    'channel_broadcast:set_role': action('channel_broadcast:set_role', ({ userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      const speaker = speakerOf(broadcast, text(body.userId));
      if (!speaker) return 'Участник не на сцене';
      if (!ROLES.includes(body.role)) return 'Неизвестная роль';
      speaker.role = body.role;
      return null;
    }),
    // On air the speaker publishes to everyone watching; backstage it only
    // watches again, and rejoins to be offered the others' media.
    'channel_broadcast:stage_action': action('channel_broadcast:stage_action', ({ io, userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      const target = text(body.userId);
      const speaker = speakerOf(broadcast, target);
      if (!speaker || speaker.status === 'invited') return 'Участник не на сцене';
      const word = text(body.action);
      if (word !== 'bring_live' && word !== 'send_backstage') return 'Неизвестное действие';
      const live = word === 'bring_live';
      speaker.status = live ? 'active' : 'backstage';
      const here = inBroadcast(broadcast.id);
      const own = socketsOf(broadcast.id, target);
      // One device of a person publishes.
      if (own.length) here.get(own[0]).publisher = live;
      for (const sid of own.slice(1)) here.get(sid).publisher = false;
      const shown = presentBroadcast(broadcast, target);
      if (live) {
        const viewers = [...here.keys()].filter((sid) => !own.includes(sid));
        io.to(userRoom(target)).emit('channel_broadcast:go_live', { broadcast: shown, viewers });
      } else {
        for (const [sid, other] of here) {
          if (!own.includes(sid) && other.publisher) {
            for (const mine of own) io.to(sid).emit('channel_broadcast:viewer_left', { broadcastId: broadcast.id, socketId: mine, userId: target });
          }
        }
        io.to(userRoom(target)).emit('channel_broadcast:go_backstage', { broadcast: shown });
      }
      return null;
    }),
    // A speaker's permissions; a mode they no longer allow falls back to
    // sound, and without the microphone the speaker is muted.
    'channel_broadcast:speaker_permissions': action('channel_broadcast:speaker_permissions', ({ io, userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      const speaker = speakerOf(broadcast, text(body.userId));
      if (!speaker) return 'Участник не на сцене';
      const given = body.permissions;
      if (!given || typeof given !== 'object' || !PERMISSION_KEYS.every((k) => typeof given[k] === 'boolean')) {
        return 'Нужны все три разрешения';
      }
      speaker.permissions = Object.fromEntries(PERMISSION_KEYS.map((k) => [k, given[k]]));
      if (!speaker.permissions[MODE_NEEDS[speaker.mediaMode] ?? 'microphone']) speaker.mediaMode = 'audio';
      if (!speaker.permissions.microphone) speaker.muted = true;
      io.to(userRoom(speaker.userId)).emit('channel_broadcast:media_permission', {
        broadcastId: broadcast.id, muted: speaker.muted === true, mediaMode: speaker.mediaMode,
      });
      return null;
    }),
    // A speaker's own source, within what it may use.
    'channel_broadcast:speaker_media': action('channel_broadcast:speaker_media', ({ userId }, broadcast, body) => {
      const speaker = speakerOf(broadcast, userId);
      if (!speaker || speaker.status === 'invited') return 'Вы не на сцене';
      if (!MODES.includes(body.mediaMode)) return 'Неизвестный источник';
      if (!(speaker.permissions ?? {})[MODE_NEEDS[body.mediaMode]]) return 'Администратор не разрешил этот источник';
      speaker.mediaMode = body.mediaMode;
      return null;
    }),
  });

  // What routes/broadcast-management.mjs builds on.
  deps.broadcastParts = { broadcasts, members, action, mayManage, mayModerate, toMembers, liveFor, userView, endBroadcast };

  app.post('/__test/broadcasts', ({ body }) => {
    if (body === null || typeof body !== 'object') throw failure(400, 'JSON object expected');
    if (body.ack !== undefined && !ACK_FAULTS.includes(body.ack)) throw failure(400, `ack must be one of ${ACK_FAULTS.join(', ')}`);
    for (const record of Array.isArray(body.broadcasts) ? body.broadcasts : []) broadcasts.set(text(record.id), { speakers: [], ...record });
    for (const comment of Array.isArray(body.comments) ? body.comments : []) {
      const id = text(comment?.broadcastId);
      comments.set(id, [...(comments.get(id) ?? []), comment].slice(-KEPT_COMMENTS));
    }
    const given = { ack: body.ack, ackEvent: body.event, notFound: body.notFound, refuse: body.refuse,
      withBroadcast: body.withBroadcast };
    for (const [key, value] of Object.entries(given)) if (value !== undefined) switches[key] = value;
    if (body.release === true) {
      const due = held;
      held = [];
      for (const send of due) send();
    }
    return { ok: true };
  });
  app.get('/__test/broadcasts', () => ({
    ok: true,
    broadcasts: [...broadcasts.values()].map((b) => ({ ...b, sockets: [...(members.get(b.id)?.keys() ?? [])] })),
  }));
}
