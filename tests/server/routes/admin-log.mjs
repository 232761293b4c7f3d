// The admin log of a group or channel: who changed what, read from the
// service messages the admin routes leave in the chat, newest first, a page
// at a time ("next" is the cursor of the following, older page), filtered
// by "kind" (members, admins, messages, settings). Only the chat's owner
// and administrators may read it.
//
// Test switches: the usual /__test/fault rules on "GET /api/chats/:id/admin-log"
// give the refused and the malformed answers.

import { failure } from '../lib/app.mjs';

export const ADMIN_LOG_PAGE = 20;

const kindOf = (action) => {
  if (action === 'member_promote' || action === 'member_demote') return 'admins';
  if (action.startsWith('member_')) return 'members';
  if (action === 'pin' || action === 'unpin' || action.startsWith('message_')) return 'messages';
  return 'settings';
};

const TEXTS = {
  chat_edited: 'изменил(а) настройки чата',
  member_add: 'добавил(а) участника',
  member_remove: 'удалил(а) участника',
  member_join: 'вступил(а) в чат',
  member_promote: 'назначил(а) администратора',
  member_demote: 'снял(а) администратора',
  pin: 'закрепил(а) сообщение',
  unpin: 'открепил(а) сообщение',
};

export default function adminLogRoutes(app, { store }) {
  app.get('/api/chats/:id/admin-log', ({ params, query, user }) => {
    const chat = store.chat(params.id);
    if (!chat || !chat.participants.includes(user.id)) throw failure(404, 'Чат не найден', { code: 'CHAT_NOT_FOUND' });
    if (chat.owner !== user.id && !(chat.admins ?? []).includes(user.id)) {
      throw failure(403, 'Недостаточно прав', { code: 'NOT_CHAT_ADMIN' });
    }
    const kind = typeof query.kind === 'string' ? query.kind : '';
    const events = store.messagesOf(chat.id)
      .filter((m) => m.type === 'system' && typeof m.systemMeta?.action === 'string')
      .map((m) => {
        // What the chat's row shows of the event is not a change of its own.
        const { action, actorId, actorName, userId, targetId, targetName, newValue, attachment, ...changes } = m.systemMeta;
        const actor = store.user(actorId);
        const target = userId ? store.user(userId) : null;
        return {
          id: m.id,
          kind: kindOf(action),
          action,
          at: m.createdAt,
          actor: { _id: actorId, name: actor?.username ?? actorName ?? '', avatar: actor?.avatar ?? null },
          text: [TEXTS[action] ?? action, target?.username].filter(Boolean).join(' '),
          ...(Object.keys(changes).length ? { after: JSON.stringify(changes) } : {}),
        };
      })
      .filter((e) => !kind || e.kind === kind)
      .reverse();
    const before = typeof query.before === 'string' ? query.before : '';
    const start = before ? events.findIndex((e) => e.id === before) + 1 : 0;
    const page = start > 0 || !before ? events.slice(start, start + ADMIN_LOG_PAGE) : [];
    const more = start + ADMIN_LOG_PAGE < events.length && page.length > 0;
    return { events: page, next: more ? page[page.length - 1].id : null };
  }, { auth: true });
}
