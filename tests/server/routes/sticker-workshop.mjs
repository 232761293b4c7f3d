// The sticker workshop as the app's sticker picker and pack cards read it:
// the library (the user's own packs, the packs added, the shelf), a shared
// pack by code, the pack of a sticker by its media id, the capabilities and
// the sticker pictures. Every request carries "X-Sticker-Workshop: 1"; one
// without it is refused with 400. The picture is a committed WebP
// (fixtures/workshop-kotik.webp); faults (/__test/fault) give the 200 with
// an "error" and the 502 page.
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { failure } from '../lib/app.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';

const KOTIK = readFileSync(new URL('../fixtures/workshop-kotik.webp', import.meta.url));

// 36 characters of a media id, 43 of a picture's name.
export const WORKSHOP_MEDIA = [
  ['5f2b9c1e-8a47-4d1b-9c3e-7a2f1b0c9d11', 'KotikInABoxKotikInABoxKotikInABoxKotikInAB1', 'Кот в коробке', '🐱'],
  ['5f2b9c1e-8a47-4d1b-9c3e-7a2f1b0c9d12', 'SleepingCatSleepingCatSleepingCatSleepingC2', 'Спящий', '😴'],
  ['5f2b9c1e-8a47-4d1b-9c3e-7a2f1b0c9d13', 'CatOnTheWindowCatOnTheWindowCatOnTheWindow3', 'На окне', '🪟'],
];
export const workshopMediaPath = ([id, name]) => `/api/sticker-workshop/media/${id}/${name}.webp`;
export const KOTIKI_SHARE_CODE = 'public.0123456789abcdef01234567';
// A private pack: adding it wants the token its link carries.
export const SECRET_SHARE_TOKEN = 'SecretCatsSecretCatsSecretCatsSecretCats-_1';
const CATALOG_PAGE = 20;

// Boris's approved packs after "Котики": 25 in all, two pages.
function catalog(userId) {
  const boris = Array.from({ length: 24 }, (_, i) => ({
    id: `p-cat-${i + 1}`,
    title: `Набор ${i + 1}`,
    description: '',
    author: 'Борис Петров',
    items: [{ id: `c-${i + 1}`, url: workshopMediaPath(WORKSHOP_MEDIA[i % WORKSHOP_MEDIA.length]), label: '' }],
    reviewStatus: 'approved',
    revision: 1,
    shareCode: `public.${(i + 1).toString(16).padStart(24, '0')}`,
    owned: false,
    installed: false,
  }));
  return [kotiki(userId), ...boris];
}

function kotiki(userId) {
  return {
    id: 'p-kotiki',
    title: 'Котики',
    description: 'Коты на каждый день',
    author: 'Анна Смирнова',
    items: WORKSHOP_MEDIA.map((media, i) => ({ id: `s-${i + 1}`, url: workshopMediaPath(media), label: media[2], emoji: media[3] })),
    reviewStatus: 'approved',
    revision: 3,
    shareCode: KOTIKI_SHARE_CODE,
    owned: userId === SAMPLE_IDS.anna,
    installed: true,
  };
}

export default function stickerWorkshopRoutes(app, deps) {
  const auth = { auth: true };
  // The packs made here, by id, each with its owner; every change checks
  // "expectedRevision" (409 when stale) and raises the revision. A reset
  // forgets them, the shelves and the uploads.
  const packs = new Map();
  const shelves = new Map();
  let created = 0;
  const uploads = [];
  deps.resetStickerWorkshop = () => {
    packs.clear();
    shelves.clear();
    uploads.length = 0;
    created = 0;
  };
  const workshop = (handler) => (ctx) => {
    if (ctx.headers['x-sticker-workshop'] !== '1') throw failure(400, 'Нужен заголовок X-Sticker-Workshop');
    return handler(ctx);
  };

  // The library: Kotiki (Anna made and added it, so it comes in both lists),
  // then the packs each user made here; the shelf as last saved, Anna's
  // never configured until then.
  app.get('/api/sticker-workshop/library', workshop(({ user }) => {
    const made = [...packs.values()].filter((pack) => pack.ownerId === user.id).map(shown);
    const anna = user.id === SAMPLE_IDS.anna;
    const shelf = shelves.get(user.id) ?? (anna ? { configured: false, revision: 0, activeKeys: [], archivedKeys: [] } : null);
    return anna
      ? { owned: [kotiki(user.id), ...made], installed: [kotiki(user.id)], shelf }
      : { owned: made, installed: [], shelf };
  }), auth);

  // The shelf's arrangement; a save names the revision it was based on.
  app.patch('/api/sticker-workshop/shelf', workshop(({ body, user }) => {
    const stored = shelves.get(user.id) ?? { configured: false, revision: 0, activeKeys: [], archivedKeys: [] };
    if (body?.expectedRevision !== stored.revision) throw failure(409, 'Настройки изменились. Обновите их.');
    const keys = (list) => (Array.isArray(list) ? list.filter((key) => typeof key === 'string') : []);
    const next = { configured: true, revision: stored.revision + 1, activeKeys: keys(body.activeKeys).slice(0, 10), archivedKeys: keys(body.archivedKeys) };
    shelves.set(user.id, next);
    return { ok: true, shelf: next };
  }), auth);

  app.get('/api/sticker-workshop/shared/:code', workshop(({ params, user }) => {
    if (params.code !== KOTIKI_SHARE_CODE) throw failure(404, 'Набор не найден');
    return { pack: kotiki(user.id) };
  }), auth);

  app.get('/api/sticker-workshop/media/:id/pack', workshop(({ params, user }) => {
    if (!WORKSHOP_MEDIA.some(([id]) => id === params.id)) throw failure(404, 'Набор не найден');
    return { pack: kotiki(user.id) };
  }), auth);

  // 20 a page, the title searched without letter case; "pages" counts the
  // pages of what was found.
  app.get('/api/sticker-workshop/catalog', workshop(({ query, user }) => {
    const page = Math.max(1, Number.parseInt(query.page ?? '1', 10) || 1);
    const q = (query.q ?? '').trim().toLowerCase();
    const found = catalog(user.id).filter((pack) => pack.title.toLowerCase().includes(q));
    return { items: found.slice((page - 1) * CATALOG_PAGE, page * CATALOG_PAGE), pages: Math.ceil(found.length / CATALOG_PAGE) };
  }), auth);

  app.post('/api/sticker-workshop/packs/:id/install', workshop(({ params, body }) => {
    if (params.id === 'p-secret') {
      if (body?.shareToken !== SECRET_SHARE_TOKEN) throw failure(403, 'Набор доступен только по ссылке');
      return { ok: true };
    }
    if (!catalog('').some((pack) => pack.id === params.id)) throw failure(404, 'Набор не найден');
    return { ok: true };
  }), auth);

  const shown = ({ ownerId, ...pack }) => pack;
  const ownPack = (id, user) => {
    const pack = packs.get(id);
    if (!pack || pack.ownerId !== user.id) throw failure(404, 'Набор не найден');
    return pack;
  };
  const changing = (handler) => workshop(({ params, body, user }) => {
    const pack = ownPack(params.id, user);
    if (body?.expectedRevision !== pack.revision) throw failure(409, 'Набор изменился. Откройте его заново.');
    const answer = handler(pack, body ?? {}) ?? {};
    pack.revision += 1;
    return { pack: shown(pack), ...answer };
  });

  app.post('/__test/sticker-workshop/pack', ({ body }) => {
    packs.set(body.pack.id, { revision: 1, reviewStatus: 'draft', owned: true, installed: false, items: [], ...body.pack, ownerId: body.ownerId });
    return { ok: true };
  });

  app.post('/api/sticker-workshop/packs', workshop(({ body, user }) => {
    const title = typeof body?.title === 'string' ? body.title.trim() : '';
    if (!title) throw failure(400, 'Введите название набора');
    created += 1;
    const pack = {
      id: `p-new-${created}`, title, description: String(body.description ?? ''), author: user.name ?? '', tags: [],
      items: [], reviewStatus: 'draft', revision: 1, owned: true, installed: false, ownerId: user.id,
    };
    packs.set(pack.id, pack);
    return { pack: shown(pack) };
  }), auth);

  app.patch('/api/sticker-workshop/packs/:id', changing((pack, body) => {
    pack.title = String(body.title ?? pack.title);
    pack.description = String(body.description ?? '');
    pack.tags = Array.isArray(body.tags) ? body.tags.map(String) : pack.tags;
    if (Array.isArray(body.itemIds)) pack.items = body.itemIds.map((id) => pack.items.find((item) => item.id === id)).filter(Boolean);
  }), auth);
  app.post('/api/sticker-workshop/packs/:id/submit', changing((pack) => { pack.reviewStatus = 'pending'; }), auth);
  app.post('/api/sticker-workshop/packs/:id/withdraw', changing((pack) => { pack.reviewStatus = 'draft'; }), auth);
  app.post('/api/sticker-workshop/packs/:id/share', changing((pack) => {
    pack.shareCode = randomBytes(32).toString('base64url');
    return { shareToken: pack.shareCode };
  }), auth);
  // A sticker's upload, a form whose field order is recorded; a pack holds
  // at most 60. The picture is not kept: every item shows the committed one.
  app.post('/api/sticker-workshop/packs/:id/items', workshop(({ params, headers, rawBody, user }) => {
    const pack = ownPack(params.id, user);
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    if (!form || !form.files.file) throw failure(400, 'Нужен файл');
    uploads.push({ packId: pack.id, order: form.order, fields: form.fields, fileName: form.files.file.name, size: form.files.file.bytes.length });
    if (Number(form.fields.expectedRevision) !== pack.revision) throw failure(409, 'Набор изменился. Откройте его заново.');
    if (pack.items.length >= 60) throw failure(400, 'В наборе может быть до 60 стикеров');
    const index = pack.items.length;
    pack.items.push({ id: `${pack.id}-s${index + 1}`, url: workshopMediaPath(WORKSHOP_MEDIA[index % WORKSHOP_MEDIA.length]), label: form.fields.label ?? '', emoji: form.fields.emoji ?? '' });
    pack.revision += 1;
    return { pack: shown(pack) };
  }), { auth: true, maxBody: 9 * 1024 * 1024 });
  app.get('/__test/sticker-workshop/uploads', () => ({ ok: true, uploads }));

  app.delete('/api/sticker-workshop/packs/:id', workshop(({ params, body, user }) => {
    const pack = ownPack(params.id, user);
    if (body?.expectedRevision !== pack.revision) throw failure(409, 'Набор изменился. Откройте его заново.');
    packs.delete(pack.id);
    return { ok: true };
  }), auth);

  app.delete('/api/sticker-workshop/library/:id', workshop(() => ({ ok: true })), auth);

  // What the capabilities answer; /__test/sticker-workshop/capabilities
  // replaces it until the process ends.
  let capabilities = { animatedUpload: true, animationFormats: ['webm', 'mp4'] };
  app.post('/__test/sticker-workshop/capabilities', ({ body }) => {
    capabilities = body;
    return { ok: true };
  });
  app.get('/api/sticker-workshop/capabilities', workshop(() => capabilities), auth);

  // The pictures go to an image loader, which sends no workshop header.
  app.get('/api/sticker-workshop/media/:id/:file', ({ params, res }) => {
    const known = WORKSHOP_MEDIA.some(([id, name]) => id === params.id && `${name}.webp` === params.file);
    if (!known) throw failure(404, 'Файл не найден');
    res.writeHead(200, { 'content-type': 'image/webp', 'content-length': KOTIK.length });
    res.end(KOTIK);
  });
}
