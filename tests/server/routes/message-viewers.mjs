// Who has seen a message: its readers other than the sender, each with the
// name and picture the server knows, and the counts a real server gives
// with them: "viewedCount" (the readers listed) and "memberCount" (the
// chat's members). Only a member of the message's chat may ask.
//
// Test switch: POST /__test/message-readers {"messageId", "userIds"} marks
// the message read by those members, as their own devices would, without
// telling anyone.

import { failure } from '../lib/app.mjs';

export default function messageViewerRoutes(app, deps) {
  const { store } = deps;

  const readable = (id, user) => {
    const message = store.message(id);
    const chat = message ? store.chat(message.chatId) : null;
    if (!message || !chat.participants.includes(user.id)) throw failure(404, 'Сообщение не найдено', { code: 'MESSAGE_NOT_FOUND' });
    return { message, chat };
  };

  app.get('/api/messages/:id/viewers', ({ params, user }) => {
    const { message, chat } = readable(params.id, user);
    const viewers = (message.readBy ?? []).filter((id) => id !== message.sender).map((id) => {
      const reader = store.user(id);
      return { _id: id, username: reader?.username ?? '', avatar: reader?.avatar ?? null };
    });
    return { success: true, viewers, viewedCount: viewers.length, memberCount: chat.participants.length };
  }, { auth: true });

  app.post('/__test/message-readers', ({ body }) => {
    const { messageId, userIds } = body ?? {};
    const message = typeof messageId === 'string' ? store.message(messageId) : null;
    if (!message) throw failure(404, 'no such message');
    if (!Array.isArray(userIds) || !userIds.every((id) => typeof id === 'string')) throw failure(400, 'userIds must be a list of ids');
    const chat = store.chat(message.chatId);
    for (const id of userIds) {
      if (!chat.participants.includes(id)) throw failure(400, `${id} is not a member`);
      if (!message.readBy.includes(id)) message.readBy.push(id);
    }
    return { ok: true, readBy: message.readBy };
  });
}
