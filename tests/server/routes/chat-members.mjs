// A chat's members a page at a time, and the owned bot's edit.
//
// GET /api/chats/:id/members: "offset" and "limit" (at most 100) page the
// member list; "q" instead searches names and handles for the text taken
// literally (".*" finds only a name holding it), case aside. "nextOffset"
// names where the next page starts, absent after the last one.
// POST /api/users/update_bot: the bot's owner changes its name and
// description, with "botPic" as a multipart file part.
//
// Test switch: POST /__test/bot {"id", "username", "owner"} makes a bot that
// user owns.

import { failure, MiB } from '../lib/app.mjs';
import { storeAvatar } from '../lib/chat-creation.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

export default function chatMemberRoutes(app, deps) {
  const { store } = deps;

  app.get('/api/chats/:id/members', ({ params, query, user }) => {
    const chat = store.chat(params.id);
    if (!chat || !chat.participants.includes(user.id)) throw failure(404, 'Чат не найден', { code: 'CHAT_NOT_FOUND' });
    const limit = Math.min(Math.max(Number.parseInt(query.limit, 10) || 100, 1), 100);
    const q = text(query.q).trim().toLowerCase();
    if (q) {
      const found = chat.participants.filter((id) => {
        const member = store.user(id);
        return member && [member.username, member.handle].some((v) => typeof v === 'string' && v.toLowerCase().includes(q));
      });
      return { members: found.slice(0, limit).map((id) => store.memberView(id)) };
    }
    const offset = Math.max(Number.parseInt(query.offset, 10) || 0, 0);
    const page = chat.participants.slice(offset, offset + limit);
    const next = offset + page.length;
    return { members: page.map((id) => store.memberView(id)), ...(next < chat.participants.length ? { nextOffset: next } : {}) };
  }, { auth: true });

  app.post('/api/users/update_bot', ({ body: json, headers, rawBody, user }) => {
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    const body = form ? form.fields : json ?? {};
    const bot = store.user(text(body.botId));
    if (!bot || !bot.isBot) throw failure(404, 'Бот не найден');
    if (bot.botOwner !== user.id) throw failure(403, 'Это не ваш бот');
    const name = text(body.name).trim();
    if (!name) throw failure(400, 'Введите имя бота');
    bot.username = name;
    bot.bio = text(body.description);
    if (form?.files.botPic) bot.avatar = storeAvatar(store, form.files.botPic);
    return { success: true, bot: store.memberView(bot.id) };
  }, { auth: true, maxBody: 16 * MiB });

  app.post('/__test/bot', ({ body }) => {
    const id = text(body?.id);
    if (!id || !store.user(text(body?.owner))) throw failure(400, 'id and an existing owner expected');
    const at = new Date(store.now()).toISOString();
    store.users.set(id, { id, username: text(body.username) || 'Бот', handle: `bot_${id.slice(-4)}`, bio: text(body?.bio), isBot: true,
      botOwner: body.owner, createdAt: at, lastSeen: at, settings: {} });
    return { ok: true };
  });
}
