// The one way a message enters a chat, for the REST send and the socket's
// "send_message" alike: a repeated client message id gives back the message
// made the first time (a client that lost an acknowledgement and resends
// over the other road must not make two), the members hear it, and the
// sample contact (lib/responder.mjs) may answer it.

import { failure } from './app.mjs';
import { userRoom } from './socket-rooms.mjs';

// Keys of a sent message the server keeps as they came.
const KEPT_KEYS = ['replyToId', 'fileUrl', 'fileName', 'type', 'duration', 'waveform', 'poll', 'checklist', 'location', 'forwardedFrom', 'forwardedContent', 'forwardedSourceMessageId', 'systemMeta', 'viewDuration', 'selfDestructDuration', 'threadRoot', 'mediaGroupId', 'mediaGroupIndex'];
// Any of these makes a message without text worth sending.
const PAYLOAD_KEYS = ['fileUrl', 'poll', 'checklist', 'location', 'forwardedFrom', 'forwardedContent', 'systemMeta'];

export function emitTo(deps, userIds, event, payload) {
  for (const id of userIds) deps.io?.to(userRoom(id)).emit(event, payload);
}

// "chat_updated" to each member with the chat as that member sees it: its
// own pin, mute, archive and readable last message, never another's.
export function emitChatUpdated(deps, store, chat) {
  for (const id of chat.participants) deps.io?.to(userRoom(id)).emit('chat_updated', store.chatView(chat, id));
}

export function memberChat(store, id, user) {
  const chat = typeof id === 'string' ? store.chat(id) : null;
  if (!chat) throw failure(404, 'Чат не найден', { code: 'CHAT_NOT_FOUND' });
  if (!chat.participants.includes(user.id)) throw failure(403, 'Нет доступа к чату', { code: 'CHAT_FORBIDDEN' });
  return chat;
}

// The client's id of a send: "clientMessageId" (REST), else "tempId" (socket).
function clientIdOf(body) {
  for (const key of ['clientMessageId', 'tempId']) if (typeof body[key] === 'string' && body[key]) return body[key];
  return null;
}

// A checked send body from a member; throws the REST failure otherwise.
export function checkedSend(store, body, user) {
  if (!body || typeof body !== 'object' || typeof body.chatId !== 'string') throw failure(400, 'Не указан чат');
  const chat = memberChat(store, body.chatId, user);
  const captcha = store.captcha?.get(user.id);
  if (captcha?.sends) throw failure(403, 'SPAM_DETECTED', { code: 'SPAM_DETECTED', captcha: captcha.svg });
  if (typeof body.content !== 'string') throw failure(400, 'Неверный текст сообщения');
  const limit = store.assistantRefusal?.(chat);
  if (limit) throw failure(429, limit, { code: 'AI_LIMIT' });
  if (!body.content.trim() && !PAYLOAD_KEYS.some((k) => body[k] !== undefined && body[k] !== null)) {
    throw failure(400, 'Пустое сообщение', { code: 'EMPTY_MESSAGE' });
  }
  return chat;
}

// A poll as the service keeps it: each option with the list of its voters'
// ids under "votes", open until closed.
function newPoll(poll) {
  if (!poll || typeof poll !== 'object' || Array.isArray(poll)) return poll;
  const options = Array.isArray(poll.options) ? poll.options : [];
  return {
    ...poll,
    options: options.map((option) => ({ text: typeof option === 'string' ? option : String(option?.text ?? ''), votes: [] })),
    closed: false,
  };
}

export function postMessage(deps, chat, user, body) {
  const { store } = deps;
  const clientMessageId = clientIdOf(body);
  const existing = store.messageByClientId(chat.id, user.id, clientMessageId);
  if (existing) return existing;
  const fields = {};
  for (const key of KEPT_KEYS) if (body[key] !== undefined) fields[key] = body[key];
  if (fields.poll) fields.poll = newPoll(fields.poll);
  if (clientMessageId) Object.assign(fields, { clientMessageId, tempId: clientMessageId });
  const message = store.addMessage({ chatId: chat.id, senderId: user.id, content: body.content, fields });
  emitTo(deps, chat.participants, 'receive_message', store.messageView(message));
  deps.responder?.heard(chat, user.id, message);
  deps.assistant?.heard(chat, user.id, message);
  return message;
}

// The reader has read the chat up to a message (or all of it): readers
// added, the other members told.
export function markRead(deps, chat, userId, lastMessageId) {
  const { store } = deps;
  const list = store.messagesOf(chat.id);
  const through = typeof lastMessageId === 'string' && lastMessageId ? lastMessageId : null;
  for (const m of list) {
    if (through && m.id > through) continue;
    if (!m.readBy.includes(userId)) m.readBy.push(userId);
  }
  const payload = { chatId: chat.id, userId };
  if (through) payload.readThroughMessageId = through;
  emitTo(deps, chat.participants.filter((id) => id !== userId), 'messages_read_update', payload);
}
