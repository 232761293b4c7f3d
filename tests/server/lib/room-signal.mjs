// The fake room server of group calls: WebSocket signalling at "/rtc" on the
// test server's own loopback TLS port, protobuf frames with the room
// server's field numbers (a small codec of our own below). It checks the
// room token that "group_call:join" signed, answers the join with the room's
// participants (the real connections and any scripted ones), confirms
// added tracks, relays mute and participant changes to the room, answers
// pings and honours a leave. It has no media engine: it pairs the first two
// connections of a room, handing one's publisher offer to the other as its
// subscriber offer, the answer back, and the candidates across with their
// target turned round, so that the two clients' peer connections meet on
// loopback. The media lines of an offer name the publisher's tracks in the
// order they were added; the track's "mid" says which line is whose.
//
// Switches, POST /__test/room-signal:
// - "participants": [{identity, name, metadata}] put into "room" (a call id)
//   as scripted participants, each announced to the room's connections;
// - "speakers": [identity] in "room": announced as speaking;
// - "silent": [identity] in "room": announced as no longer speaking;
// - "quality": {identity: 0 poor, 1 good, 2 excellent, 3 lost} in "room":
//   announced as their connection quality;
// - "remove": [identity] in "room": scripted participants leave;
// - "stopPongs": true / false: pings go unanswered;
// - "garbage": true: every connection gets one undecodable frame;
// - "leave": true: the server ends every session with a leave;
// - "close": true: every connection is closed without a word;
// - "offer" / "answer": an SDP text sent to every connection of "room" as a
//   subscriber offer / a publisher answer;
// - "trickle": {candidate, sdpMid, sdpMLineIndex, target} sent likewise
//   (target 0 publisher, 1 subscriber).
// GET /__test/room-signal lists the rooms' participants and the requests
// each connection sent ({identity, requests: [{kind, ...}]}).

import { createHmac, timingSafeEqual } from 'node:crypto';
import { WebSocketServer } from 'ws';

import { failure } from './app.mjs';
import { GROUP_CALL_ROOM_SECRET } from './group-calls.mjs';

// ---- protobuf wire format, just what the messages here use
function varint(n) {
  let v = BigInt.asUintN(64, BigInt(n));
  const out = [];
  do {
    let byte = Number(v & 0x7fn);
    v >>= 7n;
    if (v) byte |= 0x80;
    out.push(byte);
  } while (v);
  return Buffer.from(out);
}
const key = (field, wire) => varint((field << 3) | wire);
// fields: [[number, kind, value]], kind 'int' | 'bool' | 'string' | 'msg' | 'float'
export function encode(fields) {
  const parts = [];
  for (const [field, kind, value] of fields) {
    if (value === undefined || value === null) continue;
    if (kind === 'int' || kind === 'bool') {
      parts.push(key(field, 0), varint(kind === 'bool' ? (value ? 1 : 0) : value));
    } else if (kind === 'float') {
      const b = Buffer.alloc(4);
      b.writeFloatLE(value);
      parts.push(key(field, 5), b);
    } else {
      const bytes = kind === 'msg' ? value : Buffer.from(String(value), 'utf8');
      parts.push(key(field, 2), varint(bytes.length), bytes);
    }
  }
  return Buffer.concat(parts);
}
// → Map field → [values] (numbers as Number, length-delimited as Buffer); throws on bad input.
export function decode(buf) {
  const fields = new Map();
  let i = 0;
  const readVarint = () => {
    let result = 0n;
    let shift = 0n;
    for (;;) {
      if (i >= buf.length || shift > 63n) throw new Error('bad varint');
      const byte = buf[i++];
      result |= BigInt(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return result;
      shift += 7n;
    }
  };
  while (i < buf.length) {
    const k = Number(readVarint());
    const field = k >> 3;
    const wire = k & 7;
    let value;
    if (wire === 0) value = Number(BigInt.asIntN(64, readVarint()));
    else if (wire === 2) {
      const len = Number(readVarint());
      if (i + len > buf.length) throw new Error('truncated');
      value = buf.subarray(i, i + len);
      i += len;
    } else if (wire === 5) {
      if (i + 4 > buf.length) throw new Error('truncated');
      value = buf.readFloatLE(i);
      i += 4;
    } else if (wire === 1) {
      if (i + 8 > buf.length) throw new Error('truncated');
      i += 8;
      continue;
    } else throw new Error(`wire type ${wire}`);
    if (field === 0) throw new Error('field 0');
    if (!fields.has(field)) fields.set(field, []);
    fields.get(field).push(value);
  }
  return fields;
}
const one = (f, n, fallback) => f.get(n)?.at(-1) ?? fallback;
const str = (f, n) => (one(f, n, Buffer.alloc(0))).toString('utf8');

// ---- the messages (field numbers of the room server's wire)
const trackInfo = (t) => encode([[1, 'string', t.sid], [2, 'int', t.type], [3, 'string', t.name], [4, 'bool', t.muted],
  [9, 'int', t.source], [12, 'string', t.mid]]);
const sessionDescription = (type, sdp) => encode([[1, 'string', type], [2, 'string', sdp]]);
const trickleOf = (candidateInit, target) => encode([[1, 'string', candidateInit], [2, 'int', target]]);
const TARGET = { PUBLISHER: 0, SUBSCRIBER: 1 };
// The "a=mid:" of each media line, in order.
const midsOf = (sdp) => {
  const mids = [];
  for (const line of String(sdp).split(/\r?\n/)) {
    if (line.startsWith('m=')) mids.push('');
    else if (line.startsWith('a=mid:') && mids.length) mids[mids.length - 1] = line.slice(6).trim();
  }
  return mids;
};
const participantInfo = (p) => encode([[1, 'string', p.sid], [2, 'string', p.identity], [3, 'int', p.state],
  ...p.tracks.map((t) => [4, 'msg', trackInfo(t)]), [5, 'string', p.metadata], [6, 'int', p.joinedAt],
  [9, 'string', p.name], [10, 'int', p.version]]);
const response = (field, body) => encode([[field, 'msg', body]]);
const STATE = { JOINED: 1, ACTIVE: 2, DISCONNECTED: 3 };
const PING_INTERVAL_S = 5;
const PING_TIMEOUT_S = 15;

function verifyToken(token) {
  const parts = String(token ?? '').split('.');
  if (parts.length !== 3) return null;
  const expected = createHmac('sha256', GROUP_CALL_ROOM_SECRET).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
  try {
    const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    if (!claims?.video?.roomJoin || typeof claims.video.room !== 'string' || typeof claims.sub !== 'string') return null;
    if (typeof claims.exp === 'number' && claims.exp * 1000 < Date.now()) return null;
    return claims;
  } catch {
    return null;
  }
}

export default function roomSignalRoutes(app, deps) {
  const rooms = new Map(); // room → Map sid → participant {sid, identity, name, metadata, tracks, ws?, requests}
  let switches = {};
  let counter = 0;
  const wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });

  const roomOf = (name) => {
    if (!rooms.has(name)) rooms.set(name, new Map());
    return rooms.get(name);
  };
  const tell = (p, frame) => {
    if (p.ws && p.ws.readyState === 1) p.ws.send(frame);
  };
  const announce = (room, participant, except) => {
    participant.version += 1;
    const frame = response(5, encode([[1, 'msg', participantInfo(participant)]]));
    for (const p of roomOf(room).values()) if (p !== except) tell(p, frame);
  };
  const drop = (room, participant) => {
    const members = roomOf(room);
    if (members.get(participant.sid) !== participant) return;
    members.delete(participant.sid);
    participant.state = STATE.DISCONNECTED;
    announce(room, participant, participant);
  };
  // The other end of a connection's media: the room's other connection.
  const partnerOf = (room, me) => [...roomOf(room).values()].find((p) => p !== me && p.ws) ?? null;
  const place = (room, fields) => {
    counter += 1;
    const participant = {
      sid: `PA_${counter}`, identity: fields.identity, name: fields.name ?? '', metadata: fields.metadata ?? '',
      state: STATE.ACTIVE, tracks: [], joinedAt: Math.floor(Date.now() / 1000), version: 0, ws: null, requests: [],
      offer: null, answered: false, candidates: [],
    };
    roomOf(room).set(participant.sid, participant);
    return participant;
  };

  const onRequest = (room, me, data) => {
    let f;
    try {
      f = decode(Buffer.isBuffer(data) ? data : Buffer.from(data));
    } catch {
      me.requests.push({ kind: 'garbage' });
      return;
    }
    if (f.has(4)) {
      const add = decode(one(f, 4));
      counter += 1;
      const track = { sid: `TR_${counter}`, cid: str(add, 1), name: str(add, 2), type: one(add, 3, 0),
        source: one(add, 8, 0), muted: !!one(add, 6, 0) };
      me.requests.push({ kind: 'add_track', cid: track.cid, type: track.type, source: track.source });
      me.tracks.push(track);
      tell(me, response(6, encode([[1, 'string', track.cid], [2, 'msg', trackInfo(track)]])));
      announce(room, me, me);
    } else if (f.has(5)) {
      const mute = decode(one(f, 5));
      const track = me.tracks.find((t) => t.sid === str(mute, 1));
      me.requests.push({ kind: 'mute', sid: str(mute, 1), muted: !!one(mute, 2, 0) });
      if (track) {
        track.muted = !!one(mute, 2, 0);
        announce(room, me, me);
      }
    } else if (f.has(16) || f.has(14)) {
      me.requests.push({ kind: 'ping' });
      if (switches.stopPongs) return;
      const ts = f.has(16) ? one(decode(one(f, 16)), 1, 0) : one(f, 14, 0);
      tell(me, f.has(16) ? response(20, encode([[1, 'int', ts], [2, 'int', Date.now()]])) : encode([[18, 'int', ts]]));
    } else if (f.has(8)) {
      me.requests.push({ kind: 'leave' });
      drop(room, me);
      me.ws?.close(1000);
    } else if (f.has(1)) {
      const sdp = str(decode(one(f, 1)), 2);
      const mids = midsOf(sdp);
      me.requests.push({ kind: 'offer', mids });
      mids.forEach((mid, i) => { if (me.tracks[i]) me.tracks[i].mid = mid; });
      me.offer = sdp;
      me.answered = false;
      announce(room, me, me);
      const partner = partnerOf(room, me);
      if (partner) tell(partner, response(3, sessionDescription('offer', sdp)));
    } else if (f.has(2)) {
      me.requests.push({ kind: 'answer' });
      const partner = partnerOf(room, me);
      if (partner) {
        partner.answered = true;
        tell(partner, response(2, sessionDescription('answer', str(decode(one(f, 2)), 2))));
      }
    } else if (f.has(3)) {
      const trickle = decode(one(f, 3));
      const target = one(trickle, 2, 0);
      me.requests.push({ kind: 'trickle', target });
      const init = str(trickle, 1);
      if (target === TARGET.PUBLISHER) me.candidates.push(init);
      const partner = partnerOf(room, me);
      if (partner) {
        tell(partner, response(4, trickleOf(init, target === TARGET.PUBLISHER ? TARGET.SUBSCRIBER : TARGET.PUBLISHER)));
      }
    } else {
      me.requests.push({ kind: `field ${[...f.keys()].join(',')}` });
    }
  };

  const onConnection = (ws, claims) => {
    const room = claims.video.room;
    const me = place(room, { identity: claims.sub, name: claims.name, metadata: claims.metadata });
    me.ws = ws;
    const others = [...roomOf(room).values()].filter((p) => p !== me);
    const join = encode([
      [1, 'msg', encode([[1, 'string', `RM_${room}`], [2, 'string', room]])],
      [2, 'msg', participantInfo(me)],
      ...others.map((p) => [3, 'msg', participantInfo(p)]),
      [4, 'string', 'velmina-test'],
      [10, 'int', PING_TIMEOUT_S], [11, 'int', PING_INTERVAL_S],
    ]);
    ws.send(response(1, join));
    announce(room, me, me);
    // An offer that waited for a second connection goes to it now.
    for (const p of others) {
      if (!p.ws || !p.offer || p.answered) continue;
      ws.send(response(3, sessionDescription('offer', p.offer)));
      for (const init of p.candidates) ws.send(response(4, trickleOf(init, TARGET.SUBSCRIBER)));
    }
    ws.on('message', (data) => onRequest(room, me, data));
    ws.on('close', () => drop(room, me));
    ws.on('error', () => drop(room, me));
  };

  deps.io.httpServer.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'https://127.0.0.1');
    if (url.pathname !== '/rtc') return; // Socket.IO's own
    const claims = verifyToken(url.searchParams.get('access_token'));
    if (!claims) {
      socket.end('HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => onConnection(ws, claims));
  });

  const previousReset = deps.resetGroupCalls;
  deps.resetGroupCalls = () => {
    previousReset?.();
    switches = {};
    for (const members of rooms.values()) for (const p of members.values()) p.ws?.terminate();
    rooms.clear();
  };

  const connected = () => [...rooms.values()].flatMap((m) => [...m.values()]).filter((p) => p.ws);
  app.post('/__test/room-signal', ({ body }) => {
    if (body === null || typeof body !== 'object') throw failure(400, 'JSON object expected');
    const room = typeof body.room === 'string' ? body.room : '';
    for (const fields of Array.isArray(body.participants) ? body.participants : []) {
      if (!room || typeof fields?.identity !== 'string') throw failure(400, 'room and identity expected');
      const placed = place(room, { identity: fields.identity, name: String(fields.name ?? ''),
        metadata: typeof fields.metadata === 'string' ? fields.metadata : JSON.stringify(fields.metadata ?? {}) });
      announce(room, placed, placed);
    }
    for (const identity of Array.isArray(body.remove) ? body.remove : []) {
      for (const p of [...roomOf(room).values()]) if (p.identity === identity && !p.ws) drop(room, p);
    }
    if (Array.isArray(body.speakers)) {
      const sids = [...roomOf(room).values()].filter((p) => body.speakers.includes(p.identity)).map((p) => p.sid);
      const frame = response(10, encode(sids.map((sid) => [1, 'msg', encode([[1, 'string', sid], [2, 'float', 0.8],
        [3, 'bool', true]])])));
      for (const p of roomOf(room).values()) tell(p, frame);
    }
    if (Array.isArray(body.silent)) {
      const sids = [...roomOf(room).values()].filter((p) => body.silent.includes(p.identity)).map((p) => p.sid);
      const frame = response(10, encode(sids.map((sid) => [1, 'msg', encode([[1, 'string', sid], [2, 'float', 0],
        [3, 'bool', false]])])));
      for (const p of roomOf(room).values()) tell(p, frame);
    }
    if (body.quality && typeof body.quality === 'object') {
      const rated = [...roomOf(room).values()].filter((p) => Number.isInteger(body.quality[p.identity]));
      const frame = response(12, encode(rated.map((p) => [1, 'msg', encode([[1, 'string', p.sid],
        [2, 'int', body.quality[p.identity]], [3, 'float', 1]])])));
      for (const p of roomOf(room).values()) tell(p, frame);
    }
    if (body.stopPongs !== undefined) switches.stopPongs = !!body.stopPongs;
    if (body.garbage) for (const p of connected()) p.ws.send(Buffer.from([0xff, 0xff, 0xff, 0x0f, 0x08]));
    if (body.leave) for (const p of connected()) p.ws.send(response(8, encode([[1, 'bool', false]])));
    if (body.close) for (const p of connected()) p.ws.terminate();
    const members = room ? [...roomOf(room).values()].filter((p) => p.ws) : [];
    if (typeof body.offer === 'string') for (const p of members) tell(p, response(3, sessionDescription('offer', body.offer)));
    if (typeof body.answer === 'string') {
      for (const p of members) tell(p, response(2, sessionDescription('answer', body.answer)));
    }
    if (body.trickle && typeof body.trickle === 'object') {
      const { target, ...init } = body.trickle;
      for (const p of members) tell(p, response(4, trickleOf(JSON.stringify(init), target === 1 ? 1 : 0)));
    }
    return { ok: true };
  });
  app.get('/__test/room-signal', () => ({
    ok: true,
    rooms: Object.fromEntries([...rooms].map(([name, members]) => [name, [...members.values()].map((p) => ({
      identity: p.identity, name: p.name, metadata: p.metadata, connected: !!p.ws, requests: p.requests,
      tracks: p.tracks.map(({ sid, type, source, muted, mid }) => ({ sid, type, source, muted, mid: mid ?? '' })),
    }))])),
  }));
}
