// The assistant chat's routes (POST /api/chats {"type": "velmina_ai"} is
// routes/chats.mjs's, which asks the assistant for the account's chat):
// POST /api/ai/messages/:id/regenerate
// asks for a new answer to the question before an answer. POST
// /__test/assistant {thinkMs?, hold?, release?, limitNext?} switches the fake
// assistant (lib/assistant.mjs): how long it thinks, holding answers until a
// release, and refusing the next send with the limit text.

import { failure } from '../lib/app.mjs';
import { Assistant, ASSISTANT_USER_ID } from '../lib/assistant.mjs';

export default function assistantRoutes(app, deps) {
  const { store } = deps;
  const assistant = new Assistant(deps);
  deps.assistant = assistant;
  deps.resetAssistant = () => assistant.reset();
  store.assistantRefusal = (chat) => assistant.refusal(chat);

  app.post('/__test/assistant', ({ body }) => {
    assistant.configure(body ?? {});
    return { ok: true, answered: assistant.answered, held: assistant.held.length };
  });

  app.post('/api/ai/messages/:id/regenerate', ({ params, user }) => {
    const message = store.message(params.id);
    const chat = message ? store.chat(message.chatId) : null;
    if (!chat || !chat.participants.includes(user.id)) throw failure(404, 'Сообщение не найдено');
    if (chat.type !== 'velmina_ai' || message.sender !== ASSISTANT_USER_ID) throw failure(400, 'Это не ответ ОРВЕН AI');
    const list = store.messagesOf(chat.id);
    const question = list.slice(0, list.indexOf(message)).reverse().find((m) => m.sender === user.id);
    assistant.answer(chat, user.id, question?.content ?? '');
    return { success: true };
  }, { auth: true });
}
