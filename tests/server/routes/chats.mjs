// The signed-in account's chat list.

export default function chatRoutes(app, { store }) {
  app.get('/api/chats', ({ user }) => store.chatsOf(user.id), { auth: true });
}
