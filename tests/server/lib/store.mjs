// In-memory accounts, chats and messages of the test server. Each server
// process owns one Store; routes reach it through their deps, never through a
// module-level instance, so a test's changes die with its server.
//
// The sample accounts are always present (tests sign in with them); --seed
// also writes a short message history so a person trying the app sees
// conversations instead of empty chats.

import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';

// Everyone shares this password: these accounts exist only on this server.
export const SAMPLE_PASSWORD = 'velmina-test';

export const SAMPLE_IDS = Object.freeze({
  anna: '6650a1f0c0ffee0000000001',
  boris: '6650a1f0c0ffee0000000002',
  dmitry: '6650a1f0c0ffee0000000003',
  emma: '6650a1f0c0ffee0000000004',
  chatAnnaBoris: '6650a1f0c0ffee00000000c1',
  chatAnnaDmitry: '6650a1f0c0ffee00000000c2',
  chatTeam: '6650a1f0c0ffee00000000c3',
});

const SAMPLE_USERS = [
  { id: SAMPLE_IDS.anna, username: 'Анна Смирнова', handle: 'anna', email: 'anna@velmina.test', phone: '+79001112233', bio: 'Люблю путешествовать' },
  { id: SAMPLE_IDS.boris, username: 'Boris Petrov', handle: 'boris', email: 'boris@velmina.test', phone: '+79004445566', bio: '' },
  { id: SAMPLE_IDS.dmitry, username: 'Дмитрий Орлов', handle: 'dmitry', email: 'dmitry@velmina.test', phone: '+79007778899', bio: '' },
  { id: SAMPLE_IDS.emma, username: 'Emma Clarke', handle: 'emma', email: 'emma@velmina.test', phone: '+447700900123', bio: 'Design' },
];

const SAMPLE_CHATS = [
  { id: SAMPLE_IDS.chatAnnaBoris, type: 'private', name: null, participants: [SAMPLE_IDS.anna, SAMPLE_IDS.boris] },
  { id: SAMPLE_IDS.chatAnnaDmitry, type: 'private', name: null, participants: [SAMPLE_IDS.anna, SAMPLE_IDS.dmitry] },
  {
    id: SAMPLE_IDS.chatTeam,
    type: 'group',
    name: 'Команда Velmina',
    owner: SAMPLE_IDS.anna,
    participants: [SAMPLE_IDS.anna, SAMPLE_IDS.boris, SAMPLE_IDS.dmitry, SAMPLE_IDS.emma],
  },
];

// [chat, sender, text, minutes ago]
const SAMPLE_HISTORY = [
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.anna, 'Привет, Борис! Как дела?', 180],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.boris, 'Hi Anna! All good, busy with the release.', 175],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.anna, 'Созвонимся вечером?', 170],
  [SAMPLE_IDS.chatAnnaDmitry, SAMPLE_IDS.dmitry, 'Анна, документы отправил на почту.', 90],
  [SAMPLE_IDS.chatTeam, SAMPLE_IDS.anna, 'Всем привет! Планёрка в 10:00.', 60],
  [SAMPLE_IDS.chatTeam, SAMPLE_IDS.emma, 'Got it, see you there 👋', 55],
  [SAMPLE_IDS.chatTeam, SAMPLE_IDS.dmitry, 'Буду.', 50],
];

function digest(text) {
  return createHash('sha256').update(String(text), 'utf8').digest();
}

function phoneDigits(text) {
  return String(text).replace(/\D/g, '');
}

export class Store {
  constructor({ withHistory = false, now = () => Date.now() } = {}) {
    this.now = now;
    this.idCounter = randomBytes(3).readUIntBE(0, 3);
    this.idRandom = randomBytes(5).toString('hex');
    const createdAt = new Date(this.now() - 30 * 24 * 3600 * 1000).toISOString();

    this.users = new Map(SAMPLE_USERS.map((u) => [u.id, { ...u, createdAt, lastSeen: createdAt }]));
    this.passwords = new Map(SAMPLE_USERS.map((u) => [u.id, digest(SAMPLE_PASSWORD)]));
    this.chats = new Map(SAMPLE_CHATS.map((c) => [c.id, { ...c, createdAt, updatedAt: createdAt }]));
    this.messages = new Map(SAMPLE_CHATS.map((c) => [c.id, []]));

    if (withHistory) {
      for (const [chatId, senderId, text, minutesAgo] of SAMPLE_HISTORY) {
        this.addMessage({ chatId, senderId, text, createdAt: new Date(this.now() - minutesAgo * 60000).toISOString() });
      }
    }
  }

  // 24 hex digits like the service's ids: seconds, per-process random, counter.
  newId() {
    this.idCounter = (this.idCounter + 1) % 0x1000000;
    const seconds = Math.floor(this.now() / 1000).toString(16).padStart(8, '0').slice(-8);
    return seconds + this.idRandom + this.idCounter.toString(16).padStart(6, '0');
  }

  user(id) {
    return this.users.get(id) ?? null;
  }

  // login is an e-mail address, a handle or a phone number (any punctuation).
  findUserByLogin(login) {
    if (typeof login !== 'string' || !login.trim()) return null;
    const wanted = login.trim().toLowerCase();
    const digits = phoneDigits(wanted);
    for (const user of this.users.values()) {
      if (user.email === wanted || user.handle === wanted.replace(/^@/, '')) return user;
      if (digits.length >= 5 && phoneDigits(user.phone) === digits) return user;
    }
    return null;
  }

  checkPassword(userId, password) {
    const stored = this.passwords.get(userId);
    return Boolean(stored) && typeof password === 'string' && timingSafeEqual(stored, digest(password));
  }

  // The user as the wire carries it: both id keys, no secrets.
  publicUser(user) {
    return {
      _id: user.id,
      id: user.id,
      username: user.username,
      handle: user.handle,
      email: user.email,
      phone: user.phone,
      avatar: null,
      bio: user.bio,
      status: 'offline',
      lastSeen: user.lastSeen,
      createdAt: user.createdAt,
    };
  }

  chat(id) {
    return this.chats.get(id) ?? null;
  }

  chatsOf(userId) {
    return [...this.chats.values()].filter((c) => c.participants.includes(userId));
  }

  messagesOf(chatId) {
    return this.messages.get(chatId) ?? [];
  }

  addMessage({ chatId, senderId, text, createdAt = new Date(this.now()).toISOString() }) {
    const chat = this.chat(chatId);
    if (!chat) throw new Error(`no chat ${chatId}`);
    const id = this.newId();
    const message = { _id: id, id, chatId, sender: senderId, text, type: 'text', createdAt, readBy: [senderId] };
    this.messages.get(chatId).push(message);
    chat.updatedAt = createdAt;
    return message;
  }
}
