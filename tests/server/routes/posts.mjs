// The posts service under /api/posts, as far as the client's posts section
// reaches it so far. Every request but the raw media reads carries
// "X-Velmina-Posts: 1" (400 without it). Posts keep a "revision": an edit or
// a removal naming another "expectedRevision" is refused with 409. Media are
// uploaded as a multipart "file" and read back raw by their owner only
// (404 for another account's), as are profile covers. While the captcha
// switch (routes/captcha.mjs, mode "send") holds an account, its posts
// writes are refused with 403 "SPAM_DETECTED" and the picture under "svg".
// POST /__test/posts {"userId", "posts": [{"text", ...}], "cover"?} seeds
// posts (and a cover picture) for an account; a seeded server starts with
// two of Anna's posts and her cover.

import { randomBytes } from 'node:crypto';
import { bytesReply, failure } from '../lib/app.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';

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
});

const newId = () => randomBytes(12).toString('hex');

export default function postsRoutes(app, deps) {
  const { store } = deps;
  const fresh = () => {
    const state = { posts: new Map(), media: new Map(), covers: new Map() };
    if (store.withHistory) {
      seedPost(state, SAMPLE_IDS.anna, { id: SEED_POSTS.annaFirst, slug: 'first-post-of-anna', text: 'Первый пост Анны' });
      seedPost(state, SAMPLE_IDS.anna, { id: SEED_POSTS.annaSecond, text: 'Второй пост' });
      state.covers.set(SAMPLE_IDS.anna, Buffer.from('seed cover of anna'));
    }
    return state;
  };
  // Emptied with the store (POST /__test/reset {"store": true}).
  const posts = () => (store.postsState ??= fresh());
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
  app.get('/api/posts/categories', ({ headers }) => {
    header(headers);
    return { items: CATEGORIES };
  }, { auth: true });

  app.put('/api/posts/subscriptions', ({ headers, body }) => {
    header(headers);
    if (!Array.isArray(body?.posts)) throw failure(400, 'posts: список');
    return { ok: true };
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

  // Raw reads: no posts header, the owner's bytes only.
  app.get('/api/posts/media/:id', ({ params, user }) => {
    const media = posts().media.get(params.id);
    if (!media || media.owner !== user.id) throw failure(404, 'Вложение не найдено');
    return bytesReply(media.bytes);
  }, { auth: true });

  app.get('/api/posts/profiles/:id/cover', ({ params, user }) => {
    const cover = posts().covers.get(params.id);
    if (!cover || params.id !== user.id) throw failure(404, 'Обложки нет');
    return bytesReply(cover);
  }, { auth: true });

  app.get('/api/posts/:id', ({ headers, params }) => {
    header(headers);
    return { post: postOf(params.id) };
  }, { auth: true });

  app.patch('/api/posts/:id', ({ headers, params, body, user }) => {
    header(headers);
    write(user);
    const post = postOf(params.id);
    current(post, body);
    if (typeof body.text === 'string') post.text = body.text;
    post.revision += 1;
    post.editedAt = new Date(store.now()).toISOString();
    return { post };
  }, { auth: true });

  app.delete('/api/posts/:id', ({ headers, params, body, user }) => {
    header(headers);
    write(user);
    const post = postOf(params.id);
    current(post, body);
    posts().posts.delete(post.id);
    return { ok: true };
  }, { auth: true });

  app.post('/__test/posts', ({ body }) => {
    const userId = typeof body?.userId === 'string' ? body.userId : '';
    if (!store.user(userId)) throw failure(400, 'no such user');
    const state = posts();
    const made = (Array.isArray(body.posts) ? body.posts : []).map((fields) => seedPost(state, userId, fields ?? {}));
    if (typeof body.cover === 'string') state.covers.set(userId, Buffer.from(body.cover));
    return { ok: true, posts: made };
  });
}
