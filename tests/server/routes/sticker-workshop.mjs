// The sticker workshop as the app's sticker picker and pack cards read it:
// the library (the user's own packs, the packs added, the shelf), a shared
// pack by code, the pack of a sticker by its media id, the capabilities and
// the sticker pictures. Every request carries "X-Sticker-Workshop: 1"; one
// without it is refused with 400. The catalogue's picture is a committed
// WebP (fixtures/workshop-kotik.webp); an uploaded sticker keeps its own
// picture under a media id of its own. Each account's added packs are
// recorded: an install adds a pack (a made one for its author, on making
// it), a removal takes it away, and every pack says "installed" as the
// reader's record has it. A made pack is found by its share token and by
// its stickers' media ids. Faults (/__test/fault) give the 200 with an
// "error" and the 502 page.
import { randomBytes, randomUUID } from 'node:crypto';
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

// Boris's approved packs after "Котики": 25 in all, two pages; "installed"
// as the reader's record says.
function catalog(userId, installed = () => false) {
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
    installed: installed(`p-cat-${i + 1}`),
  }));
  return [kotiki(userId, installed('p-kotiki')), ...boris];
}

function kotiki(userId, installed) {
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
    installed,
  };
}

// A made sticker's picture path: the media id, then a name of its own.
const madeMediaPath = (id) => `/api/sticker-workshop/media/${id}/${randomBytes(32).toString('base64url')}.webp`;
const PICTURE_TYPES = { png: 'image/png', webp: 'image/webp', gif: 'image/gif', jpg: 'image/jpeg', jpeg: 'image/jpeg',
  webm: 'video/webm', mp4: 'video/mp4' };

export default function stickerWorkshopRoutes(app, deps) {
  const auth = { auth: true };
  // The packs made here, by id, each with its owner; every change checks
  // "expectedRevision" (409 when stale) and raises the revision. A reset
  // forgets them, the shelves, the records, the pictures and the uploads.
  const packs = new Map();
  const shelves = new Map();
  // userId -> the ids of the packs added, in the order added; Anna starts
  // with "Котики".
  const installs = new Map();
  // media id -> { bytes, type } of an uploaded sticker.
  const pictures = new Map();
  let created = 0;
  const uploads = [];
  deps.resetStickerWorkshop = () => {
    packs.clear();
    shelves.clear();
    installs.clear();
    pictures.clear();
    uploads.length = 0;
    created = 0;
  };
  const installedOf = (userId) => {
    if (!installs.has(userId)) installs.set(userId, new Set(userId === SAMPLE_IDS.anna ? ['p-kotiki'] : []));
    return installs.get(userId);
  };
  const catalogFor = (userId) => catalog(userId, (id) => installedOf(userId).has(id));
  // The pack of that id as the reader sees it: a catalogue pack or one made
  // here; null when there is none.
  const packFor = (id, userId) => {
    if (packs.has(id)) return shown(packs.get(id), userId);
    return catalogFor(userId).find((pack) => pack.id === id) ?? null;
  };
  const workshop = (handler) => (ctx) => {
    if (ctx.headers['x-sticker-workshop'] !== '1') throw failure(400, 'Нужен заголовок X-Sticker-Workshop');
    return handler(ctx);
  };

  // The library: "owned" holds Kotiki for Anna (she made it), then the packs
  // the user made here; "installed" the packs of the user's record; the
  // shelf as last saved, Anna's never configured until then.
  const libraryOf = (userId) => {
    const made = [...packs.values()].filter((pack) => pack.ownerId === userId).map((pack) => shown(pack, userId));
    const anna = userId === SAMPLE_IDS.anna;
    const shelf = shelves.get(userId) ?? (anna ? { configured: false, revision: 0, activeKeys: [], archivedKeys: [] } : null);
    const installed = [...installedOf(userId)].map((id) => packFor(id, userId)).filter(Boolean);
    return { owned: anna ? [kotiki(userId, installedOf(userId).has('p-kotiki')), ...made] : made, installed, shelf };
  };
  app.get('/api/sticker-workshop/library', workshop(({ user }) => libraryOf(user.id)), auth);
  // GET /__test/sticker-workshop/library?userId: that account's library as
  // it would be answered.
  app.get('/__test/sticker-workshop/library', ({ query }) => ({ ok: true, ...libraryOf(String(query.userId ?? '')) }));

  // The shelf's arrangement; a save names the revision it was based on.
  app.patch('/api/sticker-workshop/shelf', workshop(({ body, user }) => {
    const stored = shelves.get(user.id) ?? { configured: false, revision: 0, activeKeys: [], archivedKeys: [] };
    if (body?.expectedRevision !== stored.revision) throw failure(409, 'Настройки изменились. Обновите их.');
    const keys = (list) => (Array.isArray(list) ? list.filter((key) => typeof key === 'string') : []);
    const next = { configured: true, revision: stored.revision + 1, activeKeys: keys(body.activeKeys).slice(0, 10), archivedKeys: keys(body.archivedKeys) };
    shelves.set(user.id, next);
    return { ok: true, shelf: next };
  }), auth);

  // A catalogue code, or the token a made pack was shared with.
  const sharedPack = (code, userId) => {
    const made = [...packs.values()].find((pack) => pack.shareCode !== undefined && pack.shareCode === code);
    const pack = made ? shown(made, userId) : catalogFor(userId).find((one) => one.shareCode === code);
    if (!pack) throw failure(404, 'Набор не найден');
    return { pack };
  };
  app.get('/api/sticker-workshop/shared/:code', workshop(({ params, user }) => sharedPack(params.code, user.id)), auth);
  // GET /__test/sticker-workshop/shared?code&userId: what that account's
  // opening of the link is answered.
  app.get('/__test/sticker-workshop/shared', ({ query }) => sharedPack(String(query.code ?? ''), String(query.userId ?? '')));

  // The pack a sticker came from: a made pack holding it, else "Котики"
  // for the catalogue's pictures.
  app.get('/api/sticker-workshop/media/:id/pack', workshop(({ params, user }) => {
    const made = [...packs.values()].find((pack) => pack.items.some((item) => item.mediaId === params.id));
    if (made) return { pack: shown(made, user.id) };
    if (!WORKSHOP_MEDIA.some(([id]) => id === params.id)) throw failure(404, 'Набор не найден');
    return { pack: kotiki(user.id, installedOf(user.id).has('p-kotiki')) };
  }), auth);

  // 20 a page, the title searched without letter case; "pages" counts the
  // pages of what was found.
  app.get('/api/sticker-workshop/catalog', workshop(({ query, user }) => {
    const page = Math.max(1, Number.parseInt(query.page ?? '1', 10) || 1);
    const q = (query.q ?? '').trim().toLowerCase();
    const found = catalogFor(user.id).filter((pack) => pack.title.toLowerCase().includes(q));
    return { items: found.slice((page - 1) * CATALOG_PAGE, page * CATALOG_PAGE), pages: Math.ceil(found.length / CATALOG_PAGE) };
  }), auth);

  // A made pack is added by its author, by the link's token, or once it is
  // in the catalogue.
  app.post('/api/sticker-workshop/packs/:id/install', workshop(({ params, body, user }) => {
    const made = packs.get(params.id);
    if (params.id === 'p-secret' || made) {
      const open = made && (made.ownerId === user.id || made.reviewStatus === 'approved');
      const token = made ? made.shareCode : SECRET_SHARE_TOKEN;
      if (!open && (token === undefined || body?.shareToken !== token)) throw failure(403, 'Набор доступен только по ссылке');
    } else if (!catalog('').some((pack) => pack.id === params.id)) {
      throw failure(404, 'Набор не найден');
    }
    installedOf(user.id).add(params.id);
    return { ok: true };
  }), auth);

  // A made pack as the reader sees it: "owned" and "installed" are theirs,
  // the share token only its author's, the stickers without their media ids.
  const shown = ({ ownerId, ...pack }, userId) => {
    const view = { ...pack, owned: ownerId === userId, installed: installedOf(userId).has(pack.id),
      items: pack.items.map(({ mediaId, ...item }) => item) };
    if (ownerId !== userId) delete view.shareCode;
    return view;
  };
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
    return { pack: shown(pack, user.id), ...answer };
  });

  // A given pack, added to its owner's stickers when it says "installed".
  app.post('/__test/sticker-workshop/pack', ({ body }) => {
    const { owned, installed, ...pack } = body.pack;
    packs.set(pack.id, { revision: 1, reviewStatus: 'draft', items: [], ...pack, ownerId: body.ownerId });
    if (installed === true) installedOf(body.ownerId).add(pack.id);
    return { ok: true };
  });

  app.post('/api/sticker-workshop/packs', workshop(({ body, user }) => {
    const title = typeof body?.title === 'string' ? body.title.trim() : '';
    if (!title) throw failure(400, 'Введите название набора');
    created += 1;
    const pack = {
      id: `p-new-${created}`, title, description: String(body.description ?? ''), author: deps.store.user(user.id)?.username ?? '', tags: [],
      items: [], reviewStatus: 'draft', revision: 1, ownerId: user.id,
    };
    packs.set(pack.id, pack);
    installedOf(user.id).add(pack.id);
    return { pack: shown(pack, user.id) };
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
  // at most 60. The picture is kept and served at the item's "url".
  app.post('/api/sticker-workshop/packs/:id/items', workshop(({ params, headers, rawBody, user }) => {
    const pack = ownPack(params.id, user);
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    if (!form || !form.files.file) throw failure(400, 'Нужен файл');
    uploads.push({ packId: pack.id, order: form.order, fields: form.fields, fileName: form.files.file.name, size: form.files.file.bytes.length });
    if (Number(form.fields.expectedRevision) !== pack.revision) throw failure(409, 'Набор изменился. Откройте его заново.');
    if (pack.items.length >= 60) throw failure(400, 'В наборе может быть до 60 стикеров');
    const file = form.files.file;
    const mediaId = randomUUID();
    const extension = /\.([a-z0-9]+)$/i.exec(file.name)?.[1].toLowerCase() ?? '';
    pictures.set(mediaId, { bytes: file.bytes, type: PICTURE_TYPES[extension] ?? 'application/octet-stream' });
    pack.items.push({ id: `${pack.id}-s${pack.items.length + 1}`, url: madeMediaPath(mediaId), mediaId,
      label: form.fields.label ?? '', emoji: form.fields.emoji ?? '' });
    pack.revision += 1;
    return { pack: shown(pack, user.id) };
  }), { auth: true, maxBody: 9 * 1024 * 1024 });
  app.get('/__test/sticker-workshop/uploads', () => ({ ok: true, uploads }));

  app.delete('/api/sticker-workshop/packs/:id', workshop(({ params, body, user }) => {
    const pack = ownPack(params.id, user);
    if (body?.expectedRevision !== pack.revision) throw failure(409, 'Набор изменился. Откройте его заново.');
    packs.delete(pack.id);
    for (const item of pack.items) pictures.delete(item.mediaId);
    for (const added of installs.values()) added.delete(pack.id);
    return { ok: true };
  }), auth);

  // Removing a pack that is not added changes nothing and succeeds.
  app.delete('/api/sticker-workshop/library/:id', workshop(({ params, user }) => {
    installedOf(user.id).delete(params.id);
    return { ok: true };
  }), auth);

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
    const made = [...packs.values()].flatMap((pack) => pack.items).find((item) => item.mediaId === params.id);
    const known = WORKSHOP_MEDIA.some(([id, name]) => id === params.id && `${name}.webp` === params.file);
    const picture = made && made.url.endsWith(`/${params.file}`) ? pictures.get(params.id) : known ? { bytes: KOTIK, type: 'image/webp' } : null;
    if (!picture) throw failure(404, 'Файл не найден');
    res.writeHead(200, { 'content-type': picture.type, 'content-length': picture.bytes.length });
    res.end(picture.bytes);
  });
}
