// A small JSON router over node:https. A route is one function of a context:
//
//   app.get('/api/chats/:id', ({ params, user }) => ({ ... }), { auth: true });
//
// It returns the JSON body of a 200 answer, or reply(status, body), or throws
// new HttpError(status, body). Every route outside /__test/ is logged and
// passes the fault switches before its handler runs.

import { STATUS_CODES } from 'node:http';

import { matches, parseSelector } from './faults.mjs';

export const MiB = 1024 * 1024;
export const DEFAULT_MAX_BODY = MiB;
const LOGGED_TEXT_LIMIT = 64 * 1024;
const CONTROL_PREFIX = '/__test/';

export class Reply {
  constructor(status, body, headers = {}) {
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export function reply(status, body, headers) {
  return new Reply(status, body, headers);
}

// Bytes answered as they are (a 200 of application/octet-stream), through
// the same road as a JSON answer, so that a fault can hold them back too.
export class BytesReply {
  constructor(bytes) {
    this.bytes = bytes;
  }
}

export function bytesReply(bytes) {
  return new BytesReply(bytes);
}

export class HttpError extends Error {
  constructor(status, body) {
    super(typeof body?.error === 'string' ? body.error : STATUS_CODES[status]);
    this.status = status;
    this.body = body ?? { success: false, error: STATUS_CODES[status] ?? 'Error' };
  }
}

export function failure(status, error, extra = {}) {
  return new HttpError(status, { success: false, error, ...extra });
}

function isLoopback(address) {
  return typeof address === 'string' && (address.startsWith('127.') || address === '::1' || address.startsWith('::ffff:127.'));
}

function compile(pattern) {
  if (!pattern.startsWith('/')) throw new Error(`route ${pattern} must start with /`);
  const segments = pattern.split('/');
  return (path) => {
    const parts = path.split('/');
    if (parts.length !== segments.length) return null;
    const params = {};
    for (let i = 0; i < parts.length; i++) {
      if (segments[i].startsWith(':')) {
        if (!parts[i]) return null;
        params[segments[i].slice(1)] = decodeURIComponent(parts[i]);
      } else if (segments[i] !== parts[i]) {
        return null;
      }
    }
    return params;
  };
}

function sendJson(res, status, body, headers = {}) {
  if (res.headersSent || res.destroyed) return;
  const text = body === undefined ? '' : JSON.stringify(body);
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': Buffer.byteLength(text),
    'cache-control': 'no-store',
    ...headers,
  });
  res.end(text);
}

class BodyTooLarge extends Error {}

// How much of an over-size body is read and thrown away before answering.
const DRAIN_LIMIT = 64 * 1024 * 1024;

function drain(req, limit) {
  return new Promise((resolve) => {
    let size = 0;
    req.removeAllListeners('data');
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        req.destroy();
        resolve();
      }
    });
    req.on('end', resolve);
    req.on('error', resolve);
    req.on('close', resolve);
    req.resume();
  });
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > limit) return reject(new BodyTooLarge());
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        req.removeAllListeners('data');
        req.pause();
        reject(new BodyTooLarge());
      } else {
        chunks.push(chunk);
      }
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// Bodies are JSON unless they plainly are not (uploads); a mislabelled JSON
// body is still read, and anything else that fails to parse is a 400.
function isJsonType(contentType) {
  const mime = (contentType ?? '').split(';')[0].trim().toLowerCase();
  return !/^(multipart\/|application\/octet-stream$|image\/|video\/|audio\/)/.test(mime);
}

// { value } when the body is absent or good JSON, { error } when it is not.
function parseJsonBody(raw, contentType) {
  if (raw.length === 0) return { value: null };
  if (!isJsonType(contentType)) return { value: null };
  try {
    return { value: JSON.parse(raw.toString('utf8')) };
  } catch {
    return { error: 'Bad JSON' };
  }
}

function loggedBody(raw, parsed) {
  if (raw.length === 0) return null;
  if (parsed.value !== null && parsed.value !== undefined) return parsed.value;
  return raw.length <= LOGGED_TEXT_LIMIT ? raw.toString('utf8') : { bytes: raw.length };
}

export class App {
  constructor({ faults, tokens, store, log = (line) => process.stderr.write(`${line}\n`) }) {
    this.faults = faults;
    this.tokens = tokens;
    this.store = store;
    this.log = log;
    this.routes = [];
    this.hanging = new Set();
    // Answers held by a "hold" fault: {method, paths, res, send}, oldest first.
    this.held = [];
    // Functions (req, res, method, path) that see a request before its body
    // is read (a connection cut mid-body); true when one took it over.
    this.rawHooks = [];
  }

  // options: auth (Bearer access token required; ctx.user set),
  //          maxBody (bytes; default 1 MiB).
  route(method, pattern, handler, { auth = false, maxBody = DEFAULT_MAX_BODY } = {}) {
    this.routes.push({ method, pattern, match: compile(pattern), handler, auth, maxBody, control: pattern.startsWith(CONTROL_PREFIX) });
    return this;
  }
  get(pattern, handler, options) { return this.route('GET', pattern, handler, options); }
  post(pattern, handler, options) { return this.route('POST', pattern, handler, options); }
  put(pattern, handler, options) { return this.route('PUT', pattern, handler, options); }
  patch(pattern, handler, options) { return this.route('PATCH', pattern, handler, options); }
  delete(pattern, handler, options) { return this.route('DELETE', pattern, handler, options); }

  #find(method, path) {
    for (const route of this.routes) {
      if (route.method !== method) continue;
      const params = route.match(path);
      if (params) return { route, params };
    }
    return null;
  }

  // Requests held open by a "never answer" fault; dropped at shutdown.
  dropHanging() {
    for (const res of this.hanging) res.destroy();
    this.hanging.clear();
    this.dropHeld();
  }

  dropHeld() {
    for (const { res } of this.held.splice(0)) res.destroy();
  }

  // Sends the held answers of the requests the route selects (all of them
  // without one); how many went.
  releaseHeld(routeText) {
    const selector = routeText ? parseSelector(routeText) : null;
    const due = this.held.filter((entry) => !selector || matches(selector, entry.method, entry.paths));
    this.held = this.held.filter((entry) => !due.includes(entry));
    for (const { res, send } of due) if (!res.destroyed) send();
    return due.length;
  }

  listener() {
    return (req, res) => {
      this.#handle(req, res).catch((err) => {
        this.log(`test server: ${req.method} ${req.url}: ${err?.stack ?? err}`);
        sendJson(res, 500, { success: false, error: 'Internal error' });
      });
    };
  }

  async #handle(req, res) {
    const method = req.method.toUpperCase();
    let url;
    let found;
    try {
      url = new URL(req.url, 'https://127.0.0.1');
      found = this.#find(method, url.pathname);
    } catch {
      return sendJson(res, 400, { success: false, error: 'Bad request path' });
    }
    const path = url.pathname;
    for (const hook of this.rawHooks) if (hook(req, res, method, path)) return;
    const control = path.startsWith(CONTROL_PREFIX);
    if (control && !isLoopback(req.socket.remoteAddress)) {
      return sendJson(res, 403, { success: false, error: 'Forbidden' });
    }

    let raw;
    try {
      raw = await readBody(req, found?.route.maxBody ?? DEFAULT_MAX_BODY);
    } catch (err) {
      if (!(err instanceof BodyTooLarge)) throw err;
      // Answer once the client has finished sending: closing while it still
      // writes makes it fail with EPIPE before it reads the 413.
      await drain(req, DRAIN_LIMIT);
      return sendJson(res, 413, { success: false, error: 'Payload too large' }, { connection: 'close' });
    }
    const parsed = parseJsonBody(raw, req.headers['content-type']);
    const query = Object.fromEntries(url.searchParams);
    // A fault that lets the route work and then loses its answer.
    let lostAnswer = null;
    const faultPaths = [path, found?.route.pattern].filter(Boolean);

    if (!control) {
      this.faults.record({
        method,
        path,
        route: found?.route.pattern ?? null,
        query,
        headers: { ...req.headers },
        body: loggedBody(raw, parsed),
        bodyBytes: raw.length,
        at: new Date().toISOString(),
      });
      const fault = this.faults.take(method, faultPaths);
      if (fault?.afterRoute) lostAnswer = fault;
      else if (fault && !(await this.#applyFault(fault, res))) return;
    }

    if (!found) return sendJson(res, 404, { success: false, error: 'Not found' });
    if (parsed.error) return sendJson(res, 400, { success: false, error: parsed.error });

    const { route, params } = found;
    const ctx = { req, res, method, path, params, query, headers: req.headers, body: parsed.value, rawBody: raw, user: null, sessionId: null };
    try {
      if (route.auth) Object.assign(ctx, this.#authenticate(req));
      const result = await route.handler(ctx);
      if (lostAnswer?.hold) return this.#hold(res, method, faultPaths, () => this.#answer(res, result));
      if (lostAnswer) return this.#loseAnswer(lostAnswer, res);
      this.#answer(res, result);
    } catch (err) {
      if (!(err instanceof HttpError)) throw err;
      if (lostAnswer?.hold) return this.#hold(res, method, faultPaths, () => sendJson(res, err.status, err.body));
      if (lostAnswer) return this.#loseAnswer(lostAnswer, res);
      sendJson(res, err.status, err.body);
    }
  }

  #answer(res, result) {
    if (result instanceof BytesReply) {
      if (res.headersSent || res.destroyed) return;
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': result.bytes.length });
      return res.end(result.bytes);
    }
    if (result instanceof Reply) return sendJson(res, result.status, result.body, result.headers);
    if (!res.headersSent && !res.destroyed) sendJson(res, 200, result ?? { success: true });
  }

  // The route's own answer waits for /__test/release.
  #hold(res, method, paths, send) {
    this.held.push({ method, paths, res, send });
  }

  // The route's own answer never reaches the client.
  #loseAnswer(fault, res) {
    if (fault.status === null) res.destroy();
    else sendJson(res, fault.status, fault.body, fault.headers);
  }

  // false when the fault answered (or swallowed) the request.
  async #applyFault(fault, res) {
    if (fault.stallMs === -1) {
      this.hanging.add(res);
      res.on('close', () => this.hanging.delete(res));
      return false;
    }
    if (fault.stallMs > 0) {
      await new Promise((resolve) => setTimeout(resolve, fault.stallMs));
      if (res.destroyed) return false;
    }
    if (fault.status === null) return true;
    sendJson(res, fault.status, fault.body, fault.headers);
    return false;
  }

  #authenticate(req) {
    const header = req.headers.authorization ?? '';
    const m = /^Bearer\s+(\S+)$/i.exec(header);
    const verdict = m ? this.tokens.verify(m[1]) : { error: 'UNAUTHORIZED' };
    const user = verdict.id ? this.store.user(verdict.id) : null;
    if (!user) {
      const code = verdict.error ?? 'UNAUTHORIZED';
      throw failure(401, code === 'TOKEN_EXPIRED' ? 'Token expired' : 'Unauthorized', { code });
    }
    if (verdict.sid && this.store.session(verdict.sid)?.revoked) {
      throw failure(401, 'Session revoked', { code: 'SESSION_REVOKED' });
    }
    return { user, sessionId: verdict.sid };
  }
}
