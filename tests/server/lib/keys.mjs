// P-256 keys for the signed endpoint list, in the wire forms the client reads:
// the public key as the 65-byte uncompressed point, signatures as r||s.

import { createPrivateKey, createPublicKey, generateKeyPairSync, sign } from 'node:crypto';
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const SIGNING_KEY_FILE = 'endpoints-signing-key.pem';

// Made as text and read back. Node shares one lock between a generated key
// and the job that made it; a collection that ends the job while an export
// of the key holds that lock (the JWK export of rawPublicKey) waited on
// itself for good, and the server never printed its first line.
export function newSigningKey() {
  const { privateKey } = generateKeyPairSync('ec', {
    namedCurve: 'prime256v1',
    privateKeyEncoding: { type: 'pkcs8', format: 'pem' },
    publicKeyEncoding: { type: 'spki', format: 'pem' },
  });
  return createPrivateKey(privateKey);
}

// The key the client pins on first trust; kept in the data folder so that a
// restart on the same folder serves lists the pinned key still verifies.
export function loadOrCreateSigningKey(dir) {
  const file = join(dir, SIGNING_KEY_FILE);
  if (existsSync(file)) {
    const key = createPrivateKey(readFileSync(file));
    if (key.asymmetricKeyType !== 'ec' || key.asymmetricKeyDetails?.namedCurve !== 'prime256v1') {
      throw new Error(`${file} is not a P-256 key`);
    }
    return key;
  }
  const key = newSigningKey();
  writeFileSync(file, key.export({ type: 'pkcs8', format: 'pem' }), { mode: 0o600 });
  chmodSync(file, 0o600);
  return key;
}

// 0x04 || X || Y, each coordinate 32 bytes big-endian.
export function rawPublicKey(key) {
  const jwk = createPublicKey(key).export({ format: 'jwk' });
  const x = Buffer.from(jwk.x, 'base64url');
  const y = Buffer.from(jwk.y, 'base64url');
  if (x.length !== 32 || y.length !== 32) throw new Error('unexpected P-256 coordinate length');
  return Buffer.concat([Buffer.from([4]), x, y]);
}

export function publicKeyFromRaw(raw) {
  if (raw.length !== 65 || raw[0] !== 4) throw new Error('not an uncompressed P-256 point');
  return createPublicKey({
    key: {
      kty: 'EC',
      crv: 'P-256',
      x: raw.subarray(1, 33).toString('base64url'),
      y: raw.subarray(33).toString('base64url'),
    },
    format: 'jwk',
  });
}

// ECDSA-SHA256 over the UTF-8 bytes of text; 64 bytes r||s.
export function signText(key, text) {
  return sign('sha256', Buffer.from(text, 'utf8'), { key, dsaEncoding: 'ieee-p1363' });
}
