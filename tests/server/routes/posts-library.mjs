// The posts media library: a reader's uploads that nothing published holds
// yet (a post, a comment, an album), each with what holds it.
//
// GET /media/library[?before] {items: [{id, kind, name, storedBytes?, bytes,
// usage}], nextCursor}: newest first, 20 a page; "before" is the id of the
// last item of the page before (a "nextCursor"), null after the last page.
// "usage" is "cover" for the reader's current cover (or a file a seed
// marked so), "moderation" for one a seed marked so, "draft" for one that a
// draft of the reader holds, else "unused".
// DELETE /media/:id {} frees an unused upload: 409 for a file in use
// (published or held), 404 for another account's.
// Every server gives Anna three drafts (a post holding a file, an
// article, an untitled post) and a file of every usage; the published posts'
// media are not hers and never listed.

import { bandsPng } from '../lib/seed-pictures.mjs';
import { failure } from '../lib/app.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';

const PAGE = 20;

// The seeded library's ids stay the same from run to run.
export const SEED_LIBRARY = Object.freeze({
  photo: '6650a1f0c0ffee0000000a01',
  video: '6650a1f0c0ffee0000000a02',
  draftFile: '6650a1f0c0ffee0000000a03',
  cover: '6650a1f0c0ffee0000000a04',
  moderation: '6650a1f0c0ffee0000000a05',
  scan: '6650a1f0c0ffee0000000a06',
});

// Anna's files, oldest first; "stored" is what a file takes on the
// service when that differs from its size, "holder" what holds it beside
// a draft.
export function seedLibraryFiles(media) {
  const add = (id, kind, name, bytes, extra = {}) => media.set(id, { owner: SAMPLE_IDS.anna, kind, name, bytes, ...extra });
  add(SEED_LIBRARY.cover, 'photo', 'обложка.png', bandsPng(48, 24, [[40, 90, 160], [200, 170, 60]]), { holder: 'cover' });
  add(SEED_LIBRARY.moderation, 'file', 'жалоба.pdf', Buffer.alloc(5000, 3), { holder: 'moderation' });
  add(SEED_LIBRARY.draftFile, 'file', 'маршрут.pdf', Buffer.alloc(2048, 5));
  add(SEED_LIBRARY.video, 'video', 'прогулка.mp4', Buffer.alloc(900, 1));
  add(SEED_LIBRARY.scan, 'file', 'скан паспорта.pdf', Buffer.alloc(900, 2), { stored: 1536 });
  add(SEED_LIBRARY.photo, 'photo', 'море.png', bandsPng(48, 32, [[30, 120, 200], [240, 220, 160]]));
}

// Anna's drafts, by key: a post holding the draft's file, an article and
// an untitled post.
export function seedDrafts(media) {
  const form = { visibility: 'everyone', commentsPolicy: 'everyone', internet: false, category: 'general', poll: null };
  const file = media.get(SEED_LIBRARY.draftFile);
  const drafts = [
    { key: 'draft-seed-trip', revision: 2, updatedAt: '2026-03-05T09:30:00.000Z', kind: 'post', title: '',
      text: 'Черновик о поездке в горы', media: [{ id: SEED_LIBRARY.draftFile, kind: file.kind, name: file.name, bytes: file.bytes.length }] },
    { key: 'draft-seed-article', revision: 1, updatedAt: '2026-03-04T18:00:00.000Z', kind: 'article', title: 'Заметки о весне',
      text: 'Весна пришла рано.', media: [] },
    { key: 'draft-seed-empty', revision: 1, updatedAt: '2026-03-01T12:00:00.000Z', kind: 'post', title: '', text: '', media: [] },
  ];
  return new Map(drafts.map((draft) => [draft.key, { ...form, ...draft }]));
}

export default function postsLibraryRoutes(app, deps) {
  const service = () => deps.postsService;
  const usageOf = (id, media, userId) => {
    if (media.holder) return media.holder;
    if (service().state().coverMedia.get(userId) === id) return 'cover';
    for (const draft of deps.postsDraftsOf(userId).values()) if ((draft.media ?? []).some((one) => one.id === id)) return 'draft';
    return 'unused';
  };
  const published = (id) => service().holdersOf(id).some((holder) => holder.kind !== 'cover');
  const libraryOf = (userId) => [...service().state().media.entries()]
    .filter(([id, media]) => media.owner === userId && !published(id)).reverse();

  app.get('/api/posts/media/library', ({ headers, query, user }) => {
    service().header(headers);
    const files = libraryOf(user.id);
    let start = 0;
    if (query.before !== undefined) {
      start = files.findIndex(([id]) => id === query.before) + 1;
      if (start === 0) throw failure(400, 'before: курсор');
    }
    const page = files.slice(start, start + PAGE);
    const items = page.map(([id, media]) => ({
      id, kind: media.kind, name: media.name, bytes: media.bytes.length,
      ...(media.stored === undefined ? {} : { storedBytes: media.stored }), usage: usageOf(id, media, user.id),
    }));
    return { items, nextCursor: start + PAGE < files.length ? page[page.length - 1][0] : null };
  }, { auth: true });

  app.delete('/api/posts/media/:id', ({ headers, params, user }) => {
    service().header(headers);
    const media = service().state().media.get(params.id);
    if (!media || media.owner !== user.id) throw failure(404, 'Файл не найден');
    if (published(params.id) || usageOf(params.id, media, user.id) !== 'unused') throw failure(409, 'Файл используется');
    service().state().media.delete(params.id);
    return { ok: true };
  }, { auth: true });
}
