// Volume data for benchmarks and for trying the screens on a large account:
// the account "volume@velmina.test" (password SAMPLE_PASSWORD) with `chats`
// private chats, each with its own peer and one message from that peer, and
// one group, "Большая история", holding `messages` messages. Started by
// --volume or POST /__test/volume.

import { SAMPLE_PASSWORD, withChatState } from './store.mjs';

export const VOLUME_USER_ID = '6650a1f0c0ffee0000000005';
export const VOLUME_GROUP_ID = '6650a1f0c0ffee00000000c5';

const hex = (prefix, n) => prefix + n.toString(16).padStart(24 - prefix.length, '0');

// `members` puts that many into the group (the account and its first peers).
export function seedVolume(store, { chats = 10000, messages = 10000, members: groupSize = 4 } = {}) {
  const now = store.now();
  const iso = (ms) => new Date(ms).toISOString();
  const createdAt = iso(now - 365 * 24 * 3600 * 1000);
  store.users.set(VOLUME_USER_ID, {
    id: VOLUME_USER_ID, username: 'Объём', handle: 'volume', email: 'volume@velmina.test', phone: '+79000000005', bio: '',
    createdAt, lastSeen: createdAt, emailVerified: true, twoFactorEnabled: false, accountCenterWarningSeen: false, settings: {},
  });
  store.setPassword(VOLUME_USER_ID, SAMPLE_PASSWORD);

  // A private chat without a message is one the app does not list, so each
  // peer has written once; newer chats wrote later.
  for (let i = 0; i < chats; i++) {
    const peer = hex('66', i + 1);
    const at = iso(now - (chats - i) * 60000);
    store.users.set(peer, { id: peer, username: `Собеседник ${i + 1}`, handle: `peer${i + 1}`, createdAt, lastSeen: at, settings: {} });
    const chatId = hex('67', i + 1);
    store.chats.set(chatId, withChatState({ id: chatId, type: 'private', name: null, participants: [VOLUME_USER_ID, peer], createdAt: at, updatedAt: at }));
    const id = hex('68', i + 1);
    store.messages.set(chatId, [{
      _id: id, id, chatId, sender: peer, content: `Привет от собеседника ${i + 1}`, type: 'text',
      createdAt: at, readBy: [peer], reactions: [], hiddenFor: [],
    }]);
  }

  const group = VOLUME_GROUP_ID;
  const members = [VOLUME_USER_ID, ...Array.from({ length: Math.max(groupSize - 1, 0) }, (_, i) => hex('66', i + 1)).filter((id) => store.users.has(id))];
  store.chats.set(group, withChatState({
    id: group, type: 'group', name: 'Большая история', owner: VOLUME_USER_ID, participants: members,
    createdAt, updatedAt: iso(now),
  }));
  const history = [];
  for (let i = 0; i < messages; i++) {
    const id = hex('69', i + 1);
    const sender = members[i % members.length];
    history.push({
      _id: id, id, chatId: group, sender, content: `Сообщение ${i + 1}`, type: 'text',
      createdAt: iso(now - (messages - i) * 1000), readBy: [sender], reactions: [], hiddenFor: [],
    });
  }
  store.messages.set(group, history);
}
