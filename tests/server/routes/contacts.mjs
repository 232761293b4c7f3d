// Contacts, blocked users, today's birthdays, the support chat and the
// public support tickets.

import { randomBytes } from 'node:crypto';

import { failure } from '../lib/app.mjs';
import { emitTo } from '../lib/posting.mjs';

const text = (v) => (typeof v === 'string' ? v : '');

// The support account's user id: a 404 from the support chat route makes
// clients open a private chat with it.
export const SUPPORT_USER_ID = '777';

export default function contactRoutes(app, deps) {
  const { store } = deps;
  const auth = { auth: true };
  const otherUser = (body) => {
    const other = store.user(text(body?.userId));
    if (!other) throw failure(404, 'Пользователь не найден', { code: 'USER_NOT_FOUND' });
    return other;
  };

  app.get('/api/contacts', ({ user }) => ({ success: true, contacts: store.contactsOf(user.id).map((u) => store.publicUser(u)) }), auth);

  app.post('/api/contacts/add', ({ user, body }) => {
    const other = otherUser(body);
    if (other.id === user.id) throw failure(400, 'Нельзя добавить себя', { code: 'SELF_CONTACT' });
    store.addContact(user.id, other.id);
    return { success: true, contact: store.publicUser(other) };
  }, auth);

  app.post('/api/contacts/remove', ({ user, body }) => {
    store.removeContact(user.id, otherUser(body).id);
    return { success: true };
  }, auth);

  app.get('/api/users/blocked', ({ user }) => ({ success: true, blocked: store.blockedOf(user.id).map((u) => store.publicUser(u)) }), auth);

  app.post('/api/users/block', ({ user, body }) => {
    const other = otherUser(body);
    const blocked = body?.blocked !== false;
    store.setBlocked(user.id, other.id, blocked);
    // Both members of their private chat see who blocked whom.
    const chat = store.chatsOf(user.id).find((c) => c.type === 'private' && c.participants.includes(other.id));
    if (chat) emitTo(deps, chat.participants, 'chat_block_update', { chatId: chat.id, blockedBy: user.id, blocked });
    return { success: true, blocked };
  }, auth);

  // Contacts whose birthday is today; the client says its offset from UTC.
  app.get('/api/birthdays/today', ({ user, query }) => {
    if (!/^-?\d+$/.test(text(query.timezoneOffsetMinutes))) throw failure(400, 'timezoneOffsetMinutes expected');
    const birthdays = store.contactsOf(user.id)
      .filter((u) => store.birthdaysToday.has(u.id))
      .map((u) => {
        const chat = store.chatsOf(user.id).find((c) => c.type === 'private' && c.participants.includes(u.id));
        return { userId: u.id, name: u.username, avatar: u.avatar ?? null, ...(chat ? { chatId: chat.id } : {}) };
      });
    return { success: true, birthdays };
  }, auth);

  app.post('/api/support/chat', ({ user }) => {
    const chat = store.chatsOf(user.id).find((c) => c.type === 'support')
      ?? store.addChat({ type: 'support', name: 'Поддержка Velmina', participants: [user.id] });
    return chat;
  }, auth);

  // Public tickets need no account: the ticket's own token reads it.
  app.post('/api/public-support/tickets', ({ body }) => {
    const message = text(body?.message).trim();
    const contactEmail = text(body?.contactEmail).trim();
    if (text(body?.website)) throw failure(400, 'Обращение отклонено', { code: 'SPAM' });
    if (!message || !/^[^@\s]+@[^@\s]+$/.test(contactEmail)) throw failure(400, 'Укажите почту и текст обращения', { code: 'INVALID_TICKET' });
    const ticket = {
      id: store.newId(),
      subject: text(body?.subject),
      accountHint: text(body?.accountHint).trim(),
      contactEmail,
      status: 'open',
      messages: [{ author: 'user', text: message, createdAt: new Date(store.now()).toISOString() }],
    };
    const accessToken = randomBytes(18).toString('base64url');
    store.supportTickets.set(ticket.id, { ticket, accessToken });
    return { success: true, ticket, accessToken };
  });

  const ticketFor = (params, headers) => {
    const entry = store.supportTickets.get(params.id);
    if (!entry) throw failure(404, 'Обращение не найдено');
    if (text(headers['x-support-token']) !== entry.accessToken) throw failure(403, 'Нет доступа к обращению');
    return entry.ticket;
  };

  app.get('/api/public-support/tickets/:id', ({ params, headers }) => ({ success: true, ticket: ticketFor(params, headers) }));

  app.post('/api/public-support/tickets/:id/messages', ({ params, headers, body }) => {
    const ticket = ticketFor(params, headers);
    const message = text(body?.message).trim();
    if (!message) throw failure(400, 'Введите текст сообщения');
    ticket.messages.push({ author: 'user', text: message, createdAt: new Date(store.now()).toISOString() });
    return { success: true, ticket };
  });
}
