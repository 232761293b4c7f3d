// A bot's callback buttons: "bot_callback_query" is acknowledged once the
// chat and the message check out, then "callback_query_delivered" follows;
// POST /__test/bot-callbacks {"mode": "error"|"silent"|"delivered"} makes the
// next queries end in "callback_query_error" or in nothing at all.
// "bot_callback_answer" {messageId, text} comes after a delivered query.

import { userRoom } from './socket-rooms.mjs';
import { addSocketEvents } from './socket.mjs';

const MODES = new Set(['delivered', 'error', 'silent']);

export default function botCallbackRoutes(app, deps) {
  const { store } = deps;
  let mode = 'delivered';
  deps.resetBotCallbacks = () => {
    mode = 'delivered';
  };

  addSocketEvents(deps, {
    bot_callback_query: ({ io, userId }, [body], ack) => {
      const answer = typeof ack === 'function' ? ack : () => {};
      const chat = typeof body?.chatId === 'string' ? store.chat(body.chatId) : null;
      const message = typeof body?.messageId === 'string' ? store.message(body.messageId) : null;
      if (!chat || !chat.participants.includes(userId)) return answer({ ok: false, error: 'Чат не найден' });
      if (!message || message.chatId !== chat.id) return answer({ ok: false, error: 'Сообщение не найдено' });
      answer({ ok: true });
      if (mode === 'silent') return;
      const to = io.to(userRoom(userId));
      if (mode === 'error') {
        to.emit('callback_query_error', { messageId: message.id, error: 'Бот не ответил' });
        return;
      }
      to.emit('callback_query_delivered', { messageId: message.id });
      to.emit('bot_callback_answer', { messageId: message.id, text: 'Готово' });
    },
  });

  app.post('/__test/bot-callbacks', ({ body }) => {
    if (!MODES.has(body?.mode)) return { ok: false, error: 'mode must be delivered, error or silent' };
    mode = body.mode;
    return { ok: true, mode };
  });
}
