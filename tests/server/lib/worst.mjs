// The worst case of every area, for trying the app where its lists, texts,
// pictures and numbers are at their largest and strangest: the account
// "worst@velmina.test" (password SAMPLE_PASSWORD) and what each area's
// service holds for it. Started by --worst. Each area's route module asks
// this one for its part when its records are first made (store.worst), so
// that the start stays as quick as the others; the large pictures are made
// on their first read, once per process.
//
// What the account meets:
// - posts: a post of 200,000 characters by an author whose name is 5,000
//   characters long, a post of 300 photos, and like and view counts of
//   1e300 on both; 600 posts-activity notices;
// - stories: its own story with 60 viewers and a caption of 200,000
//   characters, and one by the long-named author;
// - stickers: a pack of a 5,000-character name whose count is 1e9, and one
//   whose count is 1e18 (in every account's catalogue of this server);
// - gifts: a gift priced 1e300 in the catalogue;
// - winter: a snowflake balance near the largest 64-bit number;
// - a chat with the long-named author holding five 1440 x 18000 pictures, a
//   48-megapixel photo and a caption of 200,000 characters;
// - the notebook, which lives on the device, not on the service: GET
//   /__test/worst/notebook is a book of 3,000 notes of 10 KB and one of
//   1 MB with 1,000 marks, for a test to put where the app keeps it.

import { plainPng } from './seed-pictures.mjs';
import { SAMPLE_PASSWORD, withChatState } from './store.mjs';

const hex = (prefix, n) => prefix + n.toString(16).padStart(24 - prefix.length, '0');

export const WORST = Object.freeze({
  email: 'worst@velmina.test',
  userId: '6650a1f0c0ffee0000000b01',
  authorId: '6650a1f0c0ffee0000000b02',
  chatId: '6650a1f0c0ffee0000000b11',
  longPostId: '6650a1f0c0ffee0000000b21',
  photosPostId: '6650a1f0c0ffee0000000b22',
  ownStoryId: '6650a1f0c0ffee0000000b31',
  authorStoryId: '6650a1f0c0ffee0000000b32',
  nameLength: 5000,
  textLength: 200000,
  postPhotos: 300,
  notices: 600,
  storyViewers: 60,
  notes: 3000,
  noteBytes: 10 * 1024,
  bigNoteBytes: 1024 * 1024,
  bigNoteMarks: 1000,
  packCounts: [1e9, 1e18],
  giftPrice: 1e300,
  likes: 1e300,
  // JSON's nearest to 2^63 - 1 below it: what a double near the maximum
  // reads as.
  winterFlakes: 9223372036854775000,
  tallPictures: 5,
  tall: { width: 1440, height: 18000 },
  photo: { width: 8000, height: 6000 },
});

// A text of `length` characters of words, with a mark at its start so that
// a test can find it.
export function worstText(mark, length) {
  const words = ' очень длинный текст без конца и края';
  let text = mark;
  while (text.length < length) text += words;
  return text.slice(0, length);
}

export const WORST_AUTHOR_NAME = worstText('Автор', WORST.nameLength);
export const WORST_LONG_POST_TEXT = worstText('Самый длинный пост', WORST.textLength);
export const WORST_CAPTION = worstText('Самая длинная подпись', WORST.textLength);
export const WORST_PACK_NAME = worstText('Набор', WORST.nameLength);

// The catalogue's extra packs on a worst-case server.
export const WORST_PACKS = Object.freeze([
  { id: 'worst-billion', displayName: WORST_PACK_NAME, filePrefix: 'Moonheart', count: WORST.packCounts[0], ext: 'png', emoji: '🌙' },
  { id: 'worst-quintillion', displayName: 'Квинтиллион', filePrefix: 'NinjaGamer', count: WORST.packCounts[1], ext: 'png', emoji: '🎮' },
]);

// The catalogue's extra gift on a worst-case server.
export const WORST_GIFT = Object.freeze({ id: 'g-worst', title: 'Бесценный', image: '/uploads/gifts/rose.png', price: WORST.giftPrice });

// A stored file whose bytes are made on the first read and kept.
function madeOnRead(name, make) {
  let bytes = null;
  return { name, get bytes() { return (bytes ??= make()); } };
}

// One colour each, so that a test tells which one a tile shows wherever
// the tile cuts it.
export const WORST_TALL_COLOURS = [[230, 120, 20], [40, 90, 200], [200, 60, 60], [120, 40, 200], [20, 160, 120]];
export const WORST_PHOTO_COLOUR = [30, 140, 90];

export const worstTallName = (n) => `worst-tall-${n}.png`;
export const WORST_PHOTO_NAME = 'worst-photo-48mp.png';

// The account, its author, the viewers of its story, the chat of pictures
// and the winter balance; the other areas' parts come from their modules.
export function seedWorst(store) {
  const now = store.now();
  const iso = (ms) => new Date(ms).toISOString();
  const createdAt = iso(now - 365 * 24 * 3600 * 1000);
  const person = (id, username, handle, more = {}) => ({
    id, username, handle, email: '', phone: '', bio: '', createdAt, lastSeen: createdAt, emailVerified: true,
    twoFactorEnabled: false, accountCenterWarningSeen: false, settings: {}, ...more,
  });
  store.users.set(WORST.userId, person(WORST.userId, 'Худший случай', 'worst', { email: WORST.email, phone: '+79000000006' }));
  store.setPassword(WORST.userId, SAMPLE_PASSWORD);
  store.users.set(WORST.authorId, person(WORST.authorId, WORST_AUTHOR_NAME, 'longname'));
  for (let i = 1; i <= WORST.storyViewers; i++) store.users.set(worstViewerId(i), person(worstViewerId(i), `Зритель ${i}`, `viewer${i}`));

  const chatId = WORST.chatId;
  store.chats.set(chatId, withChatState({ id: chatId, type: 'private', name: null, participants: [WORST.userId, WORST.authorId],
    createdAt, updatedAt: createdAt }));
  store.messages.set(chatId, []);
  const at = (minutes) => iso(now - minutes * 60000);
  for (let n = 1; n <= WORST.tallPictures; n++) {
    const name = worstTallName(n);
    store.uploads.set(name, madeOnRead(name, () => plainPng(WORST.tall.width, WORST.tall.height, [WORST_TALL_COLOURS[n - 1]])));
    store.addMessage({ chatId, senderId: WORST.authorId, text: '', createdAt: at(60 - n), fields: {
      type: 'image', fileUrl: `/uploads/${name}`, fileName: name, mediaWidth: WORST.tall.width, mediaHeight: WORST.tall.height } });
  }
  store.uploads.set(WORST_PHOTO_NAME, madeOnRead(WORST_PHOTO_NAME,
    () => plainPng(WORST.photo.width, WORST.photo.height, [WORST_PHOTO_COLOUR])));
  store.addMessage({ chatId, senderId: WORST.authorId, text: WORST_CAPTION, createdAt: at(10), fields: {
    type: 'image', fileUrl: `/uploads/${WORST_PHOTO_NAME}`, fileName: WORST_PHOTO_NAME,
    mediaWidth: WORST.photo.width, mediaHeight: WORST.photo.height } });

  store.winter.set(WORST.userId, {
    state: { flakes: WORST.winterFlakes, owned: [], days: [], quests: [], counters: {}, best: {}, earned: { amount: 0, day: '' },
      season: null, trusted: null },
    applied: new Set(),
  });
}

export const worstViewerId = (n) => hex('6651', n);

// The posts (routes/posts.mjs): `seedPost(fields)` files one as the
// author's, `addMedia(kind, name, bytes)` one upload every reader may read.
export function seedWorstPosts(seedPost, addMedia, photoBytes) {
  const photos = Array.from({ length: WORST.postPhotos }, (_, i) => addMedia('photo', `photo-${i + 1}.png`, photoBytes));
  const earlier = new Date(Date.now() - 60000).toISOString();
  seedPost({ id: WORST.photosPostId, text: 'Триста фото', media: photos, likesCount: WORST.likes, viewsCount: WORST.likes,
    commentsCount: WORST.likes, publishedAt: earlier });
  seedPost({ id: WORST.longPostId, text: WORST_LONG_POST_TEXT, likesCount: WORST.likes, dislikesCount: WORST.likes,
    viewsCount: WORST.likes });
}

// The account's posts-activity notices, newest first: every kind in turn,
// one a minute further back.
export function worstNotices(actor) {
  const kinds = [
    ['like', 'оценил(а) вашу публикацию'], ['comment', 'прокомментировал(а) вашу публикацию'],
    ['reply', 'ответил(а) на ваш комментарий'], ['follow-accepted', 'принял(а) ваш запрос'],
  ];
  const now = Date.now();
  return Array.from({ length: WORST.notices }, (_, i) => {
    const [type, said] = kinds[i % kinds.length];
    return {
      type, actorInfo: actor, text: `Уведомление ${i + 1}: ${said}`, post: WORST.longPostId,
      createdAt: new Date(now - i * 60000).toISOString(), readAt: null,
    };
  });
}

// The stories (routes/stories.mjs): `add(userId, fields, minutesAgo)`,
// `picture(name, bands)` a stored picture's address.
export function seedWorstStories(add, picture) {
  const viewers = Array.from({ length: WORST.storyViewers }, (_, i) => worstViewerId(i + 1));
  add(WORST.userId, { _id: WORST.ownStoryId, url: picture('story-worst-own.png', [[20, 160, 120], [240, 240, 240]]),
    desc: WORST_CAPTION, viewers, likes: viewers.slice(0, 30) }, 20);
  add(WORST.authorId, { _id: WORST.authorStoryId, url: picture('story-worst-author.png', [[40, 90, 200], [250, 250, 250]]),
    desc: WORST_AUTHOR_NAME }, 25);
}

// The notebook as the app keeps it (storage/notebook): `owner` is the
// folder's name the app gives the account. 3,000 notes of about 10 KB and
// one of 1 MB with 1,000 marks, written straight to text.
export function worstNotebook(owner) {
  const body = worstText('Заметка', WORST.noteBytes / 2); // two bytes a Cyrillic letter
  const entries = [];
  const now = Date.now();
  for (let i = 1; i <= WORST.notes; i++) {
    entries.push(JSON.stringify({ id: `worst-note-${i}`, parent: null, folder: false, title: `Заметка ${i}`,
      text: `${i} ${body}`, marks: [], assets: [], updated: now - i * 1000 }));
  }
  const big = worstText('Огромная заметка', WORST.bigNoteBytes / 2);
  const step = Math.floor(big.length / WORST.bigNoteMarks);
  const marks = Array.from({ length: WORST.bigNoteMarks }, (_, i) => (i % 2
    ? { s: i * step, e: i * step + 8, k: 'bold', v: 1 }
    : { s: i * step, e: i * step + 8, k: 'highlight', v: 1 + (i % 4) }));
  entries.unshift(JSON.stringify({ id: 'worst-note-big', parent: null, folder: false, title: 'Огромная заметка', text: big,
    marks, assets: [], updated: now }));
  return `{"version":1,"owner":${JSON.stringify(owner)},"entries":[${entries.join(',')}]}`;
}
