// The peer of the Socket.IO burst bench: the test server's socket.io 4 on
// HTTPS over loopback, with two events of its own.
//   "burst" {count}   sends `count` "receive_message" events of about 400
//                     bytes, numbered by "seq" from 0, as fast as it can
//   "echo" ...args    acknowledges with the same arguments
// Prints one line of JSON ({"origin", "ca"}) when ready and exits when its
// stdin closes. The burst is framed before its first byte is written and
// goes to the TLS socket under the WebSocket in one write: sent through
// socket.io one by one it comes slower than either client reads, and the
// bench would time the server.

import { createRequire } from 'node:module';
import { createServer } from 'node:https';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const serverDir = join(dirname(fileURLToPath(import.meta.url)), '../../tests/server');
const require = createRequire(join(serverDir, 'package.json'));
const { Server } = require('socket.io');
const { ensureCertificates } = await import(pathToFileURL(join(serverDir, 'lib/certs.mjs')).href);

const dataDir = mkdtempSync(join(tmpdir(), 'velmina-burst-'));
const { caPath, cert, key } = ensureCertificates(dataDir);

// One message as the service sends it; "content" pads the packet to ~400 bytes.
function eventText(seq) {
  const message = {
    _id: `6650a1f0c0ffee${String(seq).padStart(10, '0')}`,
    seq,
    chatId: '6650a1f0c0ffee00000000c1',
    sender: { _id: '6650a1f0c0ffee0000000002', username: 'Boris Petrov', avatar: null },
    content: 'Привет! Как дела? Это сообщение длиной около четырёхсот байт, как обычное в чате.',
    type: 'text',
    createdAt: '2026-01-01T10:20:30.123Z',
    reactions: [],
    readBy: ['6650a1f0c0ffee0000000001'],
  };
  return `2${JSON.stringify(['receive_message', message])}`;
}

// An unmasked WebSocket text frame, as a server sends it.
function textFrame(text) {
  const payload = Buffer.from(text);
  const length = payload.length;
  let header;
  if (length < 126) {
    header = Buffer.from([0x81, length]);
  } else if (length < 65536) {
    header = Buffer.from([0x81, 126, 0, 0]);
    header.writeUInt16BE(length, 2);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x81;
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(length), 2);
  }
  return Buffer.concat([header, payload]);
}

const https = createServer({ cert, key });
const io = new Server(https, { path: '/socket.io/', transports: ['websocket'], serveClient: false });
io.on('connection', (socket) => {
  socket.on('burst', ({ count } = {}) => {
    const n = Math.max(0, Math.min(Number(count) || 0, 1_000_000));
    const frames = new Array(n);
    for (let i = 0; i < n; ++i) frames[i] = textFrame(`4${eventText(i)}`);
    socket.conn.transport.socket._socket.write(Buffer.concat(frames));
  });
  socket.on('echo', (...args) => {
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    ack?.(...args);
  });
});

https.listen(0, '127.0.0.1', () => {
  const { port } = https.address();
  process.stdout.write(`${JSON.stringify({ origin: `https://127.0.0.1:${port}`, ca: caPath })}\n`);
});

function stop() {
  io.close();
  https.close();
  rmSync(dataDir, { recursive: true, force: true });
  process.exit(0);
}
process.stdin.on('end', stop);
process.stdin.resume();
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
