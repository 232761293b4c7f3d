// Room names of the socket server, shared by the routes and the socket events.
export const userRoom = (userId) => `user:${userId}`;
export const chatRoom = (chatId) => `chat:${chatId}`;
