// The account's quiet hours, shared by its devices: GET answers the saved
// schedule (the standard one, off, before any save), PUT takes only seven
// well-formed days, keeps the device's "timezone" beside them and tells every
// socket of the account with "quiet_hours".

import { failure } from '../lib/app.mjs';
import { userRoom } from '../lib/socket-rooms.mjs';

const standardSchedule = () => ({
  enabled: false,
  allowCalls: true,
  days: Array.from({ length: 7 }, () => ({ on: true, from: 1380, to: 420 })),
});

const validDay = (day) =>
  day !== null && typeof day === 'object' && typeof day.on === 'boolean' && Number.isInteger(day.from) &&
  Number.isInteger(day.to) && day.from >= 0 && day.from < 1440 && day.to >= 0 && day.to < 1440;

export default function quietHoursRoutes(app, deps) {
  const { store } = deps;

  app.get('/api/notifications/quiet-hours', ({ user }) => store.quietHours.get(user.id) ?? standardSchedule(), { auth: true });

  app.put('/api/notifications/quiet-hours', ({ body, user }) => {
    const days = Array.isArray(body?.days) ? body.days : null;
    if (!days || days.length !== 7 || !days.every(validDay)) throw failure(400, 'Некорректное расписание');
    if (typeof body.enabled !== 'boolean' || typeof body.allowCalls !== 'boolean')
      throw failure(400, 'Некорректное расписание');
    const schedule = {
      enabled: body.enabled,
      allowCalls: body.allowCalls,
      days: days.map(({ on, from, to }) => ({ on, from, to })),
      timezone: typeof body.timezone === 'string' ? body.timezone : '',
    };
    store.quietHours.set(user.id, schedule);
    deps.io?.to(userRoom(user.id)).emit('quiet_hours', schedule);
    return schedule;
  }, { auth: true });
}
