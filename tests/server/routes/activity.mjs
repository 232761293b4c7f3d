// What members of a chat tell each other while they write, record and upload,
// relayed to the chat's other members as a real server does, and presence:
// "user_online" when a user's first socket connects, "user_offline" with the
// time last seen when its last socket goes, to everyone who shares a chat
// with that user.

import { addSocketEvents, onSocketLifecycle } from '../lib/socket.mjs';
import { userRoom } from '../lib/socket-rooms.mjs';

export default function activityRoutes(_app, deps) {
  const { store } = deps;

  // The chat of which the user is a member, else null.
  const memberChat = (chatId, userId) => {
    const chat = typeof chatId === 'string' ? store.chat(chatId) : null;
    return chat && chat.participants.includes(userId) ? chat : null;
  };

  const toOthers = (io, chat, userId, event, payload) => {
    for (const id of chat.participants) if (id !== userId) io.to(userRoom(id)).emit(event, payload);
  };

  // An event from a member goes on to the others as `name`, built by `shape`.
  const relay = (name, shape) => ({ io, userId }, [body]) => {
    const chat = memberChat(body?.chatId, userId);
    if (!chat) return;
    const username = store.user(userId)?.username ?? '';
    toOthers(io, chat, userId, name, { chatId: chat.id, userId, ...shape(body ?? {}, username) });
  };

  addSocketEvents(deps, {
    typing_start: relay('user_typing', (b, username) => ({ action: b.action ?? 'typing', username })),
    typing_stop: relay('user_stopped_typing', () => ({})),
    'chat:activity': relay('chat:activity', (b, username) => ({
      type: b.type ?? 'typing', active: b.active !== false, username, ...(b.fileName ? { fileName: b.fileName } : {}),
    })),
    upload_start: relay('peer_uploading', (b, username) => ({ action: b.action ?? 'uploading_file', fileName: b.fileName ?? '', username })),
    upload_done: relay('peer_upload_done', () => ({})),
    user_typing_preview: relay('user_typing_preview', (b) => ({ content: typeof b.content === 'string' ? b.content : '' })),
  });

  // Everyone who shares a chat with the user, without the user.
  const peersOf = (userId) => {
    const peers = new Set();
    for (const chat of store.chatsOf(userId)) for (const id of chat.participants) if (id !== userId) peers.add(id);
    return peers;
  };
  const openSockets = new Map();

  onSocketLifecycle(deps, {
    connect: ({ io, userId }) => {
      const count = (openSockets.get(userId) ?? 0) + 1;
      openSockets.set(userId, count);
      if (count !== 1) return;
      const user = store.user(userId);
      if (user) user.isOnline = true;
      for (const id of peersOf(userId)) io.to(userRoom(id)).emit('user_online', { userId });
    },
    disconnect: ({ io, userId }) => {
      const count = (openSockets.get(userId) ?? 1) - 1;
      if (count > 0) {
        openSockets.set(userId, count);
        return;
      }
      openSockets.delete(userId);
      const lastSeen = new Date(store.now()).toISOString();
      const user = store.user(userId);
      if (user) Object.assign(user, { isOnline: false, lastSeen });
      for (const id of peersOf(userId)) io.to(userRoom(id)).emit('user_offline', { userId, lastSeen });
    },
  });
}
