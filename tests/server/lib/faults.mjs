// Fault switches and the request log. The router consults them for every
// request outside /__test/, so every route, present or future, can be made to
// fail, stall or hang, and every request can be inspected afterwards.

import { STATUS_CODES } from 'node:http';

const MAX_LOGGED = 2000;
export const FOREVER = -1;

// "<METHOD> <path>" or "<path>"; the path is compared with the request's
// concrete path and with the pattern of the route that serves it.
export function parseSelector(text) {
  if (typeof text !== 'string') throw new Error('route must be text');
  const m = /^(?:([A-Za-z]+)\s+)?(\/\S*)$/.exec(text.trim());
  if (!m) throw new Error('route must be "<METHOD> <path>" or "<path>"');
  return { method: m[1]?.toUpperCase() ?? null, path: m[2] };
}

export function matches(selector, method, paths) {
  return (selector.method === null || selector.method === method) && paths.includes(selector.path);
}

function wholeNumber(value, name, { min, allowForever = false }) {
  if (allowForever && value === FOREVER) return value;
  if (!Number.isInteger(value) || value < min) throw new Error(`${name} must be an integer >= ${min}`);
  return value;
}

export class Faults {
  constructor() {
    this.reset();
  }

  reset() {
    this.pending = [];
    this.log = [];
  }

  // wanted: {route, status?, times?, skip?, body?, headers?, stallMs?,
  // afterRoute?, hold?}; skip lets that many matching requests through first.
  // With afterRoute the route does its work first and only its answer is
  // lost: replaced by the status and body, or, without a status, the
  // connection cut; with hold as well its own answer waits for a release
  // instead. Throws when malformed.
  add(wanted) {
    if (wanted === null || typeof wanted !== 'object') throw new Error('fault must be an object');
    const selector = parseSelector(wanted.route);
    const status = wanted.status === undefined ? null : wholeNumber(wanted.status, 'status', { min: 200 });
    if (status !== null && status > 599) throw new Error('status must be below 600');
    const stallMs = wanted.stallMs === undefined ? 0 : wholeNumber(wanted.stallMs, 'stallMs', { min: 0, allowForever: true });
    const afterRoute = wanted.afterRoute === undefined ? false : wanted.afterRoute;
    if (typeof afterRoute !== 'boolean') throw new Error('afterRoute must be true or false');
    if (afterRoute && stallMs !== 0) throw new Error('afterRoute goes without stallMs');
    const hold = wanted.hold === undefined ? false : wanted.hold;
    if (typeof hold !== 'boolean') throw new Error('hold must be true or false');
    if (hold && (!afterRoute || wanted.status !== undefined)) throw new Error('hold goes with afterRoute and without a status');
    if (status === null && stallMs === 0 && !afterRoute) throw new Error('a fault needs a status, a stallMs or afterRoute');
    const times = wanted.times === undefined ? 1 : wholeNumber(wanted.times, 'times', { min: 1, allowForever: true });
    const body = wanted.body !== undefined ? wanted.body : status !== null ? { success: false, error: STATUS_CODES[status] ?? 'Error' } : undefined;
    const skip = wanted.skip === undefined ? 0 : wholeNumber(wanted.skip, 'skip', { min: 0 });
    const headers = wanted.headers ?? {};
    if (headers === null || typeof headers !== 'object' || Array.isArray(headers) || !Object.values(headers).every((v) => typeof v === 'string')) {
      throw new Error('headers must map names to texts');
    }
    this.pending.push({ selector, status, stallMs, times, skip, body, headers, afterRoute, hold });
  }

  // The fault the request meets, if any; counts it down.
  take(method, paths) {
    const index = this.pending.findIndex((f) => matches(f.selector, method, paths));
    if (index < 0) return null;
    const fault = this.pending[index];
    if (fault.skip > 0) {
      fault.skip -= 1;
      return null;
    }
    if (fault.times !== FOREVER && --fault.times === 0) this.pending.splice(index, 1);
    return fault;
  }

  record(entry) {
    this.log.push(entry);
    if (this.log.length > MAX_LOGGED) this.log.splice(0, this.log.length - MAX_LOGGED);
  }

  requests(selectorText) {
    if (!selectorText) return this.log;
    const selector = parseSelector(selectorText);
    return this.log.filter((e) => matches(selector, e.method, [e.path, e.route].filter(Boolean)));
  }
}
