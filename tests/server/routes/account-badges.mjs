// Marks on a user's account that its status badges show: a control route
// sets them, and every view of the user carries them from then on.
//   POST /__test/account-badges {"userId", "isTester"?, "isOfficialVerified"?}

import { failure } from '../lib/app.mjs';

export default function accountBadgeRoutes(app, deps) {
  const { store } = deps;
  app.post('/__test/account-badges', ({ body }) => {
    const user = store.user(String(body?.userId ?? ''));
    if (!user) throw failure(404, 'no such user');
    for (const key of ['isTester', 'isOfficialVerified'])
      if (key in (body ?? {})) user[key] = body[key] === true;
    return { ok: true, isTester: Boolean(user.isTester), isOfficialVerified: Boolean(user.isOfficialVerified) };
  });
}
