// Groups, channels and bots made from the creation form. A form sends the
// same "creationKey" with every attempt, so a retry after a lost answer finds
// the chat the first attempt made instead of making a second one. Bots keep
// their key only behind the recovery switch (GET
// /api/mobile/chat-creation-capabilities answers "botCreationRecovery": 1
// then): a repeated bot creation answers the bot without its token.

import { randomBytes } from 'node:crypto';

import { failure } from './app.mjs';

const NAMED_TYPES = ['group', 'channel', 'bot'];

export function isNamedChatType(type) {
  return NAMED_TYPES.includes(type);
}

// A stored avatar's URL (the upload store keeps its bytes for the run).
export function storeAvatar(store, file) {
  const stored = `${randomBytes(12).toString('hex')}.${(file.name.split('.').pop() || 'bin').replace(/[^a-z0-9]/gi, '')}`;
  store.uploads.set(stored, file);
  return `/uploads/${stored}`;
}

const text = (v) => (typeof v === 'string' ? v : '');

export function createNamedChat(deps, user, input, avatarFile) {
  const { store } = deps;
  const type = input.type;
  const name = text(input.name).trim();
  if (!name) throw failure(400, 'Укажите название');
  const handle = text(input.handle).trim().toLowerCase().replace(/^@+/, '');
  const recovery = deps.chatCreation?.botRecovery === true;
  const key = text(input.creationKey) && (type !== 'bot' || recovery) ? `${user.id}:${text(input.creationKey)}` : null;
  if (key) {
    const made = [...store.chats.values()].find((c) => c.admin.creationKey === key);
    if (made) {
      const view = store.chatView(made, user.id);
      return type === 'bot' ? { ...view, botCreationRecovery: { status: 'token_unavailable' } } : view;
    }
  }
  if (handle && [...store.chats.values()].some((c) => c.handle === handle)) throw failure(409, 'Этот адрес уже занят', { code: 'HANDLE_TAKEN' });
  const chat = store.addChat({ type, name, participants: [user.id], owner: user.id });
  Object.assign(chat, { handle: handle || null, description: text(input.description), avatar: avatarFile ? storeAvatar(store, avatarFile) : null, admins: [user.id] });
  chat.admin.creationKey = key;
  const view = store.chatView(chat, user.id);
  if (type !== 'bot') return view;
  chat.admin.botToken = `${chat.id}:${randomBytes(16).toString('hex')}`;
  return { ...view, botToken: chat.admin.botToken };
}
