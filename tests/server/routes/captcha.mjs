// The captcha a real server asks for when it suspects automated sending.
// POST /__test/captcha {"userId", "mode"}: "send" refuses the user's sends
// with "SPAM_DETECTED" (and the image under "captcha"), "event" emits
// "captcha_required" to the user, "off" lifts it. The answer is the
// "captcha" code at /__test/codes. Answers are checked over the socket
// ("solve_captcha") and at POST /api/security/captcha/solve; a right one
// lifts the switch, a wrong one over REST comes with a new image.

import { failure } from '../lib/app.mjs';
import { emitTo } from '../lib/posting.mjs';
import { addSocketEvents } from '../lib/socket.mjs';

const svgFor = (n) => `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40"><text x="10" y="28">#${n}</text></svg>`;

export default function captchaRoutes(app, deps) {
  const { store } = deps;
  let images = 0;
  const newChallenge = (userId, sends) => {
    const svg = svgFor(++images);
    store.issueCode(userId, 'captcha');
    store.captcha.set(userId, { sends, svg });
    return svg;
  };
  // True when the answer is right: the switch is lifted.
  const solve = (userId, code) => {
    if (!store.captcha.has(userId) || !store.takeCode(userId, 'captcha', typeof code === 'string' ? code : '')) return false;
    store.captcha.delete(userId);
    return true;
  };

  app.post('/__test/captcha', ({ body }) => {
    const userId = typeof body?.userId === 'string' ? body.userId : '';
    if (!store.user(userId)) throw failure(400, 'no such user');
    if (body.mode === 'off') {
      store.captcha.delete(userId);
      return { ok: true };
    }
    if (!['send', 'event'].includes(body.mode)) throw failure(400, 'mode: send, event or off');
    const svg = newChallenge(userId, body.mode === 'send');
    if (body.mode === 'event') emitTo(deps, [userId], 'captcha_required', { svg, captchaMessage: 'Подтвердите, что вы не робот' });
    return { ok: true };
  });

  addSocketEvents(deps, { solve_captcha: ({ userId }, [body], ack) => {
    if (solve(userId, body?.code)) ack({ success: true });
    else ack({ success: false, error: 'Неверный код' });
  } });

  app.post('/api/security/captcha/solve', ({ body, user }) => {
    if (solve(user.id, body?.code)) return { success: true };
    const sends = store.captcha.get(user.id)?.sends ?? false;
    throw failure(400, 'Неверный код', { captcha: newChallenge(user.id, sends) });
  }, { auth: true });
}
