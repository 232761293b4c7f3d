#!/usr/bin/env node
// A raw WebSocket peer that speaks just enough Engine.IO / Socket.IO to lead a
// client into faults a real server never makes: no heartbeat, malformed
// packets, refused or hanging handshakes, a connection killed mid-stream.
//
//   node faulty_ws.mjs --data-dir DIR
//
// TLS with the CA in DIR (made there when missing, the same folder as the
// test server's). stdout: first {"port"}, then one JSON line per event:
//   {"event":"connection","n","url"}  {"event":"frame","n","text"}
//   {"event":"closed","n"}            {"event":"refused","n"}
// stdin: one JSON command per line:
//   {"cmd":"mode","mode":"normal"|"silent"|"refuse"|"hang",
//    "pingInterval"?, "pingTimeout"?, "maxPayload"?,
//    "beforeConnect"?: [frames sent ahead of the CONNECT answer]}   for later connections
//   {"cmd":"send","frame":"<text>"}     a raw text frame on the newest connection
//   {"cmd":"send","frames":[...]}       several, written in one go
//   {"cmd":"sendBinary","base64":"..."} a binary frame on the newest connection
//   {"cmd":"ping"}                      an Engine.IO ping on the newest connection
//   {"cmd":"burst","count":N}           N events "receive_message" [{"seq": 0…N-1, "text"}]
//                                       of about 400 bytes, written in one go, then
//                                       "burst_end" [N]; reports {"event":"stalled","unsent"}
//                                       each time the client stops taking them for 200 ms
//   {"cmd":"kill"}                      destroys the newest connection's TCP socket
// normal: open packet, then the CONNECT answer, and a ping every pingInterval.
// silent: like normal without pings. hang: accepts the WebSocket, says nothing.
// refuse: answers the upgrade with 503. Exits when stdin closes.

import { mkdirSync } from 'node:fs';
import { createServer } from 'node:https';
import { createInterface } from 'node:readline';
import { WebSocketServer } from 'ws';

import { ensureCertificates } from './lib/certs.mjs';

const args = process.argv.slice(2);
const dirIndex = args.indexOf('--data-dir');
if (dirIndex < 0 || !args[dirIndex + 1]) {
  process.stderr.write('usage: node faulty_ws.mjs --data-dir DIR\n');
  process.exit(2);
}
mkdirSync(args[dirIndex + 1], { recursive: true, mode: 0o700 });
const tls = ensureCertificates(args[dirIndex + 1]);

const out = (object) => process.stdout.write(`${JSON.stringify(object)}\n`);

let settings = { mode: 'normal', pingInterval: 25000, pingTimeout: 20000, maxPayload: 1000000, beforeConnect: [] };
let count = 0;
let newest = null;

const server = createServer({ key: tls.key, cert: tls.cert });
const wss = new WebSocketServer({ noServer: true });

server.on('upgrade', (req, socket, head) => {
  const n = ++count;
  if (settings.mode === 'refuse') {
    out({ event: 'refused', n });
    socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
    return;
  }
  const mine = { ...settings };
  wss.handleUpgrade(req, socket, head, (ws) => {
    newest = ws;
    out({ event: 'connection', n, url: req.url });
    let pinger = null;
    ws.on('close', () => {
      clearInterval(pinger);
      out({ event: 'closed', n });
    });
    ws.on('error', () => {});
    ws.on('message', (data, isBinary) => {
      const text = isBinary ? `<binary ${data.length}>` : data.toString('utf8');
      out({ event: 'frame', n, text });
      if (!isBinary && text.startsWith('40') && mine.mode !== 'hang') {
        for (const frame of mine.beforeConnect) ws.send(String(frame));
        ws.send(`40{"sid":"ns${n}"}`);
      }
    });
    if (mine.mode === 'hang') return;
    ws.send(`0${JSON.stringify({ sid: `s${n}`, upgrades: [], pingInterval: mine.pingInterval, pingTimeout: mine.pingTimeout, maxPayload: mine.maxPayload })}`);
    if (mine.mode === 'normal') pinger = setInterval(() => ws.send('2'), mine.pingInterval);
  });
});

// Bytes the kernel would not take yet stay in the socket's writable buffer;
// each time that amount stops shrinking for 200 ms, the client is not
// reading, and it is said again after every stretch of progress.
function reportStalls(ws) {
  const socket = ws?._socket;
  if (!socket) return;
  let last = -1;
  let still = 0;
  const timer = setInterval(() => {
    const unsent = socket.writableLength;
    if (unsent === 0 || socket.destroyed) return clearInterval(timer);
    still = unsent === last ? still + 1 : 0;
    last = unsent;
    if (still === 10) out({ event: 'stalled', unsent });
  }, 20);
}

const commands = createInterface({ input: process.stdin });
commands.on('line', (line) => {
  let command;
  try {
    command = JSON.parse(line);
  } catch {
    process.stderr.write(`faulty_ws: bad command ${line}\n`);
    return;
  }
  switch (command.cmd) {
    case 'mode':
      settings = {
        mode: command.mode ?? 'normal',
        pingInterval: command.pingInterval ?? 25000,
        pingTimeout: command.pingTimeout ?? 20000,
        maxPayload: command.maxPayload ?? 1000000,
        beforeConnect: command.beforeConnect ?? [],
      };
      break;
    case 'send':
      for (const frame of command.frames ?? [command.frame]) newest?.send(String(frame));
      break;
    case 'sendBinary':
      newest?.send(Buffer.from(String(command.base64), 'base64'), { binary: true });
      break;
    case 'ping':
      newest?.send('2');
      break;
    case 'burst': {
      const text = 'x'.repeat(360);
      const count = Math.max(0, Math.min(Number(command.count) || 0, 1_000_000));
      for (let seq = 0; seq < count; ++seq)
        newest?.send(`42${JSON.stringify(['receive_message', { seq, text }])}`);
      newest?.send(`42${JSON.stringify(['burst_end', count])}`);
      reportStalls(newest);
      break;
    }
    case 'kill':
      newest?.terminate();
      break;
    default:
      process.stderr.write(`faulty_ws: unknown command ${line}\n`);
  }
  out({ event: 'done', cmd: command.cmd });
});
commands.on('close', () => process.exit(0));

server.listen(0, '127.0.0.1', () => out({ port: server.address().port }));
