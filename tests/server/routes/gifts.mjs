// The gift service under /api/gifts: a catalogue (a discounted gift and a
// birthday set), the gifts each account received and gave, a group's feed
// of its members' gifts (20 a page, "before" = "next"), the unseen notices,
// the visibility a recipient chose, and payment orders. An order is made
// once per buyer and "requestKey" and waits "pending" on a loopback https
// payment page until POST /__test/gifts/pay {"orderId"?} pays it (the
// buyer's latest pending order when none is named; {"buyer", "recipientId",
// "giftId"?, "message"?} makes that order first): the gift is given, the
// pair's private chat gets the gift's message ("systemMeta"."gift"), the
// recipient hears "gift_received", the buyer "gift_sent" and both
// "gifts_changed". GET /api/gifts/orders/:id answers 404 "GIFT_ORDER" for an
// order the buyer does not have. POST /__test/gifts {"enabled"?, "gifts"?}
// switches payments and adds received gifts ({"from", "to", "giftId",
// "hidden"?, "seen"?, "message"?}). A seeded server starts with two gifts
// Boris gave Anna (one hidden by her), both seen. The catalogue's pictures
// are small striped PNGs under /uploads/gifts/.

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';
import { emitTo, postMessage } from '../lib/posting.mjs';
import { bandsPng } from '../lib/seed-pictures.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';
import { WORST_GIFT } from '../lib/worst.mjs';

const CATALOG = [
  { id: 'g-rose', title: 'Роза', image: '/uploads/gifts/rose.png', price: 150 },
  { id: 'g-cake', title: 'Торт', image: '/uploads/gifts/cake.png', price: 299, oldPrice: 350, discount: 14.6 },
  { id: 'g-bear', title: 'Мишка', image: '/uploads/gifts/bear.png', price: 99.5 },
  {
    id: 'g-party', title: 'Праздничный набор', image: '/uploads/gifts/party.png', price: 499, kind: 'set',
    occasion: 'birthday', parts: [{ title: 'Шарик' }, { title: 'Торт' }, { title: 'Открытка' }],
  },
];
const GROUP_PAGE = 20;
const PICTURE_BANDS = {
  'rose.png': [[0xE5, 0x39, 0x35], [0x43, 0xA0, 0x47]],
  'cake.png': [[0xF8, 0xBB, 0xD0], [0xFF, 0xF3, 0xE0], [0x8D, 0x6E, 0x63]],
  'bear.png': [[0xA1, 0x88, 0x7F], [0x79, 0x55, 0x48]],
  'party.png': [[0x42, 0xA5, 0xF5], [0xFF, 0xCA, 0x28], [0xAB, 0x47, 0xBC]],
};

const newId = () => randomBytes(12).toString('hex');

export default function giftRoutes(app, deps) {
  const { store } = deps;
  // A worst-case server's catalogue adds a gift of a price no shop should show whole.
  const catalog = store.worst ? [...CATALOG, WORST_GIFT] : CATALOG;
  const fresh = () => {
    const state = { enabled: true, given: [], orders: new Map(), seq: 0 };
    if (store.withHistory) {
      give(state, { from: SAMPLE_IDS.boris, to: SAMPLE_IDS.anna, giftId: 'g-rose', seen: true, message: 'С праздником!' });
      give(state, { from: SAMPLE_IDS.boris, to: SAMPLE_IDS.anna, giftId: 'g-bear', seen: true, hidden: true });
    }
    return state;
  };
  // Emptied with the store (POST /__test/reset {"store": true}).
  const gifts = () => (store.giftsState ??= fresh());
  const person = (id) => ({ id, name: store.user(id)?.username ?? 'Пользователь' });

  function give(state, { from, to, giftId, anonymous = false, message = '', hidden = false, seen = false }) {
    const item = catalog.find((g) => g.id === giftId) ?? catalog[0];
    state.seq += 1;
    const gift = {
      id: newId(), giftId: item.id, title: item.title, image: item.image, message, anonymous, hidden, seen,
      from, to, date: new Date(store.now() + state.seq).toISOString(),
    };
    state.given.push(gift);
    return gift;
  }
  // A gift as the reader sees it: an anonymous sender stays unknown to
  // everyone but the sender.
  const view = (gift, readerId) => ({
    id: gift.id, title: gift.title, image: gift.image, message: gift.message, date: gift.date,
    anonymous: gift.anonymous, hidden: gift.hidden, mine: gift.from === readerId,
    ...(gift.anonymous && gift.from !== readerId ? {} : { from: person(gift.from) }),
    to: person(gift.to),
  });
  const newestFirst = (list) => [...list].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  const notice = (gift) => ({
    id: gift.id, title: gift.title, image: gift.image, message: gift.message, anonymous: gift.anonymous,
    ...(gift.anonymous ? {} : { from: person(gift.from) }),
  });
  const orderView = (order) => ({
    orderId: order.id, status: order.status, gift: { id: order.giftId, title: order.title },
    confirmationUrl: order.confirmationUrl,
  });

  const pictures = new Map();
  app.get('/uploads/gifts/:name', ({ params, res }) => {
    const bands = PICTURE_BANDS[params.name];
    if (!bands) throw failure(404, 'Файл не найден');
    if (!pictures.has(params.name)) pictures.set(params.name, bandsPng(96, 96, bands));
    const bytes = pictures.get(params.name);
    res.writeHead(200, { 'content-type': 'image/png', 'content-length': bytes.length });
    res.end(bytes);
  });

  app.get('/api/gifts/catalog', () => ({ enabled: gifts().enabled, items: catalog }), { auth: true });

  app.get('/api/gifts/sent', ({ user }) => ({
    gifts: newestFirst(gifts().given.filter((g) => g.from === user.id)).map((g) => view(g, user.id)),
  }), { auth: true });

  app.get('/api/gifts/user/:id', ({ params, user }) => {
    const own = params.id === user.id;
    const received = newestFirst(gifts().given.filter((g) => g.to === params.id));
    const shown = own ? received : received.filter((g) => !g.hidden || g.from === user.id);
    return { gifts: shown.map((g) => view(g, user.id)), hidden: received.length - shown.length, own };
  }, { auth: true });

  app.get('/api/gifts/group/:id', ({ params, query, user }) => {
    const chat = store.chat(params.id);
    if (!chat || chat.type === 'private') throw failure(404, 'Группа не найдена', { code: 'GROUP_NOT_FOUND' });
    if (!chat.participants.includes(user.id)) throw failure(403, 'Нет доступа к группе');
    let list = newestFirst(gifts().given.filter((g) => chat.participants.includes(g.to) && !g.hidden));
    const before = typeof query.before === 'string' ? query.before : null;
    if (before) {
      const at = list.findIndex((g) => g.id === before);
      list = at < 0 ? [] : list.slice(at + 1);
    }
    const page = list.slice(0, GROUP_PAGE);
    const next = list.length > GROUP_PAGE ? page[page.length - 1].id : null;
    return { gifts: page.map((g) => view(g, user.id)), next };
  }, { auth: true });

  app.get('/api/gifts/unseen', ({ user }) => ({
    gifts: newestFirst(gifts().given.filter((g) => g.to === user.id && !g.seen)).map(notice),
  }), { auth: true });

  app.post('/api/gifts/seen', ({ body, user }) => {
    const ids = Array.isArray(body?.ids) ? body.ids.filter((id) => typeof id === 'string') : null;
    if (!ids) throw failure(400, 'Не указаны подарки');
    for (const gift of gifts().given) if (gift.to === user.id && ids.includes(gift.id)) gift.seen = true;
    return { ok: true };
  }, { auth: true });

  app.post('/api/gifts/:id/visibility', ({ params, body, user }) => {
    if (typeof body?.hidden !== 'boolean') throw failure(400, 'Не указано, скрыть ли подарок');
    const mine = gifts().given.filter((g) => g.to === user.id && (params.id === 'all' || g.id === params.id));
    if (params.id !== 'all' && mine.length === 0) throw failure(404, 'Подарок не найден', { code: 'GIFT_NOT_FOUND' });
    for (const gift of mine) gift.hidden = body.hidden;
    emitTo(deps, [user.id], 'gifts_changed', {});
    return { ok: true };
  }, { auth: true });

  app.post('/api/gifts/orders', ({ body, user, headers }) => {
    const state = gifts();
    if (!state.enabled) throw failure(403, 'Покупка подарков сейчас недоступна', { code: 'GIFTS_DISABLED' });
    const item = catalog.find((g) => g.id === body?.giftId);
    if (!item) throw failure(404, 'Подарок не найден', { code: 'GIFT_NOT_FOUND' });
    const recipient = typeof body.recipientId === 'string' ? store.user(body.recipientId) : null;
    if (!recipient || recipient.id === user.id) throw failure(400, 'Выберите, кому подарить', { code: 'GIFT_RECIPIENT' });
    if (typeof body.requestKey !== 'string' || !/^[0-9a-f]{32}$/.test(body.requestKey)) {
      throw failure(400, 'Неверный ключ запроса');
    }
    if (Number(body.amount) !== item.price) throw failure(409, 'Цена изменилась', { code: 'GIFT_PRICE' });
    const existing = [...state.orders.values()].find((o) => o.buyer === user.id && o.requestKey === body.requestKey);
    if (existing) return orderView(existing);
    const id = newId();
    const order = {
      id, buyer: user.id, requestKey: body.requestKey, giftId: item.id, title: item.title, recipientId: recipient.id,
      anonymous: body.anonymous === true, message: typeof body.message === 'string' ? body.message : '',
      status: 'pending', confirmationUrl: `https://${headers.host ?? '127.0.0.1'}/gift-payment/${id}`,
    };
    state.orders.set(id, order);
    return orderView(order);
  }, { auth: true });

  app.get('/api/gifts/orders/:id', ({ params, user }) => {
    const order = gifts().orders.get(params.id);
    if (!order || order.buyer !== user.id) throw failure(404, 'Заказ не найден', { code: 'GIFT_ORDER' });
    return orderView(order);
  }, { auth: true });

  app.post('/__test/gifts', ({ body }) => {
    const state = gifts();
    if (typeof body?.enabled === 'boolean') state.enabled = body.enabled;
    const added = (Array.isArray(body?.gifts) ? body.gifts : []).map((g) => give(state, g).id);
    return { ok: true, added };
  });

  app.post('/__test/gifts/pay', ({ body: asked }) => {
    let body = asked;
    const state = gifts();
    // A buyer and a recipient: an order of theirs made and paid at once.
    if (typeof body?.buyer === 'string' && typeof body?.recipientId === 'string') {
      const item = catalog.find((g) => g.id === body.giftId) ?? catalog[0];
      const id = newId();
      state.orders.set(id, {
        id, buyer: body.buyer, requestKey: newId(), giftId: item.id, title: item.title, recipientId: body.recipientId,
        anonymous: body.anonymous === true, message: typeof body.message === 'string' ? body.message : '',
        status: 'pending', confirmationUrl: null,
      });
      body = { orderId: id };
    }
    const pending = [...state.orders.values()].filter((o) => o.status === 'pending');
    const order = typeof body?.orderId === 'string' ? state.orders.get(body.orderId) : pending[pending.length - 1];
    if (!order || order.status !== 'pending') throw failure(404, 'Нет заказа, ждущего оплаты');
    order.status = 'paid';
    const gift = give(state, {
      from: order.buyer, to: order.recipientId, giftId: order.giftId, anonymous: order.anonymous, message: order.message,
    });
    const buyer = store.user(order.buyer);
    const chat = store.addChat({ type: 'private', participants: [order.buyer, order.recipientId] });
    postMessage(deps, chat, buyer, {
      chatId: chat.id, content: `Подарок: ${gift.title}`, type: 'text',
      systemMeta: {
        gift: {
          id: gift.id, title: gift.title, image: gift.image, message: gift.message, anonymous: gift.anonymous,
          recipientId: gift.to, fromName: gift.anonymous ? '' : buyer?.username ?? '',
        },
      },
    });
    emitTo(deps, [order.recipientId], 'gift_received', notice(gift));
    emitTo(deps, [order.buyer], 'gift_sent', { id: gift.id });
    emitTo(deps, [order.buyer, order.recipientId], 'gifts_changed', {});
    return { ok: true, orderId: order.id, giftId: gift.id };
  });
}
