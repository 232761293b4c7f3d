// The endpoint list this server hands out, and which key signs it. Tests swap
// the list (or sign it with a stranger's key) through /__test/endpoints.

import { newSigningKey, rawPublicKey, signText } from './keys.mjs';

export class EndpointList {
  constructor({ ownKey, origin }) {
    this.keys = { own: ownKey, foreign: newSigningKey() };
    this.origin = origin;
    this.reset();
  }

  reset() {
    this.payloadText = JSON.stringify({ v: 1, api: [this.origin] });
    this.signWith = 'own';
  }

  // payloadText, when given, is served byte for byte (for malformed lists);
  // otherwise the payload is built from v and api as given.
  set({ v, api, signWith = 'own', payloadText }) {
    if (!Object.hasOwn(this.keys, signWith)) throw new Error('signWith must be "own" or "foreign"');
    if (payloadText !== undefined && typeof payloadText !== 'string') {
      throw new Error('payload must be text');
    }
    this.payloadText = payloadText ?? JSON.stringify({ v, api });
    this.signWith = signWith;
  }

  publicKeyBase64(which = 'own') {
    return rawPublicKey(this.keys[which]).toString('base64');
  }

  document() {
    const key = this.keys[this.signWith];
    return {
      payload: this.payloadText,
      signature: signText(key, this.payloadText).toString('base64'),
      publicKey: this.publicKeyBase64(this.signWith),
    };
  }
}
