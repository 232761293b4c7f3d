// What publishing in the posts service needs beside the feeds
// (routes/posts.mjs): the service configuration, the legal records, the
// account drafts and new posts.
//
// GET /config {legalRequired}: whether publishing needs consent (true until
// POST /__test/posts/legal {"legalRequired": false}).
// GET /legal/state is the reader's legal state: "accepted" (the terms),
// "active", "categories", "conditions", "profile" {subjectName, contact},
// "manualReview" and "receiptId" of the distribution consent, and
// "internet" {active, categories, conditions, receiptId}. GET /legal/current
// {documents: [{id, version}]} holds "terms", "posts-distribution" and
// "internet-distribution". POST /legal/receipts {requestId, documentId,
// version, action, affirmative: true, scope?} moves the state: "accept"
// the terms, "grant" a consent with its "scope" {subjectName, contact,
// categories, conditions} (the distribution one only after the terms), "withdraw" one (no
// "scope"); a version other than the current one is 409.
// POST /__test/posts/legal {"userId"?, "legalRequired"?, "state"?,
// "documents"?} sets the switch, a reader's state (merged over an empty one)
// or the current documents; GET /__test/posts/legal?userId reads a state
// and the receipts it was sent.
//
// GET /drafts {items}; PUT /drafts/:key {post fields, expectedRevision}
// {draft}; DELETE /drafts/:key {expectedRevision}. A draft's "revision" is
// 0 before its first save, so a save or delete naming another is 409; its
// "media" come back as the uploads' maps.
// POST / {post fields, clientId} publishes: a clientId the reader already
// published with answers that first post again. PATCH /:id edits (409 when
// "expectedRevision" is stale). Either refuses, with 403, a post for
// others while consent is required and missing, and an "internet" post
// without the internet consent for posts (its "error" names "интернет").

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';
import { seedDrafts } from './posts-library.mjs';

const DOCUMENTS = [
  { id: 'terms', version: '2026-01' },
  { id: 'posts-distribution', version: 3 },
  { id: 'internet-distribution', version: '1.0' },
];
const KINDS = new Set(['post', 'article']);
const AUDIENCES = new Set(['everyone', 'followers', 'self']);
const COMMENTS = new Set(['everyone', 'followers', 'disabled']);
const ACTIONS = new Set(['accept', 'grant', 'withdraw']);
const MEDIA_MAX = 10;
const UUID4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

const emptyLegal = () => ({
  accepted: false, active: false, categories: [], conditions: '', profile: {}, manualReview: false, receiptId: null,
  internet: { active: false, categories: [], conditions: '', receiptId: null },
});
const newId = () => randomBytes(12).toString('hex');
const texts = (value) => (Array.isArray(value) ? value.filter((item) => typeof item === 'string') : []);

export default function postsPublishingRoutes(app, deps) {
  const { store } = deps;
  // Kept beside the posts records (emptied with them).
  const service = () => deps.postsService;
  const mine = () => (service().state().publishing ??= {
    legalRequired: true, documents: DOCUMENTS, legal: new Map(), receipts: [], published: new Map(),
    drafts: new Map([[SAMPLE_IDS.anna, seedDrafts(service().state().media)]]),
  });
  const legalOf = (userId) => {
    if (!mine().legal.has(userId)) mine().legal.set(userId, emptyLegal());
    return mine().legal.get(userId);
  };
  const draftsOf = (userId) => {
    if (!mine().drafts.has(userId)) mine().drafts.set(userId, new Map());
    return mine().drafts.get(userId);
  };
  // What routes/posts-library.mjs reads to know a draft's files.
  deps.postsDraftsOf = draftsOf;
  const allows = (legal, category) => legal.accepted === true && legal.active === true
    && legal.categories.includes('profile') && legal.categories.includes(category);

  // The fields a post or a draft takes from a body, checked; media as the
  // reader's own uploads.
  const fieldsOf = (body, userId) => {
    const out = {};
    for (const key of ['text', 'title']) {
      if (body[key] !== undefined && typeof body[key] !== 'string') throw failure(400, `${key}: текст`);
      out[key] = body[key] ?? '';
    }
    if (out.text.length > 10000) throw failure(400, 'text: до 10000 символов');
    out.kind = body.kind ?? 'post';
    if (!KINDS.has(out.kind)) throw failure(400, 'kind: post или article');
    out.visibility = body.visibility ?? 'everyone';
    if (!AUDIENCES.has(out.visibility)) throw failure(400, 'visibility: аудитория');
    out.commentsPolicy = body.commentsPolicy ?? 'everyone';
    if (!COMMENTS.has(out.commentsPolicy)) throw failure(400, 'commentsPolicy: кто комментирует');
    out.internet = body.internet === true;
    out.category = typeof body.category === 'string' ? body.category : 'general';
    const ids = body.media ?? [];
    if (!Array.isArray(ids) || ids.length > MEDIA_MAX) throw failure(400, 'Можно добавить до 10 вложений');
    out.media = ids.map((id) => {
      const media = service().state().media.get(String(id));
      if (!media || (media.owner !== userId && media.owner !== '*')) throw failure(400, 'media: вложение не найдено');
      return { id: String(id), kind: media.kind, name: media.name, bytes: media.bytes.length };
    });
    if (out.media.filter((media) => media.kind === 'photo').length > 5) throw failure(400, 'Можно добавить до 5 фотографий');
    if (body.poll !== undefined && body.poll !== null) {
      const poll = body.poll;
      if (typeof poll !== 'object' || typeof poll.question !== 'string' || !Array.isArray(poll.options)) throw failure(400, 'poll: опрос');
      out.poll = { ...poll };
    } else {
      out.poll = null;
    }
    if (typeof body.sticker === 'string' && body.sticker !== '') out.sticker = body.sticker;
    return out;
  };
  // An edit of a published post asks only for the internet consent.
  const mayPublish = (user, fields, edit = false) => {
    const legal = legalOf(user.id);
    if (!edit && mine().legalRequired && fields.visibility !== 'self' && !allows(legal, 'posts')) {
      throw failure(403, 'Нужно разрешение на показ публикаций');
    }
    if (fields.internet && !(legal.internet.active === true && legal.internet.categories.includes('posts'))) {
      throw failure(403, 'Нет разрешения на доступ в интернете');
    }
  };
  deps.applyPostEdit = (post, body, user) => {
    const fields = fieldsOf({ ...post, ...body, media: body.media ?? (post.media ?? []).map((media) => media.id) }, user.id);
    mayPublish(user, fields, true);
    Object.assign(post, fields);
  };

  app.get('/api/posts/config', ({ headers }) => {
    service().header(headers);
    return { legalRequired: mine().legalRequired };
  }, { auth: true });

  app.get('/api/posts/legal/state', ({ headers, user }) => {
    service().header(headers);
    return legalOf(user.id);
  }, { auth: true });

  app.get('/api/posts/legal/current', ({ headers }) => {
    service().header(headers);
    return { documents: mine().documents };
  }, { auth: true });

  app.post('/api/posts/legal/receipts', ({ headers, body, user }) => {
    service().header(headers);
    if (typeof body?.requestId !== 'string' || !UUID4.test(body.requestId)) throw failure(400, 'requestId: UUID');
    if (body.affirmative !== true) throw failure(400, 'affirmative: true');
    if (!ACTIONS.has(body.action)) throw failure(400, 'action: accept, grant или withdraw');
    const document = mine().documents.find((one) => one.id === body.documentId);
    if (!document) throw failure(404, 'Документ не найден');
    if (JSON.stringify(body.version) !== JSON.stringify(document.version)) throw failure(409, 'Документ обновился. Обновите страницу.');
    const legal = legalOf(user.id);
    if (body.action !== 'grant' && body.scope !== undefined) throw failure(400, 'scope: только для grant');
    if (document.id === 'terms') {
      if (body.action !== 'accept') throw failure(400, 'Соглашение можно только принять');
      legal.accepted = true;
    } else {
      if (body.action === 'accept') throw failure(400, 'Согласие дают или отзывают');
      const consent = document.id === 'posts-distribution' ? legal : legal.internet;
      if (body.action === 'grant') {
        if (consent === legal && !legal.accepted) throw failure(403, 'Сначала примите соглашение');
        const scope = body.scope;
        if (typeof scope !== 'object' || scope === null || !Array.isArray(scope.categories)) throw failure(400, 'scope: разрешение');
        consent.active = true;
        consent.categories = texts(scope.categories);
        consent.conditions = typeof scope.conditions === 'string' ? scope.conditions : '';
        consent.receiptId = newId();
        if (consent === legal) {
          legal.profile = { subjectName: String(scope.subjectName ?? ''), contact: String(scope.contact ?? '') };
          legal.manualReview = legal.conditions.trim() !== '';
        }
      } else {
        Object.assign(consent, { active: false, categories: [], conditions: '', receiptId: null });
        if (consent === legal) legal.manualReview = false;
      }
    }
    mine().receipts.push({ userId: user.id, ...body });
    return { ok: true };
  }, { auth: true });

  app.post('/__test/posts/legal', ({ body }) => {
    if (typeof body?.legalRequired === 'boolean') mine().legalRequired = body.legalRequired;
    if (Array.isArray(body?.documents)) mine().documents = body.documents;
    if (typeof body?.userId === 'string' && body.state) {
      const base = emptyLegal();
      mine().legal.set(body.userId, { ...base, ...body.state, internet: { ...base.internet, ...(body.state.internet ?? {}) } });
    }
    return { ok: true };
  });
  app.get('/__test/posts/legal', ({ query }) => {
    const userId = String(query.userId ?? '');
    return { state: legalOf(userId), receipts: mine().receipts.filter((one) => one.userId === userId) };
  });

  app.get('/api/posts/drafts', ({ headers, user }) => {
    service().header(headers);
    return { items: [...draftsOf(user.id).values()] };
  }, { auth: true });

  const draftRevision = (drafts, key) => drafts.get(key)?.revision ?? 0;
  app.put('/api/posts/drafts/:key', ({ headers, params, body, user }) => {
    service().header(headers);
    const drafts = draftsOf(user.id);
    if (body?.expectedRevision !== draftRevision(drafts, params.key)) throw failure(409, 'Черновик изменился. Обновите его.');
    const fields = fieldsOf(body, user.id);
    const draft = { key: params.key, revision: draftRevision(drafts, params.key) + 1, updatedAt: new Date(store.now()).toISOString(), ...fields };
    drafts.set(params.key, draft);
    return { draft };
  }, { auth: true });

  app.delete('/api/posts/drafts/:key', ({ headers, params, body, user }) => {
    service().header(headers);
    const drafts = draftsOf(user.id);
    if (!drafts.has(params.key)) throw failure(404, 'Черновик не найден');
    if (body?.expectedRevision !== draftRevision(drafts, params.key)) throw failure(409, 'Черновик изменился. Обновите его.');
    drafts.delete(params.key);
    return { ok: true };
  }, { auth: true });

  app.post('/api/posts', ({ headers, body, user }) => {
    service().header(headers);
    service().write(user);
    if (typeof body?.clientId !== 'string' || !UUID4.test(body.clientId)) throw failure(400, 'clientId: UUID');
    const key = `${user.id}:${body.clientId}`;
    const earlier = mine().published.get(key);
    if (earlier && service().state().posts.has(earlier)) return { post: service().viewOf(service().postOf(earlier), user.id) };
    const fields = fieldsOf(body, user.id);
    mayPublish(user, fields);
    const post = service().seedPost(service().state(), user.id, { ...fields, clientId: body.clientId });
    mine().published.set(key, post.id);
    return { post: service().viewOf(post, user.id) };
  }, { auth: true });
}
