// The built-in assistant "ОРВЕН AI" as the tests meet it: one assistant chat
// per account (type "velmina_ai", its member the assistant user of role
// "velmina_ai"); every message written there is answered after a short
// "thinking" activity, with a text and two action blocks that depend only on
// the question, so tests can compare what they see. POST /__test/assistant
// switches it (routes/assistant.mjs).

import { postMessage } from './posting.mjs';
import { userRoom } from './socket-rooms.mjs';

export const ASSISTANT_USER_ID = '6650a1f0c0ffee00000000a1';
export const ASSISTANT_NAME = 'ОРВЕН AI';
export const AI_LIMIT_TEXT = 'Лимит ИИ исчерпан: 20 текстовых запросов за 1,5 ч';
const DEFAULT_THINK_MS = 700;

// The answer to a question: the same question always gets the same answer.
export function assistantAnswer(question) {
  const text = String(question ?? '').trim();
  const topic = text.length > 60 ? `${text.slice(0, 60)}…` : text;
  return [
    `Вот короткий ответ на «${topic}».`,
    '',
    'Я посмотрел справку и набросал заметку — детали в блоках ниже.',
    '```action_search Справка Velmina',
    `запрос: ${topic}`,
    '```',
    '```action_file_write заметка.txt',
    `+ ${topic}`,
    '```',
  ].join('\n');
}

export class Assistant {
  constructor(deps) {
    this.deps = deps;
    this.reset();
  }

  reset() {
    this.thinkMs = DEFAULT_THINK_MS;
    // Answers wait for a release instead of their time.
    this.holding = false;
    this.held = [];
    // Sends to refuse with the limit text, one each.
    this.limitSends = 0;
    this.answered = 0;
  }

  configure({ thinkMs, hold, limitNext, release } = {}) {
    if (Number.isInteger(thinkMs) && thinkMs >= 0 && thinkMs <= 60000) this.thinkMs = thinkMs;
    if (typeof hold === 'boolean') this.holding = hold;
    if (limitNext === true) this.limitSends += 1;
    if (release === true) for (const answer of this.held.splice(0)) answer();
  }

  // The assistant's account, made again after a store reset.
  user() {
    const { store } = this.deps;
    let user = store.user(ASSISTANT_USER_ID);
    if (!user) {
      const createdAt = new Date(store.now()).toISOString();
      user = { id: ASSISTANT_USER_ID, username: ASSISTANT_NAME, handle: 'orven_ai', email: '', phone: '', bio: '', role: 'velmina_ai', createdAt, lastSeen: createdAt, settings: {} };
      store.users.set(ASSISTANT_USER_ID, user);
    }
    return user;
  }

  // The account's assistant chat, found again (and shown again when the user
  // had removed it) or made.
  chatFor(userId) {
    const { store } = this.deps;
    const assistant = this.user();
    const found = [...store.chats.values()].find((c) => c.type === 'velmina_ai' && c.participants.includes(userId));
    if (found) {
      found.hiddenFor.delete(userId);
      return found;
    }
    return store.addChat({ type: 'velmina_ai', participants: [userId, assistant.id], owner: userId, name: ASSISTANT_NAME });
  }

  // The refusal for a send into an assistant chat while the switch is on.
  refusal(chat) {
    if (chat?.type !== 'velmina_ai' || this.limitSends <= 0) return null;
    this.limitSends -= 1;
    return AI_LIMIT_TEXT;
  }

  activity(userId, chat, active) {
    this.deps.io?.to(userRoom(userId)).emit('chat:activity', { chatId: chat.id, userId: ASSISTANT_USER_ID, type: 'thinking', action: 'thinking', active, username: ASSISTANT_NAME });
  }

  // Thinks for a while in the chat, then answers `question` to `userId`.
  answer(chat, userId, question) {
    const { store } = this.deps;
    const alive = () => store.chat(chat.id) === chat;
    this.activity(userId, chat, true);
    const send = () => {
      if (!alive()) return;
      this.activity(userId, chat, false);
      this.answered += 1;
      postMessage(this.deps, chat, this.user(), { chatId: chat.id, content: assistantAnswer(question) });
    };
    if (this.holding) this.held.push(send);
    else setTimeout(send, this.thinkMs).unref();
  }

  // The assistant chat as its member sees it.
  openFor(user) {
    return this.deps.store.chatView(this.chatFor(user.id), user.id);
  }

  // A message was posted: the assistant answers what a person wrote to it.
  heard(chat, senderId, message) {
    if (chat.type !== 'velmina_ai' || senderId === ASSISTANT_USER_ID) return;
    this.answer(chat, senderId, message.content);
  }
}
