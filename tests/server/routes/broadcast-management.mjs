// What a host changes in a running broadcast, carried out on the record:
// "runtime_control" (rename, pause and resume, all video hidden or shown,
// all sound muted or back), "guest_permissions" (the defaults of newly
// invited speakers, all three kept as booleans) and "comment_moderate"
// (a comment ban put or lifted). Each goes to the channel's members as
// "channel_broadcast:updated" and answers with the broadcast.
//
// POST /__test/broadcasts/end {broadcastId | chatId}: ends the live
// broadcast as its host would ("channel_broadcast:ended" to the members and
// the channel's card of the end),
// for a test that leaves no broadcast running behind it.

import { failure } from '../lib/app.mjs';
import { addSocketEvents } from '../lib/socket.mjs';

const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const RUNTIME = {
  pause: (b) => { b.paused = true; },
  resume: (b) => { b.paused = false; },
  hide_video: (b) => { b.videoHidden = true; },
  show_video: (b) => { b.videoHidden = false; },
  mute_all: (b) => { b.audioMuted = true; },
  unmute_all: (b) => { b.audioMuted = false; },
};

export default function broadcastManagementRoutes(app, deps) {
  const parts = deps.broadcastParts;
  if (!parts) throw new Error('broadcast-management needs routes/broadcasts.mjs first');
  const { broadcasts, action, mayManage, mayModerate, liveFor, userView, endBroadcast } = parts;

  addSocketEvents(deps, {
    'channel_broadcast:runtime_control': action('channel_broadcast:runtime_control', ({ userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      const word = text(body.action);
      if (word === 'rename') {
        const title = text(body.title).trim();
        if (!title) return 'Название не может быть пустым';
        broadcast.title = title;
        return null;
      }
      if (!RUNTIME[word]) return 'Неизвестное действие';
      RUNTIME[word](broadcast);
      return null;
    }),
    'channel_broadcast:guest_permissions': action('channel_broadcast:guest_permissions', ({ userId }, broadcast, body) => {
      if (!mayManage(broadcast, userId)) return 'Недостаточно прав';
      const given = body.permissions;
      const keys = ['microphone', 'camera', 'screen'];
      if (!given || typeof given !== 'object' || !keys.every((k) => typeof given[k] === 'boolean')) {
        return 'Нужны все три разрешения';
      }
      broadcast.guestPermissions = Object.fromEntries(keys.map((k) => [k, given[k]]));
      return null;
    }),
    'channel_broadcast:comment_moderate': action('channel_broadcast:comment_moderate', ({ userId }, broadcast, body) => {
      if (!mayModerate(broadcast, userId)) return 'Недостаточно прав';
      const target = text(body.userId);
      if (!target) return 'Пользователь не указан';
      broadcast.commentBans = (broadcast.commentBans ?? []).filter((b) => b.userId !== target);
      if (body.banned === true) broadcast.commentBans.push({ userId: target, user: userView(target) });
      return null;
    }),
  });

  app.post('/__test/broadcasts/end', ({ body }) => {
    if (body === null || typeof body !== 'object') throw failure(400, 'JSON object expected');
    const broadcast = body.broadcastId ? broadcasts.get(text(body.broadcastId)) : liveFor(text(body.chatId));
    if (!broadcast || broadcast.status !== 'live') return { ok: true, ended: false };
    endBroadcast(deps.io, broadcast);
    return { ok: true, ended: true, broadcastId: broadcast.id };
  });
}
