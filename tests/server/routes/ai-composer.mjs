// The assistant's composer actions. "translate" answers the text turned
// round by the assistant: "[перевод] " and the text, with blanks around it
// as a real answer may have; "shorten" answers the first sentence (at most
// six words), every other action the text behind the action's name in
// brackets. POST /__test/ai-composer {"mode"} switches it: "refuse" answers
// 422 with the assistant's refusal, "blank" a translation of blanks only,
// "silent" never answers, "normal" goes back.

import { failure } from '../lib/app.mjs';

const MODES = new Set(['normal', 'refuse', 'blank', 'silent']);
const ACTIONS = new Set(['improve', 'correct', 'translate', 'explain', 'reply', 'shorten', 'friendly', 'formal']);

function shortened(text) {
  const sentence = text.trim().split(/(?<=[.!?…])\s+/)[0];
  const words = sentence.split(/\s+/);
  return words.length > 6 ? `${words.slice(0, 6).join(' ')}…` : sentence;
}

export default function aiComposerRoutes(app) {
  let mode = 'normal';

  app.post('/__test/ai-composer', ({ body }) => {
    const wanted = body?.mode;
    if (!MODES.has(wanted)) throw failure(400, 'mode must be normal, refuse, blank or silent');
    mode = wanted;
    return { ok: true };
  });

  app.post('/api/ai/composer', ({ body }) => {
    const action = typeof body?.action === 'string' ? body.action : '';
    const text = typeof body?.text === 'string' ? body.text : '';
    if (!ACTIONS.has(action)) throw failure(400, 'Неизвестное действие');
    if (!text.trim()) throw failure(400, 'Пустой текст');
    if (mode === 'refuse') throw failure(422, 'ОРВЕН AI не смог перевести этот текст');
    if (mode === 'silent') return new Promise(() => {});
    if (mode === 'blank') return { success: true, text: '   \n  ' };
    if (action === 'translate') return { success: true, text: `  [перевод] ${text}  \n` };
    if (action === 'shorten') return { success: true, text: shortened(text) };
    return { success: true, text: `[${action}] ${text.trim()}` };
  }, { auth: true });
}
