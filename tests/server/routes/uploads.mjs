// Chunked upload sessions as a real server keeps them: init (answering the
// chunks it already holds, so a client that restarts sends only the rest),
// chunks, completion, status polls and abort; stored files served back;
// switches for a slow upload, a connection cut in the middle of a body and
// a completion answered 409 that is "done" after some polls. Also the
// message lookups: the message of a date, the calendar, a chat's media
// (the viewers have routes/message-viewers.mjs).

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';

const CHUNK_LIMIT = 9 * 1024 * 1024;

export default function uploadRoutes(app, deps) {
  const { store } = deps;
  // uploadId -> { owner, fileName, fileSize, chunkSize, totalChunks, chunks: Map, status, url, polls }
  const sessions = new Map();
  const switches = { slowMs: 0, slowUploadMs: 0, cutAfterBytes: null, cutRoute: null, cutTimes: 0, conflictPolls: null };
  // The single-request upload (POST /api/upload) lives with the messages and reads the switches here.
  deps.uploadSwitches = switches;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // name -> how GET /uploads/<name> answers (POST /__test/media); emptied by /__test/reset.
  const mediaShapes = new Map();
  // The path the media lists plant (POST /__test/media/plant); cleared by /__test/reset too.
  const plantedMedia = { localPath: null };
  deps.resetMediaShapes = () => {
    mediaShapes.clear();
    plantedMedia.localPath = null;
  };

  const storeFile = (name, bytes) => {
    const ext = (name.split('.').pop() || 'bin').replace(/[^a-z0-9]/gi, '') || 'bin';
    const stored = `${randomBytes(12).toString('hex')}.${ext}`;
    store.uploads.set(stored, { name, bytes });
    return { url: `/uploads/${stored}`, fileName: name, size: bytes.length };
  };

  // A body cut after so many bytes: the connection goes without an answer.
  app.rawHooks.push((req, res, method, path) => {
    if (switches.cutAfterBytes === null || switches.cutTimes === 0) return false;
    if (`${method} ${path}` !== switches.cutRoute && path !== switches.cutRoute) return false;
    if (switches.cutTimes > 0) switches.cutTimes -= 1;
    const limit = switches.cutAfterBytes;
    let seen = 0;
    req.on('data', (chunk) => {
      seen += chunk.length;
      if (seen >= limit) req.socket.destroy();
    });
    req.on('end', () => req.socket.destroy());
    return true;
  });

  const sessionOf = (id, user) => {
    const session = sessions.get(String(id ?? ''));
    if (!session || session.owner !== user.id) throw failure(404, 'Загрузка не найдена', { code: 'UPLOAD_NOT_FOUND' });
    return session;
  };

  app.post('/api/upload/init', ({ body, user }) => {
    const requested = typeof body?.uploadId === 'string' && body.uploadId ? body.uploadId : randomBytes(12).toString('hex');
    if (!Number.isInteger(body?.fileSize) || body.fileSize < 0 || !Number.isInteger(body?.totalChunks)) {
      throw failure(400, 'Неверная загрузка');
    }
    let session = sessions.get(requested);
    if (session && session.owner !== user.id) throw failure(409, 'Чужая загрузка');
    if (!session || session.fileSize !== body.fileSize) {
      session = {
        owner: user.id, fileName: String(body.fileName ?? 'file'), fileSize: body.fileSize,
        chunkSize: body.chunkSize, totalChunks: body.totalChunks, chunks: new Map(), status: 'uploading', url: null, polls: 0,
      };
      sessions.set(requested, session);
    }
    return {
      success: true, uploadId: requested, status: session.status,
      uploadedChunks: [...session.chunks.keys()].sort((a, b) => a - b),
    };
  }, { auth: true });

  app.post('/api/upload/chunk', async ({ query, rawBody, user }) => {
    const session = sessionOf(query.uploadId, user);
    const index = Number(query.chunkIndex);
    if (!Number.isInteger(index) || index < 0 || index >= session.totalChunks) throw failure(400, 'Неверный номер части');
    if (switches.slowMs > 0) await sleep(switches.slowMs);
    session.chunks.set(index, Buffer.from(rawBody));
    return { success: true, chunkIndex: index };
  }, { auth: true, maxBody: CHUNK_LIMIT });

  const assemble = (session) => {
    const parts = [];
    for (let i = 0; i < session.totalChunks; i++) {
      const part = session.chunks.get(i);
      if (!part) throw failure(400, `Нет части ${i}`, { code: 'CHUNK_MISSING' });
      parts.push(part);
    }
    const bytes = Buffer.concat(parts);
    if (bytes.length !== session.fileSize) throw failure(400, 'Размер не совпадает', { code: 'SIZE_MISMATCH' });
    return storeFile(session.fileName, bytes);
  };

  // An assembled session keeps which chunks it had, not their bytes.
  const release = (session) => {
    for (const index of session.chunks.keys()) session.chunks.set(index, null);
  };

  app.post('/api/upload/complete', ({ body, user }) => {
    const session = sessionOf(body?.uploadId, user);
    if (session.status === 'done') return { success: true, ...session.stored };
    if (switches.conflictPolls !== null) {
      // Still being put together: the client polls the status.
      session.status = 'processing';
      session.polls = switches.conflictPolls;
      switches.conflictPolls = null;
      throw failure(409, 'Загрузка ещё собирается', { code: 'UPLOAD_PROCESSING' });
    }
    session.stored = assemble(session);
    session.status = 'done';
    release(session);
    return { success: true, ...session.stored };
  }, { auth: true });

  app.get('/api/upload/status/:id', ({ params, user }) => {
    const session = sessionOf(params.id, user);
    if (session.status === 'processing') {
      if (session.polls > 0) {
        session.polls -= 1;
        return { success: true, status: 'processing' };
      }
      session.stored = assemble(session);
      session.status = 'done';
      release(session);
    }
    return { success: true, status: session.status, ...(session.stored ?? {}) };
  }, { auth: true });

  app.delete('/api/upload/session/:id', ({ params, user }) => {
    sessions.delete(sessionOf(params.id, user) && params.id);
    return { success: true };
  }, { auth: true });

  // Stored files, served back as they were sent, or as a shape of
  // /__test/media asks: without a length (chunked), cut after some bytes,
  // the connection closed right after the last byte, or an empty body.
  app.get('/uploads/:name', ({ params, query, res, headers: asked }) => {
    const stored = store.uploads.get(params.name);
    if (!stored) throw failure(404, 'Файл не найден');
    // A resized copy where the test gave one for the width asked.
    const resized = stored.widths?.get(String(query.w ?? ''));
    const file = resized ? { ...stored, bytes: resized } : stored;
    const shape = mediaShapes.get(params.name);
    if (!shape) {
      // One byte range, as a static file server answers it: players and
      // frame grabbers seek to a video's index at its end.
      const total = file.bytes.length;
      const range = /^bytes=(\d*)-(\d*)$/.exec(String(asked.range ?? '').trim());
      if (range && (range[1] !== '' || range[2] !== '')) {
        let start = range[1] === '' ? Math.max(0, total - Number(range[2])) : Number(range[1]);
        let end = range[1] === '' || range[2] === '' ? total - 1 : Math.min(Number(range[2]), total - 1);
        if (start >= total || start > end) {
          res.writeHead(416, { 'content-range': `bytes */${total}`, 'accept-ranges': 'bytes' });
          res.end();
          return;
        }
        res.writeHead(206, {
          'content-type': 'application/octet-stream',
          'accept-ranges': 'bytes',
          'content-range': `bytes ${start}-${end}/${total}`,
          'content-length': end - start + 1,
        });
        res.end(file.bytes.subarray(start, end + 1));
        return;
      }
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'accept-ranges': 'bytes', 'content-length': total });
      res.end(file.bytes);
      return;
    }
    const bytes = shape.emptyBody ? Buffer.alloc(0) : file.bytes;
    const headers = { 'content-type': 'application/octet-stream' };
    // Without a length the body is chunked, as a streaming server sends it:
    // a close-delimited body could be cut anywhere without anyone knowing.
    if (shape.omitLength) headers['transfer-encoding'] = 'chunked';
    else headers['content-length'] = bytes.length;
    res.writeHead(200, headers);
    if (shape.cutAfterBytes !== null) {
      res.write(bytes.subarray(0, shape.cutAfterBytes), () => res.destroy());
      return;
    }
    if (shape.closeAfterLastByte) {
      res.write(bytes, () => res.destroy());
      return;
    }
    res.end(bytes);
  });

  // {"name", "omitLength"?, "cutAfterBytes"?, "closeAfterLastByte"?, "emptyBody"?}
  // shapes every later GET /uploads/<name>; {"name"} alone serves it plainly again.
  app.post('/__test/media', ({ body }) => {
    const { name, omitLength, cutAfterBytes, closeAfterLastByte, emptyBody } = body ?? {};
    if (typeof name !== 'string' || !name) throw failure(400, 'name expected');
    const flag = (v, label) => {
      if (v !== undefined && typeof v !== 'boolean') throw failure(400, `${label} must be true or false`);
      return v === true;
    };
    if (cutAfterBytes !== undefined && (!Number.isInteger(cutAfterBytes) || cutAfterBytes < 0)) throw failure(400, 'cutAfterBytes must be a whole number');
    const shape = {
      omitLength: flag(omitLength, 'omitLength'),
      closeAfterLastByte: flag(closeAfterLastByte, 'closeAfterLastByte'),
      emptyBody: flag(emptyBody, 'emptyBody'),
      cutAfterBytes: cutAfterBytes ?? null,
    };
    if (!shape.omitLength && !shape.closeAfterLastByte && !shape.emptyBody && shape.cutAfterBytes === null) mediaShapes.delete(name);
    else mediaShapes.set(name, shape);
    return { ok: true };
  });

  // The public sticker files are routes/stickers.mjs's.

  // ---- message lookups --------------------------------------------------------

  const memberChat = (id, user) => {
    const chat = store.chat(id);
    if (!chat || !chat.participants.includes(user.id)) throw failure(404, 'Чат не найден', { code: 'CHAT_NOT_FOUND' });
    return chat;
  };

  app.get('/api/chats/:id/jump', ({ params, query, user }) => {
    const chat = memberChat(params.id, user);
    if (!/^\d{4}-\d{2}-\d{2}$/.test(query.date ?? '')) throw failure(400, 'Неверная дата');
    const found = store.visibleMessages(chat.id, user.id).find((m) => m.createdAt.slice(0, 10) === query.date);
    return { success: true, messageId: found?.id ?? null };
  }, { auth: true });

  app.get('/api/chats/:id/calendar', ({ params, user }) => {
    const chat = memberChat(params.id, user);
    const dates = [...new Set(store.visibleMessages(chat.id, user.id).map((m) => m.createdAt.slice(0, 10)))];
    return { success: true, dates };
  }, { auth: true });

  app.get('/api/messages/:chatId/media', ({ params, user }) => {
    const chat = memberChat(params.chatId, user);
    const media = store.visibleMessages(chat.id, user.id).filter((m) => m.fileUrl).map((m) => store.messageView(m));
    // Planted: every item names a local file and one more points at one,
    // as an untrusted peer or server might.
    if (plantedMedia.localPath) {
      for (const item of media) item.localFilePath = plantedMedia.localPath;
      media.push({ _id: 'planted-file-url', type: 'image', fileUrl: `file://${plantedMedia.localPath}`, fileName: 'planted.png', chatId: chat.id });
    }
    return { success: true, media };
  }, { auth: true });

  // {"localPath"?}: the media lists plant that path (and a file URL of it); {} stops.
  app.post('/__test/media/plant', ({ body }) => {
    plantedMedia.localPath = typeof body?.localPath === 'string' && body.localPath ? body.localPath : null;
    return { ok: true };
  });

  // ---- switches -----------------------------------------------------------------

  // {"slowMs"?, "slowUploadMs"?, "cutAfterBytes"?, "cutRoute"?, "cutTimes"?, "conflictPolls"?}; {} turns every one off.
  app.post('/__test/uploads/switch', ({ body }) => {
    switches.slowMs = Number.isInteger(body?.slowMs) ? body.slowMs : 0;
    switches.slowUploadMs = Number.isInteger(body?.slowUploadMs) && body.slowUploadMs > 0 ? Math.min(body.slowUploadMs, 30000) : 0;
    switches.cutAfterBytes = Number.isInteger(body?.cutAfterBytes) ? body.cutAfterBytes : null;
    switches.cutRoute = typeof body?.cutRoute === 'string' ? body.cutRoute : 'POST /api/upload';
    switches.cutTimes = Number.isInteger(body?.cutTimes) ? body.cutTimes : 1;
    switches.conflictPolls = Number.isInteger(body?.conflictPolls) ? body.conflictPolls : null;
    return { ok: true };
  });

  // The chunk indexes a session holds.
  app.get('/__test/uploads/sessions/:id', ({ params }) => {
    const session = sessions.get(params.id);
    if (!session) throw failure(404, 'no such session');
    return { ok: true, status: session.status, chunks: [...session.chunks.keys()].sort((a, b) => a - b) };
  });
}
