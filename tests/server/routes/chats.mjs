// The signed-in account's chats: the list, creation, deletion, leaving,
// pinning, muting, clearing and a chat's history pages.

import { failure, MiB, reply } from '../lib/app.mjs';
import { createNamedChat, isNamedChatType } from '../lib/chat-creation.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';
import { emitChatUpdated, markRead } from '../lib/posting.mjs';
import { userRoom } from '../lib/socket.mjs';

export const HISTORY_PAGE = 50;

export default function chatRoutes(app, deps) {
  const { store } = deps;
  const emitTo = (userIds, event, payload) => {
    for (const id of userIds) deps.io?.to(userRoom(id)).emit(event, payload);
  };

  // The chat the user is a member of, else 404.
  const memberChat = (id, user) => {
    const chat = store.chat(id);
    if (!chat || !chat.participants.includes(user.id)) throw failure(404, 'Чат не найден', { code: 'CHAT_NOT_FOUND' });
    return chat;
  };
  // A member's chat, or a public group or channel whose history is open to
  // everyone. One that approves who joins is seen from outside but keeps its
  // history for members: 403, as the live service answers.
  const readableChat = (id, user) => {
    const chat = store.chat(id);
    const listed = chat && ['group', 'channel'].includes(chat.type) && (Boolean(chat.handle) || chat.isPublic === true);
    if (!listed || chat.participants.includes(user.id)) return memberChat(id, user);
    if (chat.requireJoinApproval === true) {
      throw failure(403, 'История доступна только участникам', { code: 'CHAT_HISTORY_MEMBERS_ONLY' });
    }
    return chat;
  };

  app.get('/api/chats', ({ user }) => store.chatsOf(user.id).map((c) => store.chatView(c, user.id)), { auth: true });

  app.post('/api/chats', ({ body: json, headers, rawBody, user }) => {
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    const body = form ? form.fields : json;
    const type = body?.type ?? 'private';
    if (type === 'velmina_ai' && deps.assistant) return deps.assistant.openFor(user);
    // The creation form names a group, channel or bot; a group given by its
    // members is made from them as before.
    if (isNamedChatType(type) && !Array.isArray(body?.participants)) return createNamedChat(deps, user, body, form?.files.avatar);
    const others = Array.isArray(body?.participants) ? body.participants.map(String).filter((id) => id !== user.id) : null;
    if (!['private', 'group'].includes(type) || !others || others.length === 0) throw failure(400, 'Укажите участников чата');
    if (type === 'private' && others.length !== 1) throw failure(400, 'В личном чате один собеседник');
    if (others.some((id) => !store.user(id))) throw failure(404, 'Пользователь не найден', { code: 'USER_NOT_FOUND' });
    const chat = store.addChat({ type, participants: [user.id, ...others], owner: user.id });
    return store.chatView(chat, user.id);
  }, { auth: true, maxBody: 16 * MiB });

  app.delete('/api/chats/:id', ({ params, query, user }) => {
    const chat = memberChat(params.id, user);
    if (query.mode === 'everyone') {
      if (chat.type !== 'private' && chat.owner !== user.id) throw failure(403, 'Удалить чат для всех может только владелец');
      store.removeChat(chat.id);
      emitTo(chat.participants, 'chat_deleted_everyone', { chatId: chat.id });
    } else {
      chat.hiddenFor.add(user.id);
    }
    return { success: true };
  }, { auth: true });

  app.post('/api/chats/:id/leave', ({ params, user }) => {
    const chat = memberChat(params.id, user);
    if (chat.type === 'private') throw failure(400, 'Из личного чата нельзя выйти');
    chat.participants = chat.participants.filter((id) => id !== user.id);
    emitChatUpdated(deps, store, chat);
    return { success: true };
  }, { auth: true });

  // A toggle, as the chat list's pin button is.
  app.post('/api/chats/:id/pin', ({ params, user }) => {
    const chat = memberChat(params.id, user);
    if (chat.pinnedBy.has(user.id)) chat.pinnedBy.delete(user.id);
    else chat.pinnedBy.add(user.id);
    return { success: true, chatId: chat.id, pinned: chat.pinnedBy.has(user.id), isPinned: chat.pinnedBy.has(user.id) };
  }, { auth: true });

  app.post('/api/chats/:id/mute', ({ params, body, user }) => {
    const chat = memberChat(params.id, user);
    const minutes = body?.durationMinutes;
    if (minutes !== undefined && !(Number.isInteger(minutes) && minutes > 0)) throw failure(400, 'Неверная длительность');
    // Without a duration the chat stays muted until it is unmuted.
    const until = minutes ? new Date(store.now() + minutes * 60000).toISOString() : 'forever';
    chat.mutedUntil.set(user.id, until);
    return { success: true, mutedUntil: until };
  }, { auth: true });

  app.delete('/api/chats/:id/mute', ({ params, user }) => {
    memberChat(params.id, user).mutedUntil.delete(user.id);
    return { success: true };
  }, { auth: true });

  // The member's own chat states; other devices of the member hear of them.
  const personalState = (chat, user) => {
    emitTo([user.id], 'chat_personal_state', {
      chatId: chat.id, isArchived: chat.archivedBy.has(user.id), markedUnread: chat.markedUnreadBy.has(user.id),
    });
    return { success: true };
  };
  const flag = (value) => {
    if (typeof value !== 'boolean') throw failure(400, 'Ожидалось да или нет');
    return value;
  };

  app.post('/api/chats/:id/archive', ({ params, body, user }) => {
    const chat = memberChat(params.id, user);
    if (flag(body?.archived)) chat.archivedBy.add(user.id);
    else chat.archivedBy.delete(user.id);
    return personalState(chat, user);
  }, { auth: true });

  app.post('/api/chats/:id/unread', ({ params, body, user }) => {
    const chat = memberChat(params.id, user);
    if (flag(body?.unread)) chat.markedUnreadBy.add(user.id);
    else chat.markedUnreadBy.delete(user.id);
    return personalState(chat, user);
  }, { auth: true });

  app.put('/api/chats/:id/auto-delete', ({ params, body, user }) => {
    const chat = memberChat(params.id, user);
    const seconds = body?.seconds;
    if (![0, 3600, 86400, 604800, 2592000].includes(seconds)) throw failure(400, 'Недопустимый срок автоудаления');
    if (seconds === 0) chat.autoDeleteBy.delete(user.id);
    else chat.autoDeleteBy.set(user.id, seconds);
    emitTo([user.id], 'chat_auto_delete', { chatId: chat.id, seconds });
    return { success: true, seconds };
  }, { auth: true });

  app.post('/api/chats/:id/clear', ({ params, user }) => {
    const chat = memberChat(params.id, user);
    const clearedAt = new Date(store.now()).toISOString();
    chat.clearedAt.set(user.id, clearedAt);
    return { success: true, clearedAt };
  }, { auth: true });

  // The REST road of a read: the same as the socket's "mark_read".
  app.post('/api/chats/:id/read', ({ params, body, user }) => {
    const chat = memberChat(params.id, user);
    markRead(deps, chat, user.id, body?.lastMessageId);
    return { success: true };
  }, { auth: true });

  // One page, oldest first: around a message (half before, half from it),
  // before a message, or the newest. The page size is the server's.
  app.get('/api/chats/:id/messages', ({ params, query, user }) => {
    const chat = readableChat(params.id, user);
    const all = store.visibleMessages(chat.id, user.id);
    const indexOf = (id) => {
      const index = all.findIndex((m) => m.id === id);
      if (index < 0) throw failure(404, 'Сообщение не найдено', { code: 'MESSAGE_NOT_FOUND' });
      return index;
    };
    let page;
    if (query.around) {
      const at = indexOf(query.around);
      const start = Math.max(0, at - HISTORY_PAGE / 2);
      page = all.slice(start, start + HISTORY_PAGE);
    } else if (query.before) {
      const at = indexOf(query.before);
      page = all.slice(Math.max(0, at - HISTORY_PAGE), at);
    } else {
      page = all.slice(-HISTORY_PAGE);
    }
    const headers = chat.clearedForEveryoneAt ? { 'x-velmina-history-cleared-at': chat.clearedForEveryoneAt } : {};
    return reply(200, page.map((m) => store.messageView(m)), headers);
  }, { auth: true });
}
