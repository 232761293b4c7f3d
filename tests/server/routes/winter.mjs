// The winter games' progress, kept per account: a device's first sync
// imports its whole local state (merged: sets united, numbers at their
// maximum), every later one sends ops, each applied once by its "id" with the
// game's own tables and the daily cap of 240 snowflakes from mini-games.
// HEAD / answers the date the games follow; a test may fix that "date"
// header or leave it out.

import { failure, reply } from '../lib/app.mjs';

const REWARDS = {
  toy_candle: 50, toy_drum: 60, toy_skate: 70, toy_snowman: 80, toy_penguin: 90, toy_deer: 100, toy_sleigh: 110,
  toy_globe: 140, topper_comet: 160, topper_crown: 180, garland_rainbow: 120, garland_sapphire: 120, hat_antlers: 150,
  room_nutcracker: 170, room_cat: 220, room_train: 260,
};
const QUESTS = {
  hang: [20, 80], photo: [3, 60], caught: [200, 120], combo: [15, 80], pairs: [5, 80], lights: [8, 100], days: [7, 150],
  owned: [8, 150],
};
const GIFT_REWARDS = { 6: 'toy_candle', 12: 'toy_snowman', 18: 'garland_rainbow', 24: 'toy_penguin', 31: 'topper_comet', 38: 'room_nutcracker' };
const GIFT_FLAKES = { 1: 40, 32: 150, 45: 120 };
export const DAILY_GAME_CAP = 240;

const isInt = (v) => Number.isInteger(v);
const texts = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []);
const intMap = (v) => {
  const out = {};
  if (v && typeof v === 'object' && !Array.isArray(v)) for (const [k, n] of Object.entries(v)) if (isInt(n)) out[k] = n;
  return out;
};

const fresh = () => ({
  flakes: 0, owned: [], days: [], quests: [], counters: {}, best: {}, earned: { amount: 0, day: '' }, season: null, trusted: null,
});

// The day number (1..45) of a day key "YYYY-MM-DD", none outside the season.
function dayNumber(key) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(typeof key === 'string' ? key : '');
  if (!m) return null;
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month === 12 && day >= 1 && day <= 31) return day;
  if (month === 1 && day >= 1 && day <= 14) return day + 31;
  return null;
}

const giftOf = (n) => {
  if (GIFT_REWARDS[n]) return { flakes: 0, reward: GIFT_REWARDS[n] };
  return { flakes: GIFT_FLAKES[n] ?? 20 + 10 * ((7 * n) % 4), reward: null };
};

const unite = (into, more) => {
  for (const x of texts(more)) if (!into.includes(x)) into.push(x);
};
const maxInto = (into, more) => {
  for (const [k, v] of Object.entries(intMap(more))) into[k] = Math.max(into[k] ?? v, v);
};

function mergeImport(state, local) {
  if (isInt(local.flakes)) state.flakes = Math.max(state.flakes, local.flakes, 0);
  unite(state.owned, texts(local.owned).filter((id) => id in REWARDS));
  unite(state.days, local.days);
  unite(state.quests, local.quests);
  maxInto(state.counters, local.counters);
  maxInto(state.best, local.best);
  if (isInt(local.earned) && typeof local.earnedDay === 'string' && local.earnedDay) {
    if (local.earnedDay > state.earned.day) state.earned = { amount: Math.min(local.earned, DAILY_GAME_CAP), day: local.earnedDay };
    else if (local.earnedDay === state.earned.day) state.earned.amount = Math.min(Math.max(state.earned.amount, local.earned), DAILY_GAME_CAP);
  }
  if (isInt(local.season)) state.season = Math.max(state.season ?? local.season, local.season);
  if (isInt(local.trusted)) state.trusted = Math.max(state.trusted ?? local.trusted, local.trusted);
}

function applyOp(state, op) {
  const counter = (k) => state.counters[k] ?? 0;
  switch (op.kind) {
    case 'claim': {
      const n = dayNumber(op.day);
      if (n === null || state.days.includes(op.day)) return;
      state.days.push(op.day);
      state.counters.days = counter('days') + 1;
      const gift = giftOf(n);
      let flakes = gift.flakes;
      if (gift.reward) {
        if (state.owned.includes(gift.reward)) flakes = Math.floor(REWARDS[gift.reward] / 2);
        else state.owned.push(gift.reward);
      }
      state.flakes += flakes;
      return;
    }
    case 'buy': {
      const price = REWARDS[op.reward];
      if (price === undefined || state.owned.includes(op.reward) || state.flakes < price) return;
      state.flakes -= price;
      state.owned.push(op.reward);
      return;
    }
    case 'quest': {
      const quest = QUESTS[op.quest];
      if (!quest || state.quests.includes(op.quest)) return;
      const progress = op.quest === 'owned' ? state.owned.length : counter(op.quest);
      if (progress < quest[0]) return;
      state.quests.push(op.quest);
      state.flakes += quest[1];
      return;
    }
    case 'finish': {
      if (typeof op.game !== 'string' || typeof op.day !== 'string') return;
      if (state.earned.day !== op.day) state.earned = { amount: 0, day: op.day };
      const awarded = Math.max(0, Math.min(isInt(op.prize) ? op.prize : 0, DAILY_GAME_CAP - state.earned.amount));
      state.earned.amount += awarded;
      state.flakes += awarded;
      if (isInt(op.score) && (state.best[op.game] ?? 0) < op.score) state.best[op.game] = op.score;
      for (const [k, v] of Object.entries(intMap(op.add))) state.counters[k] = counter(k) + v;
      for (const [k, v] of Object.entries(intMap(op.reach))) state.counters[k] = Math.max(counter(k), v);
      return;
    }
    case 'tree':
      if (isInt(op.hang)) state.counters.hang = Math.max(counter('hang'), op.hang);
      if (isInt(op.photo)) state.counters.photo = Math.max(counter('photo'), op.photo);
      return;
    default:
  }
}

export default function winterRoutes(app, deps) {
  const { store } = deps;
  // What HEAD / answers: the server's own clock, a fixed text, or no header.
  let dateSwitch = {};
  deps.resetWinter = () => { dateSwitch = {}; };

  const recordOf = (userId) => {
    if (!store.winter.has(userId)) store.winter.set(userId, { state: fresh(), applied: new Set() });
    return store.winter.get(userId);
  };

  app.post('/api/winter/progress', ({ body, user }) => {
    if (!body || typeof body !== 'object' || typeof body.device !== 'string' || !Array.isArray(body.ops)) {
      throw failure(400, 'Некорректный запрос');
    }
    const record = recordOf(user.id);
    if (body.local && typeof body.local === 'object' && !Array.isArray(body.local)) mergeImport(record.state, body.local);
    for (const op of body.ops) {
      if (!op || typeof op !== 'object' || typeof op.id !== 'string' || record.applied.has(op.id)) continue;
      record.applied.add(op.id);
      applyOp(record.state, op);
    }
    return { success: true, state: record.state };
  }, { auth: true });

  app.route('HEAD', '/', ({ res }) => {
    if (dateSwitch.noDate) res.sendDate = false;
    return reply(200, undefined, typeof dateSwitch.date === 'string' ? { date: dateSwitch.date } : {});
  });

  app.post('/__test/winter', ({ body }) => {
    dateSwitch = { date: typeof body?.date === 'string' ? body.date : undefined, noDate: body?.noDate === true };
    return { ok: true };
  });

  app.get('/__test/winter', ({ query }) => {
    const record = store.winter.get(query.userId ?? '');
    return { ok: true, state: record ? record.state : null, applied: record ? record.applied.size : 0 };
  });
}
