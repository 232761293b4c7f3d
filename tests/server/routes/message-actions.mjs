// Actions on one message beyond its text: pins (for everyone, or hidden
// for one member), poll votes and closing, checklist ticks (acknowledged
// socket events whose new state every member hears), and a post's thread of
// comments (a comment is a message sent with "threadRoot" set to the post):
// its events name the post as "threadRootId", and typing in it is relayed.
// The captcha switch (/__test/captcha "send") also holds comments: the
// answer is 202 with the image until the right code comes with one.

import { failure, reply } from '../lib/app.mjs';
import { emitTo } from '../lib/posting.mjs';
import { addSocketEvents } from '../lib/socket.mjs';
import { userRoom } from '../lib/socket-rooms.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

export default function messageActionRoutes(app, deps) {
  const { store } = deps;
  const now = () => new Date(store.now()).toISOString();

  // The message and its chat when the user is a member, else a 404.
  const found = (id, user) => {
    const message = typeof id === 'string' ? store.message(id) : null;
    const chat = message ? store.chat(message.chatId) : null;
    if (!message || !chat || !chat.participants.includes(user.id) || message.hiddenFor.includes(user.id)) {
      throw failure(404, 'Сообщение не найдено', { code: 'MESSAGE_NOT_FOUND' });
    }
    return { message, chat };
  };

  // ---- pins ------------------------------------------------------------------------

  const pinnedView = (chat) => (chat.pinnedMessages ?? []).map((p) => {
    const message = store.message(p.messageId);
    return { messageId: message ? store.messageView(message) : p.messageId, hiddenFor: [...p.hiddenFor] };
  });
  const pinsChanged = (chat) => {
    const pinnedMessages = pinnedView(chat);
    emitTo(deps, chat.participants, 'chat_pinned_update', { chatId: chat.id, pinnedMessages });
    return { success: true, pinnedMessages };
  };

  app.post('/api/messages/:id/pin', ({ params, user }) => {
    const { message, chat } = found(params.id, user);
    chat.pinnedMessages ??= [];
    const entry = chat.pinnedMessages.find((p) => p.messageId === message.id);
    if (entry) entry.hiddenFor = entry.hiddenFor.filter((id) => id !== user.id);
    else chat.pinnedMessages.push({ messageId: message.id, hiddenFor: [] });
    message.isPinned = true;
    return pinsChanged(chat);
  }, { auth: true });

  // "everyone" takes the pin off; "me" hides it for the user alone.
  app.delete('/api/messages/:id/pin', ({ params, body, user }) => {
    const { message, chat } = found(params.id, user);
    const mode = text(body?.mode) || 'me';
    if (!['me', 'everyone'].includes(mode)) throw failure(400, 'Неизвестный режим');
    const pins = chat.pinnedMessages ?? [];
    if (mode === 'everyone') {
      chat.pinnedMessages = pins.filter((p) => p.messageId !== message.id);
      message.isPinned = false;
    } else {
      const entry = pins.find((p) => p.messageId === message.id);
      if (entry && !entry.hiddenFor.includes(user.id)) entry.hiddenFor.push(user.id);
    }
    return pinsChanged(chat);
  }, { auth: true });

  // ---- reactions ---------------------------------------------------------------------

  // One reaction per user: the same emoji again takes it off, another one
  // moves it. Members hear the message's new reactions.
  app.post('/api/messages/:id/reactions', ({ params, body, user }) => {
    const { message, chat } = found(params.id, user);
    const emoji = text(body?.emoji).trim();
    if (!emoji) throw failure(400, 'Нужна реакция');
    const had = message.reactions.some((r) => r.emoji === emoji && r.users.includes(user.id));
    for (const r of message.reactions) r.users = r.users.filter((id) => id !== user.id);
    if (!had) {
      const entry = message.reactions.find((r) => r.emoji === emoji);
      if (entry) entry.users.push(user.id);
      else message.reactions.push({ emoji, users: [user.id] });
    }
    message.reactions = message.reactions.filter((r) => r.users.length > 0);
    const reactions = message.reactions.map((r) => ({ emoji: r.emoji, users: [...r.users] }));
    emitTo(deps, chat.participants, 'reaction_update', { messageId: message.id, reactions });
    return { success: true, messageId: message.id, reactions };
  }, { auth: true });

  // ---- polls and checklists ------------------------------------------------------------

  // The event's message for a member, else the acknowledgement's error.
  const ackTarget = (userId, body, ack) => {
    try {
      return found(body?.messageId, store.user(userId));
    } catch (err) {
      ack({ error: err?.body?.error ?? 'Error' });
      return null;
    }
  };

  addSocketEvents(deps, {
    poll_vote: ({ userId }, [body], ack) => {
      const target = ackTarget(userId, body, ack);
      if (!target) return;
      const { message, chat } = target;
      const poll = message.poll;
      const options = Array.isArray(poll?.options) ? poll.options : null;
      const index = body?.optionIndex;
      if (!options || !Number.isInteger(index) || index < 0 || index >= options.length) return ack({ error: 'Вариант не найден' });
      if (poll.closed === true) return ack({ error: 'Опрос завершён' });
      // The voters' ids under "votes": one choice replaces the last, and in
      // a multiple-choice poll a second vote for an option takes it back.
      const multiple = poll.multipleChoice === true;
      options.forEach((option, i) => {
        const before = Array.isArray(option.votes) ? option.votes : [];
        const had = before.includes(userId);
        const voters = before.filter((id) => id !== userId || (multiple && i !== index));
        if (i === index && !(multiple && had)) voters.push(userId);
        option.votes = voters;
      });
      emitTo(deps, chat.participants, 'poll_vote_update', { messageId: message.id, chatId: chat.id, poll });
      ack({ success: true });
    },
    poll_close: ({ userId }, [body], ack) => {
      const target = ackTarget(userId, body, ack);
      if (!target) return;
      const { message, chat } = target;
      if (!message.poll) return ack({ error: 'Опрос не найден' });
      if (message.sender !== userId) return ack({ error: 'Завершить опрос может только автор' });
      message.poll.closed = true;
      emitTo(deps, chat.participants, 'poll_vote_update', { messageId: message.id, chatId: chat.id, poll: message.poll });
      ack({ success: true });
    },
    checklist_toggle: ({ userId }, [body], ack) => {
      const target = ackTarget(userId, body, ack);
      if (!target) return;
      const { message, chat } = target;
      const items = Array.isArray(message.checklist?.items) ? message.checklist.items : null;
      const index = body?.itemIndex;
      if (!items || !Number.isInteger(index) || index < 0 || index >= items.length) return ack({ error: 'Пункт не найден' });
      const item = items[index];
      item.checked = item.checked !== true;
      if (item.checked) Object.assign(item, { checkedBy: userId, checkedAt: now() });
      else {
        delete item.checkedBy;
        delete item.checkedAt;
      }
      emitTo(deps, chat.participants, 'checklist_update', { messageId: message.id, chatId: chat.id, checklist: message.checklist });
      ack({ success: true, checklist: message.checklist });
    },
  });

  // ---- thread comments ---------------------------------------------------------------

  // The post of a thread: channel members read it; others are refused.
  const threadRoot = (id, user) => {
    const message = typeof id === 'string' ? store.message(id) : null;
    const chat = message ? store.chat(message.chatId) : null;
    if (!message || !chat) throw failure(404, 'Сообщение не найдено', { code: 'MESSAGE_NOT_FOUND' });
    if (!chat.participants.includes(user.id)) throw failure(403, 'Вступите в канал', { code: 'THREAD_FORBIDDEN' });
    return { message, chat };
  };
  const commentsOf = (root) => store.messagesOf(root.chatId).filter((m) => m.threadRoot === root.id);
  const commentOf = (root, id) => {
    const comment = typeof id === 'string' ? store.message(id) : null;
    if (!comment || comment.threadRoot !== root.id) throw failure(404, 'Комментарий не найден', { code: 'COMMENT_NOT_FOUND' });
    return comment;
  };
  // A comment as readers get it: its author as a user map.
  const commentView = (comment) => ({ ...store.messageView(comment), sender: store.senderMap(comment.sender) });
  // What the post's bar shows after a change: the count and the first
  // commenters, as the post itself carries them.
  const rootSummary = (root) => {
    const view = store.messageView(root);
    return { commentCount: view.commentCount ?? 0, commentPreviewUsers: view.commentPreviewUsers ?? [] };
  };
  // Every thread event names the post it belongs to and its chat.
  const emitThread = (chat, root, event, payload) => emitTo(deps, chat.participants, event,
    { threadRootId: root.id, chatId: chat.id, ...payload });

  app.get('/api/messages/:id/thread', ({ params, user }) => {
    const { message } = threadRoot(params.id, user);
    return { rootMessage: store.messageView(message), comments: commentsOf(message).map(commentView) };
  }, { auth: true });

  app.post('/api/messages/:id/thread', ({ params, body, user }) => {
    const { message: root, chat } = threadRoot(params.id, user);
    const captcha = store.captcha.get(user.id);
    if (captcha?.sends) {
      const answer = text(body?.captcha);
      if (!answer || !store.takeCode(user.id, 'captcha', answer)) {
        return reply(202, { success: false, captcha: true, svg: captcha.svg, error: 'Подтвердите, что вы не робот' });
      }
      store.captcha.delete(user.id);
    }
    const content = text(body?.content);
    if (!content.trim() && !text(body?.fileUrl)) throw failure(400, 'Пустой комментарий');
    const fields = { type: text(body?.type) || 'text', threadRoot: root.id };
    for (const key of ['replyToId', 'fileUrl', 'fileName']) if (typeof body?.[key] === 'string') fields[key] = body[key];
    const comment = store.addMessage({ chatId: chat.id, senderId: user.id, content, fields });
    root.commentsCount = commentsOf(root).length;
    const view = commentView(comment);
    emitThread(chat, root, 'thread_comment', { comment: view, rootCommentSummary: rootSummary(root) });
    return reply(201, view);
  }, { auth: true });

  // Only the author edits a comment; everyone in the chat hears the new record.
  app.put('/api/messages/:id/thread/:commentId', ({ params, body, user }) => {
    const { message: root, chat } = threadRoot(params.id, user);
    const comment = commentOf(root, params.commentId);
    if (comment.sender !== user.id) throw failure(403, 'Можно изменить только своё сообщение', { code: 'NOT_MESSAGE_OWNER' });
    if (typeof body?.content !== 'string' || !body.content.trim()) throw failure(400, 'Пустой комментарий');
    comment.content = body.content;
    comment.editedAt = now();
    comment.isEdited = true;
    const view = commentView(comment);
    emitThread(chat, root, 'thread_comment_edited', { comment: view });
    return view;
  }, { auth: true });

  app.post('/api/messages/:id/thread-reaction', ({ params, body, user }) => {
    const { message: comment, chat } = found(params.id, user);
    const emoji = text(body?.emoji).trim();
    if (!comment.threadRoot || !emoji) throw failure(400, 'Неверная реакция');
    const mine = comment.reactions.find((r) => r.users.includes(user.id));
    if (mine) mine.users = mine.users.filter((id) => id !== user.id);
    if (mine?.emoji !== emoji) {
      const entry = comment.reactions.find((r) => r.emoji === emoji) ?? comment.reactions[comment.reactions.push({ emoji, users: [] }) - 1];
      entry.users.push(user.id);
    }
    comment.reactions = comment.reactions.filter((r) => r.users.length > 0);
    const reactions = comment.reactions.map((r) => ({ emoji: r.emoji, users: r.users.map((id) => store.senderMap(id)), count: r.users.length }));
    const root = store.message(comment.threadRoot);
    if (root) emitThread(chat, root, 'thread_reaction', { commentId: comment.id, reactions });
    return { success: true, reactions };
  }, { auth: true });

  // The author, the chat's owner and its admins may delete a comment.
  app.delete('/api/messages/:rootId/thread/:commentId', ({ params, user }) => {
    const { message: root, chat } = threadRoot(params.rootId, user);
    const comment = commentOf(root, params.commentId);
    const moderates = chat.owner === user.id || (chat.admins ?? []).includes(user.id);
    if (comment.sender !== user.id && !moderates) throw failure(403, 'Можно удалить только свой комментарий');
    store.removeMessage(comment);
    root.commentsCount = commentsOf(root).length;
    emitThread(chat, root, 'thread_comment_deleted', { commentId: comment.id, rootCommentSummary: rootSummary(root) });
    return { success: true };
  }, { auth: true });

  // Who types a comment, relayed to the chat's other members.
  const typingRelay = (event) => ({ io, userId }, [body]) => {
    const chat = typeof body?.chatId === 'string' ? store.chat(body.chatId) : null;
    const root = typeof body?.threadRootId === 'string' ? store.message(body.threadRootId) : null;
    if (!chat || !root || root.chatId !== chat.id || !chat.participants.includes(userId)) return;
    const payload = { chatId: chat.id, threadRootId: root.id, userId, username: store.user(userId)?.username ?? '' };
    for (const id of chat.participants) if (id !== userId) io.to(userRoom(id)).emit(event, payload);
  };
  addSocketEvents(deps, {
    thread_typing_start: typingRelay('thread_typing_start'),
    thread_typing_stop: typingRelay('thread_typing_stop'),
  });
}
