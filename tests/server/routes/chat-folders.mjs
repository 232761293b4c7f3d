// The account's folder set, shared by its devices: GET answers the saved set
// (the defaults before any save), PUT keeps it and tells every socket of the
// account with "chat_folders_updated".

import { failure } from '../lib/app.mjs';
import { userRoom } from '../lib/socket-rooms.mjs';

export const MAX_CUSTOM_FOLDERS = 10;

export default function chatFolderRoutes(app, deps) {
  const { store } = deps;

  const folderSet = (userId) => {
    const saved = store.chatFolders.get(userId) ?? { builtIn: [], folders: [] };
    return { accountId: userId, builtIn: saved.builtIn, folders: saved.folders, maxCustomFolders: MAX_CUSTOM_FOLDERS };
  };

  app.get('/api/chat-folders', ({ user }) => folderSet(user.id), { auth: true });

  app.put('/api/chat-folders', ({ body, user }) => {
    const folders = Array.isArray(body?.folders) ? body.folders : null;
    const builtIn = Array.isArray(body?.builtIn) ? body.builtIn : [];
    if (!folders) throw failure(400, 'Некорректный список папок');
    if (folders.length > MAX_CUSTOM_FOLDERS) throw failure(400, `Не больше ${MAX_CUSTOM_FOLDERS} папок`);
    if (folders.some((f) => typeof f?.title !== 'string' || !f.title.trim())) throw failure(400, 'У папки должно быть название');
    store.chatFolders.set(user.id, { builtIn, folders });
    const set = folderSet(user.id);
    deps.io?.to(userRoom(user.id)).emit('chat_folders_updated', set);
    return set;
  }, { auth: true });
}
