// Messages: the REST send (one message per client message id), edits,
// deletion, hiding, reports, reactions, view-once media, forward sources,
// thread comments, scheduled messages and the removal of unused uploads.

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';
import { checkedSend, emitTo as emitToMembers, memberChat as memberOf, postMessage } from '../lib/posting.mjs';

export default function messageRoutes(app, deps) {
  const { store } = deps;
  const emitTo = (userIds, event, payload) => emitToMembers(deps, userIds, event, payload);
  const now = () => new Date(store.now()).toISOString();

  const memberChat = (id, user) => memberOf(store, id, user);
  // A message of a chat the user is a member of, else 404.
  const readableMessage = (id, user) => {
    const message = store.message(id);
    const chat = message ? store.chat(message.chatId) : null;
    if (!message || !chat.participants.includes(user.id) || message.hiddenFor.includes(user.id)) {
      throw failure(404, 'Сообщение не найдено', { code: 'MESSAGE_NOT_FOUND' });
    }
    return { message, chat };
  };
  const ownMessage = (id, user) => {
    const found = readableMessage(id, user);
    if (found.message.sender !== user.id) throw failure(403, 'Можно изменить только своё сообщение', { code: 'NOT_MESSAGE_OWNER' });
    return found;
  };
  const post = (chat, user, body) => postMessage(deps, chat, user, body);

  // ---- scheduled messages (before the "/api/messages/:id" routes) ----------

  const ownScheduled = (id, user) => {
    const entry = store.scheduled.get(id);
    if (!entry || entry.sender !== user.id) throw failure(404, 'Сообщение не найдено', { code: 'SCHEDULED_NOT_FOUND' });
    return entry;
  };
  const futureTime = (text) => {
    const at = typeof text === 'string' ? Date.parse(text) : NaN;
    if (!Number.isFinite(at)) throw failure(400, 'Неверное время отправки');
    if (at <= store.now()) throw failure(400, 'Время отправки уже прошло', { code: 'SCHEDULE_IN_PAST' });
    return new Date(at).toISOString();
  };

  // Sends every scheduled message whose time has come by the server's clock
  // (which /__test/clock moves), earliest first, as its sender would.
  const deliverDueScheduled = () => {
    const due = [...store.scheduled.values()]
      .filter((entry) => Date.parse(entry.scheduledAt) <= store.serverNow())
      .sort((a, b) => Date.parse(a.scheduledAt) - Date.parse(b.scheduledAt));
    for (const entry of due) {
      store.scheduled.delete(entry.id);
      const chat = store.chat(entry.chatId);
      const user = store.user(entry.sender);
      if (!chat || !user || !chat.participants.includes(user.id)) continue;
      const body = { content: entry.messageText };
      if (entry.selfDestructDuration !== undefined) body.selfDestructDuration = entry.selfDestructDuration;
      post(chat, user, body);
    }
    return due.length;
  };
  deps.deliverDueScheduled = deliverDueScheduled;

  app.get('/api/messages/scheduled', ({ user }) => ({
    success: true,
    scheduled: [...store.scheduled.values()].filter((s) => s.sender === user.id),
  }), { auth: true });

  app.post('/api/messages/scheduled', ({ body, user }) => {
    const chat = memberChat(body?.chatId, user);
    if (typeof body.messageText !== 'string' || !body.messageText.trim()) throw failure(400, 'Пустое сообщение');
    const id = store.newId();
    const entry = {
      _id: id, id, chatId: chat.id, sender: user.id, messageText: body.messageText,
      scheduledAt: futureTime(body.scheduledAt), clientUtcOffsetMinutes: body.clientUtcOffsetMinutes ?? 0, createdAt: now(),
    };
    if (body.selfDestructDuration !== undefined) entry.selfDestructDuration = body.selfDestructDuration;
    store.scheduled.set(id, entry);
    return { success: true, scheduled: entry };
  }, { auth: true });

  app.patch('/api/messages/scheduled/:id', ({ params, body, user }) => {
    const entry = ownScheduled(params.id, user);
    if (body?.messageText !== undefined) {
      if (typeof body.messageText !== 'string' || !body.messageText.trim()) throw failure(400, 'Пустое сообщение');
      entry.messageText = body.messageText;
    }
    if (body?.scheduledAt !== undefined) {
      entry.scheduledAt = futureTime(body.scheduledAt);
      entry.clientUtcOffsetMinutes = body.clientUtcOffsetMinutes ?? 0;
    }
    return { success: true, scheduled: entry };
  }, { auth: true });

  app.delete('/api/messages/scheduled/:id', ({ params, user }) => {
    store.scheduled.delete(ownScheduled(params.id, user).id);
    return { success: true };
  }, { auth: true });

  app.post('/api/messages/scheduled/:id/send-now', ({ params, user }) => {
    const entry = ownScheduled(params.id, user);
    const chat = memberChat(entry.chatId, user);
    store.scheduled.delete(entry.id);
    const body = { content: entry.messageText };
    if (entry.selfDestructDuration !== undefined) body.selfDestructDuration = entry.selfDestructDuration;
    return { success: true, message: store.messageView(post(chat, user, body)) };
  }, { auth: true });

  // ---- messages --------------------------------------------------------------

  app.post('/api/messages', ({ body, user }) => {
    const chat = checkedSend(store, body, user);
    return store.messageView(post(chat, user, body));
  }, { auth: true });

  app.put('/api/messages/:id', ({ params, body, user }) => {
    const { message, chat } = ownMessage(params.id, user);
    for (const key of ['content', 'fileUrl', 'fileName']) {
      if (body?.[key] !== undefined) message[key] = body[key];
    }
    // A new file gives the message the kind of that file.
    if (typeof body?.fileUrl === 'string') {
      const name = String(body.fileName ?? body.fileUrl).toLowerCase();
      message.type = /\.(jpe?g|png|gif|webp|bmp)$/.test(name) ? 'image'
        : /\.(mp4|webm|mov|m4v|mkv|avi)([?#]|$)/.test(name) ? 'video'
          : /\.(mp3|wav|ogg|aac|m4a)$/.test(name) ? 'audio' : 'file';
    }
    message.editedAt = now();
    message.isEdited = true;
    emitTo(chat.participants, 'message_edited', { message: store.messageView(message) });
    return { success: true, message: store.messageView(message) };
  }, { auth: true });

  app.delete('/api/messages/:id', ({ params, user }) => {
    const { message, chat } = readableMessage(params.id, user);
    if (message.sender !== user.id && chat.owner !== user.id) throw failure(403, 'Нельзя удалить чужое сообщение', { code: 'NOT_MESSAGE_OWNER' });
    store.removeMessage(message);
    emitTo(chat.participants, 'message_deleted', { messageId: message.id, chatId: chat.id });
    return { success: true };
  }, { auth: true });

  app.post('/api/messages/:id/delete-for-me', ({ params, user }) => {
    const { message } = readableMessage(params.id, user);
    message.hiddenFor.push(user.id);
    return { success: true };
  }, { auth: true });

  app.post('/api/reports/messages', ({ body, user }) => {
    const { message } = readableMessage(String(body?.messageId ?? ''), user);
    if (typeof body.reason !== 'string' || !body.reason.trim()) throw failure(400, 'Укажите причину жалобы');
    const report = { id: store.newId(), messageId: message.id, reason: body.reason, reporter: user.id, createdAt: now() };
    store.reports.push(report);
    return { success: true, reportId: report.id };
  }, { auth: true });

  // One reaction per user: another emoji replaces theirs, the same emoji
  // again takes it off. The members hear the message's new reactions.
  app.post('/api/messages/:id/reactions', ({ params, body, user }) => {
    const { message, chat } = readableMessage(params.id, user);
    if (typeof body?.emoji !== 'string' || !body.emoji) throw failure(400, 'Не указана реакция');
    const had = message.reactions.find((r) => r.users.some((u) => u._id === user.id))?.emoji ?? null;
    for (const entry of message.reactions) entry.users = entry.users.filter((u) => u._id !== user.id);
    if (had !== body.emoji) {
      let entry = message.reactions.find((r) => r.emoji === body.emoji);
      if (!entry) message.reactions.push((entry = { emoji: body.emoji, users: [] }));
      entry.users.push({ _id: user.id, username: user.username, avatar: user.avatar ?? null });
    }
    message.reactions = message.reactions.filter((r) => r.users.length > 0);
    for (const entry of message.reactions) entry.count = entry.users.length;
    emitTo(chat.participants, 'reaction_update', { messageId: message.id, chatId: chat.id, reactions: message.reactions });
    return { success: true, messageId: message.id, reactions: message.reactions };
  }, { auth: true });

  app.post('/api/messages/:id/video-reaction', ({ params, body, user }) => {
    const { message, chat } = readableMessage(params.id, user);
    if (typeof body?.fileUrl !== 'string' || !body.fileUrl || !Number.isInteger(body.durationMs)) {
      throw failure(400, 'Неверная видео-реакция');
    }
    const reaction = { id: store.newId(), userId: user.id, fileUrl: body.fileUrl, durationMs: body.durationMs, createdAt: now() };
    (message.videoReactions ??= []).push(reaction);
    // The chat's other devices and members see the new video reaction.
    emitTo(chat.participants, 'reaction_update', {
      messageId: message.id, chatId: chat.id, reactions: message.reactions, videoReactions: message.videoReactions,
    });
    return { success: true, reaction, reactions: message.reactions, videoReactions: message.videoReactions };
  }, { auth: true });

  // View-once media: a reader opens it once; after finishing it is gone for them.
  const viewOnce = (id, user) => {
    const found = readableMessage(id, user);
    if (found.message.viewDuration === undefined) throw failure(400, 'Это не одноразовое фото', { code: 'NOT_VIEW_ONCE' });
    const done = (found.message.viewOnceDoneBy ??= []);
    if (done.includes(user.id)) throw failure(410, 'Фото уже просмотрено', { code: 'VIEW_ONCE_CONSUMED' });
    return found.message;
  };
  app.post('/api/messages/:id/view-once/open', ({ params, user }) => {
    const message = viewOnce(params.id, user);
    return { success: true, fileUrl: message.fileUrl ?? null, viewDuration: message.viewDuration };
  }, { auth: true });
  app.post('/api/messages/:id/view-once/finish', ({ params, user }) => {
    const message = viewOnce(params.id, user);
    if (message.sender !== user.id) message.viewOnceDoneBy.push(user.id);
    return { success: true };
  }, { auth: true });

  // Where a forwarded message came from, when the reader may still open it.
  app.get('/api/messages/:id/forward-source', ({ params, user }) => {
    const { message } = readableMessage(params.id, user);
    const sourceId = message.forwardedSourceMessageId;
    const source = sourceId ? store.message(sourceId) : null;
    const chat = source ? store.chat(source.chatId) : null;
    if (!chat) throw failure(404, 'Источник недоступен', { code: 'FORWARD_SOURCE_UNAVAILABLE' });
    const authorId = typeof source.forwardedFrom === 'string' && source.forwardedFrom ? source.forwardedFrom : source.sender;
    const navigationAllowed = store.allowsForwardLinks(authorId);
    const answer = { success: true, userId: navigationAllowed ? authorId : null, navigationAllowed };
    // A group or channel is named to anyone; its id only to who may read it.
    if (chat.type === 'group' || chat.type === 'channel') {
      Object.assign(answer, { chatType: chat.type, chatName: chat.name ?? '' });
      if (chat.participants.includes(user.id) || Boolean(chat.handle) || chat.isPublic === true) Object.assign(answer, { chatId: chat.id, messageId: source.id });
    } else {
      answer.chatType = 'private';
      // A private chat's place only to one of its two.
      if (chat.participants.includes(user.id)) Object.assign(answer, { chatId: chat.id, messageId: source.id });
    }
    return answer;
  }, { auth: true });

  // One file of a multipart body (field "file"): its name and bytes, or null.
  const multipartFile = (headers, raw) => {
    const boundary = /boundary="?([^";]+)"?/i.exec(headers['content-type'] ?? '')?.[1];
    if (!boundary) return null;
    const delimiter = Buffer.from(`--${boundary}`);
    let at = raw.indexOf(delimiter);
    while (at >= 0) {
      const next = raw.indexOf(delimiter, at + delimiter.length);
      if (next < 0) break;
      const part = raw.subarray(at + delimiter.length + 2, next - 2); // CR LF after the delimiter and before the next
      const split = part.indexOf('\r\n\r\n');
      if (split >= 0) {
        const head = part.subarray(0, split).toString('utf8');
        if (/name="file"/.test(head)) {
          const name = /filename="([^"]*)"/.exec(head)?.[1] ?? 'file';
          return { name, bytes: part.subarray(split + 4) };
        }
      }
      at = next;
    }
    return null;
  };

  // A stored file: {"url", "fileName", "size"}; the bytes are kept for the
  // run at the URL's name (GET /__test/uploads/:name, which gives the text of
  // files up to 1 MiB: a tests' 20 MiB file as JSON text grew six-fold and
  // took longer than the tests wait).
  app.post('/api/upload', async ({ headers, rawBody }) => {
    const file = multipartFile(headers, rawBody);
    if (!file) throw failure(400, 'Файл не передан');
    // A slow upload (POST /__test/uploads/switch {"slowUploadMs"}): the file is held that long before it is stored.
    const slow = deps.uploadSwitches?.slowUploadMs ?? 0;
    if (slow > 0) await new Promise((resolve) => setTimeout(resolve, slow));
    const stored = `${randomBytes(12).toString('hex')}.${(file.name.split('.').pop() || 'bin').replace(/[^a-z0-9]/gi, '')}`;
    store.uploads.set(stored, file);
    return { success: true, url: `/uploads/${stored}`, fileName: file.name, size: file.bytes.length };
  }, { auth: true, maxBody: 320 * 1024 * 1024 });

  app.get('/__test/uploads/:name', ({ params }) => {
    const file = store.uploads.get(params.name);
    if (!file) throw failure(404, 'no such upload');
    const text = file.bytes.length <= 1024 * 1024 ? { text: file.bytes.toString('utf8') } : {};
    return { ok: true, fileName: file.name, ...text, size: file.bytes.length };
  });

  // A stored upload that will not be used: gone (an unknown name too).
  app.delete('/api/upload', ({ body }) => {
    if (typeof body?.filename !== 'string' || !body.filename) throw failure(400, 'Не указан файл');
    store.uploads.delete(body.filename);
    return { success: true };
  }, { auth: true });
}
