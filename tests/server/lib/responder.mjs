// The sample contact of a seeded server (--seed): Boris answers every message
// a person writes to him in a private chat, the way a live contact would:
// he reads it, starts typing, and a moment later replies. Test servers are
// never seeded, so tests see none of this.

import { markRead, postMessage } from './posting.mjs';
import { userRoom } from './socket-rooms.mjs';

const READ_AFTER_MS = 700;
const TYPING_AFTER_MS = 1200;
const REPLY_AFTER_MS = 3000;

const REPLIES = [
  'Привет! Получил твоё сообщение 👋',
  'Интересно, расскажи подробнее.',
  'Sounds good to me!',
  'Согласен. Давай так и сделаем.',
  'Сейчас посмотрю и отвечу.',
];

export class Responder {
  constructor(deps, contactId) {
    this.deps = deps;
    this.contactId = contactId;
    this.count = 0;
  }

  // A message was posted: answer it when it was written to the contact.
  heard(chat, senderId, message) {
    const { store } = this.deps;
    if (senderId === this.contactId || chat.type !== 'private' || !chat.participants.includes(this.contactId)) return;
    const contact = store.user(this.contactId);
    if (!contact) return;
    const typing = (event) => {
      this.deps.io?.to(userRoom(senderId)).emit(event, { chatId: chat.id, userId: this.contactId });
    };
    const alive = () => store.chat(chat.id) === chat;
    setTimeout(() => alive() && markRead(this.deps, chat, this.contactId, message.id), READ_AFTER_MS).unref();
    setTimeout(() => alive() && typing('user_typing'), TYPING_AFTER_MS).unref();
    setTimeout(() => {
      if (!alive()) return;
      typing('user_stopped_typing');
      const content = REPLIES[this.count++ % REPLIES.length];
      postMessage(this.deps, chat, contact, { chatId: chat.id, content });
    }, REPLY_AFTER_MS).unref();
  }
}
