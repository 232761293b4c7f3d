// A chat's shared theme: loading it and proposing one. The answers carry the
// theme state ({chatId, chatTheme, pendingThemeProposal}, with "theme" and
// "proposal" beside them); a proposal reaches the chat's other members as
// "theme:proposal_received".

import { failure } from '../lib/app.mjs';
import { userRoom } from '../lib/socket-rooms.mjs';

export default function chatThemeRoutes(app, deps) {
  const { store } = deps;

  const memberChat = (id, user) => {
    const chat = store.chat(id);
    if (!chat || !chat.participants.includes(user.id)) throw failure(404, 'Чат не найден', { code: 'CHAT_NOT_FOUND' });
    return chat;
  };

  const themeState = (chat) => {
    const proposal = store.themeProposals.findLast((p) => p.chatId === chat.id) ?? null;
    return {
      chatId: chat.id,
      chatTheme: chat.theme ?? null,
      pendingThemeProposal: proposal ? { ...proposal, status: proposal.status ?? 'pending' } : null,
      theme: chat.theme ?? null,
      proposal,
    };
  };

  app.get('/api/chats/:id/theme', ({ params, user }) => ({ success: true, ...themeState(memberChat(params.id, user)) }), { auth: true });

  app.post('/api/chats/:id/theme/propose', ({ params, body, user }) => {
    const chat = memberChat(params.id, user);
    if (typeof body?.themeId !== 'string' || !body.themeId) throw failure(400, 'Не указана тема');
    const proposal = {
      id: store.newId(), chatId: chat.id, themeId: body.themeId, payload: body.payload ?? null, proposedBy: user.id,
      createdAt: new Date(store.now()).toISOString(),
    };
    store.themeProposals.push(proposal);
    const state = themeState(chat);
    for (const id of chat.participants) if (id !== user.id) deps.io?.to(userRoom(id)).emit('theme:proposal_received', state);
    return { success: true, ...state };
  }, { auth: true });
}
