// The service's public web pages that the app reads: the legal documents
// ("/about", "/privacy", "/terms", "/docs"), the feed's rules ("/recommendations"), the posts consents ("/posts-consent", "/internet-consent"), and "/site/<name>", pages of a
// stand-in for the open web that link previews fetch (tests give them an
// address of a public host through their own name lookup).
//
// "/public/windows/release.json" is the release manifest the Windows app's
// update offer reads; none is published until a test sets one.
//
// "/public/help/invite-<mode>-<n>.mp4" are the guide's demonstration
// videos, read without a bearer; none is published until a test sets one
// (tests make their own small clips).
//
// /__test/site replaces or adds a page until the next reset.

import { failure } from '../lib/app.mjs';

const page = (title, text) =>
  `<!DOCTYPE html>\n<html lang="ru">\n<head><meta charset="utf-8"><title>${title}</title></head>\n<body><h1>${title}</h1><p>${text}</p></body>\n</html>\n`;

const LEGAL = {
  '/about': page('О Velmina', 'Velmina — мессенджер для общения с близкими и коллегами.'),
  '/privacy': page('Политика конфиденциальности', 'Мы храним только то, что нужно для доставки сообщений.'),
  '/terms': page('Условия использования', 'Пользуясь Velmina, вы соглашаетесь с этими условиями.'),
  '/docs': page('Документы', 'Здесь собраны документы сервиса.'),
  '/recommendations': page('Рекомендации', 'Как лента постов подбирает публикации для вас.'),
  '/posts-consent': page('Согласие на распространение', 'Какие ваши материалы и кому показывают посты Velmina.'),
  '/internet-consent': page('Доступ в интернете', 'Что смогут открыть люди без аккаунта Velmina.'),
};

const PIECE = 64 * 1024;
const RELEASE_MANIFEST = '/public/windows/release.json';
const HELP_VIDEO = /^\/public\/help\/invite-[a-z]+-\d+\.mp4$/;

export default function siteRoutes(app, deps) {
  deps.sitePages = new Map();

  const serve = (path, res) => {
    const override = deps.sitePages.get(path);
    const fixed = LEGAL[path];
    if (!override && fixed === undefined) throw failure(404, 'Страница не найдена');
    const spec = override ?? { text: fixed };
    // A site that never answers: the request stays open until the client
    // gives up (the app's own time limit is what a test proves).
    if (spec.stall) return new Promise((resolve) => res.on('close', () => resolve(undefined)));
    let bytes = spec.base64 !== undefined ? Buffer.from(spec.base64, 'base64') : Buffer.from(spec.text ?? '', 'utf8');
    if (spec.padTo > bytes.length) bytes = Buffer.concat([bytes, Buffer.alloc(spec.padTo - bytes.length, 0x20)]);
    const headers = { 'content-type': spec.contentType ?? 'text/html; charset=utf-8', 'cache-control': 'no-store', ...(spec.headers ?? {}) };
    if (!spec.chunked) headers['content-length'] = bytes.length;
    res.writeHead(spec.status ?? 200, headers);
    for (let at = 0; at < bytes.length; at += PIECE) res.write(bytes.subarray(at, at + PIECE));
    res.end();
    return undefined;
  };

  for (const path of Object.keys(LEGAL)) app.get(path, ({ res }) => serve(path, res));
  app.get('/site/:name', ({ path, res }) => serve(path, res));
  // The Windows release manifest of the update offer: none published (404)
  // until a test sets one through /__test/site.
  app.get(RELEASE_MANIFEST, ({ res }) => serve(RELEASE_MANIFEST, res));
  app.get('/public/help/:name', ({ path, res }) => {
    if (!HELP_VIDEO.test(path)) throw failure(404, 'Файл не найден');
    return serve(path, res);
  });

  // {"path", "status"?, "contentType"?, "text"? | "base64"?, "padTo"?,
  //  "chunked"?, "headers"?, "stall"?}: the page at that path until the
  //  next reset. "stall" never answers; "status" 302 with a "location"
  //  header redirects; "contentType" serves the wrong type; "text" "" and
  //  no "base64" serve no body.
  app.post('/__test/site', ({ body }) => {
    const path = typeof body?.path === 'string' ? body.path : '';
    if (!(path in LEGAL) && path !== RELEASE_MANIFEST && !/^\/site\/[^/]+$/.test(path) && !HELP_VIDEO.test(path)) {
      throw failure(400, `path must be a legal page, ${RELEASE_MANIFEST}, /site/<name> or a help video`);
    }
    const padTo = body.padTo ?? 0;
    if (!Number.isInteger(padTo) || padTo < 0 || padTo > 8 * 1024 * 1024) throw failure(400, 'padTo must be an integer up to 8 MiB');
    deps.sitePages.set(path, {
      status: Number.isInteger(body.status) ? body.status : 200,
      contentType: typeof body.contentType === 'string' ? body.contentType : undefined,
      text: typeof body.text === 'string' ? body.text : undefined,
      base64: typeof body.base64 === 'string' ? body.base64 : undefined,
      padTo,
      chunked: body.chunked === true,
      stall: body.stall === true,
      headers: body.headers && typeof body.headers === 'object' ? body.headers : {},
    });
    return { ok: true };
  });
}
