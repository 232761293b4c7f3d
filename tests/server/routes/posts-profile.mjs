// The posts profiles, follows and albums under /api/posts, over the posts
// state of routes/posts.mjs (registered before it: its GET /:id would read
// these fixed paths as a post's id).
// GET /profiles/:id is the record as the reader sees it: "relationship"
// ("none", "pending" while a follow request waits, "accepted"), "canRead"
// (the owner, or a public profile, or an accepted follower), "counts",
// "lists", "cover" (present while there is one the reader may see: of a
// private profile, its followers), "coverRevision", "url" and
// "self". PUT /follows/:id follows at once, or asks, when the profile is
// private; DELETE /follows/:id undoes either. PATCH /profiles/:id {coverId,
// expectedRevision} changes (a media id of the owner's) or removes (null)
// the cover; a stale "expectedRevision" is refused with 409. POST
// /profiles/:id/report {reason} keeps the report. Albums: GET
// /profiles/:id/albums?kind[&before] and /profiles/:id/wall-media?kind
// [&before] page 20 at a time; GET /albums/:id is {album, items}; POST
// /albums and PATCH and DELETE /albums/:id keep the album's "revision"
// (409 when stale).
// Test controls: POST /__test/posts/profile {"profileId", "fields"} puts
// fields over the record every reader is sent (a "relationship" of its own,
// counts, "privateAccount"...); POST /__test/posts/albums {"userId",
// "albums": [{"title", "kind", "visibility"?, "media": [{"kind", "name"}]}]}
// seeds albums with media of their own, and {"albumId", "nextCursor"} makes
// that album's answer carry a "nextCursor"; GET /__test/posts/albums?userId
// lists an account's albums and GET /__test/posts/profile-reports the
// reports; POST /__test/posts/cover {"userId", "base64"} sets a cover picture; POST /__test/posts/search-people {"people"} adds people the
// people search finds.

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';

const PAGE = 20;
const KINDS = new Set(['photo', 'video']);
const VISIBILITY = new Set(['everyone', 'followers', 'self']);
const SEED_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');
const newId = () => randomBytes(12).toString('hex');

export default function postsProfileRoutes(app, deps) {
  const { store } = deps;
  const kit = () => deps.postsKit;
  const state = () => {
    const posts = kit().posts();
    posts.profileFields ??= new Map();
    posts.coverRevisions ??= new Map();
    posts.pendingFollows ??= new Map();
    posts.albums ??= new Map();
    posts.albumCursors ??= new Map();
    posts.profileReports ??= [];
    return posts;
  };
  const setOf = (map, key) => {
    if (!map.has(key)) map.set(key, new Set());
    return map.get(key);
  };
  const userOf = (id) => {
    const user = store.user(id);
    if (!user) throw failure(404, 'Профиль не найден');
    return user;
  };
  const fieldsOf = (id) => state().profileFields.get(id) ?? {};
  const isPrivate = (id) => fieldsOf(id).privateAccount === true;
  const relationshipOf = (viewer, id) => {
    if (setOf(state().follows, viewer).has(id)) return 'accepted';
    if (setOf(state().pendingFollows, viewer).has(id)) return 'pending';
    return 'none';
  };
  const page = (items, before) => {
    const start = before === undefined ? 0 : Number(before);
    if (!Number.isInteger(start) || start < 0) throw failure(400, 'before: курсор');
    const next = start + PAGE < items.length ? String(start + PAGE) : null;
    return { items: items.slice(start, start + PAGE), nextCursor: next };
  };
  const profileOf = (viewer, id) => {
    const user = userOf(id);
    const posts = state();
    const self = viewer === id;
    const relationship = self ? 'none' : relationshipOf(viewer, id);
    const record = {
      id, name: user.username, handle: user.handle ?? '', bio: user.bio ?? '', privateAccount: isPrivate(id), self,
      relationship, canRead: self || !isPrivate(id) || relationship === 'accepted',
      counts: {
        posts: [...posts.posts.values()].filter((post) => post.author.id === id).length,
        followers: kit().peopleList(id, 'followers').length,
        following: [...setOf(posts.follows, id)].length,
        pending: self ? kit().peopleList(id, 'requests').length : 0,
      },
      lists: { followers: true, following: true },
      coverRevision: posts.coverRevisions.get(id) ?? 1,
      url: `https://velmina.test/posts/profile/${id}`,
    };
    if (user.birthdayDate) record.birthdayDate = user.birthdayDate;
    if (posts.covers.has(id) && kit().audienceIncludes('everyone', id, viewer)) record.cover = { revision: record.coverRevision };
    return { ...record, ...fieldsOf(id) };
  };

  app.get('/api/posts/profiles/:id', ({ headers, params, user }) => {
    kit().header(headers);
    return { profile: profileOf(user.id, params.id) };
  }, { auth: true });

  app.patch('/api/posts/profiles/:id', ({ headers, params, body, user }) => {
    kit().header(headers);
    kit().write(user);
    if (params.id !== user.id) throw failure(403, 'Обложку меняет только владелец');
    const posts = state();
    const revision = posts.coverRevisions.get(user.id) ?? 1;
    if (body?.expectedRevision !== revision) throw failure(409, 'Профиль изменился. Обновите его.');
    if (body.coverId === null) {
      posts.covers.delete(user.id);
      posts.coverMedia.delete(user.id);
    } else {
      const media = posts.media.get(String(body.coverId ?? ''));
      if (!media || media.owner !== user.id || media.kind !== 'photo') throw failure(400, 'coverId: фото владельца');
      posts.covers.set(user.id, media.bytes);
      posts.coverMedia.set(user.id, String(body.coverId));
    }
    posts.coverRevisions.set(user.id, revision + 1);
    return { ok: true };
  }, { auth: true });

  app.post('/api/posts/profiles/:id/report', ({ headers, params, body, user }) => {
    kit().header(headers);
    userOf(params.id);
    if (typeof body?.reason !== 'string' || body.reason.length > 1000) throw failure(400, 'reason: до 1000 символов');
    state().profileReports.push({ userId: user.id, profileId: params.id, reason: body.reason });
    return { ok: true };
  }, { auth: true });

  const follow = (on) => ({ headers, params, user }) => {
    kit().header(headers);
    kit().write(user);
    userOf(params.id);
    if (params.id === user.id) throw failure(400, 'Нельзя подписаться на себя');
    const posts = state();
    const follows = setOf(posts.follows, user.id);
    const pending = setOf(posts.pendingFollows, user.id);
    const followers = kit().peopleList(params.id, 'followers');
    const requests = kit().peopleList(params.id, 'requests');
    const drop = (list) => {
      const at = list.findIndex((entry) => entry.user.id === user.id);
      if (at >= 0) list.splice(at, 1);
    };
    const entry = { id: user.id, user: { id: user.id, name: store.user(user.id)?.username, handle: store.user(user.id)?.handle } };
    if (!on) {
      follows.delete(params.id);
      pending.delete(params.id);
      drop(followers);
      drop(requests);
    } else if (isPrivate(params.id) && !follows.has(params.id)) {
      pending.add(params.id);
      if (!requests.some((one) => one.user.id === user.id)) requests.push({ ...entry, id: `request-${user.id}` });
    } else {
      follows.add(params.id);
      if (!followers.some((one) => one.user.id === user.id)) followers.push(entry);
    }
    return { ok: true };
  };
  app.put('/api/posts/follows/:id', follow(true), { auth: true });
  app.delete('/api/posts/follows/:id', follow(false), { auth: true });

  const albumView = (album, viewer) => ({ ...album, media: album.media.map((id) => mediaView(id)).filter(Boolean),
    owned: album.owner === viewer, owner: undefined });
  const mediaView = (id) => {
    const media = state().media.get(id);
    return media ? { id, kind: media.kind, name: media.name, bytes: media.bytes.length } : null;
  };
  const albumOf = (id) => {
    const album = state().albums.get(String(id));
    if (!album) throw failure(404, 'Альбом не найден');
    return album;
  };
  const checkAlbumBody = (body, user) => {
    if (typeof body?.title !== 'string' || body.title.trim() === '' || body.title.length > 100) throw failure(400, 'title: до 100 символов');
    if (!KINDS.has(body.kind)) throw failure(400, 'kind: photo или video');
    if (!VISIBILITY.has(body.visibility)) throw failure(400, 'visibility: everyone, followers или self');
    if (!Array.isArray(body.media) || body.media.length > 200) throw failure(400, 'media: до 200 файлов');
    for (const id of body.media) {
      const media = state().media.get(String(id));
      if (!media || (media.owner !== user.id && media.owner !== '*') || media.kind !== body.kind) throw failure(400, 'media: файлы владельца этого вида');
    }
  };

  app.get('/api/posts/profiles/:id/albums', ({ headers, params, query, user }) => {
    kit().header(headers);
    userOf(params.id);
    if (!KINDS.has(query.kind)) throw failure(400, 'kind: photo или video');
    const albums = [...state().albums.values()]
      .filter((album) => album.owner === params.id && album.kind === query.kind)
      .map((album) => albumView(album, user.id));
    return page(albums, query.before);
  }, { auth: true });

  app.get('/api/posts/profiles/:id/wall-media', ({ headers, params, query }) => {
    kit().header(headers);
    userOf(params.id);
    if (!KINDS.has(query.kind)) throw failure(400, 'kind: photo или video');
    const media = [...state().posts.values()].reverse()
      .filter((post) => post.author.id === params.id)
      .flatMap((post) => (Array.isArray(post.media) ? post.media : []))
      .filter((item) => item.kind === query.kind);
    return page(media, query.before);
  }, { auth: true });

  app.get('/api/posts/albums/:id', ({ headers, params, user }) => {
    kit().header(headers);
    const album = albumView(albumOf(params.id), user.id);
    const answer = { album, items: album.media };
    const cursor = state().albumCursors.get(params.id);
    if (cursor !== undefined) answer.nextCursor = cursor;
    return answer;
  }, { auth: true });

  app.post('/api/posts/albums', ({ headers, body, user }) => {
    kit().header(headers);
    kit().write(user);
    checkAlbumBody(body, user);
    if ('expectedRevision' in body) throw failure(400, 'expectedRevision: только при изменении');
    const id = newId();
    state().albums.set(id, { id, owner: user.id, title: body.title, kind: body.kind, visibility: body.visibility,
      media: body.media.map(String), revision: 1 });
    return { ok: true };
  }, { auth: true });

  app.patch('/api/posts/albums/:id', ({ headers, params, body, user }) => {
    kit().header(headers);
    kit().write(user);
    const album = albumOf(params.id);
    if (album.owner !== user.id) throw failure(403, 'Альбом меняет только владелец');
    if (body?.expectedRevision !== album.revision) throw failure(409, 'Альбом изменился. Обновите его.');
    checkAlbumBody(body, user);
    Object.assign(album, { title: body.title, kind: body.kind, visibility: body.visibility, media: body.media.map(String) });
    album.revision += 1;
    return { ok: true };
  }, { auth: true });

  app.delete('/api/posts/albums/:id', ({ headers, params, body, user }) => {
    kit().header(headers);
    const album = albumOf(params.id);
    if (album.owner !== user.id) throw failure(403, 'Альбом удаляет только владелец');
    if (body?.expectedRevision !== album.revision) throw failure(409, 'Альбом изменился. Обновите его.');
    state().albums.delete(album.id);
    return { ok: true };
  }, { auth: true });

  app.post('/__test/posts/profile', ({ body }) => {
    if (typeof body?.profileId !== 'string' || typeof body.fields !== 'object') throw failure(400, 'profileId, fields');
    state().profileFields.set(body.profileId, { ...fieldsOf(body.profileId), ...body.fields });
    return { ok: true };
  });

  app.post('/__test/posts/albums', ({ body }) => {
    if (typeof body?.albumId === 'string') {
      albumOf(body.albumId);
      state().albumCursors.set(body.albumId, body.nextCursor);
      return { ok: true };
    }
    if (!store.user(body?.userId) || !Array.isArray(body.albums)) throw failure(400, 'userId, albums');
    const made = body.albums.map((fields) => {
      const media = (Array.isArray(fields.media) ? fields.media : []).map((item) => {
        const id = newId();
        state().media.set(id, { owner: body.userId, name: item.name ?? 'file', bytes: SEED_PNG, kind: item.kind ?? 'photo' });
        return id;
      });
      const id = newId();
      const album = { id, owner: body.userId, title: fields.title ?? 'Альбом', kind: fields.kind ?? 'photo',
        visibility: fields.visibility ?? 'everyone', media, revision: 1 };
      state().albums.set(id, album);
      return albumView(album, body.userId);
    });
    return { ok: true, albums: made };
  });
  app.get('/__test/posts/albums', ({ query }) => ({
    albums: [...state().albums.values()].filter((album) => album.owner === String(query.userId ?? ''))
      .map((album) => albumView(album, album.owner)),
  }));
  app.post('/__test/posts/cover', ({ body }) => {
    if (!store.user(body?.userId) || typeof body.base64 !== 'string') throw failure(400, 'userId, base64');
    state().covers.set(body.userId, Buffer.from(body.base64, 'base64'));
    state().coverMedia.delete(body.userId);
    return { ok: true };
  });
  app.get('/__test/posts/profile-reports', () => ({ reports: state().profileReports }));
  app.post('/__test/posts/search-people', ({ body }) => {
    if (!Array.isArray(body?.people)) throw failure(400, 'people');
    const posts = state();
    posts.searchPeople = [...(posts.searchPeople ?? []), ...body.people];
    return { ok: true };
  });
}
