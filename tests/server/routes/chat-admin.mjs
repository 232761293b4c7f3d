// Everything done to a group or channel as a whole beyond the list routes:
// the creation capabilities, joining (directly, with approval, by an
// invitation code), the chat's full description with a partial member list,
// administration (edit with an avatar, member actions, slow mode, join
// approval and requests), a private chat's message request, statistics,
// and the search for people, chats and messages.
//
// Test switches: POST /__test/chat makes or changes a chat (any ids as
// members, public handles, invitation codes, approval, a message request);
// POST /__test/chat-creation {"botRecovery"} turns the bot recovery on.

import { failure, MiB } from '../lib/app.mjs';
import { storeAvatar } from '../lib/chat-creation.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';
import { emitChatUpdated, emitTo } from '../lib/posting.mjs';

// A large chat's description lists this many members; the chat list has them all.
export const INFO_MEMBER_LIMIT = 20;

const text = (v) => (typeof v === 'string' ? v : '');

// The system-message word of an admin action; an edit is named by its
// first change, with the new value the row quotes.
const MEMBER_WORDS = {
  member_add: 'sys_user_add', member_remove: 'sys_user_kick', member_join: 'sys_join_approved',
  member_promote: 'sys_msg_promoted', member_demote: 'sys_msg_demoted',
};
function systemWordOf(action, changes) {
  if (action !== 'chat_edited') return MEMBER_WORDS[action] ?? action;
  if (changes.name !== undefined) return 'sys_group_rename';
  if (changes.description !== undefined) return 'sys_group_desc';
  return 'sys_group_avatar';
}

export default function chatAdminRoutes(app, deps) {
  const { store } = deps;
  const now = () => new Date(store.now()).toISOString();
  const notFound = () => failure(404, 'Чат не найден', { code: 'CHAT_NOT_FOUND' });
  const isMember = (chat, user) => chat.participants.includes(user.id);
  const isPublic = (chat) => ['group', 'channel'].includes(chat.type) && (Boolean(chat.handle) || chat.isPublic === true);
  const isAdmin = (chat, user) => chat.owner === user.id || (chat.admins ?? []).includes(user.id);

  const memberChat = (id, user) => {
    const chat = store.chat(id);
    if (!chat || !isMember(chat, user)) throw notFound();
    return chat;
  };
  const adminChat = (id, user) => {
    const chat = memberChat(id, user);
    if (!isAdmin(chat, user)) throw failure(403, 'Недостаточно прав', { code: 'NOT_CHAT_ADMIN' });
    return chat;
  };
  // A chat the user may look at: a member, or anyone for a public one.
  const visibleChat = (id, user) => {
    const chat = store.chat(id);
    if (!chat || (!isMember(chat, user) && !isPublic(chat))) throw notFound();
    return chat;
  };

  // A service message of the change, heard by the members at once. Its
  // content is the word the chat shows it by; the meta's action is the
  // admin log's, and a member it concerns is its target.
  const systemEvent = (chat, user, action, extra = {}) => {
    const { userId, ...changes } = extra;
    const target = userId ? { userId, targetId: userId, targetName: store.user(userId)?.username ?? '' } : {};
    const shown = action !== 'chat_edited' ? {}
      : changes.name !== undefined || changes.description !== undefined ? { newValue: changes.name ?? changes.description }
        : { attachment: changes.avatar ?? null };
    const message = store.addMessage({
      chatId: chat.id, senderId: user.id, content: systemWordOf(action, changes),
      fields: { type: 'system', systemMeta: { action, actorId: user.id, actorName: user.username, ...changes, ...target, ...shown } },
    });
    const view = store.messageView(message);
    emitTo(deps, chat.participants, 'receive_message', view);
    return view;
  };
  const changed = (chat) => emitChatUpdated(deps, store, chat);

  const addMember = (chat, userId) => {
    if (!chat.participants.includes(userId)) chat.participants.push(userId);
    chat.hiddenFor.delete(userId);
  };

  app.get('/api/mobile/chat-creation-capabilities', () => ({ botCreationRecovery: deps.chatCreation?.botRecovery === true ? 1 : 0 }), { auth: true });

  // ---- joining ---------------------------------------------------------------

  const join = (chat, user) => {
    if (isMember(chat, user)) return { success: true, chat: store.chatView(chat, user.id) };
    if (chat.requireJoinApproval === true) {
      chat.admin.joinRequests.set(user.id, { status: 'pending', createdAt: now() });
      return { success: true, pendingApproval: true };
    }
    // A direct join takes the place of a request still waiting.
    if (chat.admin.joinRequests.get(user.id)?.status === 'pending') chat.admin.joinRequests.delete(user.id);
    addMember(chat, user.id);
    changed(chat);
    return null;
  };

  app.post('/api/chats/:id/join', ({ params, user }) => {
    const chat = store.chat(params.id);
    if (!chat || !isPublic(chat)) throw notFound();
    return join(chat, user) ?? { success: true, chat: store.chatView(chat, user.id) };
  }, { auth: true });

  // An invitation answers the chat's id alone: the client loads the rest.
  app.post('/api/chats/join/:code', ({ params, user }) => {
    const chat = [...store.chats.values()].find((c) => c.admin.inviteCode && c.admin.inviteCode === params.code);
    if (!chat) throw failure(404, 'Приглашение недействительно', { code: 'INVITE_NOT_FOUND' });
    const answer = join(chat, user);
    return answer?.pendingApproval ? answer : { success: true, chatId: chat.id };
  }, { auth: true });

  // ---- the full description ----------------------------------------------------

  app.get('/api/chats/:id/info', ({ params, user }) => {
    const chat = visibleChat(params.id, user);
    const view = store.chatView(chat, user.id);
    const total = view.participants.length;
    const info = { ...view, isMember: isMember(chat, user), participants: view.participants.slice(0, INFO_MEMBER_LIMIT), participantsCount: total };
    if (!info.isMember) info.myJoinRequestPending = chat.admin.joinRequests.get(user.id)?.status === 'pending';
    return info;
  }, { auth: true });

  // ---- administration ------------------------------------------------------------

  app.put('/api/chats/:id', ({ params, body: json, headers, rawBody, user }) => {
    const chat = adminChat(params.id, user);
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    const body = form ? form.fields : json ?? {};
    const changes = {};
    if (typeof body.name === 'string') {
      if (!body.name.trim()) throw failure(400, 'Укажите название');
      chat.name = body.name.trim();
      changes.name = chat.name;
    }
    if (typeof body.description === 'string') chat.description = changes.description = body.description;
    if (form?.files.avatar) chat.avatar = changes.avatar = storeAvatar(store, form.files.avatar);
    chat.updatedAt = now();
    const event = systemEvent(chat, user, 'chat_edited', changes);
    changed(chat);
    // The event goes without its chat id: it is the edited chat's.
    const { chatId: _omitted, ...systemEventOfChat } = event;
    return { success: true, chat: store.chatView(chat, user.id), systemEvent: systemEventOfChat };
  }, { auth: true, maxBody: 16 * MiB });

  app.post('/api/chats/:id/participants', ({ params, body, user }) => {
    const chat = adminChat(params.id, user);
    const target = text(body?.userId);
    const action = text(body?.action);
    if (!store.user(target)) throw failure(404, 'Пользователь не найден', { code: 'USER_NOT_FOUND' });
    if (action === 'add') {
      addMember(chat, target);
    } else if (action === 'remove' || action === 'promote' || action === 'demote') {
      if (!chat.participants.includes(target)) throw failure(404, 'Участник не найден', { code: 'MEMBER_NOT_FOUND' });
      if (target === chat.owner) throw failure(403, 'Нельзя изменить владельца');
      const admins = new Set(chat.admins ?? []);
      if (action === 'promote') admins.add(target);
      else admins.delete(target);
      chat.admins = [...admins];
      if (action === 'remove') chat.participants = chat.participants.filter((id) => id !== target);
    } else {
      throw failure(400, 'Неизвестное действие');
    }
    const events = [systemEvent(chat, user, `member_${action}`, { userId: target })];
    changed(chat);
    return { success: true, chat: store.chatView(chat, user.id), systemEvents: events };
  }, { auth: true });

  app.put('/api/chats/:id/slow-mode', ({ params, body, user }) => {
    const chat = adminChat(params.id, user);
    if (typeof body?.enabled !== 'boolean' || !Number.isInteger(body?.delay) || body.delay < 0) throw failure(400, 'Неверные параметры');
    chat.slowMode = { enabled: body.enabled, delay: body.delay };
    return { success: true };
  }, { auth: true });

  app.put('/api/chats/:id/join-approval', ({ params, body, user }) => {
    const chat = adminChat(params.id, user);
    if (typeof body?.requireJoinApproval !== 'boolean') throw failure(400, 'Ожидалось да или нет');
    chat.requireJoinApproval = body.requireJoinApproval;
    return { success: true };
  }, { auth: true });

  app.get('/api/chats/:id/join-requests', ({ params, user }) => {
    const chat = adminChat(params.id, user);
    const requests = [...chat.admin.joinRequests].filter(([, r]) => r.status === 'pending')
      .map(([id, r]) => ({ user: store.memberView(id), status: r.status, createdAt: r.createdAt }));
    return { success: true, requests };
  }, { auth: true });

  // A request is settled once: a second answer is a conflict.
  app.post('/api/chats/:id/join-requests/:userId/action', ({ params, body, user }) => {
    const chat = adminChat(params.id, user);
    const request = chat.admin.joinRequests.get(params.userId);
    if (!request) throw failure(404, 'Заявка не найдена', { code: 'JOIN_REQUEST_NOT_FOUND' });
    if (request.status !== 'pending') throw failure(409, 'Заявка уже рассмотрена', { code: 'JOIN_REQUEST_SETTLED', status: request.status });
    const action = text(body?.action);
    if (!['approve', 'reject'].includes(action)) throw failure(400, 'Неизвестное действие');
    request.status = action === 'approve' ? 'approved' : 'rejected';
    if (action === 'approve') {
      addMember(chat, params.userId);
      const event = systemEvent(chat, user, 'member_join', { userId: params.userId });
      changed(chat);
      return { success: true, chat: store.chatView(chat, user.id), systemEvent: event };
    }
    return { success: true };
  }, { auth: true });

  // A private chat started by someone the user does not know waits for
  // their answer; it is answered once.
  app.post('/api/chats/:id/message-request/action', ({ params, body, user }) => {
    const chat = memberChat(params.id, user);
    const request = chat.messageRequest;
    if (!request) throw failure(404, 'Запрос не найден', { code: 'MESSAGE_REQUEST_NOT_FOUND' });
    if (request.status !== 'pending') throw failure(409, 'Запрос уже обработан', { code: 'MESSAGE_REQUEST_SETTLED', status: request.status });
    const action = text(body?.action);
    if (!['approve', 'decline', 'contact'].includes(action)) throw failure(400, 'Неизвестное действие');
    chat.messageRequest = { ...request, status: action === 'decline' ? 'declined' : 'approved' };
    if (action === 'contact' && request.from) store.addContact(user.id, request.from);
    return { success: true };
  }, { auth: true });

  app.get('/api/chats/:id/stats', ({ params, user }) => {
    const chat = adminChat(params.id, user);
    const all = store.messagesOf(chat.id);
    const days = [];
    for (let i = 6; i >= 0; i--) {
      const day = new Date(store.now() - i * 86400000).toISOString().slice(0, 10);
      const count = all.filter((m) => m.createdAt.slice(0, 10) === day).length;
      // Every other day's count comes as text, as some servers send it.
      days.push({ _id: day, count: i % 2 === 0 ? count : String(count) });
    }
    const weekAgo = new Date(store.now() - 7 * 86400000).toISOString();
    const active = new Set(all.filter((m) => m.createdAt >= weekAgo).map((m) => m.sender));
    return { totalMembers: chat.participants.length, totalMessages: String(all.length), activeMembers: active.size, msgsByDay: days };
  }, { auth: true });

  // ---- search ------------------------------------------------------------------------

  app.get('/api/search', ({ query, user }) => {
    const q = text(query.q).trim().toLowerCase().replace(/^@+/, '');
    if (!q) return { users: [], chats: [] };
    const matches = (...values) => values.some((v) => typeof v === 'string' && v.toLowerCase().includes(q));
    const users = [...store.users.values()].filter((u) => u.id !== user.id && matches(u.handle, u.username)).map((u) => store.memberView(u.id));
    const chats = [...store.chats.values()].filter((c) => isPublic(c) && matches(c.handle, c.name)).map((c) => store.chatView(c, user.id));
    return { users, chats };
  }, { auth: true });

  app.get('/api/chats/:id/messages-search', ({ params, query, user }) => {
    const chat = memberChat(params.id, user);
    const q = text(query.q).trim().toLowerCase();
    const limit = Math.min(Math.max(Number.parseInt(query.limit, 10) || 50, 1), 100);
    const found = q ? store.visibleMessages(chat.id, user.id).filter((m) => typeof m.content === 'string' && m.content.toLowerCase().includes(q)) : [];
    return { success: true, messages: found.reverse().slice(0, limit).map((m) => store.messageView(m)) };
  }, { auth: true });

  // ---- test switches ---------------------------------------------------------------

  app.post('/__test/chat-creation', ({ body }) => {
    if (typeof body?.botRecovery !== 'boolean') throw failure(400, 'botRecovery: true or false');
    deps.chatCreation = { botRecovery: body.botRecovery };
    return { ok: true };
  });

  // Makes a chat ({"type", "name", "owner", "participants"}: any ids) or,
  // with the id of one, changes it; "handle" or "isPublic" make it public.
  app.post('/__test/chat', ({ body }) => {
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw failure(400, 'JSON object expected');
    let chat = typeof body.id === 'string' ? store.chat(body.id) : null;
    if (!chat) {
      const participants = Array.isArray(body.participants) ? body.participants.map(String) : [];
      if (participants.length === 0) throw failure(400, 'participants expected');
      chat = store.addChat({ type: text(body.type) || 'group', participants, owner: text(body.owner) || participants[0], name: text(body.name) || null });
      chat.admins = [chat.owner];
    } else if (Array.isArray(body.participants)) {
      chat.participants = body.participants.map(String);
    }
    for (const key of ['handle', 'isPublic', 'requireJoinApproval', 'description', 'admins', 'messageRequest', 'name']) {
      if (body[key] !== undefined) chat[key] = body[key];
    }
    if (body.inviteCode !== undefined) chat.admin.inviteCode = body.inviteCode;
    return { ok: true, chatId: chat.id };
  });
}
