#!/usr/bin/env node
// Velmina's local test server: HTTPS JSON under /api and Socket.IO on one
// loopback port, with switches under /__test/. See README.md.
//
// stdout carries exactly one line, the JSON that tells a harness where the
// server is and what to trust; everything else goes to stderr.

import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { App } from './lib/app.mjs';
import { ensureCertificates } from './lib/certs.mjs';
import { parseArgs } from './lib/cli.mjs';
import { EndpointList } from './lib/endpoints.mjs';
import { Faults } from './lib/faults.mjs';
import { loadOrCreateSigningKey } from './lib/keys.mjs';
import { SocketFaults } from './lib/socket-faults.mjs';
import { Responder } from './lib/responder.mjs';
import { attachSocketServer } from './lib/socket.mjs';
import callRoutes from './lib/calls.mjs';
import groupCallRoutes from './lib/group-calls.mjs';
import botCallbackRoutes from './lib/bot-callbacks.mjs';
import callHistoryRoutes from './lib/call-history.mjs';
import { SAMPLE_IDS, Store } from './lib/store.mjs';
import { TokenIssuer } from './lib/tokens.mjs';
import accountRoutes from './routes/account.mjs';
import adminLogRoutes from './routes/admin-log.mjs';
import chatMemberRoutes from './routes/chat-members.mjs';
import aiComposerRoutes from './routes/ai-composer.mjs';
import captchaRoutes from './routes/captcha.mjs';
import chatEventRoutes from './routes/chat-events.mjs';
import activityRoutes from './routes/activity.mjs';
import chatFolderRoutes from './routes/chat-folders.mjs';
import chatThemeRoutes from './routes/chat-themes.mjs';
import chatAdminRoutes from './routes/chat-admin.mjs';
import messageActionRoutes from './routes/message-actions.mjs';
import chatRoutes from './routes/chats.mjs';
import contactRoutes from './routes/contacts.mjs';
import authRoutes from './routes/auth.mjs';
import endpointRoutes from './routes/endpoints.mjs';
import healthRoutes from './routes/health.mjs';
import messageRoutes from './routes/messages.mjs';
import phoneRoutes from './routes/phone.mjs';
import settingsRoutes from './routes/settings.mjs';
import botRoutes from './routes/bots.mjs';
import signInRoutes from './routes/signin.mjs';
import siteRoutes from './routes/site.mjs';
import testControlRoutes from './routes/test-control.mjs';
import uploadRoutes from './routes/uploads.mjs';
import assistantRoutes from './routes/assistant.mjs';
import quietHoursRoutes from './routes/quiet-hours.mjs';
import duoStatusRoutes from './routes/duo-status.mjs';
import loginChallengeRoutes from './routes/login-challenge.mjs';
import accountBadgeRoutes from './routes/account-badges.mjs';
import accountSecurityRoutes from './routes/account-security.mjs';
import businessRoutes from './routes/business.mjs';
import stickerRoutes from './routes/stickers.mjs';
import stickerWorkshopRoutes from './routes/sticker-workshop.mjs';
import messageViewerRoutes from './routes/message-viewers.mjs';
import phoneAccountRoutes from './routes/phone-account.mjs';
import emailChangeRoutes from './routes/email-change.mjs';
import broadcastRoutes from './routes/broadcasts.mjs';
import broadcastManagementRoutes from './routes/broadcast-management.mjs';
import postsRoutes from './routes/posts.mjs';
import giftRoutes from './routes/gifts.mjs';
import postsPublishingRoutes from './routes/posts-publishing.mjs';
import postsCommentRoutes from './routes/posts-comments.mjs';
import postsProfileRoutes from './routes/posts-profile.mjs';
import postsLibraryRoutes from './routes/posts-library.mjs';
import storyRoutes from './routes/stories.mjs';
import winterRoutes from './routes/winter.mjs';

// Each module registers its routes: function (app, deps).
const ROUTE_MODULES = [
  healthRoutes, endpointRoutes, authRoutes, signInRoutes, accountRoutes, chatRoutes, contactRoutes, messageRoutes, phoneRoutes,
  siteRoutes, testControlRoutes, captchaRoutes, chatEventRoutes, activityRoutes, chatFolderRoutes, chatThemeRoutes,
  chatAdminRoutes, messageActionRoutes, uploadRoutes, settingsRoutes, botRoutes, aiComposerRoutes, callRoutes,
  adminLogRoutes,
  chatMemberRoutes,
  assistantRoutes,
  quietHoursRoutes,
  groupCallRoutes,
  botCallbackRoutes,
  callHistoryRoutes,
  duoStatusRoutes,
  loginChallengeRoutes,
  accountBadgeRoutes,
  accountSecurityRoutes,
  businessRoutes,
  stickerRoutes,
  stickerWorkshopRoutes,
  storyRoutes,
  messageViewerRoutes,
  phoneAccountRoutes,
  emailChangeRoutes,
  broadcastRoutes,
  broadcastManagementRoutes,
  // Before the posts routes: its paths would otherwise read as a post's id.
  postsProfileRoutes,
  // Before the posts routes: "library" is not a media id.
  postsLibraryRoutes,
  postsPublishingRoutes,
  // Before the posts' own: its fixed paths are not post ids.
  postsCommentRoutes,
  postsRoutes,
  winterRoutes,
  giftRoutes,
];

const log = (line) => process.stderr.write(`${line}\n`);

function fail(message, code = 1) {
  log(`test server: ${message}`);
  process.exit(code);
}

let options;
try {
  options = parseArgs(process.argv.slice(2));
} catch (err) {
  fail(err.message, 2);
}
if (options.help) {
  log(options.help);
  process.exit(0);
}

let dataDir;
let ownsDataDir = false;
try {
  if (options.dataDir) {
    dataDir = resolve(options.dataDir);
    mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  } else {
    dataDir = mkdtempSync(join(tmpdir(), 'velmina-test-server-'));
    ownsDataDir = true;
  }
} catch (err) {
  fail(`cannot use data folder: ${err.message}`);
}

let tls;
let ownKey;
try {
  tls = ensureCertificates(dataDir);
  ownKey = loadOrCreateSigningKey(dataDir);
} catch (err) {
  fail(`cannot make keys in ${dataDir}: ${err.stderr?.toString().trim() || err.message}`);
}

const deps = {
  store: new Store({ withHistory: options.seed, volume: options.volume ? {} : null, worst: options.worst }),
  tokens: new TokenIssuer(),
  faults: new Faults(),
  socketFaults: new SocketFaults(),
  endpoints: null,
  io: null,
};
const app = new App({ faults: deps.faults, tokens: deps.tokens, store: deps.store, log });
const server = createServer({ key: tls.key, cert: tls.cert }, app.listener());
// "localhost" resolves to ::1 first on a stock Debian 12, and Node 18 tries
// only the first address: the same port on the IPv6 loopback hands its raw
// connections to the one HTTPS server, so both addresses reach one app.
let ipv6Listener = null;

let stopping = false;
function shutdown(reason) {
  if (stopping) return;
  stopping = true;
  log(`test server: stopping (${reason})`);
  const finish = () => {
    if (ownsDataDir) rmSync(dataDir, { recursive: true, force: true });
    process.exit(0);
  };
  setTimeout(finish, 2000).unref();
  app.dropHanging();
  ipv6Listener?.close();
  if (deps.io) deps.io.close(() => finish()); // closes the HTTPS server too
  else server.close(() => finish());
  server.closeAllConnections();
}

process.on('SIGTERM', () => shutdown('SIGTERM'));
process.on('SIGINT', () => shutdown('SIGINT'));
if (!options.keepAlive) {
  // The harness holds our stdin; when it dies the pipe closes and so do we.
  process.stdin.on('end', () => shutdown('stdin closed'));
  process.stdin.on('close', () => shutdown('stdin closed'));
  process.stdin.on('error', () => shutdown('stdin error'));
  process.stdin.resume();
}

// Listens on 127.0.0.1, then on ::1 at the same port. A free port on one
// address may be taken on the other: with no port asked for, try another.
function listenOnLoopback(attempt, onReady) {
  const onError = (err) => fail(`cannot listen: ${err.message}`);
  server.once('error', onError);
  server.listen(options.port, '127.0.0.1', () => {
    server.off('error', onError);
    const tcp = createTcpServer((socket) => server.emit('connection', socket));
    tcp.once('error', (err) => {
      if (err.code === 'EADDRINUSE' && options.port === 0 && attempt < 20) {
        server.close(() => listenOnLoopback(attempt + 1, onReady));
      } else if (err.code === 'EADDRNOTAVAIL' || err.code === 'EAFNOSUPPORT') {
        log('test server: no IPv6 loopback here; listening on 127.0.0.1 only');
        onReady();
      } else {
        fail(`cannot listen on ::1: ${err.message}`);
      }
    });
    tcp.listen({ port: server.address().port, host: '::1', ipv6Only: true }, () => {
      ipv6Listener = tcp;
      onReady();
    });
  });
}

listenOnLoopback(0, () => {
  const { port } = server.address();
  const origin = `https://127.0.0.1:${port}`;
  deps.endpoints = new EndpointList({ ownKey, origin });
  deps.io = attachSocketServer(server, {
    tokens: deps.tokens,
    store: deps.store,
    socketFaults: deps.socketFaults,
    deps,
    pingInterval: options.pingInterval,
    pingTimeout: options.pingTimeout,
    log,
  });
  for (const register of ROUTE_MODULES) register(app, deps);
  // A seeded server's sample contact answers what people write to him.
  if (options.seed) deps.responder = new Responder(deps, SAMPLE_IDS.boris);

  const line = JSON.stringify({
    port,
    origin,
    ca: tls.caPath,
    endpointsPublicKey: deps.endpoints.publicKeyBase64(),
  });
  process.stdout.write(`${line}\n`);
  log(`test server: listening on ${origin} (data ${dataDir}${options.seed ? ', seeded' : ''})`);
});
