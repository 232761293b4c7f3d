// HS256 JSON web tokens under a secret made fresh for each run, so a token
// from an earlier run (or another suite's server) is never accepted.
//
// Access tokens carry {"id", "exp"} and, when made by a sign-in, the session
// id "sid"; refresh tokens add "typ": "refresh" and are refused where an
// access token is expected.

import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

const HEADER = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');

export const ACCESS_TTL_SEC = 15 * 60;
export const REFRESH_TTL_SEC = 30 * 24 * 3600;

export class TokenIssuer {
  constructor({ secret = randomBytes(32), now = () => Date.now() } = {}) {
    this.secret = secret;
    this.now = now;
  }

  #mac(text) {
    return createHmac('sha256', this.secret).update(text).digest();
  }

  #sign(claims) {
    const body = `${HEADER}.${Buffer.from(JSON.stringify(claims)).toString('base64url')}`;
    return `${body}.${this.#mac(body).toString('base64url')}`;
  }

  nowSec() {
    return Math.floor(this.now() / 1000);
  }

  access(userId, ttlSec = ACCESS_TTL_SEC, sid = undefined) {
    return this.#sign({ id: userId, exp: this.nowSec() + ttlSec, ...(sid ? { sid } : {}) });
  }

  refresh(userId, ttlSec = REFRESH_TTL_SEC, sid = undefined) {
    // jti: two refresh tokens made in the same second still differ.
    return this.#sign({ id: userId, exp: this.nowSec() + ttlSec, typ: 'refresh', jti: randomBytes(8).toString('hex'), ...(sid ? { sid } : {}) });
  }

  // A new pair for a session (sid may be absent for minted test tokens).
  pair(userId, sid) {
    return { token: this.access(userId, ACCESS_TTL_SEC, sid), refreshToken: this.refresh(userId, REFRESH_TTL_SEC, sid) };
  }

  // { id, sid } for a good token of the wanted kind, else { error: "UNAUTHORIZED" | "TOKEN_EXPIRED" }.
  verify(token, kind = 'access') {
    const bad = { error: 'UNAUTHORIZED' };
    if (typeof token !== 'string') return bad;
    const parts = token.trim().split('.');
    if (parts.length !== 3 || parts[0] !== HEADER) return bad;
    const given = Buffer.from(parts[2], 'base64url');
    const expected = this.#mac(`${parts[0]}.${parts[1]}`);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return bad;
    let claims;
    try {
      claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    } catch {
      return bad;
    }
    if (typeof claims?.id !== 'string' || !Number.isFinite(claims.exp)) return bad;
    if ((claims.typ === 'refresh') !== (kind === 'refresh')) return bad;
    if (claims.exp <= this.nowSec()) return { error: 'TOKEN_EXPIRED' };
    return { id: claims.id, sid: typeof claims.sid === 'string' ? claims.sid : null };
  }
}
