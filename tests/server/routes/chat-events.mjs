// What another member's actions on a whole chat look like to everyone in
// it: "clear_chat_everyone" over the socket clears the history for all
// members and emits "chat_cleared"; only the chat's owner may. (Blocks are emitted by the block route;
// poll and checklist changes come from later features and are emitted by
// tests through /__test/socket/emit.)

import { emitTo, memberChat } from '../lib/posting.mjs';
import { addSocketEvents } from '../lib/socket.mjs';

export default function chatEventRoutes(_app, deps) {
  const { store } = deps;
  addSocketEvents(deps, { clear_chat_everyone: ({ userId }, [body], ack) => {
    let chat;
    try {
      chat = memberChat(store, body?.chatId, store.user(userId));
    } catch (err) {
      ack({ success: false, error: err?.body?.error ?? 'Error' });
      return;
    }
    // A private chat has no owner: either side may clear it for both.
    if (chat.type !== 'private' && chat.owner !== userId) {
      ack({ success: false, error: 'Очистить историю у всех может только владелец' });
      return;
    }
    const clearedAt = new Date(store.now()).toISOString();
    chat.clearedForEveryoneAt = clearedAt;
    for (const id of chat.participants) chat.clearedAt.set(id, clearedAt);
    emitTo(deps, chat.participants, 'chat_cleared', { chatId: chat.id, clearedAt });
    ack({ success: true, clearedAt });
  } });
}
