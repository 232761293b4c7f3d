// Stories: the feed of author groups, publishing (multipart, its field
// order kept for the tests), deleting, likes, reactions of official
// stories, hiding an author, an own story's statistics and the view and
// support marks. The seed: Boris with two pictures and a video, the
// official account with reactions, and one story of Anna's own.
import { failure } from '../lib/app.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';
import { emitTo } from '../lib/posting.mjs';
import { bandsPng } from '../lib/seed-pictures.mjs';
import { seedRoundVideo } from '../lib/seed-video.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';
import { seedWorstStories } from '../lib/worst.mjs';

// The official account: not a person anybody signs in as.
export const OFFICIAL_STORIES_USER = { _id: '776', id: '776', username: 'Velmina', avatar: null };
export const OFFICIAL_REACTIONS = ['🔥', '❤️', '👍', '😮'];

const text = (v) => (typeof v === 'string' ? v : '');

function seedPicture(store, name, bands) {
  store.uploads.set(name, { name, bytes: bandsPng(360, 640, bands) });
  return `/uploads/${name}`;
}

function seed(store) {
  const at = (minutesAgo) => new Date(store.now() - minutesAgo * 60000).toISOString();
  const stories = [];
  const add = (userId, fields, minutesAgo) => {
    const story = { _id: store.newId(), userId, type: 'image', likes: [], viewers: [], createdAt: at(minutesAgo), ...fields };
    stories.push(story);
    return story;
  };
  add(SAMPLE_IDS.boris, { url: seedPicture(store, 'story-boris-1.png', [[40, 90, 200], [250, 250, 250]]), desc: 'Утро в горах' }, 90);
  add(SAMPLE_IDS.boris, { url: seedPicture(store, 'story-boris-2.png', [[200, 60, 60], [30, 30, 30]]) }, 80);
  const video = seedRoundVideo();
  if (video) store.uploads.set('story-boris-video.mp4', { name: 'story-boris-video.mp4', bytes: video });
  add(SAMPLE_IDS.boris, { url: '/uploads/story-boris-video.mp4', type: 'video' }, 70);
  add(OFFICIAL_STORIES_USER._id, {
    url: seedPicture(store, 'story-official-1.png', [[120, 40, 200], [255, 200, 0]]),
    desc: 'Новое в Velmina: истории',
    reactions: OFFICIAL_REACTIONS,
    official: true,
  }, 60);
  add(SAMPLE_IDS.anna, { url: seedPicture(store, 'story-anna-1.png', [[20, 160, 120], [240, 240, 240]]), viewers: [SAMPLE_IDS.boris], likes: [SAMPLE_IDS.boris] }, 30);
  if (store.worst) seedWorstStories(add, (name, bands) => seedPicture(store, name, bands));
  // userId -> set of hidden authors; story id -> (userId -> emoji).
  return { stories, hidden: new Map(), reactions: new Map(), marks: [] };
}

export default function storyRoutes(app, deps) {
  const { store } = deps;
  const auth = { auth: true };
  const state = () => (store.storiesState ??= seed(store));
  const find = (id) => {
    const story = state().stories.find((s) => s._id === id);
    if (!story) throw failure(404, 'История не найдена');
    return story;
  };
  const author = (id) => (id === OFFICIAL_STORIES_USER._id ? OFFICIAL_STORIES_USER : store.user(id) && store.publicUser(store.user(id)));
  const itemView = (story, viewerId) => {
    const { viewers, official, ...rest } = story;
    const own = story.userId === viewerId;
    return {
      ...rest,
      viewersCount: viewers.length,
      ...(own ? { viewers: [...viewers] } : {}),
      likes: [...story.likes],
      ...(state().reactions.get(story._id)?.has(viewerId) ? { myReaction: state().reactions.get(story._id).get(viewerId) } : {}),
    };
  };
  // The feed of one user: the own group first, then the others in the
  // order their first story came; hidden and blocked authors left out, the
  // official group never.
  const feedOf = (userId) => {
    const hidden = state().hidden.get(userId) ?? new Set();
    const blocked = new Set(store.blockedOf(userId).map((u) => u.id));
    const groups = new Map();
    for (const story of state().stories) {
      const official = story.userId === OFFICIAL_STORIES_USER._id;
      if (!official && (hidden.has(story.userId) || blocked.has(story.userId))) continue;
      const user = author(story.userId);
      if (!user) continue;
      if (!groups.has(story.userId)) groups.set(story.userId, { user, items: [], hasNew: false, ...(official ? { official: true } : {}) });
      const group = groups.get(story.userId);
      group.items.push(itemView(story, userId));
      if (story.userId !== userId && !story.viewers.includes(userId)) group.hasNew = true;
    }
    const list = [...groups.values()];
    const own = list.findIndex((g) => g.user._id === userId);
    if (own > 0) list.unshift(...list.splice(own, 1));
    return list;
  };

  app.get('/api/stories/feed', ({ user }) => ({ success: true, stories: feedOf(user.id) }), auth);

  // Multipart: file, then description, privacy, overlays, duration, each
  // only when sent; the order they came in is kept for the tests to read.
  app.post('/api/stories', ({ user, headers, rawBody }) => {
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    const file = form?.files.file;
    if (!file || file.bytes.length === 0) throw failure(400, 'Файл не выбран');
    const video = /\.(mp4|mov|webm)$/i.test(file.name);
    const name = `story-${store.newId()}-${file.name.replace(/[^\w.-]/g, '_')}`;
    store.uploads.set(name, { name, bytes: Buffer.from(file.bytes), originalName: file.name });
    const story = {
      _id: store.newId(),
      userId: user.id,
      url: `/uploads/${name}`,
      type: video ? 'video' : 'image',
      likes: [],
      viewers: [],
      createdAt: new Date(store.now()).toISOString(),
      ...(form.fields.description ? { desc: form.fields.description } : {}),
      fields: form.order,
      fileName: file.name,
    };
    state().stories.push(story);
    return itemView(story, user.id);
  }, auth);

  app.delete('/api/stories/all/history', ({ user }) => {
    state().stories = state().stories.filter((s) => s.userId !== user.id);
    return { success: true };
  }, auth);

  app.delete('/api/stories/:id', ({ user, params }) => {
    const story = find(params.id);
    if (story.userId !== user.id) throw failure(403, 'Нет доступа');
    state().stories = state().stories.filter((s) => s._id !== story._id);
    return { success: true };
  }, auth);

  app.post('/api/stories/:id/like', ({ user, params }) => {
    const story = find(params.id);
    const at = story.likes.indexOf(user.id);
    if (at >= 0) story.likes.splice(at, 1);
    else story.likes.push(user.id);
    return { isLiked: at < 0, likesCount: story.likes.length };
  }, auth);

  app.post('/api/stories/:id/reaction', ({ user, params, body }) => {
    const story = find(params.id);
    const emoji = body?.emoji ?? null;
    if (emoji !== null && !(story.reactions ?? []).includes(emoji)) throw failure(400, 'Реакция недоступна');
    const byUser = state().reactions.get(story._id) ?? new Map();
    if (emoji === null) byUser.delete(user.id);
    else byUser.set(user.id, emoji);
    state().reactions.set(story._id, byUser);
    return { success: true, reaction: emoji };
  }, auth);

  app.post('/api/stories/:authorId/hide', ({ user, params }) => {
    if (params.authorId === user.id) throw failure(400, 'Нельзя скрыть собственные истории');
    const hidden = state().hidden.get(user.id) ?? new Set();
    hidden.add(params.authorId);
    state().hidden.set(user.id, hidden);
    return { success: true };
  }, auth);

  app.get('/api/stories/:id/stats', ({ user, params }) => {
    const story = find(params.id);
    if (story.userId !== user.id) throw failure(403, 'Нет доступа к статистике');
    const entry = (id) => ({ user: author(id) ?? { _id: id } });
    return { viewers: story.viewers.map(entry), likes: story.likes.map(entry) };
  }, auth);

  app.post('/api/stories/:id/view', ({ user, params }) => {
    const story = find(params.id);
    if (story.userId !== user.id && !story.viewers.includes(user.id)) story.viewers.push(user.id);
    state().marks.push({ kind: 'view', storyId: story._id, userId: user.id });
    return { success: true };
  }, auth);

  app.post('/api/stories/:id/support-open', ({ user, params }) => {
    state().marks.push({ kind: 'support-open', storyId: find(params.id)._id, userId: user.id });
    return { success: true };
  }, auth);

  // {event: "story_update" | "official_story_update", userId, story?}: the
  // event to that user, with the story of the given id or the one given.
  app.post('/__test/story-event', ({ body }) => {
    const event = text(body?.event);
    if (event !== 'story_update' && event !== 'official_story_update') throw failure(400, 'unknown story event');
    const userId = text(body?.userId) || SAMPLE_IDS.anna;
    const payload = event === 'story_update' ? body?.story ?? {} : { at: new Date(store.now()).toISOString() };
    emitTo(deps, [userId], event, payload);
    return { ok: true };
  });

  // What the stories service holds: the stories with the publish form's
  // field order, the hidden authors and the marks.
  app.get('/__test/stories', () => ({
    ok: true,
    stories: state().stories,
    hidden: Object.fromEntries([...state().hidden].map(([k, v]) => [k, [...v]])),
    marks: state().marks,
  }));
}
