// The posts service under /api/posts, as far as the client's posts section
// reaches it so far. Every request but the raw media reads carries
// "X-Velmina-Posts: 1" (400 without it). Posts keep a "revision": an edit or
// a removal naming another "expectedRevision" is refused with 409. Media are
// uploaded as a multipart "file" and read back raw by their owner and by
// whoever may see what holds them: a post, a comment on one, an album or a
// profile's cover (404 for the rest). A post, an album and a cover are seen
// by their audience: "everyone" (of a private account: its followers),
// "followers" or "self" (the owner alone). While the captcha
// switch (routes/captcha.mjs, mode "send") holds an account, its posts
// writes are refused with 403 "SPAM_DETECTED" and the picture under "svg".
// POST /__test/posts {"userId", "posts": [{"text", ...}], "cover"?} seeds
// posts (and a cover picture) for an account; a seeded server starts with
// two of Anna's posts and her cover; every server has one post of Boris's
// with every attachment kind, a sticker and a poll, and the sample
// accounts' followers and Anna's follow request from Emma.
// A post is sent as the reader sees it: "owned", "reaction", "bookmarked",
// "following" and the poll's "choices" are the reader's own. Reactions,
// votes, bookmarks, follows, hides, reports and views are kept per reader;
// "posts_changed" {postId, removed?, accessChanged?} goes to every reader
// who holds the post in a subscription. People lists (followers,
// following, requests, the people who reacted) page 20 at a time with
// "before" = "nextCursor"; POST /__test/posts/people {"profileId", "kind",
// "people": [{"id", "name", "handle"?}]} adds entries to one; GET
// /__test/posts/view?id&userId is a post as that reader sees it, GET
// /__test/posts/record the reports and views sent. GET and PATCH /settings
// keep each reader's settings record, its privacy keys checked (400 for a
// visibility it does not offer or a switch that is not true or false; 409 when "expectedRevision" is not
// its "revision"); POST /recommendations/read marks the feed notice read.
// GET /?mode[&limit][&category][&author][&kind][&q][&cursor] is a page of a
// feed (see the route).

import { randomBytes } from 'node:crypto';
import { bytesReply, failure } from '../lib/app.mjs';
import { emitTo } from '../lib/posting.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';
import { seedRoundVideo } from '../lib/seed-video.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';
import { seedWorstPosts, WORST } from '../lib/worst.mjs';
import { SEED_LIBRARY, seedLibraryFiles } from './posts-library.mjs';

const CATEGORIES = [
  { _id: 'general', title: 'Общее' },
  { _id: 'tech', title: 'Технологии' },
  { _id: 'travel', title: 'Путешествия' },
];
const PHOTO = /\.(png|jpe?g|webp|heic)$/i;
const VIDEO = /\.(mp4|webm|mov|gif)$/i;
const MEDIA_LIMIT = 64 * 1024 * 1024 + 1024 * 1024;

// The seeded server's posts: the ids stay the same from run to run, so a
// link to one can be written down.
export const SEED_POSTS = Object.freeze({
  annaFirst: '6650a1f0c0ffee00000000f1',
  annaSecond: '6650a1f0c0ffee00000000f2',
  borisMedia: '6650a1f0c0ffee00000000f3',
});

const PEOPLE_PAGE = 20;
const FEED_MODES = new Set(['for-you', 'recommended', 'following', 'new', 'bookmarks', 'author']);
const HIDE_KINDS = new Set(['post', 'not-interested', 'author']);
// Who sees a reader's followers, followings and reactions (400 for another).
const VISIBILITY_CHOICES = {
  followersVisibility: ['everyone', 'followers', 'nobody'],
  followingVisibility: ['everyone', 'followers', 'nobody'],
  reactionsVisibility: ['everyone', 'nobody'],
};
const REPORT_REASONS = new Set(['spam', 'abuse', 'harassment', 'threats', 'fraud', 'impersonation', 'copyright', 'illegal',
  'misinformation', 'other']);
// A small picture for the seeded photos: a 12 × 8 PNG.
const SEED_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAwAAAAICAIAAABChommAAAAq0lEQVR4nBXPoREAIQxE0RSBjqaIFIGOpogUgY6miF8EOppijlv9dmZXRGhCF0wYwhRCWMIWEI5wBRGlKV0xZShTCWUpW0E5ytWHjGZ0w4xhTCOMZWwD4xjXHnKa0x1zhjOdcJazHZzjXH8oaEEPLBjBDCJYwQ4ITnDjoaQlPbFkJDOJZCU7ITnJzYegQf8HMGD+fRZs/hy476UUreiFFaOYRRSr2AXFKW7xAfhdlCERbQnCAAAAAElFTkSuQmCC', 'base64');

const newId = () => randomBytes(12).toString('hex');

export default function postsRoutes(app, deps) {
  const { store } = deps;
  // What routes/posts-publishing.mjs builds on.
  deps.postsService = { state: () => posts(), header: (h) => header(h), write: (u) => write(u), postOf: (id) => postOf(id),
    viewOf: (post, userId) => viewOf(post, userId), seedPost: (state, userId, fields) => seedPost(state, userId, fields),
    holdersOf: (id) => holdersOf(id) };
  const fresh = () => {
    const state = {
      // covers: the picture of each profile's cover; coverMedia: the upload
      // it was made from, while it is one.
      posts: new Map(), media: new Map(), covers: new Map(), coverMedia: new Map(),
      // per reader: postId -> value / choices; sets of ids
      reactions: new Map(), votes: new Map(), bookmarks: new Map(), follows: new Map(), hidden: new Map(),
      reports: [], views: [], people: new Map(), subscriptions: new Map(),
    };
    if (store.withHistory) {
      seedPost(state, SAMPLE_IDS.anna, { id: SEED_POSTS.annaFirst, slug: 'first-post-of-anna', text: 'Первый пост Анны' });
      seedPost(state, SAMPLE_IDS.anna, { id: SEED_POSTS.annaSecond, text: 'Второй пост' });
    }
    // On every server: the sample accounts' post with each kind of
    // attachment and their followers, following and requests.
    seedMediaPost(state);
    seedLibraryFiles(state.media);
    if (store.worst) {
      seedWorstPosts((fields) => seedPost(state, WORST.authorId, fields), (kind, name, bytes) => {
        const id = newId();
        state.media.set(id, { owner: '*', name, bytes, kind });
        return { id, kind, name, bytes: bytes.length };
      }, SEED_PNG);
    }
    if (store.withHistory) {
      // Anna's cover is her library's cover picture, held by her profile
      // rather than by the seed's mark.
      const cover = state.media.get(SEED_LIBRARY.cover);
      delete cover.holder;
      state.covers.set(SAMPLE_IDS.anna, cover.bytes);
      state.coverMedia.set(SAMPLE_IDS.anna, SEED_LIBRARY.cover);
    }
    peopleList(state, SAMPLE_IDS.anna, 'followers').push(entryOf(SAMPLE_IDS.boris), entryOf(SAMPLE_IDS.dmitry));
    peopleList(state, SAMPLE_IDS.anna, 'requests').push({ ...entryOf(SAMPLE_IDS.emma), id: 'request-emma' });
    peopleList(state, SAMPLE_IDS.boris, 'followers').push(entryOf(SAMPLE_IDS.anna));
    return state;
  };
  // Emptied with the store (POST /__test/reset {"store": true}).
  const posts = () => (store.postsState ??= fresh());
  // What routes/posts-comments.mjs and routes/posts-profile.mjs read of
  // the posts and their readers.
  deps.postsKit = {
    posts, header: (h) => header(h), write: (u) => write(u), postOf: (id) => postOf(id), viewOf: (p, u) => viewOf(p, u),
    peopleList: (profileId, kind) => peopleList(posts(), profileId, kind),
    audienceIncludes: (visibility, ownerId, readerId) => audienceIncludes(visibility, ownerId, readerId),
  };
  const seedPost = (state, userId, fields) => {
    const user = store.user(userId);
    const id = typeof fields.id === 'string' ? fields.id : newId();
    const post = {
      kind: 'post', revision: 1, likesCount: 0, dislikesCount: 0, commentsCount: 0, viewsCount: 0, reaction: 0,
      publishedAt: new Date(store.now()).toISOString(), ...fields, id,
      author: { id: userId, name: user?.username ?? 'Пользователь' },
    };
    state.posts.set(id, post);
    return post;
  };

  const userView = (id) => {
    const user = store.user(id);
    return user ? { id, name: user.username, handle: user.handle } : { id, name: 'Пользователь' };
  };
  const entryOf = (id) => ({ id, user: userView(id) });
  const peopleList = (state, profileId, kind) => {
    const key = `${profileId}:${kind}`;
    if (!state.people.has(key)) state.people.set(key, []);
    return state.people.get(key);
  };
  const setOf = (map, userId) => {
    if (!map.has(userId)) map.set(userId, new Set());
    return map.get(userId);
  };
  const mapOf = (map, userId) => {
    if (!map.has(userId)) map.set(userId, new Map());
    return map.get(userId);
  };
  // Boris's post with a photo of each of five, a video, a file, an empty
  // file, a sticker and a poll: the media belong to every reader here.
  const seedMediaPost = (state) => {
    const media = [];
    const add = (kind, name, bytes) => {
      const id = newId();
      state.media.set(id, { owner: '*', name, bytes, kind });
      media.push({ id, kind, name, bytes: bytes.length });
    };
    for (let i = 1; i <= 5; i += 1) add('photo', `photo-${i}.png`, SEED_PNG);
    // A clip a player decodes; left out where ffmpeg could not make it.
    const clip = seedRoundVideo();
    if (clip) add('video', 'clip.mp4', clip);
    add('file', 'notes.pdf', Buffer.alloc(3000, 7));
    add('file', 'empty.txt', Buffer.alloc(0));
    seedPost(state, SAMPLE_IDS.boris, {
      id: SEED_POSTS.borisMedia, text: 'Фото с **прогулки** и #весна', likesCount: 4, commentsCount: 2, viewsCount: 1234,
      media, sticker: '/public/stickers/Moonheart1.png',
      poll: { question: 'Куда дальше?', options: ['В горы', 'К морю', 'Домой'], multiple: false, changeAllowed: false },
    });
  };
  // The post as one reader sees it.
  const viewOf = (post, userId) => {
    const view = { ...post, owned: post.author.id === userId, reaction: mapOf(posts().reactions, userId).get(post.id) ?? 0,
      bookmarked: setOf(posts().bookmarks, userId).has(post.id), following: setOf(posts().follows, userId).has(post.author.id) };
    if (post.poll) {
      const choices = mapOf(posts().votes, userId).get(post.id) ?? [];
      view.poll = { ...post.poll, choices };
      if (choices.length > 0 || post.poll.endsAt) view.poll.results = post.poll.options.map((_, i) => resultsOf(post, i));
    }
    return view;
  };
  // Whether the reader follows the owner: by a follow of theirs, or as one
  // of the owner's listed followers.
  const follows = (readerId, ownerId) => setOf(posts().follows, readerId).has(ownerId)
    || peopleList(posts(), ownerId, 'followers').some((entry) => (entry.user?.id ?? entry.id) === readerId);
  const audienceIncludes = (visibility, ownerId, readerId) => {
    if (ownerId === readerId) return true;
    if (visibility === 'self') return false;
    if (visibility === 'followers' || posts().profileFields?.get(ownerId)?.privateAccount === true) return follows(readerId, ownerId);
    return true;
  };
  const maySeePost = (post, readerId) => audienceIncludes(post.visibility ?? 'everyone', post.author.id, readerId);
  // What holds an upload: the posts, the live comments and the albums it is
  // in and the cover made from it, each with who may see it.
  const holdersOf = (id) => {
    const holders = [];
    const holds = (item) => (item.media ?? []).some((one) => one.id === id);
    for (const post of posts().posts.values()) {
      if (holds(post)) holders.push({ kind: 'post', seenBy: (reader) => maySeePost(post, reader) });
    }
    for (const list of posts().discussion?.comments.values() ?? []) {
      for (const comment of list) {
        const post = posts().posts.get(comment.postId);
        if (post && !comment.deleted && holds(comment)) holders.push({ kind: 'comment', seenBy: (reader) => maySeePost(post, reader) });
      }
    }
    for (const album of posts().albums?.values() ?? []) {
      if (album.media.includes(id)) holders.push({ kind: 'album', seenBy: (reader) => audienceIncludes(album.visibility, album.owner, reader) });
    }
    for (const [ownerId, mediaId] of posts().coverMedia) {
      if (mediaId === id) holders.push({ kind: 'cover', seenBy: (reader) => audienceIncludes('everyone', ownerId, reader) });
    }
    return holders;
  };
  const mayFetch = (media, id, readerId) => media.owner === readerId || media.owner === '*'
    || holdersOf(id).some((holder) => holder.seenBy(readerId));
  const resultsOf = (post, index) => {
    let count = 0;
    for (const votes of posts().votes.values()) if ((votes.get(post.id) ?? []).includes(index)) count += 1;
    return count;
  };
  const changedFor = (postId, extra = {}) => {
    const readers = [...posts().subscriptions.entries()].filter(([, ids]) => ids.has(postId)).map(([id]) => id);
    emitTo(deps, readers, 'posts_changed', { postId, ...extra });
  };
  const page = (items, before) => {
    const start = before === undefined ? 0 : Number(before);
    if (!Number.isInteger(start) || start < 0) throw failure(400, 'before: курсор');
    const slice = items.slice(start, start + PEOPLE_PAGE);
    const next = start + PEOPLE_PAGE < items.length ? String(start + PEOPLE_PAGE) : null;
    return { items: slice, nextCursor: next };
  };

  const header = (headers) => {
    if (headers['x-velmina-posts'] !== '1') throw failure(400, 'Нужен заголовок X-Velmina-Posts');
  };
  const write = (user) => {
    const captcha = store.captcha?.get(user.id);
    if (captcha?.sends) throw failure(403, 'Подтвердите, что вы не робот', { code: 'SPAM_DETECTED', svg: captcha.svg });
  };
  const postOf = (id) => {
    const post = posts().posts.get(String(id));
    if (!post) throw failure(404, 'Публикация не найдена');
    return post;
  };
  const current = (post, body) => {
    if (body?.expectedRevision !== post.revision) throw failure(409, 'Публикация изменилась. Обновите её.');
  };
  // The posts settings record of each reader: every key the client sends
  // back is kept, so a save that drops a key it did not know shows in it.
  const settingsOf = (userId) => {
    const all = (posts().settings ??= new Map());
    if (!all.has(userId)) all.set(userId, { revision: 1 });
    return all.get(userId);
  };
  app.get('/api/posts/settings', ({ headers, user }) => {
    header(headers);
    return { settings: settingsOf(user.id) };
  }, { auth: true });
  app.patch('/api/posts/settings', ({ headers, body, user }) => {
    header(headers);
    const record = settingsOf(user.id);
    if ((body?.expectedRevision ?? null) !== (record.revision ?? null)) throw failure(409, 'Настройки изменились. Обновите страницу.');
    const { expectedRevision, ...fields } = body;
    for (const [key, allowed] of Object.entries(VISIBILITY_CHOICES)) {
      if (fields[key] !== undefined && !allowed.includes(fields[key])) throw failure(400, `${key}: ${allowed.join(', ')}`);
    }
    for (const key of ['privateAccount', 'internetProfile']) {
      if (fields[key] !== undefined && typeof fields[key] !== 'boolean') throw failure(400, `${key}: true или false`);
    }
    const next = { ...fields, revision: (record.revision ?? 0) + 1 };
    posts().settings.set(user.id, next);
    return { ok: true };
  }, { auth: true });
  app.post('/api/posts/recommendations/read', ({ headers, user }) => {
    header(headers);
    const record = settingsOf(user.id);
    record.recommendationsReadVersion = 1;
    return { ok: true };
  }, { auth: true });
  // POST /__test/posts/settings {"userId", "settings"}: the reader's record
  // as given, whole; GET ?userId reads it back.
  app.post('/__test/posts/settings', ({ body }) => {
    if (typeof body?.userId !== 'string' || typeof body.settings !== 'object') throw failure(400, 'userId, settings');
    settingsOf(body.userId);
    posts().settings.set(body.userId, body.settings);
    return { ok: true };
  });
  app.get('/__test/posts/settings', ({ query }) => ({ settings: settingsOf(String(query.userId ?? '')) }));

  app.get('/api/posts/categories', ({ headers }) => {
    header(headers);
    return { items: CATEGORIES };
  }, { auth: true });

  app.put('/api/posts/subscriptions', ({ headers, body, user }) => {
    header(headers);
    if (!Array.isArray(body?.posts)) throw failure(400, 'posts: список');
    posts().subscriptions.set(user.id, new Set(body.posts.map(String)));
    return { ok: true };
  }, { auth: true });

  // The feeds: GET /?mode[&limit][&category][&author][&kind][&q][&cursor],
  // newest first, "limit" posts a page (12 without one); "nextCursor"
  // (absent on the last page) goes back as "cursor". "kind" narrows to
  // posts or articles, "q" to the posts whose text holds it (any case). "author" narrows any mode to one author's posts, as the
  // mode "author" needs; "category" narrows to a topic. "following" holds
  // the authors the reader follows, "bookmarks" the reader's favourites,
  // the other modes every post the reader has not hidden.
  app.get('/api/posts', ({ headers, query, user }) => {
    header(headers);
    const mode = String(query.mode ?? '');
    if (!FEED_MODES.has(mode)) throw failure(400, 'mode: лента');
    const limit = query.limit === undefined ? 12 : Number(query.limit);
    if (!Number.isInteger(limit) || limit < 1 || limit > 50) throw failure(400, 'limit: от 1 до 50');
    if (mode === 'author' && query.author === undefined) throw failure(400, 'author: автор');
    const hidden = setOf(posts().hidden, user.id);
    const follows = setOf(posts().follows, user.id);
    const bookmarks = setOf(posts().bookmarks, user.id);
    // The newest added first among posts of the same moment.
    const items = [...posts().posts.values()].reverse()
      .filter((post) => !hidden.has(post.id) && !hidden.has(`author:${post.author.id}`))
      .filter((post) => query.author === undefined || post.author.id === String(query.author))
      .filter((post) => query.category === undefined || post.category === String(query.category))
      .filter((post) => query.kind === undefined || (post.kind ?? 'post') === String(query.kind))
      .filter((post) => query.q === undefined || String(post.text ?? '').toLowerCase().includes(String(query.q).toLowerCase()))
      .filter((post) => mode !== 'following' || follows.has(post.author.id))
      .filter((post) => mode !== 'bookmarks' || bookmarks.has(post.id))
      .sort((a, b) => Date.parse(b.publishedAt) - Date.parse(a.publishedAt));
    const start = query.cursor === undefined ? 0 : Number(query.cursor);
    if (!Number.isInteger(start) || start < 0) throw failure(400, 'cursor: курсор');
    const answer = { items: items.slice(start, start + limit).map((post) => viewOf(post, user.id)) };
    if (start + limit < items.length) answer.nextCursor = String(start + limit);
    return answer;
  }, { auth: true });

  app.post('/api/posts/media', ({ headers, rawBody, user }) => {
    header(headers);
    write(user);
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    const file = form?.files?.file;
    if (!file || file.bytes.length === 0) throw failure(400, 'Нет файла');
    const id = newId();
    const kind = PHOTO.test(file.name) ? 'photo' : VIDEO.test(file.name) ? 'video' : 'file';
    posts().media.set(id, { owner: user.id, name: file.name, bytes: file.bytes, kind });
    return { media: { id, kind, name: file.name, bytes: file.bytes.length } };
  }, { auth: true, maxBody: MEDIA_LIMIT });

  // Raw reads: no posts header; the bytes of what the reader may see.
  app.get('/api/posts/media/:id', ({ params, user }) => {
    const media = posts().media.get(params.id);
    if (!media || !mayFetch(media, params.id, user.id)) throw failure(404, 'Вложение не найдено');
    return bytesReply(media.bytes);
  }, { auth: true });

  app.get('/api/posts/profiles/:id/cover', ({ params, user }) => {
    const cover = posts().covers.get(params.id);
    if (!cover || !audienceIncludes('everyone', params.id, user.id)) throw failure(404, 'Обложки нет');
    return bytesReply(cover);
  }, { auth: true });

  app.get('/api/posts/people/search', ({ headers, query }) => {
    header(headers);
    const wanted = String(query.q ?? '').trim().toLowerCase();
    if (!wanted) throw failure(400, 'q: запрос');
    // Besides the accounts, the people a test adds (POST
    // /__test/posts/search-people, routes/posts-profile.mjs).
    const found = [...store.users.values()]
      .filter((u) => (u.handle ?? '').toLowerCase().includes(wanted) || (u.username ?? '').toLowerCase().includes(wanted))
      .map((u) => ({ ...userView(u.id), numericId: u.numericId }))
      .concat((posts().searchPeople ?? []).filter((p) => String(p.name ?? '').toLowerCase().includes(wanted)));
    return page(found, query.before);
  }, { auth: true });

  app.get('/api/posts/profiles/:id/connections', ({ headers, params, query, user }) => {
    header(headers);
    if (!['followers', 'following', 'requests'].includes(query.kind)) throw failure(400, 'kind: followers, following или requests');
    if (query.kind === 'requests' && params.id !== user.id) throw failure(403, 'Запросы видит только владелец профиля');
    return page(peopleList(posts(), params.id, query.kind), query.before);
  }, { auth: true });

  app.get('/api/posts/reactions/posts/:pid', ({ headers, params, query }) => {
    header(headers);
    postOf(params.pid);
    const value = Number(query.value);
    if (value !== 1 && value !== -1) throw failure(400, 'value: 1 или -1');
    const reacted = [];
    for (const [userId, reactions] of posts().reactions) if (reactions.get(params.pid) === value) reacted.push(entryOf(userId));
    reacted.push(...peopleList(posts(), params.pid, `reaction:${value}`));
    return page(reacted, query.before);
  }, { auth: true });

  app.delete('/api/posts/followers/:uid', ({ headers, params, user }) => {
    header(headers);
    const list = peopleList(posts(), user.id, 'followers');
    const at = list.findIndex((entry) => entry.user.id === params.uid);
    if (at < 0) throw failure(404, 'Подписчик не найден');
    list.splice(at, 1);
    return { ok: true };
  }, { auth: true });

  app.post('/api/posts/follows/:id/respond', ({ headers, params, body, user }) => {
    header(headers);
    if (typeof body?.accept !== 'boolean') throw failure(400, 'accept: да или нет');
    const requests = peopleList(posts(), user.id, 'requests');
    const at = requests.findIndex((entry) => entry.id === params.id);
    if (at < 0) throw failure(404, 'Запрос не найден');
    const [request] = requests.splice(at, 1);
    if (body.accept) peopleList(posts(), user.id, 'followers').push({ id: request.user.id, user: request.user });
    return { ok: true };
  }, { auth: true });

  const follow = (on) => ({ headers, params, user }) => {
    header(headers);
    write(user);
    if (!store.user(params.id)) throw failure(404, 'Профиль не найден');
    if (params.id === user.id) throw failure(400, 'Нельзя подписаться на себя');
    const follows = setOf(posts().follows, user.id);
    const followers = peopleList(posts(), params.id, 'followers');
    const at = followers.findIndex((entry) => entry.user.id === user.id);
    if (on) {
      follows.add(params.id);
      if (at < 0) followers.push(entryOf(user.id));
    } else {
      follows.delete(params.id);
      if (at >= 0) followers.splice(at, 1);
    }
    return { ok: true };
  };
  app.put('/api/posts/follows/:id', follow(true), { auth: true });
  app.delete('/api/posts/follows/:id', follow(false), { auth: true });

  app.post('/api/posts/:id/vote', ({ headers, params, body, user }) => {
    header(headers);
    write(user);
    const post = postOf(params.id);
    if (!post.poll) throw failure(400, 'В публикации нет опроса');
    const choices = body?.choices;
    if (!Array.isArray(choices) || choices.length === 0 || !choices.every((c) => Number.isInteger(c) && c >= 0 && c < post.poll.options.length)
      || new Set(choices).size !== choices.length) throw failure(400, 'choices: номера ответов');
    if (!post.poll.multiple && choices.length > 1) throw failure(400, 'Можно выбрать один ответ');
    if (post.poll.endsAt && Date.parse(post.poll.endsAt) <= store.now()) throw failure(409, 'Опрос завершён');
    const votes = mapOf(posts().votes, user.id);
    if ((votes.get(post.id) ?? []).length > 0 && !post.poll.changeAllowed) throw failure(409, 'Голос уже учтён');
    votes.set(post.id, choices);
    return { post: viewOf(post, user.id) };
  }, { auth: true });

  app.put('/api/posts/:id/reaction', ({ headers, params, body, user }) => {
    header(headers);
    write(user);
    const post = postOf(params.id);
    const value = body?.value;
    if (value !== 1 && value !== -1 && value !== 0) throw failure(400, 'value: 1, -1 или 0');
    const reactions = mapOf(posts().reactions, user.id);
    const old = reactions.get(post.id) ?? 0;
    post.likesCount += (value === 1) - (old === 1);
    post.dislikesCount += (value === -1) - (old === -1);
    if (value === 0) reactions.delete(post.id); else reactions.set(post.id, value);
    changedFor(post.id);
    return { post: viewOf(post, user.id) };
  }, { auth: true });

  const bookmark = (on) => ({ headers, params, user }) => {
    header(headers);
    const post = postOf(params.id);
    if (on) setOf(posts().bookmarks, user.id).add(post.id); else setOf(posts().bookmarks, user.id).delete(post.id);
    return { ok: true };
  };
  app.put('/api/posts/:id/bookmark', bookmark(true), { auth: true });
  app.delete('/api/posts/:id/bookmark', bookmark(false), { auth: true });

  app.post('/api/posts/:id/hide', ({ headers, params, body, user }) => {
    header(headers);
    const post = postOf(params.id);
    if (!HIDE_KINDS.has(body?.kind)) throw failure(400, 'kind: post, not-interested или author');
    setOf(posts().hidden, user.id).add(body.kind === 'author' ? `author:${post.author.id}` : post.id);
    return { ok: true };
  }, { auth: true });

  app.post('/api/posts/:id/report', ({ headers, params, body, user }) => {
    header(headers);
    postOf(params.id);
    if (!REPORT_REASONS.has(body?.reason)) throw failure(400, 'reason: причина жалобы');
    if (typeof body.description !== 'string' || body.description.length > 1000) throw failure(400, 'description: до 1000 символов');
    if ('commentId' in body && typeof body.commentId !== 'string') throw failure(400, 'commentId: текст');
    posts().reports.push({ userId: user.id, postId: params.id, ...body });
    return { ok: true };
  }, { auth: true });

  app.post('/api/posts/:id/view', ({ headers, params, body, user }) => {
    header(headers);
    const post = postOf(params.id);
    if (!Number.isInteger(body?.durationMs) || body.durationMs <= 0) throw failure(400, 'durationMs: длительность');
    post.viewsCount += 1;
    posts().views.push({ userId: user.id, postId: post.id, durationMs: body.durationMs });
    return { ok: true };
  }, { auth: true });

  app.get('/api/posts/:id', ({ headers, params, user }) => {
    header(headers);
    const post = postOf(params.id);
    const hidden = setOf(posts().hidden, user.id);
    if (hidden.has(post.id) || hidden.has(`author:${post.author.id}`)) throw failure(404, 'Публикация не найдена');
    return { post: viewOf(post, user.id) };
  }, { auth: true });

  app.patch('/api/posts/:id', ({ headers, params, body, user }) => {
    header(headers);
    write(user);
    const post = postOf(params.id);
    current(post, body);
    deps.applyPostEdit(post, body, user);
    post.revision += 1;
    post.editedAt = new Date(store.now()).toISOString();
    changedFor(post.id);
    return { post: viewOf(post, user.id) };
  }, { auth: true });

  app.delete('/api/posts/:id', ({ headers, params, body, user }) => {
    header(headers);
    write(user);
    const post = postOf(params.id);
    if (post.author.id !== user.id) throw failure(403, 'Удалить может только автор');
    current(post, body);
    posts().posts.delete(post.id);
    changedFor(post.id, { removed: true });
    return { ok: true };
  }, { auth: true });

  app.post('/__test/posts', ({ body }) => {
    const userId = typeof body?.userId === 'string' ? body.userId : '';
    if (!store.user(userId)) throw failure(400, 'no such user');
    const state = posts();
    const made = (Array.isArray(body.posts) ? body.posts : []).map((fields) => seedPost(state, userId, fields ?? {}));
    if (typeof body.cover === 'string') {
      state.covers.set(userId, Buffer.from(body.cover));
      state.coverMedia.delete(userId);
    }
    return { ok: true, posts: made };
  });

  app.post('/__test/posts/people', ({ body }) => {
    if (typeof body?.profileId !== 'string' || typeof body.kind !== 'string' || !Array.isArray(body.people)) throw failure(400, 'profileId, kind, people');
    const list = peopleList(posts(), body.profileId, body.kind);
    for (const person of body.people) list.push({ id: person.requestId ?? person.id, user: { ...person } });
    return { ok: true };
  });

  app.get('/__test/posts/record', () => ({ reports: posts().reports, views: posts().views }));
  app.get('/__test/posts/view', ({ query }) => ({ post: viewOf(postOf(query.id), String(query.userId ?? '')) }));
}
