// Actions on one message beyond its text: pins (for everyone, or hidden
// for one member), poll votes and closing, checklist ticks (acknowledged
// socket events whose new state every member hears), and a post's thread of
// comments (a comment is a message sent with "threadRoot" set to the post).
// The captcha switch (/__test/captcha "send") also holds comments: the
// answer is 202 with the image until the right code comes with one.

import { failure, reply } from '../lib/app.mjs';
import { emitTo } from '../lib/posting.mjs';
import { addSocketEvents } from '../lib/socket.mjs';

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

  app.get('/api/messages/:id/thread', ({ params, user }) => {
    const { message } = threadRoot(params.id, user);
    return { rootMessage: store.messageView(message), comments: commentsOf(message).map((m) => store.messageView(m)) };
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
    const view = store.messageView(comment);
    emitTo(deps, chat.participants, 'thread_comment', { rootMessageId: root.id, chatId: chat.id, comment: view });
    return reply(201, view);
  }, { auth: true });

  app.post('/api/messages/:id/thread-reaction', ({ params, body, user }) => {
    const { message: comment } = found(params.id, user);
    const emoji = text(body?.emoji).trim();
    if (!comment.threadRoot || !emoji) throw failure(400, 'Неверная реакция');
    const mine = comment.reactions.find((r) => r.users.includes(user.id));
    if (mine) mine.users = mine.users.filter((id) => id !== user.id);
    if (mine?.emoji !== emoji) {
      const entry = comment.reactions.find((r) => r.emoji === emoji) ?? comment.reactions[comment.reactions.push({ emoji, users: [] }) - 1];
      entry.users.push(user.id);
    }
    comment.reactions = comment.reactions.filter((r) => r.users.length > 0);
    const reactions = comment.reactions.map((r) => ({ emoji: r.emoji, users: [...r.users], count: r.users.length }));
    return { success: true, reactions };
  }, { auth: true });

  app.delete('/api/messages/:rootId/thread/:commentId', ({ params, user }) => {
    const { message: root, chat } = threadRoot(params.rootId, user);
    const comment = store.message(params.commentId);
    if (!comment || comment.threadRoot !== root.id) throw failure(404, 'Комментарий не найден', { code: 'COMMENT_NOT_FOUND' });
    if (comment.sender !== user.id && chat.owner !== user.id) throw failure(403, 'Можно удалить только свой комментарий');
    store.removeMessage(comment);
    root.commentsCount = commentsOf(root).length;
    emitTo(deps, chat.participants, 'thread_comment_deleted', { rootMessageId: root.id, commentId: comment.id });
    return { success: true };
  }, { auth: true });
}
