// Contacts, blocked users, today's birthdays, the support chat and the
// public support tickets.

import { randomBytes } from 'node:crypto';

import { failure } from '../lib/app.mjs';
import { isMultipart, parseMultipart } from '../lib/multipart.mjs';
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

  app.get('/api/contacts', ({ user }) => ({ success: true, contacts: store.contactsOf(user.id).map((u) => store.contactView(user.id, u)) }), auth);

  // A contact's name ({userId, name}; an empty or null name gives the
  // original back) or, as multipart, its picture (userId, avatar).
  app.post('/api/contacts/edit', ({ user, body: json, headers, rawBody }) => {
    const form = isMultipart(headers) ? parseMultipart(headers, rawBody) : null;
    const body = form ? form.fields : json;
    const other = otherUser(body);
    if (!store.contactsOf(user.id).some((u) => u.id === other.id)) throw failure(404, 'Контакт не найден', { code: 'CONTACT_NOT_FOUND' });
    if (form) {
      const file = form.files.avatar;
      if (!file || file.bytes.length === 0) throw failure(400, 'Нет файла');
      const name = `contact-${store.newId()}-${file.name.replace(/[^\w.-]/g, '_')}`;
      store.uploads.set(name, { name, bytes: Buffer.from(file.bytes), originalName: file.name });
      store.editContact(user.id, other.id, { avatar: `/uploads/${name}` });
    } else {
      store.editContact(user.id, other.id, { name: text(body?.name).trim() });
    }
    return { success: true, contact: store.contactView(user.id, other) };
  }, auth);

  // The phone book another device imported. Phone headers as for the
  // other phone requests.
  const phoneHeaders = (headers) => {
    if (headers['x-velmina-phone'] !== '1' || !/^[\w-]{43}$/.test(text(headers['x-phone-device']))) {
      throw failure(400, 'Обновите приложение: нет идентификатора устройства', { code: 'PHONE_DEVICE_REQUIRED' });
    }
  };
  const bookView = (userId) => {
    const book = store.contactBookOf(userId);
    const items = book.items.map((item) => {
      const found = store.user(item.userId);
      return {
        userId: item.userId,
        ...(item.name !== undefined ? { name: item.name } : {}),
        username: found?.username ?? null,
        handle: found?.handle ?? item.handle ?? null,
        numericId: item.numericId ?? null,
        avatar: found?.avatar ?? null,
      };
    });
    return { success: true, available: book.available, enabled: book.enabled, needsConsentRenewal: book.needsConsentRenewal, revision: book.revision, items };
  };
  app.get('/api/contacts/book', ({ user, headers }) => {
    phoneHeaders(headers);
    return bookView(user.id);
  }, auth);
  app.delete('/api/contacts/book', ({ user, headers, body }) => {
    phoneHeaders(headers);
    if (body?.affirmative !== true || typeof body?.version !== 'string' || typeof body?.requestId !== 'string') {
      throw failure(400, 'Неверный запрос', { code: 'INVALID_REQUEST' });
    }
    const book = store.contactBookOf(user.id);
    store.contactBooks.set(user.id, { ...book, enabled: false, needsConsentRenewal: false, items: [], revision: book.revision + 1 });
    emitTo(deps, [user.id], 'contact_book_changed', {});
    return { success: true };
  }, auth);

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
    const accountHint = text(body?.accountHint).trim();
    // The account or an address to answer to; an address given must be one.
    if (!message || (!accountHint && !contactEmail) || (contactEmail && !/^[^@\s]+@[^@\s]+$/.test(contactEmail))) {
      throw failure(400, 'Укажите почту и текст обращения', { code: 'INVALID_TICKET' });
    }
    const ticket = {
      id: store.newId(),
      subject: text(body?.subject),
      accountHint,
      contactEmail,
      status: 'open',
      messages: [{ author: 'user', content: message, createdAt: new Date(store.now()).toISOString() }],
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
    ticket.messages.push({ author: 'user', content: message, createdAt: new Date(store.now()).toISOString() });
    return { success: true, ticket };
  });
}
