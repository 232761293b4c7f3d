// The bot interface a bot's owner tries from the desktop, authorised by the
// bot's own token (not a user's session). /__test/bots gives the token the
// server accepts; answers name no charset, as some bot servers do, and the
// updates come as a bare list.

import { reply } from '../lib/app.mjs';

const plain = { 'content-type': 'application/json' };

export default function botRoutes(app) {
  let accepted = 'bot-token-1';
  let webhook = null;

  const bot = (headers) => headers.authorization === `Bearer ${accepted}`;
  const refused = () => reply(401, { ok: false, error: 'Unauthorized' }, plain);

  app.get('/api/bots/me', ({ headers }) => (bot(headers)
    ? reply(200, { ok: true, result: { id: 7, username: 'velmina_helper_bot', first_name: 'Помощник' } }, plain)
    : refused()));
  app.get('/api/bots/updates', ({ headers }) => (bot(headers)
    ? reply(200, [{ update_id: 1, message: { text: 'привет' } }], plain)
    : refused()));
  app.post('/api/bots/webhook', ({ headers, body }) => {
    if (!bot(headers)) return refused();
    webhook = typeof body?.url === 'string' ? body.url : null;
    return reply(200, { ok: true, webhook }, plain);
  });
  app.delete('/api/bots/webhook', ({ headers }) => {
    if (!bot(headers)) return refused();
    webhook = null;
    return reply(200, { ok: true }, plain);
  });
  app.post('/api/bots/sendMessage', ({ headers, body }) => (bot(headers)
    ? reply(200, { ok: true, result: { chat: { id: body?.chat_id }, text: body?.text } }, plain)
    : refused()));

  // {"token"}: the token the interface accepts from now on.
  app.post('/__test/bots', ({ body }) => {
    if (typeof body?.token === 'string') accepted = body.token;
    return { ok: true, webhook };
  });
}
