// Shared statuses of two people: one proposes, the other confirms, either
// ends it, and either may propose a new wording the other must confirm.
// Every change is told to both people's sockets with "duo_status:changed".
// Refusals name a "code", so a client can tell them from a server that has
// no such routes (a bare 404).

import { failure } from '../lib/app.mjs';
import { userRoom } from '../lib/socket-rooms.mjs';

const text = (v) => (typeof v === 'string' ? v.slice(0, 40) : '');

export default function duoStatusRoutes(app, deps) {
  const { store } = deps;
  const auth = { auth: true };
  const duos = () => (store.duos ??= new Map());
  let next = 1;

  const partnerOf = (duo, userId) => (duo.from === userId ? duo.to : duo.from);
  const view = (duo, userId) => {
    const partner = store.user(partnerOf(duo, userId));
    const out = {
      _id: duo.id,
      text: duo.text,
      emoji: duo.emoji,
      state: duo.state,
      incoming: duo.state === 'pending' && duo.to === userId,
      outgoing: duo.state === 'pending' && duo.from === userId,
      withUser: {
        _id: partner?.id ?? '',
        username: partner?.username ?? '',
        handle: partner?.handle ?? '',
        avatar: partner?.avatar ?? null,
      },
    };
    if (duo.proposal) out.proposal = { text: duo.proposal.text, emoji: duo.proposal.emoji, awaitingMe: duo.proposal.by !== userId };
    return out;
  };
  const tell = (duo) => {
    for (const id of [duo.from, duo.to]) deps.io?.to(userRoom(id)).emit('duo_status:changed', { duoId: duo.id });
  };
  const mine = (userId) => [...duos().values()].filter((d) => d.from === userId || d.to === userId);
  const activeOf = (userId) => mine(userId).find((d) => d.state === 'active');
  const findMine = (id, userId) => {
    const duo = duos().get(id);
    if (!duo || (duo.from !== userId && duo.to !== userId)) throw failure(404, 'Статус не найден', { code: 'DUO_NOT_FOUND' });
    return duo;
  };

  app.get('/api/duo-status/me', ({ user }) => {
    const active = activeOf(user.id);
    const pending = mine(user.id).filter((d) => d.state === 'pending');
    return {
      active: active ? view(active, user.id) : null,
      incoming: pending.filter((d) => d.to === user.id).map((d) => view(d, user.id)),
      outgoing: pending.filter((d) => d.from === user.id).map((d) => view(d, user.id)),
    };
  }, auth);

  app.get('/api/duo-status/user/:id', ({ params, user }) => {
    const active = activeOf(user.id);
    // Asked about oneself: one's own active duo, whoever the partner.
    const shown = active && (params.id === user.id || partnerOf(active, user.id) === params.id);
    return { duo: shown ? view(active, user.id) : null };
  }, auth);

  app.post('/api/duo-status/requests', ({ body, user }) => {
    const to = typeof body?.userId === 'string' ? body.userId : '';
    if (!store.user(to) || to === user.id) throw failure(404, 'Пользователь не найден', { code: 'USER_NOT_FOUND' });
    const active = activeOf(user.id);
    let duo;
    if (active && partnerOf(active, user.id) === to) {
      active.proposal = { by: user.id, text: text(body.text), emoji: text(body.emoji) };
      duo = active;
    } else {
      for (const d of mine(user.id)) if (d.state === 'pending' && d.from === user.id && d.to === to) duos().delete(d.id);
      duo = { id: `duo${next++}`, from: user.id, to, text: text(body.text), emoji: text(body.emoji), state: 'pending', proposal: null };
      duos().set(duo.id, duo);
    }
    tell(duo);
    return { duo: view(duo, user.id) };
  }, auth);

  app.post('/api/duo-status/:id/accept', ({ params, user }) => {
    const duo = findMine(params.id, user.id);
    if (duo.state === 'pending' && duo.to === user.id) {
      // One shared status at a time for each of the two.
      for (const d of [...mine(duo.from), ...mine(duo.to)]) if (d.state === 'active') duos().delete(d.id);
      duo.state = 'active';
    } else if (duo.state === 'active' && duo.proposal && duo.proposal.by !== user.id) {
      Object.assign(duo, { text: duo.proposal.text, emoji: duo.proposal.emoji, proposal: null });
    } else {
      throw failure(409, 'Нечего подтверждать', { code: 'NOTHING_TO_ACCEPT' });
    }
    tell(duo);
    return { success: true };
  }, auth);

  app.post('/api/duo-status/:id/decline', ({ params, user }) => {
    const duo = findMine(params.id, user.id);
    if (duo.state === 'pending' && duo.to === user.id) duos().delete(duo.id);
    else if (duo.state === 'active' && duo.proposal && duo.proposal.by !== user.id) duo.proposal = null;
    else throw failure(409, 'Нечего отклонять', { code: 'NOTHING_TO_DECLINE' });
    tell(duo);
    return { success: true };
  }, auth);

  app.delete('/api/duo-status/:id', ({ params, user }) => {
    const duo = findMine(params.id, user.id);
    if (duo.state === 'pending' && duo.from !== user.id) throw failure(409, 'Предложение можно только отклонить', { code: 'NOT_YOURS' });
    duos().delete(duo.id);
    tell(duo);
    return { success: true };
  }, auth);
}
