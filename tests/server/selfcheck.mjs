#!/usr/bin/env node
// Self-check of the test server: starts it as a child process the way a test
// binary does and talks to it over real TLS and Socket.IO.
// Exit status 0 when every check passed; the last line is "N passed, N failed".

import { AsyncLocalStorage } from 'node:async_hooks';
import { spawn } from 'node:child_process';
import { createPublicKey, verify } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, isAbsolute, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { io as connectSocket } from 'socket.io-client';

const SERVER = join(dirname(fileURLToPath(import.meta.url)), 'server.mjs');
const CHECK_TIMEOUT_MS = 15000;

// Whether this machine has an IPv6 loopback at all (some containers have none).
const hasIpv6Loopback = await new Promise((resolve) => {
  const probe = createTcpServer();
  probe.once('error', () => resolve(false));
  probe.listen(0, '::1', () => probe.close(() => resolve(true)));
});
const ANNA = '6650a1f0c0ffee0000000001';

let passed = 0;
let failed = 0;

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  assert(a === e, `${what}: expected ${e}, got ${a}`);
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no result in ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

// The check a helper is called from. What a check opens (sockets, requests,
// servers) is closed when it ends, whichever way: a check that times out
// leaves its body waiting, and its own "finally" never runs. A body that
// outlives its check opens nothing more, so it cannot disturb the checks
// after it.
const running = new AsyncLocalStorage();
const outcomes = new WeakMap();

// Opens something for the running check, to be closed when that check ends.
function openForCheck(open, close) {
  const owner = running.getStore();
  if (owner?.ended) throw new Error('the check has ended');
  const opened = open();
  owner?.closers.push(() => close(opened));
  return opened;
}

// The body until `limit` (given the body's promise) settles; what it opened
// is closed then.
async function bounded(body, limit) {
  const owner = { ended: false, closers: [] };
  try {
    return await limit(running.run(owner, () => Promise.resolve().then(body)));
  } finally {
    owner.ended = true;
    for (const close of owner.closers.splice(0)) close();
  }
}

async function check(name, body) {
  try {
    await bounded(body, (run) => withTimeout(run, CHECK_TIMEOUT_MS, name));
    passed++;
    console.log(`ok   ${name}`);
  } catch (err) {
    failed++;
    console.log(`FAIL ${name}: ${err?.message ?? err}`);
  }
}

// ---- server process ---------------------------------------------------------

function startServer(args = []) {
  const child = openForCheck(
    () => spawn(process.execPath, [SERVER, ...args], { stdio: ['pipe', 'pipe', 'pipe'] }),
    (started) => { if (started.exitCode === null && started.signalCode === null) started.kill('SIGKILL'); },
  );
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const info = new Promise((resolve, reject) => {
    lines.once('line', (line) => {
      try { resolve(JSON.parse(line)); } catch (err) { reject(new Error(`bad first line ${line}: ${err.message}`)); }
    });
    child.once('exit', (code) => reject(new Error(`server exited (${code}) before its line: ${stderr}`)));
  });
  let extraStdout = '';
  lines.on('line', (line) => { extraStdout += `${line}\n`; });
  return {
    child,
    exited,
    info: withTimeout(info, 15000, 'server start'),
    extraStdout: () => extraStdout.split('\n').slice(1).join('\n'),
    stderr: () => stderr,
  };
}

// ---- HTTPS ------------------------------------------------------------------

function call(info, method, path, { body, rawBody, trust = true, host = '127.0.0.1', lookup, timeoutMs = 5000, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const payload = rawBody ?? (body === undefined ? undefined : JSON.stringify(body));
    const req = openForCheck(() => httpsRequest({
      host,
      ...(lookup ? { lookup } : {}),
      port: info.port,
      method,
      path,
      agent: false,
      ...(trust ? { ca: readFileSync(info.ca) } : {}),
      headers: { ...(payload === undefined ? {} : { 'content-type': 'application/json', 'content-length': Buffer.byteLength(payload) }), ...headers },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json = null;
        try { json = JSON.parse(text); } catch { /* not JSON */ }
        resolve({ status: res.statusCode, json, text, bytes: Buffer.concat(chunks) });
      });
    }), (opened) => opened.destroy());
    req.setTimeout(timeoutMs, () => req.destroy(Object.assign(new Error('timed out'), { code: 'TIMEOUT' })));
    req.on('error', reject);
    req.end(payload);
  });
}

function verifyDocument(doc) {
  const raw = Buffer.from(doc.publicKey, 'base64');
  assert(raw.length === 65 && raw[0] === 4, 'publicKey is not a 65-byte uncompressed point');
  const key = createPublicKey({
    key: { kty: 'EC', crv: 'P-256', x: raw.subarray(1, 33).toString('base64url'), y: raw.subarray(33).toString('base64url') },
    format: 'jwk',
  });
  const signature = Buffer.from(doc.signature, 'base64');
  assert(signature.length === 64, 'signature is not 64 bytes');
  return (text) => verify('sha256', Buffer.from(text, 'utf8'), { key, dsaEncoding: 'ieee-p1363' }, signature);
}

// ---- Socket.IO --------------------------------------------------------------

function openSocket(info, token) {
  const socket = openForCheck(() => connectSocket(info.origin, {
    transports: ['websocket'],
    auth: { token },
    ca: readFileSync(info.ca),
    forceNew: true,
    reconnection: false,
    timeout: 5000,
  }), (opened) => opened.close());
  // The outcome is heard from the start: a check that opens two sockets and
  // waits for the first would otherwise miss the second's "connect" when
  // that one happens to connect first, and wait for it forever.
  outcomes.set(socket, new Promise((resolve) => {
    socket.once('connect', () => resolve({ connected: true }));
    socket.once('connect_error', (err) => resolve({ connected: false, message: err.message }));
  }));
  return socket;
}

function connectOutcome(socket) {
  return outcomes.get(socket);
}

function ack(socket, event, ...args) {
  return new Promise((resolve) => socket.emit(event, ...args, (...values) => resolve(values)));
}

// ---- checks -----------------------------------------------------------------

async function main() {
  const server = startServer();
  const info = await server.info;

  await check('the JSON line names port, origin, CA and key', () => {
    assert(Number.isInteger(info.port) && info.port > 0, 'port');
    assertEqual(info.origin, `https://127.0.0.1:${info.port}`, 'origin');
    assert(isAbsolute(info.ca) && existsSync(info.ca), 'ca is not an absolute existing path');
    const key = Buffer.from(info.endpointsPublicKey, 'base64');
    assert(key.length === 65 && key[0] === 4, 'endpointsPublicKey is not a 65-byte point');
    assertEqual(Object.keys(info).sort(), ['ca', 'endpointsPublicKey', 'origin', 'port'], 'keys');
  });

  // "localhost" as a stock Debian 12 resolves it for Node 18: ::1 alone,
  // whatever this machine's hosts file says.
  const localhostAsIpv6 = (hostname, opts, done) => (opts.all ? done(null, [{ address: '::1', family: 6 }]) : done(null, '::1', 6));
  await check('health answers over TLS trusting only the printed CA (IP, localhost, localhost as ::1)', async () => {
    for (const [name, host, lookup] of [['127.0.0.1', '127.0.0.1'], ['localhost', 'localhost'], ['localhost as ::1', 'localhost', localhostAsIpv6]]) {
      if (lookup && !hasIpv6Loopback) continue;
      const res = await call(info, 'GET', '/api/cluster/health', { host, lookup });
      assertEqual([res.status, res.json], [200, { ok: true }], name);
    }
  });

  await check('a client that does not trust the CA is refused', async () => {
    const err = await call(info, 'GET', '/api/cluster/health', { trust: false }).then(() => null, (e) => e);
    assert(err, 'request succeeded without trusting the CA');
    assert(/CERT|SIGNATURE|ISSUER/.test(err.code ?? ''), `unexpected error ${err.code}`);
  });

  await check('the endpoint list is signed by the printed key', async () => {
    const { status, json } = await call(info, 'GET', '/api/client/endpoints');
    assertEqual(status, 200, 'status');
    assertEqual(json.publicKey, info.endpointsPublicKey, 'publicKey');
    assertEqual(JSON.parse(json.payload), { v: 1, api: [info.origin] }, 'payload');
    const verifies = verifyDocument(json);
    assert(verifies(json.payload), 'signature does not verify');
    assert(!verifies(json.payload.replace('"v":1', '"v":2')), 'signature verifies a changed payload');
  });

  await check('the served list can be replaced and signed by a foreign key', async () => {
    const api = ['https://backup.velmina.test', info.origin];
    let res = await call(info, 'POST', '/__test/endpoints', { body: { v: 7, api, signWith: 'foreign' } });
    assertEqual(res.status, 200, 'set status');
    res = await call(info, 'GET', '/api/client/endpoints');
    assert(res.json.publicKey !== info.endpointsPublicKey, 'foreign list carries the own key');
    assert(verifyDocument(res.json)(res.json.payload), 'foreign signature does not verify with its key');
    assertEqual(JSON.parse(res.json.payload), { v: 7, api }, 'payload');
    await call(info, 'POST', '/__test/endpoints', { body: { v: 8, api } });
    res = await call(info, 'GET', '/api/client/endpoints');
    assertEqual(res.json.publicKey, info.endpointsPublicKey, 'own key back');
    res = await call(info, 'POST', '/__test/endpoints', { body: { v: 1, api, signWith: 'mine' } });
    assertEqual(res.status, 400, 'unknown signer');
    await call(info, 'POST', '/__test/reset');
    res = await call(info, 'GET', '/api/client/endpoints');
    assertEqual(JSON.parse(res.json.payload), { v: 1, api: [info.origin] }, 'payload after reset');
  });

  await check('a fault answers N requests, then the route works; the log shows them all', async () => {
    await call(info, 'POST', '/__test/reset');
    let res = await call(info, 'POST', '/__test/fault', { body: { route: 'GET /api/cluster/health', status: 503, times: 2 } });
    assertEqual(res.status, 200, 'fault accepted');
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await call(info, 'GET', '/api/cluster/health')).status);
    assertEqual(statuses, [503, 503, 200], 'statuses');
    res = await call(info, 'GET', `/__test/requests?route=${encodeURIComponent('GET /api/cluster/health')}`);
    assertEqual(res.json.requests.length, 3, 'logged requests');
    assertEqual(res.json.requests[0].method, 'GET', 'logged method');
    res = await call(info, 'POST', '/__test/fault', { body: { route: '/api/auth/login', status: 429, body: { error: 'slow down' } } });
    res = await call(info, 'POST', '/api/auth/login', { body: { email: 'x', password: 'y' } });
    assertEqual([res.status, res.json], [429, { error: 'slow down' }], 'custom fault body');
    res = await call(info, 'GET', '/__test/requests?route=/api/auth/login');
    assertEqual(res.json.requests[0].body, { email: 'x', password: 'y' }, 'logged body');
  });

  await check('a stalled request is answered late; a hung one never', async () => {
    await call(info, 'POST', '/__test/fault', { body: { route: '/api/cluster/health', stallMs: 100 } });
    const res = await call(info, 'GET', '/api/cluster/health');
    assertEqual(res.status, 200, 'stalled status');
    await call(info, 'POST', '/__test/fault', { body: { route: '/api/cluster/health', stallMs: -1 } });
    const err = await call(info, 'GET', '/api/cluster/health', { timeoutMs: 400 }).then(() => null, (e) => e);
    assertEqual(err?.code, 'TIMEOUT', 'hung request');
    assertEqual((await call(info, 'GET', '/api/cluster/health')).status, 200, 'next request');
  });

  await check('a held answer comes after the route worked, once released', async () => {
    await call(info, 'POST', '/__test/fault', { body: { route: 'POST /api/auth/forgot-password', afterRoute: true, hold: true } });
    let answered = null;
    const held = call(info, 'POST', '/api/auth/forgot-password', { body: { email: 'anna@velmina.test' } }).then((res) => (answered = res));
    while ((await call(info, 'GET', '/__test/requests?route=/api/auth/forgot-password')).json.requests.length === 0);
    assertEqual(answered, null, 'held until released');
    const codes = await call(info, 'GET', `/__test/codes?userId=${ANNA}`);
    assert(codes.json.codes.passwordReset, 'the route did its work before its answer went');
    const released = await call(info, 'POST', '/__test/release', { body: { route: '/api/auth/forgot-password' } });
    assertEqual(released.json.released, 1, 'one answer released');
    assertEqual((await held).status, 200, "the route's own answer");
    const bad = await call(info, 'POST', '/__test/fault', { body: { route: '/x', hold: true } });
    assertEqual(bad.status, 400, 'hold without afterRoute');
  });

  await check('bad input gets 4xx answers and the server stays up', async () => {
    const cases = [
      ['POST', '/__test/reset', { rawBody: '{"email": ' }, 400],
      ['POST', '/api/auth/login', { rawBody: '{"email": ' }, 400],
      ['POST', '/api/auth/login', { rawBody: JSON.stringify({ pad: 'x'.repeat(1024 * 1024) }) }, 413],
      ['GET', '/api/nothing/here', {}, 404],
      ['GET', '/api/%E0%A4%A', {}, 404],
      ['POST', '/__test/fault', { body: { route: 'health', status: 503 } }, 400],
      ['POST', '/__test/fault', { body: { route: '/x', status: 503, times: 0 } }, 400],
      ['POST', '/__test/fault', { body: { route: '/x' } }, 400],
      ['POST', '/__test/fault', { rawBody: '[1,2' }, 400],
      ['POST', '/__test/socket/emit', { body: { userId: ANNA, event: 'connect' } }, 400],
    ];
    for (const [method, path, opts, status] of cases) {
      const res = await call(info, method, path, opts);
      assertEqual(res.status, status, `${method} ${path} ${opts.rawBody?.slice(0, 20) ?? JSON.stringify(opts.body ?? '')}`);
    }
    assertEqual((await call(info, 'GET', '/api/cluster/health')).status, 200, 'still up');
  });

  let token;
  await check('sign-in with a sample account gives HS256 tokens for that user', async () => {
    let res = await call(info, 'POST', '/api/auth/login', { body: { email: 'anna@velmina.test', password: 'velmina-test' } });
    assertEqual(res.status, 200, 'status');
    assertEqual([res.json.success, res.json.user.id, res.json.user._id, res.json.user.username], [true, ANNA, ANNA, 'Анна Смирнова'], 'user');
    token = res.json.token;
    const [header, payload] = token.split('.').slice(0, 2).map((p) => JSON.parse(Buffer.from(p, 'base64url')));
    assertEqual(header.alg, 'HS256', 'alg');
    assertEqual(payload.id, ANNA, 'token id');
    assert(payload.exp > Date.now() / 1000, 'token already expired');
    assert(typeof res.json.refreshToken === 'string' && res.json.refreshToken !== token, 'refresh token');
    res = await call(info, 'POST', '/api/auth/login', { body: { phone: '+7 (900) 111-22-33', password: 'velmina-test' } });
    assertEqual(res.json.user?.id, ANNA, 'by phone');
    res = await call(info, 'POST', '/api/auth/login', { body: { login: 'boris', password: 'wrong' } });
    assertEqual([res.status, res.json.success], [401, false], 'wrong password');
  });

  await check('a socket that connects before its outcome is asked for still tells it', async () => {
    // Two sockets, the second asked about only after it has connected: the
    // order in which two connections complete is the network's, not ours.
    const early = openSocket(info, token);
    await new Promise((resolve) => (early.connected ? resolve() : early.once('connect', resolve)));
    await new Promise((resolve) => setImmediate(resolve));
    assertEqual(await withTimeout(connectOutcome(early), 2000, 'outcome'), { connected: true }, 'outcome after connect');
  });

  await check('a check that runs out of time closes what it opened and opens nothing more', async () => {
    await call(info, 'POST', '/__test/reset');
    await call(info, 'POST', '/__test/fault', { body: { route: 'POST /api/auth/forgot-password', afterRoute: true, hold: true } });
    // The body's time runs out while its request is held: as a timer would
    // end it, but only once it is surely waiting there.
    const held = async () => {
      while ((await call(info, 'GET', '/__test/requests?route=/api/auth/forgot-password')).json.requests.length === 0);
      throw new Error('out of time');
    };
    let wentOn;
    const late = new Promise((resolve) => { wentOn = resolve; });
    const outcome = await bounded(async () => {
      assertEqual(await connectOutcome(openSocket(info, token)), { connected: true }, 'connect');
      // Held until the end of the check closes the request.
      await call(info, 'POST', '/api/auth/forgot-password', { body: { email: 'anna@velmina.test' } }).catch(() => {});
      wentOn(await call(info, 'POST', '/__test/reset').then(() => 'sent', (err) => err.message));
    }, (run) => Promise.race([run, held()])).then(() => 'finished', (err) => err.message);
    assertEqual(outcome, 'out of time', 'the body ran out of time');
    assertEqual(await late, 'the check has ended', 'a step after the end');
    let sockets = -1;
    for (let i = 0; i < 200 && sockets !== 0; i++) {
      sockets = (await call(info, 'POST', '/__test/socket/emit', { body: { userId: ANNA, event: 'probe' } })).json.sockets;
    }
    assertEqual(sockets, 0, 'sockets of the ended check');
    await call(info, 'POST', '/__test/reset');
  });

  await check('a socket with a valid token joins, echoes, receives and is kicked', async () => {
    const socket = openSocket(info, token);
    try {
      assertEqual(await connectOutcome(socket), { connected: true }, 'connect');
      assertEqual(await ack(socket, 'echo', { a: 1 }, 'два'), [{ a: 1 }, 'два'], 'echo');
      assertEqual(await ack(socket, 'echo_multi', [null, { ok: true }, 3]), [null, { ok: true }, 3], 'echo_multi');
      const received = new Promise((resolve) => socket.once('receive_message', (...args) => resolve(args)));
      let res = await call(info, 'POST', '/__test/socket/emit', { body: { userId: ANNA, event: 'receive_message', args: [{ text: 'привет' }, 2] } });
      assertEqual(res.json.sockets, 1, 'sockets reached');
      assertEqual(await received, [{ text: 'привет' }, 2], 'emitted args');
      const gone = new Promise((resolve) => socket.once('disconnect', resolve));
      res = await call(info, 'POST', '/__test/socket/kick', { body: { userId: ANNA } });
      assertEqual(res.json.sockets, 1, 'sockets kicked');
      assertEqual(await gone, 'io server disconnect', 'disconnect reason');
    } finally {
      socket.close();
    }
  });

  await check('call signalling is relayed with its sender, an answer confirmed first, ends reach the partner', async () => {
    await call(info, 'POST', '/__test/reset');
    const BORIS = '6650a1f0c0ffee0000000002';
    const borisToken = (await call(info, 'POST', '/__test/token', { body: { userId: BORIS } })).json.token;
    const anna = openSocket(info, token);
    const boris = openSocket(info, borisToken);
    const next = (socket, event) => new Promise((resolve) => socket.once(event, resolve));
    try {
      assertEqual(await connectOutcome(anna), { connected: true }, 'anna connects');
      assertEqual(await connectOutcome(boris), { connected: true }, 'boris connects');
      await call(info, 'POST', '/__test/calls', { body: { serverSessionId: 'srv-1' } });
      const offered = next(boris, 'call_offer');
      anna.emit('call_offer', { to: BORIS, chatId: 'c1', isVideo: false, callSessionId: 'm-1', offer: { sdp: 's', type: 'offer' } });
      const offer = await offered;
      assertEqual([offer.from, offer.fromName, offer.callSessionId], [ANNA, 'Анна Смирнова', 'm-1'], 'offer');
      const again = next(boris, 'call_offer');
      boris.emit('get_pending_offer');
      assertEqual((await again).callSessionId, 'srv-1', 'the waiting offer with the server\'s id');
      const order = [];
      const answered = new Promise((resolve) => {
        anna.once('call_accept_confirmed', () => order.push('confirmed'));
        anna.once('call_answer', (a) => { order.push('answer'); resolve(a); });
      });
      boris.emit('call_answer', { to: ANNA, chatId: 'c1', callSessionId: 'm-1', answer: { sdp: 'a', type: 'answer' } });
      assertEqual((await answered).from, BORIS, 'answer from');
      assertEqual(order, ['confirmed', 'answer'], 'confirmation first');
      assertEqual(await ack(boris, 'call_heartbeat', { to: ANNA }), [{ ok: true }], 'heartbeat');
      const ended = next(boris, 'call_ended_by_partner');
      anna.emit('call_hangup', { to: BORIS, chatId: 'c1', duration: '00:05', callSessionId: 'm-1' });
      assertEqual(await ended, { callSessionId: 'm-1', chatId: 'c1', from: ANNA, duration: '00:05' }, 'hang-up');
      await call(info, 'POST', '/__test/calls', { body: { callError: { message: 'Нет' } } });
      const failed = next(anna, 'call_error');
      anna.emit('call_offer', { to: BORIS, chatId: 'c1', callSessionId: 'm-2', offer: { sdp: 's', type: 'offer' } });
      assertEqual(await failed, { message: 'Нет', callSessionId: 'm-2' }, 'call_error');
      const res = await call(info, 'POST', '/api/calls/end', {
        body: { callId: BORIS, chatId: 'c1', callSessionId: 'm-1', source: 'screen' }, headers: { authorization: `Bearer ${token}` },
      });
      assertEqual(res.json, { success: true }, 'REST end');
    } finally {
      anna.close();
      boris.close();
    }
  });

  await check('socket faults answer, hold or swallow acknowledgements; events are logged; drop cuts the link', async () => {
    await call(info, 'POST', '/__test/reset');
    const socket = openSocket(info, token);
    try {
      assertEqual(await connectOutcome(socket), { connected: true }, 'connect');
      await call(info, 'POST', '/__test/socket/fault', { body: { event: 'send_message', ack: [null, { _id: 'm1' }] } });
      assertEqual(await ack(socket, 'send_message', { text: 'a' }), [null, { _id: 'm1' }], 'scripted ack');
      await call(info, 'POST', '/__test/socket/fault', { body: { event: 'send_message', ack: ['late'], hold: true } });
      const held = ack(socket, 'send_message', { text: 'b' });
      let res = await call(info, 'GET', '/__test/socket/events?event=send_message');
      while (res.json.events.length < 2) res = await call(info, 'GET', '/__test/socket/events?event=send_message');
      assertEqual(res.json.events.map((e) => [e.userId, e.args, e.withAck]), [[ANNA, [{ text: 'a' }], true], [ANNA, [{ text: 'b' }], true]], 'logged events');
      res = await call(info, 'POST', '/__test/socket/release', { body: {} });
      assertEqual(res.json.released, 1, 'released');
      assertEqual(await held, ['late'], 'held ack');
      await call(info, 'POST', '/__test/socket/fault', { body: { event: 'echo' } });
      const swallowed = await withTimeout(ack(socket, 'echo', 1), 300, 'swallowed').then(() => false, () => true);
      assert(swallowed, 'a fault without ack must never answer');
      assertEqual(await ack(socket, 'echo', 2), [2], 'echo after the fault');
      res = await call(info, 'POST', '/__test/socket/fault', { body: { event: 'echo', ack: 'x' } });
      assertEqual(res.status, 400, 'ack must be a list');
      const gone = new Promise((resolve) => socket.once('disconnect', resolve));
      res = await call(info, 'POST', '/__test/socket/drop', { body: { userId: ANNA } });
      assertEqual(res.json.sockets, 1, 'sockets dropped');
      assertEqual(await gone, 'transport close', 'disconnect reason');
      await call(info, 'POST', '/__test/reset');
      res = await call(info, 'GET', '/__test/socket/events');
      assertEqual(res.json.events, [], 'log after reset');
    } finally {
      socket.close();
    }
  });

  await check('a socket with a bad or expired token is refused', async () => {
    const expired = (await call(info, 'POST', '/__test/token', { body: { userId: ANNA, expiresIn: -60 } })).json.token;
    const refresh = (await call(info, 'POST', '/__test/token', { body: { userId: ANNA } })).json.refreshToken;
    const forged = `${token.slice(0, -4)}AAAA`;
    const cases = [[undefined, 'UNAUTHORIZED'], ['junk', 'UNAUTHORIZED'], [forged, 'UNAUTHORIZED'], [refresh, 'UNAUTHORIZED'], [expired, 'TOKEN_EXPIRED']];
    for (const [bad, message] of cases) {
      const socket = openSocket(info, bad);
      try {
        assertEqual(await connectOutcome(socket), { connected: false, message }, `token ${String(bad).slice(0, 12)}`);
      } finally {
        socket.close();
      }
    }
  });

  await check('sign-in variants, refresh with its refusal codes, sessions and revocation', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const bearer = (t) => ({ authorization: `Bearer ${t}` });
    const login = (email) => call(info, 'POST', '/api/auth/login', { body: { email, password: 'velmina-test' }, headers: { 'x-device-name': 'Probe' } });
    const first = (await login('anna@velmina.test')).json;
    const second = (await login('anna@velmina.test')).json;
    let res = await call(info, 'GET', '/api/users/sessions', { headers: bearer(first.token) });
    assertEqual(res.json.sessions.map((s) => [s.deviceName, s.current]), [['Probe', true], ['Probe', false]], 'sessions');
    res = await call(info, 'POST', '/api/auth/refresh', { body: { refreshToken: second.refreshToken } });
    assert(res.status === 200 && res.json.accessToken && res.json.refreshToken, 'refresh pair');
    res = await call(info, 'GET', '/api/auth/me', { headers: bearer(res.json.accessToken) });
    assertEqual(res.json.user.id, ANNA, 'me with the refreshed token');
    res = await call(info, 'DELETE', '/api/users/sessions/actions/revoke-others', { headers: bearer(first.token) });
    res = await call(info, 'POST', '/api/auth/refresh', { body: { refreshToken: second.refreshToken } });
    assertEqual([res.status, res.json.code], [401, 'SESSION_REVOKED'], 'revoked session');
    res = await call(info, 'GET', '/api/auth/me', { headers: bearer(second.token) });
    assertEqual([res.status, res.json.code], [401, 'SESSION_REVOKED'], 'revoked access token');
    res = await call(info, 'POST', '/api/auth/refresh', { body: { refreshToken: first.token } });
    assertEqual(res.json.code, 'REFRESH_INVALID', 'an access token is no refresh token');
    // Two-factor: switch it on with the mailed code, then sign in with a second code.
    await call(info, 'POST', '/api/users/2fa/request', { body: { enabled: true }, headers: bearer(first.token) });
    let codes = (await call(info, 'GET', `/__test/codes?userId=${ANNA}`)).json.codes;
    res = await call(info, 'POST', '/api/users/2fa/confirm', { body: { enabled: true, code: codes.twoFactor }, headers: bearer(first.token) });
    assertEqual(res.json.twoFactorEnabled, true, '2fa on');
    res = await login('anna@velmina.test');
    assertEqual(res.json, { success: false, require2FA: true, userId: ANNA }, '2fa required');
    codes = (await call(info, 'GET', `/__test/codes?userId=${ANNA}`)).json.codes;
    res = await call(info, 'POST', '/api/auth/login-2fa', { body: { userId: ANNA, code: codes.login2fa } });
    assertEqual([res.status, res.json.user?.id], [200, ANNA], '2fa sign-in');
    // A new account must confirm its address first.
    res = await call(info, 'POST', '/api/auth/register', { body: { email: 'new@velmina.test', password: 'secret-1', username: null } });
    assertEqual(res.json, { success: true, requireVerification: true, email: 'new@velmina.test' }, 'register');
    res = await call(info, 'POST', '/api/auth/register', { body: { email: 'new@velmina.test', password: 'secret-1' } });
    assertEqual([res.status, res.json.code], [409, 'EMAIL_TAKEN'], 'register twice');
    res = await call(info, 'POST', '/api/auth/login', { body: { email: 'new@velmina.test', password: 'secret-1' } });
    assertEqual(res.json.requireVerification, true, 'unverified sign-in');
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    res = await login('anna@velmina.test');
    assertEqual(res.json.success, true, 'reset store: 2fa off again');
  });

  await check('a fault can carry headers (a redirect)', async () => {
    await call(info, 'POST', '/__test/fault', { body: { route: '/api/cluster/health', status: 302, headers: { location: '/api/cluster/health?moved=1' } } });
    const res = await call(info, 'GET', '/api/cluster/health');
    assertEqual(res.status, 302, 'status');
    const bad = await call(info, 'POST', '/__test/fault', { body: { route: '/x', status: 302, headers: { location: 1 } } });
    assertEqual(bad.status, 400, 'header values must be text');
  });

  await check('phone sign-in, phone of a user, phone search and the legal documents', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const phone = { 'x-velmina-phone': '1', 'x-phone-device': 'a'.repeat(43) };
    assertEqual((await call(info, 'GET', '/api/auth/phone/capabilities')).json.enabled, true, 'capabilities');
    const legal = { phoneConsent: true, smsConsent: true };
    let res = await call(info, 'POST', '/api/auth/phone/start', { body: { number: '+79001112233', country: 'RU', purpose: 'login', legal } });
    assertEqual(res.json.code, 'PHONE_DEVICE_REQUIRED', 'phone headers are required');
    res = await call(info, 'POST', '/api/auth/phone/start', { body: { number: '8 (900) 111-22-33', country: 'RU', purpose: 'login', legal }, headers: phone });
    const attempt = { attemptId: res.json.attemptId, attemptToken: res.json.attemptToken };
    assertEqual([res.json.state, typeof res.json.expiresAt, typeof res.json.retryAfter], ['otp', 'string', 'string'], 'an attempt');
    res = await call(info, 'POST', '/api/phone/confirmation/status', { body: attempt, headers: phone });
    assertEqual(res.json.state, 'otp', 'status');
    res = await call(info, 'POST', '/api/auth/phone/verify', { body: { ...attempt, code: 'x' }, headers: phone });
    assertEqual(res.status, 400, 'a wrong code');
    const { codes } = (await call(info, 'GET', `/__test/codes?userId=${attempt.attemptId}`)).json;
    res = await call(info, 'POST', '/api/auth/phone/verify', { body: { ...attempt, code: codes.phone }, headers: phone });
    assertEqual(res.json.state, 'verified', 'verified');
    res = await call(info, 'POST', '/api/auth/phone/finish', { body: attempt, headers: phone });
    assertEqual([res.status, res.json.user?.id], [200, ANNA], 'phone sign-in');
    const bearer = { authorization: `Bearer ${res.json.token}`, ...phone };
    res = await call(info, 'GET', `/api/users/${ANNA}/phone`, { headers: bearer });
    assertEqual(res.json, { number: '+79001112233' }, 'phone of a user');
    res = await call(info, 'POST', '/api/contacts/phone-search', { body: { number: '+79004445566', country: 'RU' }, headers: bearer });
    assertEqual(res.json.user?.handle, 'boris', 'phone search');
    // A new number registers an account once it has a name; "verified" at start needs no code.
    await call(info, 'POST', '/__test/phone/attempt', { body: { verifiedAtStart: true } });
    res = await call(info, 'POST', '/api/auth/phone/start', { body: { number: '9005550000', country: 'RU', purpose: 'register', legal: { ...legal, acceptTerms: true } }, headers: phone });
    const fresh = { attemptId: res.json.attemptId, attemptToken: res.json.attemptToken };
    assertEqual(res.json.state, 'verified', 'verified at start');
    res = await call(info, 'POST', '/api/auth/phone/finish', { body: fresh, headers: phone });
    assertEqual(res.json.code, 'USERNAME_REQUIRED', 'a new account needs a name');
    res = await call(info, 'POST', '/api/auth/phone/finish', { body: { ...fresh, username: 'Новый' }, headers: phone });
    assertEqual([res.status, res.json.user?.phone, res.json.user?.username], [200, '+79005550000', 'Новый'], 'phone registration');
    await call(info, 'POST', '/__test/phone/attempt', { body: { statusStatus: 410 } });
    res = await call(info, 'POST', '/api/auth/phone/status', { body: fresh, headers: phone });
    assertEqual(res.status, 410, 'a status switch');
    res = await call(info, 'GET', '/api/auth/phone/documents/terms');
    assert(res.status === 200 && res.text.startsWith('<!doctype html>'), 'document');
    await call(info, 'POST', '/__test/phone/document', { body: { id: 'terms', padTo: 2000000, chunked: true } });
    res = await call(info, 'GET', '/api/auth/phone/documents/terms');
    assertEqual([Buffer.byteLength(res.text), res.json], [2000000, null], 'padded document');
    await call(info, 'POST', '/__test/reset', {});
    assert((await call(info, 'GET', '/api/auth/phone/documents/terms')).text.length < 1000, 'reset restores the document');
  });

  await check('the admin log pages the admin routes\' events newest first, by kind, for administrators only', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const TEAM = '6650a1f0c0ffee00000000c3';
    const BORIS_ID = '6650a1f0c0ffee0000000002';
    const login = async (email) => (await call(info, 'POST', '/api/auth/login', { body: { email, password: 'velmina-test' } })).json.token;
    const anna = { authorization: `Bearer ${await login('anna@velmina.test')}` };
    for (let i = 0; i < 12; i += 1) {
      for (const action of ['promote', 'demote']) {
        await call(info, 'POST', `/api/chats/${TEAM}/participants`, { body: { userId: BORIS_ID, action }, headers: anna });
      }
    }
    await call(info, 'POST', `/api/chats/${TEAM}/participants`, { body: { userId: BORIS_ID, action: 'remove' }, headers: anna });
    let res = await call(info, 'GET', `/api/chats/${TEAM}/admin-log`, { headers: anna });
    assertEqual([res.status, res.json.events.length, res.json.events[0].action, typeof res.json.next], [200, 20, 'member_remove', 'string'], 'first page');
    assertEqual(Object.keys(res.json.events[0].actor).sort(), ['_id', 'avatar', 'name'], 'actor');
    res = await call(info, 'GET', `/api/chats/${TEAM}/admin-log?before=${res.json.next}`, { headers: anna });
    assertEqual([res.json.events.length, res.json.next], [5, null], 'the older page ends the log');
    res = await call(info, 'GET', `/api/chats/${TEAM}/admin-log?kind=members`, { headers: anna });
    assertEqual([res.json.events.map((e) => e.action), res.json.next], [['member_remove'], null], 'by kind');
    const boris = { authorization: `Bearer ${await login('boris@velmina.test')}` };
    res = await call(info, 'GET', `/api/chats/${TEAM}/admin-log`, { headers: boris });
    assertEqual(res.status, 404, 'a removed member');
  });

  await check('the large account lists every chat, each private one with its peer\'s message', async () => {
    let res = await call(info, 'POST', '/__test/volume', { body: { chats: 10000, messages: 50 } });
    assertEqual(res.status, 200, 'seeded');
    res = await call(info, 'POST', '/api/auth/login', { body: { email: 'volume@velmina.test', password: 'velmina-test' } });
    const headers = { authorization: `Bearer ${res.json.token}` };
    res = await call(info, 'GET', '/api/chats', { headers, timeoutMs: 30000 });
    assertEqual(res.status, 200, 'list status');
    assertEqual(res.json.length, 10001, 'chats listed');
    const privates = res.json.filter((c) => c.type === 'private');
    assert(privates.every((c) => c.lastMessage && c.lastMessage.sender !== res.json[0].owner), 'a private chat without its message');
    assert(privates.every((c) => c.isArchived === false && c.markedUnread === false), 'per-member state missing');
    const group = res.json.find((c) => c.type === 'group');
    assertEqual(group.lastMessage?.content, 'Сообщение 50', 'the group\'s newest message');
  });

  await check('posts: the header, categories, an unpublished upload read back by its owner only, a stale revision, the captcha', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const token = (await call(info, 'POST', '/__test/token', { body: { userId: ANNA } })).json.token;
    const borisToken = (await call(info, 'POST', '/__test/token', { body: { userId: '6650a1f0c0ffee0000000002' } })).json.token;
    const as = (t, posts = true) => ({ authorization: `Bearer ${t}`, ...(posts ? { 'x-velmina-posts': '1' } : {}) });
    assertEqual((await call(info, 'GET', '/api/posts/categories', { headers: as(token, false) })).status, 400, 'without the header');
    const categories = await call(info, 'GET', '/api/posts/categories', { headers: as(token) });
    assertEqual(categories.json.items[0], { _id: 'general', title: 'Общее' }, 'first category');
    const boundary = 'posts-check';
    const form = Buffer.concat([
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="a.png"\r\n\r\n`),
      Buffer.from('png bytes'), Buffer.from(`\r\n--${boundary}--\r\n`),
    ]);
    const upload = await call(info, 'POST', '/api/posts/media', {
      rawBody: form, headers: { ...as(token), 'content-type': `multipart/form-data; boundary=${boundary}`, 'content-length': form.length },
    });
    assertEqual([upload.json.media.kind, upload.json.media.name, upload.json.media.bytes], ['photo', 'a.png', 9], 'uploaded');
    const id = upload.json.media.id;
    assertEqual((await call(info, 'GET', `/api/posts/media/${id}`, { headers: as(token, false) })).text, 'png bytes', 'raw read');
    assertEqual((await call(info, 'GET', `/api/posts/media/${id}`, { headers: as(borisToken, false) })).status, 404, 'another account');
    const seeded = await call(info, 'POST', '/__test/posts', { body: { userId: ANNA, posts: [{ text: 'пост' }], cover: 'cover' } });
    const post = seeded.json.posts[0];
    assertEqual((await call(info, 'GET', `/api/posts/profiles/${ANNA}/cover`, { headers: as(token, false) })).text, 'cover', 'cover');
    assertEqual((await call(info, 'GET', `/api/posts/profiles/${ANNA}/cover`, { headers: as(borisToken, false) })).text, 'cover', 'cover of another');
    const stale = await call(info, 'PATCH', `/api/posts/${post.id}`, { body: { expectedRevision: 7, text: 'x' }, headers: as(token) });
    assertEqual([stale.status, typeof stale.json.error], [409, 'string'], 'stale revision');
    const edited = await call(info, 'PATCH', `/api/posts/${post.id}`, { body: { expectedRevision: 1, text: 'новый' }, headers: as(token) });
    assertEqual([edited.json.post.text, edited.json.post.revision], ['новый', 2], 'edited');
    await call(info, 'POST', '/__test/captcha', { body: { userId: ANNA, mode: 'send' } });
    const refused = await call(info, 'DELETE', `/api/posts/${post.id}`, { body: { expectedRevision: 2 }, headers: as(token) });
    assertEqual([refused.status, refused.json.code, refused.json.svg.startsWith('<svg')], [403, 'SPAM_DETECTED', true], 'captcha');
    await call(info, 'POST', '/__test/captcha', { body: { userId: ANNA, mode: 'off' } });
    assertEqual((await call(info, 'DELETE', `/api/posts/${post.id}`, { body: { expectedRevision: 2 }, headers: as(token) })).status, 200, 'removed');
    assertEqual((await call(info, 'GET', `/api/posts/${post.id}`, { headers: as(token) })).status, 404, 'gone');
  });

  await check('posts: a reader\'s own side of a post, a vote by the poll\'s rules, a report, a view and the people lists', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const token = (await call(info, 'POST', '/__test/token', { body: { userId: ANNA } })).json.token;
    const as = { authorization: `Bearer ${token}`, 'x-velmina-posts': '1' };
    const post = '6650a1f0c0ffee00000000f3';
    const liked = await call(info, 'PUT', `/api/posts/${post}/reaction`, { body: { value: 1 }, headers: as });
    assertEqual([liked.json.post.reaction, liked.json.post.likesCount, liked.json.post.owned], [1, 5, false], 'liked');
    const voted = await call(info, 'POST', `/api/posts/${post}/vote`, { body: { choices: [1] }, headers: as });
    assertEqual([voted.json.post.poll.choices, voted.json.post.poll.results], [[1], [0, 1, 0]], 'voted');
    assertEqual((await call(info, 'POST', `/api/posts/${post}/vote`, { body: { choices: [0] }, headers: as })).status, 409, 'no change allowed');
    assertEqual((await call(info, 'POST', `/api/posts/${post}/report`, { body: { reason: 'nope', description: '' }, headers: as })).status, 400, 'a reason of the list');
    assertEqual((await call(info, 'POST', `/api/posts/${post}/view`, { body: { durationMs: 1800 }, headers: as })).status, 200, 'viewed');
    const likers = await call(info, 'GET', `/api/posts/reactions/posts/${post}?value=1`, { headers: as });
    assertEqual([likers.json.items.map((e) => e.user.id), likers.json.nextCursor], [[ANNA], null], 'likers');
    const followers = await call(info, 'GET', `/api/posts/profiles/${ANNA}/connections?kind=followers`, { headers: as });
    assertEqual(followers.json.items.length, 2, 'followers');
    assertEqual((await call(info, 'DELETE', `/api/posts/${post}`, { body: { expectedRevision: 1 }, headers: as })).status, 403, 'only the author deletes');
  });

  await check('posts: resolve, comments paged with a repeated clientId and a stale revision, notices with a cursor of "+" and "&", follows, appeals', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const token = (await call(info, 'POST', '/__test/token', { body: { userId: ANNA } })).json.token;
    const as = { authorization: `Bearer ${token}`, 'x-velmina-posts': '1' };
    const post = '6650a1f0c0ffee00000000f3';
    assertEqual((await call(info, 'GET', `/api/posts/resolve/${post}`, { headers: as })).json.post.id, post, 'resolved by id');
    assertEqual((await call(info, 'GET', '/api/posts/resolve/no-such-slug', { headers: as })).status, 404, 'no such slug');
    const page = await call(info, 'GET', `/api/posts/${post}/comments`, { headers: as });
    assertEqual([page.json.items.length, page.json.nextCursor], [5, null], 'seeded comments');
    assertEqual(page.json.items.map((c) => [c.deleted, 'parentInfo' in c]), [[false, false], [false, true], [false, false], [true, false], [false, false]], 'deleted and answers');
    const body = { text: 'Новый', media: [], clientId: 'c-1' };
    const made = await call(info, 'POST', `/api/posts/${post}/comments`, { body, headers: as });
    assertEqual((await call(info, 'POST', `/api/posts/${post}/comments`, { body, headers: as })).json.comment.id, made.json.comment.id, 'the same clientId');
    const id = made.json.comment.id;
    assertEqual((await call(info, 'PATCH', `/api/posts/comments/${id}`, { body: { text: 'x', media: [], expectedRevision: 5 }, headers: as })).status, 409, 'stale');
    assertEqual((await call(info, 'PUT', `/api/posts/comments/${id}/reaction`, { body: { value: 1 }, headers: as })).json.comment.likesCount, 1, 'liked');
    assertEqual((await call(info, 'GET', `/api/posts/comments/${id}`, { headers: as })).json.comment.reaction, 1, 'one alone');
    const notices = await call(info, 'GET', '/api/posts/notifications?limit=2', { headers: as });
    assertEqual([notices.json.items.length, notices.json.unreadCount, notices.json.nextCursor], [2, 4, 'p2+b&c'], 'notices');
    const older = await call(info, 'GET', `/api/posts/notifications?limit=2&before=${encodeURIComponent('p2+b&c')}`, { headers: as });
    assertEqual(older.json.items[0].type, 'reply', 'the older page');
    assertEqual((await call(info, 'GET', '/api/posts/notifications?limit=2&before=p2+b&c', { headers: as })).status, 400, 'a cursor sent unencoded');
    await call(info, 'POST', '/api/posts/notifications/read-all', { body: {}, headers: as });
    assertEqual((await call(info, 'GET', '/api/posts/notifications', { headers: as })).json.unreadCount, 0, 'all read');
    const follows = await call(info, 'GET', '/api/posts/follows', { headers: as });
    assertEqual(follows.json.items.map((f) => [f._id, f.status]), [['request-emma', 'pending'], ['follow-settled', 'accepted'], ['follow-outgoing', 'pending']], 'follows');
    assertEqual((await call(info, 'POST', '/api/posts/moderation/decision-appealed/appeal', { body: { text: 'x' }, headers: as })).status, 409, 'appealed once');
    assertEqual((await call(info, 'POST', '/api/posts/moderation/decision-open/appeal', { body: { text: '' }, headers: as })).status, 200, 'appealed');
  });

  await check('posts: the seeded drafts and a library of every usage, paged by "before"; only an unused file is freed', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const token = (await call(info, 'POST', '/__test/token', { body: { userId: ANNA } })).json.token;
    const as = { authorization: `Bearer ${token}`, 'x-velmina-posts': '1' };
    const drafts = await call(info, 'GET', '/api/posts/drafts', { headers: as });
    assertEqual(drafts.json.items.map((d) => [d.kind, d.title, d.media.length, typeof d.updatedAt]),
      [['post', '', 1, 'string'], ['article', 'Заметки о весне', 0, 'string'], ['post', '', 0, 'string']], 'drafts');
    const library = await call(info, 'GET', '/api/posts/media/library', { headers: as });
    assertEqual(library.json.items.map((f) => f.usage), ['unused', 'unused', 'unused', 'draft', 'moderation', 'cover'], 'usages');
    assertEqual([library.json.items[1].storedBytes, library.json.items[1].bytes, library.json.nextCursor], [1536, 900, null], 'sizes');
    const [photo, scan, video, held] = library.json.items.map((f) => f.id);
    assertEqual((await call(info, 'DELETE', `/api/posts/media/${held}`, { body: {}, headers: as })).status, 409, 'a draft holds it');
    assertEqual((await call(info, 'DELETE', `/api/posts/media/${scan}`, { body: {}, headers: as })).status, 200, 'freed');
    assertEqual((await call(info, 'DELETE', `/api/posts/media/${scan}`, { body: {}, headers: as })).status, 404, 'gone');
    for (let i = 0; i < 20; i += 1) {
      const boundary = 'library-check';
      const form = Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="f${i}.txt"\r\n\r\nx\r\n--${boundary}--\r\n`);
      await call(info, 'POST', '/api/posts/media', {
        rawBody: form, headers: { ...as, 'content-type': `multipart/form-data; boundary=${boundary}`, 'content-length': form.length },
      });
    }
    const first = await call(info, 'GET', '/api/posts/media/library', { headers: as });
    assertEqual(first.json.items.length, 20, 'a page');
    const next = await call(info, 'GET', `/api/posts/media/library?before=${first.json.nextCursor}`, { headers: as });
    assertEqual([next.json.items[0].id, next.json.items.length, next.json.nextCursor], [photo, 5, null], 'the next page');
    assert(next.json.items.some((f) => f.id === video), 'the older files follow');
  });

  await check('posts: media and covers go to whoever may see what holds them, and a file in any use is not free', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    await call(info, 'POST', '/__test/posts/legal', { body: { legalRequired: false } });
    const as = async (userId) => ({ authorization: `Bearer ${(await call(info, 'POST', '/__test/token', { body: { userId } })).json.token}`, 'x-velmina-posts': '1' });
    const anna = await as(ANNA);
    const boris = await as('6650a1f0c0ffee0000000002');
    const emma = await as('6650a1f0c0ffee0000000004');
    const upload = async (name) => {
      const boundary = 'access-check';
      const form = Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\n\r\nbytes of ${name}\r\n--${boundary}--\r\n`);
      const made = await call(info, 'POST', '/api/posts/media', {
        rawBody: form, headers: { ...anna, 'content-type': `multipart/form-data; boundary=${boundary}`, 'content-length': form.length },
      });
      return made.json.media.id;
    };
    const ids = {};
    for (const name of ['open', 'followers', 'own', 'album', 'comment', 'cover']) ids[name] = await upload(`${name}.png`);
    const publish = (visibility, media) => call(info, 'POST', '/api/posts', {
      body: { clientId: `8f0c2f5e-1b2a-4c3d-9e8f-${String(Math.random()).slice(2, 14).padEnd(12, '0')}`, text: visibility, visibility, media }, headers: anna });
    assertEqual((await call(info, 'GET', `/api/posts/media/${ids.open}`, { headers: boris })).status, 404, 'unpublished: its owner alone');
    for (const [visibility, media] of [['everyone', ids.open], ['followers', ids.followers], ['self', ids.own]]) {
      assertEqual((await publish(visibility, [media])).status, 200, `published for ${visibility}`);
    }
    assertEqual((await call(info, 'POST', '/api/posts/albums', { body: { title: 'Лето', kind: 'photo', visibility: 'everyone', media: [ids.album] }, headers: anna })).status, 200, 'album');
    assertEqual((await call(info, 'POST', '/api/posts/6650a1f0c0ffee00000000f3/comments', { body: { text: 'Фото', media: [ids.comment], clientId: 'c-photo' }, headers: anna })).status, 200, 'comment');
    assertEqual((await call(info, 'PATCH', `/api/posts/profiles/${ANNA}`, { body: { coverId: ids.cover, expectedRevision: 1 }, headers: anna })).status, 200, 'cover set');
    const fetched = async (path, headers) => {
      const res = await call(info, 'GET', path, { headers: { authorization: headers.authorization } });
      return res.status === 200 ? res.text : res.status;
    };
    const seen = async (headers) => {
      const out = [];
      for (const name of ['open', 'followers', 'own', 'album', 'comment']) out.push(await fetched(`/api/posts/media/${ids[name]}`, headers));
      out.push(await fetched(`/api/posts/profiles/${ANNA}/cover`, headers));
      return out;
    };
    const all = ['bytes of open.png', 'bytes of followers.png', 'bytes of own.png', 'bytes of album.png', 'bytes of comment.png', 'bytes of cover.png'];
    assertEqual(await seen(anna), all, 'the owner');
    assertEqual(await seen(boris), [all[0], all[1], 404, all[3], all[4], all[5]], 'a follower');
    assertEqual(await seen(emma), [all[0], 404, 404, all[3], all[4], all[5]], 'another reader');
    await call(info, 'POST', '/__test/posts/profile', { body: { profileId: ANNA, fields: { privateAccount: true } } });
    assertEqual(await seen(emma), [404, 404, 404, 404, all[4], 404], 'another reader of a private account: the comment is on Boris\'s post');
    assertEqual(await seen(boris), [all[0], all[1], 404, all[3], all[4], all[5]], 'a follower of a private account');
    const profile = async (headers) => (await call(info, 'GET', `/api/posts/profiles/${ANNA}`, { headers })).json.profile;
    assertEqual([(await profile(emma)).cover, typeof (await profile(boris)).cover], [undefined, 'object'], 'the cover in the record');

    const library = async () => (await call(info, 'GET', '/api/posts/media/library', { headers: anna })).json.items;
    const usages = async () => Object.fromEntries((await library()).map((f) => [f.id, f.usage]));
    const listed = await usages();
    assertEqual(['open', 'followers', 'own', 'album', 'comment'].map((name) => listed[ids[name]]), [undefined, undefined, undefined, undefined, undefined], 'published: not listed');
    assertEqual(listed[ids.cover], 'cover', 'the current cover');
    for (const name of ['own', 'album', 'comment', 'cover']) {
      assertEqual((await call(info, 'DELETE', `/api/posts/media/${ids[name]}`, { body: {}, headers: anna })).status, 409, `${name}: in use`);
    }
    await call(info, 'PATCH', `/api/posts/profiles/${ANNA}`, { body: { coverId: null, expectedRevision: 2 }, headers: anna });
    assertEqual((await usages())[ids.cover], 'unused', 'a removed cover frees its file');

    const post = (await call(info, 'GET', '/api/posts/6650a1f0c0ffee00000000f3', { headers: emma })).json.post;
    const clip = post.media.find((m) => m.kind === 'video');
    const played = await call(info, 'GET', `/api/posts/media/${clip.id}`, { headers: { authorization: emma.authorization } });
    assertEqual([played.status, played.text.slice(4, 8), clip.bytes > 1000], [200, 'ftyp', true], 'the seeded clip is an MP4');
    const sticker = await call(info, 'GET', post.sticker);
    assertEqual([sticker.status, sticker.text.slice(1, 4)], [200, 'PNG'], 'the seeded sticker');
  });

  await check('sticker workshop: installs recorded, each upload kept, a share link and a sticker lead to the made pack', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const as = async (userId) => ({ authorization: `Bearer ${(await call(info, 'POST', '/__test/token', { body: { userId } })).json.token}`, 'x-sticker-workshop': '1' });
    const anna = await as(ANNA);
    const boris = await as('6650a1f0c0ffee0000000002');
    const library = async (headers) => (await call(info, 'GET', '/api/sticker-workshop/library', { headers })).json;
    const ids = (packs) => packs.map((pack) => pack.id);
    const made = (await call(info, 'POST', '/api/sticker-workshop/packs', { body: { title: 'Мои', description: '' }, headers: anna })).json.pack;
    assertEqual([ids((await library(anna)).installed), made.installed], [['p-kotiki', made.id], true], 'made: in its author\'s stickers');
    let pack = made;
    for (const name of ['first', 'second']) {
      const boundary = 'workshop-check';
      const part = (field, value, file) => Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${field}"${file ? `; filename="${file}"` : ''}\r\n\r\n${value}\r\n`);
      const form = Buffer.concat([part('expectedRevision', String(pack.revision)), part('file', `${name} picture`, `${name}.png`), Buffer.from(`--${boundary}--\r\n`)]);
      pack = (await call(info, 'POST', `/api/sticker-workshop/packs/${made.id}/items`, {
        rawBody: form, headers: { ...anna, 'content-type': `multipart/form-data; boundary=${boundary}`, 'content-length': form.length },
      })).json.pack;
    }
    const path = /^\/api\/sticker-workshop\/media\/([0-9a-f-]{36})\/[A-Za-z0-9_-]{43}\.webp$/;
    assert(pack.items.every((item) => path.test(item.url)), `workshop paths: ${pack.items.map((item) => item.url)}`);
    const pictures = [];
    for (const item of pack.items) pictures.push((await call(info, 'GET', item.url)).text);
    assertEqual(pictures, ['first picture', 'second picture'], 'each upload kept');
    const mediaId = path.exec(pack.items[1].url)[1];
    assertEqual((await call(info, 'GET', `/api/sticker-workshop/media/${mediaId}/pack`, { headers: boris })).json.pack?.id, made.id, 'a sticker\'s pack');

    const { shareToken } = (await call(info, 'POST', `/api/sticker-workshop/packs/${made.id}/share`, { body: { expectedRevision: pack.revision }, headers: anna })).json;
    const shared = async (headers) => (await call(info, 'GET', `/api/sticker-workshop/shared/${shareToken}`, { headers })).json.pack;
    assertEqual([(await shared(anna)).owned, (await shared(anna)).shareCode], [true, shareToken], 'the author\'s link');
    const seen = await shared(boris);
    assertEqual([seen?.id, seen?.owned, seen?.installed, seen?.items.length, 'shareCode' in (seen ?? {})], [made.id, false, false, 2, false], 'another account\'s link');
    assertEqual((await call(info, 'GET', `/__test/sticker-workshop/shared?code=${shareToken}&userId=6650a1f0c0ffee0000000002`)).json.pack, seen, 'the same, read by a test');
    assertEqual((await call(info, 'POST', `/api/sticker-workshop/packs/${made.id}/install`, { body: { expectedRevision: 1 }, headers: boris })).status, 403, 'without the token');
    assertEqual((await call(info, 'POST', `/api/sticker-workshop/packs/${made.id}/install`, { body: { expectedRevision: 1, shareToken }, headers: boris })).status, 200, 'by the link');
    assertEqual((await call(info, 'POST', '/api/sticker-workshop/packs/p-cat-1/install', { body: { expectedRevision: 1 }, headers: boris })).status, 200, 'a catalogue pack');
    assertEqual([ids((await library(boris)).installed), (await shared(boris)).installed], [[made.id, 'p-cat-1'], true], 'recorded');
    const catalogue = (await call(info, 'GET', '/api/sticker-workshop/catalog?page=1&q=', { headers: boris })).json.items;
    assertEqual(catalogue.filter((one) => one.installed).map((one) => one.id), ['p-cat-1'], 'the catalogue says which');
    await call(info, 'DELETE', '/api/sticker-workshop/library/p-cat-1', { headers: boris });
    assertEqual(ids((await library(boris)).installed), [made.id], 'removed');
    assertEqual(ids((await call(info, 'GET', `/__test/sticker-workshop/library?userId=${ANNA}`)).json.owned), ['p-kotiki', made.id], 'the record of another account');
    const current = (await shared(anna)).revision;
    await call(info, 'DELETE', `/api/sticker-workshop/packs/${made.id}`, { body: { expectedRevision: current }, headers: anna });
    assertEqual([(await call(info, 'GET', pack.items[0].url)).status, ids((await library(boris)).installed)], [404, []], 'a deleted pack');
    assertEqual((await call(info, 'GET', `/api/sticker-workshop/shared/${shareToken}`, { headers: boris })).status, 404, 'its link');
  });

  await check('stories: the feed, a publish keeping its field order, likes, reactions, hiding, statistics and deleting', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const as = async (userId) => ({ authorization: `Bearer ${(await call(info, 'POST', '/__test/token', { body: { userId } })).json.token}` });
    const anna = await as(ANNA);
    const boris = await as('6650a1f0c0ffee0000000002');
    const feed = async (headers) => (await call(info, 'GET', '/api/stories/feed', { headers })).json;
    let answer = await feed(anna);
    assertEqual(answer.success, true, 'feed success');
    assertEqual(answer.stories.map((g) => [g.user._id, g.items.length, g.official === true]),
      [[ANNA, 1, false], ['6650a1f0c0ffee0000000002', 3, false], ['776', 1, true]], 'groups');
    const [own, borisGroup, official] = answer.stories;
    assertEqual(official.items[0].reactions.length, 4, 'official reactions');
    assertEqual(borisGroup.items[2].type, 'video', 'a video');
    const boundary = 'stories-check';
    const part = (name, value, file) => Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"${file ? `; filename="${file}"` : ''}\r\n\r\n${value}\r\n`);
    const form = Buffer.concat([part('file', 'png bytes', 'a.png'), part('description', 'Подпись'), part('duration', '5000'), Buffer.from(`--${boundary}--\r\n`)]);
    const posted = await call(info, 'POST', '/api/stories', {
      rawBody: form, headers: { ...anna, 'content-type': `multipart/form-data; boundary=${boundary}`, 'content-length': form.length },
    });
    assertEqual([posted.status, posted.json.desc, posted.json.type], [200, 'Подпись', 'image'], 'published');
    const held = (await call(info, 'GET', '/__test/stories')).json.stories.find((s) => s._id === posted.json._id);
    assertEqual(held.fields, ['file', 'description', 'duration'], 'field order');
    const id = borisGroup.items[1]._id;
    assertEqual((await call(info, 'POST', `/api/stories/${id}/like`, { body: {}, headers: anna })).json, { isLiked: true, likesCount: 1 }, 'liked');
    assertEqual((await call(info, 'POST', `/api/stories/${id}/like`, { body: {}, headers: anna })).json, { isLiked: false, likesCount: 0 }, 'unliked');
    const reacted = await call(info, 'POST', `/api/stories/${official.items[0]._id}/reaction`, { body: { emoji: '🔥' }, headers: anna });
    assertEqual(reacted.json, { success: true, reaction: '🔥' }, 'reaction');
    assertEqual((await feed(anna)).stories[2].items[0].myReaction, '🔥', 'my reaction in the feed');
    assertEqual((await call(info, 'GET', `/api/stories/${id}/stats`, { headers: anna })).status, 403, 'stats of another');
    assertEqual((await call(info, 'GET', '/api/stories/nothing/stats', { headers: anna })).status, 404, 'stats of nothing');
    const stats = await call(info, 'GET', `/api/stories/${own.items[0]._id}/stats`, { headers: anna });
    assertEqual([stats.json.viewers.length, stats.json.likes[0].user.username], [1, 'Boris Petrov'], 'own stats');
    await call(info, 'POST', `/api/stories/${id}/view`, { body: {}, headers: anna });
    assertEqual((await call(info, 'POST', '/api/stories/6650a1f0c0ffee0000000002/hide', { body: {}, headers: anna })).json, { success: true }, 'hidden');
    assertEqual((await call(info, 'POST', '/api/stories/776/hide', { body: {}, headers: anna })).json, { success: true }, 'official hidden');
    assertEqual((await feed(anna)).stories.map((g) => g.user._id), [ANNA, '776'], 'hidden author gone, official kept');
    assertEqual((await call(info, 'DELETE', `/api/stories/${own.items[0]._id}`, { headers: boris })).status, 403, 'another\'s story');
    assertEqual((await call(info, 'DELETE', `/api/stories/${own.items[0]._id}`, { headers: anna })).json, { success: true }, 'deleted');
    assertEqual((await call(info, 'DELETE', '/api/stories/all/history', { headers: anna })).json, { success: true }, 'all deleted');
    assertEqual((await feed(anna)).stories.map((g) => g.user._id), ['776'], 'no own group left');
    assertEqual((await call(info, 'GET', '/__test/stories')).json.marks.map((m) => m.kind), ['view'], 'marks');
  });

  await check('winter: an import merged, ops applied once with the cap, the kept state and the date header', async () => {
    await call(info, 'POST', '/__test/reset', { body: { store: true } });
    const anna = { authorization: `Bearer ${(await call(info, 'POST', '/__test/token', { body: { userId: ANNA } })).json.token}` };
    const sync = async (body) => (await call(info, 'POST', '/api/winter/progress', { body, headers: anna })).json.state;
    let state = await sync({ device: 'd1', local: { flakes: 300, owned: ['toy_drum', 'nothing'], counters: { hang: 4 }, earned: 0, earnedDay: '' }, ops: [] });
    assertEqual([state.flakes, state.owned, state.counters], [300, ['toy_drum'], { hang: 4 }], 'import');
    state = await sync({ device: 'd2', local: { flakes: 10, owned: ['toy_skate'], counters: { hang: 2, pairs: 1 } }, ops: [] });
    assertEqual([state.flakes, state.owned, state.counters], [300, ['toy_drum', 'toy_skate'], { hang: 4, pairs: 1 }], 'second import merged');
    const finish = (id, prize) => ({ id, kind: 'finish', game: 'post', day: '2026-12-05', score: 9, prize, add: { caught: 3 }, reach: {} });
    state = await sync({ device: 'd1', ops: [finish('a', 200), finish('b', 200), finish('a', 200), { id: 'c', kind: 'buy', reward: 'hat_antlers' }, { kind: 'buy', reward: 'toy_deer' }] });
    assertEqual([state.flakes, state.earned, state.counters.caught, state.owned.includes('hat_antlers'), state.owned.includes('toy_deer')],
      [300 + 240 - 150, { amount: 240, day: '2026-12-05' }, 6, true, false], 'ops once, capped, an op without id ignored');
    state = await sync({ device: 'd1', ops: [{ id: 'd', kind: 'claim', day: '2026-12-06' }, { id: 'e', kind: 'claim', day: '2026-12-06' }] });
    assertEqual([state.days, state.counters.days, state.owned.includes('toy_candle')], [['2026-12-06'], 1, true], 'gift of day 6');
    assertEqual((await call(info, 'GET', `/__test/winter?userId=${ANNA}`)).json.state, state, 'kept state');
    assertEqual((await call(info, 'POST', '/api/winter/progress', { body: { device: 'd1', ops: [] } })).status, 401, 'needs a sign-in');

    const head = () => new Promise((resolve, reject) => {
      const req = httpsRequest({ host: '127.0.0.1', port: info.port, method: 'HEAD', path: '/', agent: false, ca: readFileSync(info.ca) },
        (res) => { res.resume(); res.on('end', () => resolve(res)); });
      req.on('error', reject);
      req.end();
    });
    assert(/GMT$/.test((await head()).headers.date ?? ''), 'own date');
    await call(info, 'POST', '/__test/winter', { body: { date: 'Sat, 05 Dec 2026 10:00:00 GMT' } });
    assertEqual((await head()).headers.date, 'Sat, 05 Dec 2026 10:00:00 GMT', 'fixed date');
    await call(info, 'POST', '/__test/winter', { body: { noDate: true } });
    assertEqual((await head()).headers.date, undefined, 'no date');
    await call(info, 'POST', '/__test/reset', {});
    assert((await head()).headers.date, 'reset brings the date back');
  });

  await check('stdout holds nothing but the first line', () => {
    assertEqual(server.extraStdout().trim(), '', 'extra stdout');
  });

  await check('the server exits cleanly when its stdin closes and removes its temp folder', async () => {
    server.child.stdin.end();
    const { code } = await withTimeout(server.exited, 5000, 'exit');
    assertEqual(code, 0, 'exit code');
    assert(!existsSync(dirname(info.ca)), 'temp folder left behind');
  });

  await check('a data folder keeps the signing key and CA; --keep-alive ignores stdin; SIGTERM exits', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'velmina-selfcheck-'));
    try {
      const first = startServer(['--data-dir', dir, '--keep-alive', '--seed']);
      const a = await first.info;
      const caText = readFileSync(a.ca, 'utf8');
      first.child.stdin.end();
      assertEqual((await call(a, 'GET', '/api/cluster/health')).status, 200, 'alive after stdin closed');
      // The seeded round video is a real MP4 made by ffmpeg.
      const clip = await call(a, 'GET', '/uploads/seed-round.mp4');
      assertEqual(clip.status, 200, 'seeded round video');
      assertEqual(clip.text.slice(4, 8), 'ftyp', 'seeded round video is an MP4');
      first.child.kill('SIGTERM');
      assertEqual((await withTimeout(first.exited, 5000, 'SIGTERM exit')).code, 0, 'exit code');

      const second = startServer(['--data-dir', dir]);
      const b = await second.info;
      assertEqual(b.endpointsPublicKey, a.endpointsPublicKey, 'signing key kept');
      assertEqual(readFileSync(b.ca, 'utf8'), caText, 'CA kept');
      assertEqual((await call(b, 'GET', '/api/cluster/health')).status, 200, 'second run health');
      second.child.kill('SIGINT');
      assertEqual((await withTimeout(second.exited, 5000, 'SIGINT exit')).code, 0, 'exit code');
      assert(existsSync(b.ca), 'a given data folder must be kept');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  await check('--worst serves every area at its worst to its account, the pictures at their size and the notebook', async () => {
    const worst = startServer(['--worst']);
    const w = await worst.info;
    const token = (await call(w, 'POST', '/api/auth/login', { body: { email: 'worst@velmina.test', password: 'velmina-test' } })).json.token;
    const as = (posts = false) => ({ authorization: `Bearer ${token}`, ...(posts ? { 'x-velmina-posts': '1' } : {}) });
    const author = '6650a1f0c0ffee0000000b02';
    const long = (await call(w, 'GET', '/api/posts/6650a1f0c0ffee0000000b21', { headers: as(true) })).json.post;
    assertEqual([long.text.length, long.likesCount, long.author.name.length], [200000, 1e300, 5000], 'the long post');
    const photos = (await call(w, 'GET', '/api/posts/6650a1f0c0ffee0000000b22', { headers: as(true) })).json.post;
    assertEqual([photos.media.length, photos.viewsCount], [300, 1e300], 'the post of photos');
    const photo = await call(w, 'GET', `/api/posts/media/${photos.media[299].id}`, { headers: as() });
    assertEqual([photo.status, photo.text.slice(1, 4)], [200, 'PNG'], 'its last photo');
    // Every notice, 24 a page as the app asks.
    let notices = 0;
    for (let before = '', pages = 0; pages < 30; pages++) {
      const page = await call(w, 'GET', `/api/posts/notifications${before}`, { headers: as(true) });
      notices += page.json.items.length;
      if (!page.json.nextCursor) break;
      before = `?before=${encodeURIComponent(page.json.nextCursor)}`;
    }
    assertEqual(notices, 600, 'notices');
    const feed = (await call(w, 'GET', '/api/stories/feed', { headers: as() })).json.stories;
    assertEqual([feed[0].items[0].viewersCount, feed[0].items[0].desc.length], [60, 200000], 'the own story');
    assert(feed.some((g) => g.user._id === author && g.user.username.length === 5000), 'the long-named author\'s story');
    const stats = (await call(w, 'GET', `/api/stories/${feed[0].items[0]._id}/stats`, { headers: as() })).json;
    assertEqual([stats.viewers.length, stats.likes.length], [60, 30], 'the own story\'s statistics');
    const packs = (await call(w, 'GET', '/api/stickers', { headers: as() })).json.packs;
    assertEqual(packs.slice(-2).map((p) => [p.count, p.displayName.length]), [[1e9, 5000], [1e18, 11]], 'the worst packs');
    const catalog = (await call(w, 'GET', '/api/gifts/catalog', { headers: as() })).json.items;
    assertEqual(catalog.at(-1).price, 1e300, 'the priceless gift');
    const winter = (await call(w, 'POST', '/api/winter/progress', { body: { device: 'check', ops: [] }, headers: as() }));
    assertEqual(winter.text.match(/"flakes":(\d+)/)?.[1], '9223372036854775000', 'the winter balance as the wire carries it');
    const list = (await call(w, 'GET', '/api/chats/6650a1f0c0ffee0000000b11/messages', { headers: as() })).json;
    assertEqual(list.map((m) => `${m.mediaWidth}x${m.mediaHeight}`),
      [...Array(5).fill('1440x18000'), '8000x6000'], 'the chat of pictures');
    assertEqual(list.at(-1).content.length, 200000, 'the long caption');
    for (const [name, width, height] of [['worst-tall-3.png', 1440, 18000], ['worst-photo-48mp.png', 8000, 6000]]) {
      const { bytes } = await call(w, 'GET', `/uploads/${name}`, { timeoutMs: 15000 });
      assertEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [width, height], `${name} as its header says`);
    }
    const book = await call(w, 'GET', `/__test/worst/notebook?owner=${'ab'.repeat(32)}`, { timeoutMs: 15000 });
    const entries = JSON.parse(book.text).entries;
    assertEqual([entries.length, entries[0].text.length, entries[0].marks.length], [3001, 512 * 1024, 1000], 'the notebook');
    assert(entries.slice(1).every((e) => Buffer.byteLength(e.text) > 9000 && Buffer.byteLength(e.text) <= 10 * 1024), 'notes of 10 KB');
    worst.child.kill('SIGTERM');
    assertEqual((await withTimeout(worst.exited, 5000, 'exit')).code, 0, 'exit code');
  });

  if (failed && server.stderr()) console.log(`server stderr:\n${server.stderr()}`);
  if (server.child.exitCode === null) server.child.kill('SIGTERM');
}

try {
  await withTimeout(main(), 120000, 'selfcheck');
} catch (err) {
  failed++;
  console.log(`FAIL selfcheck: ${err?.message ?? err}`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
