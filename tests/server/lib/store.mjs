// In-memory accounts, chats and messages of the test server. Each server
// process owns one Store; routes reach it through their deps, never through a
// module-level instance, so a test's changes die with its server.
//
// The sample accounts are always present (tests sign in with them); --seed
// also writes a short message history, and adds a channel the samples read,
// so a person trying the app sees conversations instead of empty chats.

import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';

import { seedVolume } from './volume.mjs';
import { seedWorst } from './worst.mjs';
import { bandsPng, framesGif } from './seed-pictures.mjs';
import { SEED_ROUND_VIDEO, seedRoundVideo } from './seed-video.mjs';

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

// The service's own support account: the private chat with it is the
// support chat of a server without the support route.
export const SUPPORT_USER_ID = '777';

const SAMPLE_USERS = [
  { id: SAMPLE_IDS.anna, username: 'Анна Смирнова', handle: 'anna', email: 'anna@velmina.test', phone: '+79001112233', bio: 'Люблю путешествовать' },
  { id: SAMPLE_IDS.boris, username: 'Boris Petrov', handle: 'boris', email: 'boris@velmina.test', phone: '+79004445566', bio: '', numericId: 100002, birthdayDate: '1990-03-05' },
  { id: SAMPLE_IDS.dmitry, username: 'Дмитрий Орлов', handle: 'dmitry', email: 'dmitry@velmina.test', phone: '+79007778899', bio: '' },
  { id: SAMPLE_IDS.emma, username: 'Emma Clarke', handle: 'emma', email: 'emma@velmina.test', phone: '+447700900123', bio: 'Design' },
];

// Account state every user starts with (sample accounts are verified).
const ACCOUNT_DEFAULTS = Object.freeze({ emailVerified: true, twoFactorEnabled: false, accountCenterWarningSeen: false });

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

// A channel Emma runs and the other sample users read: only on a seeded
// server, where a person meets a chat they read and cannot write in.
export const SEED_CHANNEL_ID = '6650a1f0c0ffee00000000c4';
const SEED_CHATS = [
  {
    id: SEED_CHANNEL_ID,
    type: 'channel',
    name: 'Новости Velmina',
    owner: SAMPLE_IDS.emma,
    participants: [SAMPLE_IDS.emma, SAMPLE_IDS.anna, SAMPLE_IDS.boris, SAMPLE_IDS.dmitry],
    handle: 'velmina_news',
    inviteLink: 'https://velmina.test/+news',
  },
];

// Accounts only a seeded server has, for the chat information page: a
// company with its business profile, and a bot Anna owns. Their private
// chats with Anna carry no messages, so Anna's list does not show them.
export const SEED_BUSINESS_ID = '6650a1f0c0ffee0000000005';
export const SEED_BOT_ID = '6650a1f0c0ffee0000000006';
export const SEED_BUSINESS_CHAT_ID = '6650a1f0c0ffee00000000c5';
export const SEED_BOT_CHAT_ID = '6650a1f0c0ffee00000000c6';
const SEED_USERS = [
  {
    id: SEED_BUSINESS_ID, username: 'Цветочная лавка', handle: 'flowers', email: '', phone: '', bio: 'Букеты к любому празднику',
    numericId: 100005, accountType: 'business',
    businessProfile: {
      enabled: true, companyName: 'Цветочная лавка «Велмина»', category: 'Цветы и подарки',
      description: 'Собираем букеты за час.', services: 'Букеты, доставка, оформление праздников',
      city: 'Казань', region: '', address: 'ул. Баумана, 12',
      website: 'flowers.velmina.test', phone: '+7 (843) 555-01-02', email: 'shop@flowers.velmina.test', timezone: 'Europe/Moscow',
      workingHours: [{ day: 'Пн–Пт', open: '09:00', close: '20:00' }, { day: 'Вс', closed: true }],
      socialLinks: [{ url: 'https://flowers.velmina.test/catalog', label: 'Каталог' }, { url: 'ftp://flowers.velmina.test/price', label: 'Прайс' }],
      additionalLinks: [{ url: 'https://flowers.velmina.test/reviews' }],
    },
  },
  { id: SEED_BOT_ID, username: 'Помощник Анны', handle: 'anna_helper_bot', email: '', phone: '', bio: 'Напоминаю о делах', isBot: true, botOwner: SAMPLE_IDS.anna },
];
// Boris's chat with Dmitry, where the seeded round videos are.
export const SEED_ROUND_VIDEO_CHAT_ID = '6650a1f0c0ffee00000000c7';
const SEED_PRIVATE_CHATS = [
  { id: SEED_BUSINESS_CHAT_ID, type: 'private', name: null, participants: [SAMPLE_IDS.anna, SEED_BUSINESS_ID] },
  { id: SEED_ROUND_VIDEO_CHAT_ID, type: 'private', name: null, participants: [SAMPLE_IDS.boris, SAMPLE_IDS.dmitry] },
  { id: SEED_BOT_CHAT_ID, type: 'private', name: null, participants: [SAMPLE_IDS.anna, SEED_BOT_ID] },
];

// [chat, sender, text, minutes ago]
const SAMPLE_HISTORY = [
  [SEED_CHANNEL_ID, SAMPLE_IDS.emma, 'Добро пожаловать в канал новостей Velmina!', 240],
  [SEED_CHANNEL_ID, SAMPLE_IDS.emma, 'Скоро: папки чатов и новые темы оформления.', 230],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.anna, 'Привет, Борис! Как дела?', 180],
  // Emoji alone play big; in a text they play in place.
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.boris, '👍', 179],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.boris, '❤', 178],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.boris, '🩶', 177],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.boris, 'привет ❤️ 🔥🔥', 176],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.boris, 'Hi Anna! All good, busy with the release.', 175],
  [SAMPLE_IDS.chatAnnaBoris, SAMPLE_IDS.anna, 'Созвонимся вечером?', 170],
  [SAMPLE_IDS.chatAnnaDmitry, SAMPLE_IDS.dmitry, 'Анна, документы отправил на почту.', 90],
  [SAMPLE_IDS.chatTeam, SAMPLE_IDS.anna, 'Всем привет! Планёрка в 10:00.', 60],
  [SAMPLE_IDS.chatTeam, SAMPLE_IDS.emma, 'Got it, see you there 👋', 55],
  [SAMPLE_IDS.chatTeam, SAMPLE_IDS.dmitry, 'Буду.', 50],
];

// [chat, sender, stored file name, minutes ago]: photos of the seeded
// history, their files under /uploads/.
export const SEED_PHOTO = { name: 'seed-team-photo.png', bands: [[230, 120, 20], [30, 140, 90]] };
const SAMPLE_PHOTOS = [[SAMPLE_IDS.chatTeam, SAMPLE_IDS.emma, SEED_PHOTO.name, 45]];
// Dmitry's chat with Anna: an album of five (one colour band pair each), a
// GIF sticker of two frames served without a bearer, and a view-once photo.
export const SEED_ALBUM = {
  groupId: 'seed-album-1',
  pictures: [
    [[200, 40, 40], [240, 200, 60]], [[40, 120, 200], [20, 40, 90]], [[60, 170, 80], [200, 230, 210]],
    [[150, 60, 180], [250, 170, 200]], [[240, 140, 30], [70, 50, 40]],
  ],
  minutesAgo: 88,
};
export const SEED_STICKER = { name: 'seed-wave.gif', frames: [[240, 60, 60], [60, 200, 90]], minutesAgo: 87 };
export const SEED_VIEW_ONCE = { name: 'seed-once.png', bands: [[90, 90, 220], [220, 220, 90]], seconds: 10, minutesAgo: 86 };

function digest(text) {
  return createHash('sha256').update(String(text), 'utf8').digest();
}

function phoneDigits(text) {
  return String(text).replace(/\D/g, '');
}

export class Store {
  constructor({ withHistory = false, volume = null, worst = false, now = () => Date.now() } = {}) {
    this.now = now;
    this.withHistory = withHistory;
    this.volume = volume;
    // The worst case of every area (lib/worst.mjs), when started with --worst.
    this.worst = worst;
    this.idCounter = randomBytes(3).readUIntBE(0, 3);
    this.idRandom = randomBytes(5).toString('hex');
    this.reset();
  }

  // Back to the sample data: accounts, chats (with the seeded history when
  // asked for at start), no sessions, no pending codes, no new accounts.
  reset() {
    // The posts service's records (routes/posts.mjs), made on first use.
    this.postsState = null;
    // The stories service's records (routes/stories.mjs), made on first use.
    this.storiesState = null;
    // The gift service's records (routes/gifts.mjs), made on first use.
    this.giftsState = null;
    const createdAt = new Date(this.now() - 30 * 24 * 3600 * 1000).toISOString();
    this.users = new Map(SAMPLE_USERS.map((u) => [u.id, { ...u, createdAt, lastSeen: createdAt, ...ACCOUNT_DEFAULTS, settings: {} }]));
    this.passwords = new Map(SAMPLE_USERS.map((u) => [u.id, digest(SAMPLE_PASSWORD)]));
    // No password: nobody signs in as the support account.
    this.users.set(SUPPORT_USER_ID, { id: SUPPORT_USER_ID, username: 'Поддержка Velmina', handle: 'support', email: '', phone: '', bio: '', createdAt, lastSeen: createdAt, ...ACCOUNT_DEFAULTS, settings: {} });
    if (this.withHistory) {
      for (const u of SEED_USERS) this.users.set(u.id, { ...u, createdAt, lastSeen: createdAt, ...ACCOUNT_DEFAULTS, settings: {} });
      // Emma shows her channel on her profile.
      this.users.get(SAMPLE_IDS.emma).profileChannelId = SEED_CHANNEL_ID;
    }
    const chats = this.withHistory ? [...SAMPLE_CHATS, ...SEED_CHATS, ...SEED_PRIVATE_CHATS] : SAMPLE_CHATS;
    this.chats = new Map(chats.map((c) => [c.id, withChatState({ ...c, createdAt, updatedAt: createdAt })]));
    this.scheduled = new Map();
    // Uploaded files by stored name: { name, bytes }.
    this.uploads = new Map();
    // The public sticker files by name: their bytes.
    this.stickers = new Map();
    this.reports = [];
    this.themeProposals = [];
    // Folder sets by account: { builtIn, folders } as last saved.
    this.chatFolders = new Map();
    // Quiet-hours schedules by account, with the "timezone" last sent.
    this.quietHours = new Map();
    // Shared statuses of two people by id (see routes/duo-status.mjs).
    this.duos = new Map();
    // The winter games' progress by account (see routes/winter.mjs).
    this.winter = new Map();
    this.messages = new Map(chats.map((c) => [c.id, []]));
    this.sessions = new Map();
    this.codes = new Map();
    this.phoneFlows = new Map();
    this.qrCodes = new Map();
    // Account restrictions by user id, and how far the server's clock runs
    // ahead of the real one (tests move it to check countdowns).
    this.restrictions = new Map();
    this.clockOffsetMs = 0;
    this.contacts = new Map([
      [SAMPLE_IDS.anna, [SAMPLE_IDS.boris, SAMPLE_IDS.dmitry]],
      [SAMPLE_IDS.boris, [SAMPLE_IDS.anna]],
    ]);
    // Names and pictures the owner gave contacts: owner -> (contact -> {name, avatar}).
    this.contactEdits = new Map();
    // The phone book another device imported, per account:
    // {available, enabled, needsConsentRenewal, revision, items: [{userId, name}]}.
    this.contactBooks = new Map();
    this.blocked = new Map();
    this.birthdaysToday = new Set();
    this.supportTickets = new Map();
    // Access recovery requests by challenge id: {userId} (null: no account).
    this.recoveryChallenges = new Map();
    // Accounts the captcha switch holds: {sends: true} while their sends are refused.
    this.captcha = new Map();

    if (this.withHistory) {
      for (const [chatId, senderId, text, minutesAgo] of SAMPLE_HISTORY) {
        this.addMessage({ chatId, senderId, text, createdAt: new Date(this.now() - minutesAgo * 60000).toISOString() });
      }
      for (const [chatId, senderId, name, minutesAgo] of SAMPLE_PHOTOS) {
        this.uploads.set(name, { name, bytes: bandsPng(160, 120, SEED_PHOTO.bands) });
        this.addMessage({
          chatId, senderId, text: '', createdAt: new Date(this.now() - minutesAgo * 60000).toISOString(),
          fields: { type: 'image', fileUrl: `/uploads/${name}` },
        });
      }
    }
    if (this.withHistory) {
      const at = (minutes) => new Date(this.now() - minutes * 60000).toISOString();
      const chatId = SAMPLE_IDS.chatAnnaDmitry;
      const senderId = SAMPLE_IDS.dmitry;
      SEED_ALBUM.pictures.forEach((bands, index) => {
        const name = `seed-album-${index + 1}.png`;
        this.uploads.set(name, { name, bytes: bandsPng(160, 120, bands) });
        this.addMessage({
          chatId, senderId, text: '', createdAt: at(SEED_ALBUM.minutesAgo),
          fields: { type: 'image', fileUrl: `/uploads/${name}`, fileName: name, mediaWidth: 160, mediaHeight: 120,
                    systemMeta: { mediaGroupId: SEED_ALBUM.groupId, mediaGroupIndex: index } },
        });
      });
      this.stickers.set(SEED_STICKER.name, framesGif(96, 96, SEED_STICKER.frames));
      this.addMessage({
        chatId, senderId, text: '', createdAt: at(SEED_STICKER.minutesAgo),
        fields: { type: 'sticker', fileUrl: `/public/stickers/${SEED_STICKER.name}` },
      });
      this.uploads.set(SEED_VIEW_ONCE.name, { name: SEED_VIEW_ONCE.name, bytes: bandsPng(160, 120, SEED_VIEW_ONCE.bands) });
      this.addMessage({
        chatId, senderId, text: '', createdAt: at(SEED_VIEW_ONCE.minutesAgo),
        fields: { type: 'image', fileUrl: `/uploads/${SEED_VIEW_ONCE.name}`, viewDuration: SEED_VIEW_ONCE.seconds },
      });
    }
    // Boris follows his reply to Anna with a video sticker and one of the
    // workshop's, before her last word (routes/stickers.mjs,
    // routes/sticker-workshop.mjs).
    if (this.withHistory) {
      const at = (minutes) => new Date(this.now() - minutes * 60000).toISOString();
      for (const [fileUrl, minutes] of [
        ['/public/stickers/LoopCat1.mp4', 173],
        ['/api/sticker-workshop/media/5f2b9c1e-8a47-4d1b-9c3e-7a2f1b0c9d11/KotikInABoxKotikInABoxKotikInABoxKotikInAB1.webp', 172],
      ]) {
        this.addMessage({ chatId: SAMPLE_IDS.chatAnnaBoris, senderId: SAMPLE_IDS.boris, text: '', createdAt: at(minutes),
                          fields: { type: 'sticker', fileUrl } });
      }
    }
    // Anna's bot offers a callback button in their chat.
    if (this.withHistory) {
      this.addMessage({
        chatId: SEED_BOT_CHAT_ID, senderId: SEED_BOT_ID, text: 'Напомнить о встрече завтра?',
        createdAt: new Date(this.now() - 300 * 60000).toISOString(),
        fields: { replyMarkup: { inlineKeyboard: [[{ text: 'Напомнить', callbackData: 'remind' }]] } },
      });
    }
    // The round video clip, and two round videos of it in Boris's chat
    // with Dmitry (a chat Anna, whom tests sign in as, never sees): one from
    // the server's files and one as a "data:" address.
    const roundVideo = this.withHistory ? seedRoundVideo() : null;
    if (roundVideo) {
      const at = (minutes) => new Date(this.now() - minutes * 60000).toISOString();
      this.uploads.set(SEED_ROUND_VIDEO.name, { name: SEED_ROUND_VIDEO.name, bytes: roundVideo });
      const chatId = SEED_ROUND_VIDEO_CHAT_ID;
      const senderId = SAMPLE_IDS.boris;
      this.addMessage({
        chatId, senderId, text: '', createdAt: at(179),
        fields: { type: 'p2p_video', fileUrl: `/uploads/${SEED_ROUND_VIDEO.name}`, fileName: SEED_ROUND_VIDEO.name,
                  duration: SEED_ROUND_VIDEO.seconds },
      });
      this.addMessage({
        chatId, senderId, text: '', createdAt: at(178),
        fields: { type: 'p2p_video', fileUrl: `data:video/mp4;base64,${roundVideo.toString('base64')}`,
                  duration: SEED_ROUND_VIDEO.seconds },
      });
    }
    // The large account, when the server was started with --volume.
    if (this.volume) seedVolume(this, this.volume);
    if (this.worst) seedWorst(this);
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
      avatar: user.avatar ?? null,
      profileChannelId: user.profileChannelId ?? null,
      ...this.profileExtras(user),
      bio: user.bio,
      status: 'offline',
      lastSeen: user.lastSeen,
      createdAt: user.createdAt,
      emailVerified: user.emailVerified,
      twoFactorEnabled: user.twoFactorEnabled,
      settings: user.settings,
    };
  }

  // ---- accounts ---------------------------------------------------------

  // A new, unconfirmed account; null when the e-mail or handle is taken.
  setPassword(userId, password) {
    this.passwords.set(userId, digest(password));
  }

  addUser({ email, password, username }) {
    const mail = email.trim().toLowerCase();
    if (this.findUserByLogin(mail)) return null;
    const id = this.newId();
    const createdAt = new Date(this.now()).toISOString();
    const handle = `user${id.slice(-6)}`;
    const user = { id, username: username || mail.split('@')[0], handle, email: mail, phone: '', bio: '', createdAt, lastSeen: createdAt, ...ACCOUNT_DEFAULTS, emailVerified: false, settings: {} };
    this.users.set(id, user);
    this.passwords.set(id, digest(password));
    return user;
  }

  // The account with this phone number (digits compared), or null.
  findUserByPhone(number) {
    const digits = phoneDigits(number ?? '');
    if (!digits) return null;
    return [...this.users.values()].find((u) => u.phone && phoneDigits(u.phone) === digits) ?? null;
  }

  // A new account made by a phone sign-up: confirmed by its code, no e-mail.
  addPhoneUser({ phone, username }) {
    const id = this.newId();
    const createdAt = new Date(this.now()).toISOString();
    const user = { id, username, handle: `user${id.slice(-6)}`, email: '', phone, bio: '', createdAt, lastSeen: createdAt, ...ACCOUNT_DEFAULTS, settings: {} };
    this.users.set(id, user);
    return user;
  }

  // Applies the profile fields that are given; settings merge key by key.
  updateUser(userId, changes) {
    const user = this.user(userId);
    for (const key of ['username', 'handle', 'bio', 'avatar', 'profileChannelId']) {
      if (Object.hasOwn(changes, key)) user[key] = changes[key];
    }
    if (changes.settings && typeof changes.settings === 'object') {
      const privacy = changes.settings.privacy;
      // Privacy merges key by key: a page that sends one choice keeps the rest.
      const merged = privacy && typeof privacy === 'object' && !Array.isArray(privacy)
        ? { privacy: { ...(user.settings?.privacy ?? {}), ...privacy } } : {};
      user.settings = { ...user.settings, ...changes.settings, ...merged };
    }
    return user;
  }

  setPassword(userId, password) {
    this.passwords.set(userId, digest(password));
  }

  // Test switches on an account: "twoFactorEnabled", "emailVerified",
  // "loginChallenge" (sign-ins answer with a challenge), "verifyWithoutSignIn"
  // (a confirmed code signs nobody in), "birthdayToday".
  setAccountFlags(userId, flags) {
    const user = this.user(userId);
    if (!user) throw new Error('no such user');
    for (const key of ['twoFactorEnabled', 'emailVerified', 'phoneVerified', 'loginChallenge', 'verifyWithoutSignIn']) {
      if (typeof flags[key] === 'boolean') user[key] = flags[key];
    }
    if (Array.isArray(flags.recoveryMethods)) user.recoveryMethods = flags.recoveryMethods.filter((m) => typeof m === 'string');
    // The score the security status reports; null takes it away.
    if (typeof flags.securityScore === 'number') user.securityScore = flags.securityScore;
    if (flags.securityScore === null) delete user.securityScore;
    if (typeof flags.forwardLinks === 'boolean') user.settings = { ...user.settings, forwardLinks: flags.forwardLinks };
    if (typeof flags.birthdayToday === 'boolean') {
      if (flags.birthdayToday) this.birthdaysToday.add(userId);
      else this.birthdaysToday.delete(userId);
    }
    return user;
  }

  // ---- the server's clock and restrictions --------------------------------

  serverNow() {
    return this.now() + this.clockOffsetMs;
  }

  // The restriction in force (by the server's clock), or null.
  restrictionOf(userId) {
    const restriction = this.restrictions.get(userId);
    if (!restriction) return null;
    if (Date.parse(restriction.expiresAt) <= this.serverNow()) return null;
    return restriction;
  }

  // ---- QR codes ------------------------------------------------------------

  addQrCode(ttlSec) {
    const id = this.newId();
    const expiresAt = this.now() + ttlSec * 1000;
    const now = () => this.now();
    const code = {
      id,
      challenge: randomBytes(12).toString('hex'),
      signature: randomBytes(16).toString('base64url'),
      cookie: randomBytes(16).toString('base64url'),
      userId: null,
      get status() {
        return this.state === 'pending' && now() >= expiresAt ? 'expired' : this.state;
      },
      set status(value) {
        this.state = value;
      },
      state: 'pending',
      ttl: () => Math.max(0, Math.ceil((expiresAt - now()) / 1000)),
    };
    this.qrCodes.set(id, code);
    return code;
  }

  qrCode(id) {
    return this.qrCodes.get(id) ?? null;
  }

  // ---- contacts, blocks and birthdays ---------------------------------------

  contactsOf(userId) {
    return (this.contacts.get(userId) ?? []).map((id) => this.user(id)).filter(Boolean);
  }

  addContact(userId, contactId) {
    const list = this.contacts.get(userId) ?? [];
    if (!list.includes(contactId)) list.push(contactId);
    this.contacts.set(userId, list);
  }

  // The contact as its owner sees it: the name and picture given to it.
  contactView(ownerId, user) {
    const view = this.publicUser(user);
    const edit = this.contactEdits.get(ownerId)?.get(user.id);
    if (edit?.name) Object.assign(view, { customName: edit.name, originalName: user.username, username: edit.name });
    if (edit?.avatar) Object.assign(view, { customAvatar: edit.avatar, avatar: edit.avatar });
    return view;
  }

  editContact(ownerId, contactId, change) {
    const edits = this.contactEdits.get(ownerId) ?? new Map();
    const next = { ...(edits.get(contactId) ?? {}), ...change };
    if (!next.name) delete next.name;
    edits.set(contactId, next);
    this.contactEdits.set(ownerId, edits);
  }

  contactBookOf(userId) {
    return this.contactBooks.get(userId) ?? { available: true, enabled: false, needsConsentRenewal: false, revision: 0, items: [] };
  }

  removeContact(userId, contactId) {
    this.contacts.set(userId, (this.contacts.get(userId) ?? []).filter((id) => id !== contactId));
  }

  blockedOf(userId) {
    return [...(this.blocked.get(userId) ?? [])].map((id) => this.user(id)).filter(Boolean);
  }

  setBlocked(userId, otherId, blocked) {
    const set = this.blocked.get(userId) ?? new Set();
    if (blocked) set.add(otherId);
    else set.delete(otherId);
    this.blocked.set(userId, set);
  }

  // ---- sessions (one per sign-in; tokens carry its id as "sid") ------------

  addSession(userId, { deviceName = '', clientName = '', deviceType = '' } = {}) {
    const at = new Date(this.now()).toISOString();
    const session = { id: this.newId(), userId, deviceName, clientName, deviceType, createdAt: at, lastActiveAt: at, revoked: false };
    this.sessions.set(session.id, session);
    return session;
  }

  session(id) {
    return this.sessions.get(id) ?? null;
  }

  revokeSessionsOf(userId) {
    for (const session of this.sessions.values()) if (session.userId === userId) session.revoked = true;
  }

  sessionsOf(userId) {
    return [...this.sessions.values()].filter((s) => s.userId === userId && !s.revoked);
  }

  // ---- one-time codes (read by tests through /__test/codes) ----------------

  // purpose: "login2fa" | "twoFactor" | "emailChange" | "emailVerification"
  issueCode(userId, purpose, extra = {}) {
    const code = String(randomBytes(4).readUInt32BE(0) % 1000000).padStart(6, '0');
    this.codes.set(`${userId}:${purpose}`, { code, ...extra });
    return code;
  }

  // The pending entry when the code matches (it is then used up), else null.
  takeCode(userId, purpose, code) {
    const key = `${userId}:${purpose}`;
    const entry = this.codes.get(key);
    if (!entry || typeof code !== 'string' || code.trim() !== entry.code) return null;
    this.codes.delete(key);
    return entry;
  }

  codesOf(userId) {
    const prefix = `${userId}:`;
    return Object.fromEntries([...this.codes].filter(([k]) => k.startsWith(prefix)).map(([k, v]) => [k.slice(prefix.length), v.code]));
  }

  chat(id) {
    return this.chats.get(id) ?? null;
  }

  // The chats the user is a member of and has not deleted for themself.
  chatsOf(userId) {
    return [...this.chats.values()].filter((c) => c.participants.includes(userId) && !c.hiddenFor.has(userId));
  }

  // A chat as its member sees it on the wire: its members as people (name
  // and picture, no contact details) and its newest message the member may
  // read, as a real server lists them.
  chatView(chat, userId) {
    const { hiddenFor, pinnedBy, mutedUntil, clearedAt, clearedForEveryoneAt, archivedBy, markedUnreadBy, autoDeleteBy, admin, ...rest } = chat;
    const readable = userId ? this.visibleMessages(chat.id, userId) : this.historyOf(chat.id);
    const last = readable.length > 0 ? this.messageView(readable[readable.length - 1]) : null;
    return {
      ...rest, _id: chat.id, participants: chat.participants.map((id) => this.memberView(id)), lastMessage: last,
      isPinned: pinnedBy.has(userId), mutedUntil: mutedUntil.get(userId) ?? null, clearedAt: clearedAt.get(userId) ?? null,
      isArchived: archivedBy.has(userId), markedUnread: markedUnreadBy.has(userId), autoDelete: { seconds: autoDeleteBy.get(userId) ?? 0 },
    };
  }

  // A chat member on the wire; an id alone when the account is gone.
  memberView(id) {
    const user = this.user(id);
    if (!user) return id;
    return {
      _id: user.id, id: user.id, username: user.username, handle: user.handle, avatar: user.avatar ?? null, status: 'offline', lastSeen: user.lastSeen,
      ...this.profileExtras(user), ...(user.bio ? { bio: user.bio } : {}),
    };
  }

  // What a profile says beyond the basics, only where the account has it:
  // the numeric id, the birthday, a business profile, a bot's owner, and the
  // channel shown on the profile.
  profileExtras(user) {
    const extras = {};
    if (user.numericId != null) extras.numericId = user.numericId;
    if (user.birthdayDate) extras.birthdayDate = user.birthdayDate;
    if (user.accountType) extras.accountType = user.accountType;
    if (user.businessProfile) extras.businessProfile = user.businessProfile;
    if (user.isBot) Object.assign(extras, { isBot: true, botOwner: user.botOwner ?? null });
    if (user.role) extras.role = user.role;
    if (user.isTester) extras.isTester = true;
    if (user.isOfficialVerified) extras.isOfficialVerified = true;
    const channel = user.profileChannelId ? this.chats.get(user.profileChannelId) : null;
    if (channel) {
      extras.profileChannel = {
        _id: channel.id, type: channel.type, name: channel.name, handle: channel.handle ?? null,
        participantsCount: channel.participants.length, requireJoinApproval: Boolean(channel.admin?.requireApproval),
      };
    }
    return extras;
  }

  // A new chat; a private chat between the same two people is found again
  // instead of made twice.
  addChat({ type, participants, owner, name = null }) {
    const members = [...new Set(participants)];
    if (type === 'private') {
      const existing = [...this.chats.values()].find(
        (c) => c.type === 'private' && c.participants.length === 2 && members.every((m) => c.participants.includes(m)),
      );
      if (existing) {
        for (const m of members) existing.hiddenFor.delete(m);
        return existing;
      }
    }
    const at = new Date(this.now()).toISOString();
    const chat = withChatState({ id: this.newId(), type, name, owner, participants: members, createdAt: at, updatedAt: at });
    this.chats.set(chat.id, chat);
    this.messages.set(chat.id, []);
    return chat;
  }

  removeChat(chatId) {
    this.chats.delete(chatId);
    this.messages.delete(chatId);
  }

  messagesOf(chatId) {
    return this.messages.get(chatId) ?? [];
  }

  // The chat's own history: a post's comments are kept beside it but belong
  // to the post's thread, never to the chat's pages or its last message.
  historyOf(chatId) {
    return this.messagesOf(chatId).filter((m) => !m.threadRoot);
  }

  // The chat's messages the user may read: not hidden for them, not before
  // their cleared time, oldest first.
  visibleMessages(chatId, userId) {
    const chat = this.chat(chatId);
    const cleared = chat?.clearedAt.get(userId) ?? null;
    return this.historyOf(chatId).filter((m) => !m.hiddenFor.includes(userId) && (!cleared || m.createdAt > cleared));
  }

  // The message with this id in any chat, or null.
  message(id) {
    for (const list of this.messages.values()) {
      const found = list.find((m) => m.id === id);
      if (found) return found;
    }
    return null;
  }

  // The sender's message with this client message id in the chat, or null.
  messageByClientId(chatId, senderId, clientMessageId) {
    if (!clientMessageId) return null;
    return this.messagesOf(chatId).find((m) => m.sender === senderId && m.clientMessageId === clientMessageId) ?? null;
  }

  addMessage({ chatId, senderId, text, content = text, createdAt = new Date(this.now()).toISOString(), fields = {} }) {
    const chat = this.chat(chatId);
    if (!chat) throw new Error(`no chat ${chatId}`);
    const id = this.newId();
    // A seeded message may come with its reactions ({emoji, users: [{_id}]}).
    const reactions = Array.isArray(fields.reactions) ? fields.reactions : [];
    const message = { _id: id, id, chatId, sender: senderId, content, type: 'text', ...fields, createdAt, readBy: [senderId], reactions, hiddenFor: [] };
    this.messages.get(chatId).push(message);
    chat.updatedAt = createdAt;
    return message;
  }

  removeMessage(message) {
    const list = this.messages.get(message.chatId) ?? [];
    const index = list.indexOf(message);
    if (index >= 0) list.splice(index, 1);
  }

  // The message as a reader sees it on the wire: a reply carries the
  // replied message as a map, a forward names its author and, from a group
  // or channel, the chat it came from; a post counts its comments and
  // shows its first commenters.
  messageView(message) {
    const { hiddenFor, viewOnceDoneBy, ...rest } = message;
    const view = { ...rest };
    if (typeof message.replyToId === 'string' && message.replyToId) {
      const replied = this.message(message.replyToId);
      if (replied && replied.chatId === message.chatId) {
        const { hiddenFor: h, viewOnceDoneBy: v, readBy, reactions, replyTo, ...fields } = replied;
        view.replyTo = { ...fields, sender: this.senderMap(replied.sender) };
      } else {
        view.replyTo = message.replyToId;
      }
    }
    // A forward keeps the author as it was sent; the server adds the name
    // and, when it still holds the forwarded message, where it came from.
    if (message.forwardedFrom !== undefined || message.forwardedSourceMessageId) {
      const source = message.forwardedSourceMessageId ? this.message(message.forwardedSourceMessageId) : null;
      const authorId = typeof message.forwardedFrom === 'string' && message.forwardedFrom ? message.forwardedFrom
        : source ? (typeof source.forwardedFrom === 'string' && source.forwardedFrom ? source.forwardedFrom : source.sender) : null;
      const author = authorId ? this.user(authorId) : null;
      if (author && view.forwardedFromName === undefined) view.forwardedFromName = author.username;
      const chat = source ? this.chat(source.chatId) : null;
      if (chat && (chat.type === 'group' || chat.type === 'channel')) {
        view.forwardedSource = { userId: author?.id ?? null, chatType: chat.type, chatName: chat.name ?? '', chatId: chat.id };
      } else if (chat && author) {
        view.forwardedSource = { userId: author.id, chatType: 'private' };
      }
    }
    // Only a channel's posts are commented.
    const comments = this.chat(message.chatId)?.type === 'channel'
      ? (this.messages.get(message.chatId) ?? []).filter((m) => m.threadRoot === message.id) : [];
    if (comments.length > 0 || typeof message.commentCount === 'number') {
      view.commentCount = typeof message.commentCount === 'number' ? message.commentCount : comments.length;
      const seen = [];
      for (const c of comments) if (!seen.includes(c.sender)) seen.push(c.sender);
      view.commentPreviewUsers = seen.slice(0, 3).map((id) => this.senderMap(id));
    }
    return view;
  }

  // A user as a message names it: its id, name and picture.
  senderMap(userId) {
    const user = this.user(userId);
    return user ? { _id: user.id, id: user.id, username: user.username, avatar: user.avatar ?? null } : userId;
  }

  // The author lets readers of a forward open where it came from, unless
  // the privacy switch "forwardLinks" is off.
  allowsForwardLinks(userId) {
    return this.user(userId)?.settings?.forwardLinks !== false;
  }
}

// The per-member parts of a chat: who pinned it, muted it, deleted it for
// themself, and when each cleared its history.
export function withChatState(chat) {
  return {
    // admin: what only the server knows (join requests, creation key,
    // invitation code, message request); never on the wire.
    admin: { joinRequests: new Map(), creationKey: null, inviteCode: null, messageRequest: null, botToken: null },
    ...chat, hiddenFor: new Set(), pinnedBy: new Set(), mutedUntil: new Map(), clearedAt: new Map(), clearedForEveryoneAt: null, theme: null,
    // Each member's own state of the chat: archived, marked unread, auto-delete seconds.
    archivedBy: new Set(), markedUnreadBy: new Set(), autoDeleteBy: new Map(),
  };
}
