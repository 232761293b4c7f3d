// Switches for client-to-server socket events, and their log. Every event a
// client emits is logged; a fault set for the event decides its
// acknowledgement instead of the event's handler: answered at once with given
// values, held until released, or never answered.

const MAX_LOGGED = 2000;
export const FOREVER = -1;

export class SocketFaults {
  constructor() {
    this.reset();
  }

  reset() {
    // Parked handshakes are let through, never left hanging across tests.
    for (const next of this.handshakes ?? []) next();
    this.pending = [];
    this.held = [];
    this.log = [];
    this.holdingHandshakes = false;
    this.handshakes = [];
  }

  // While on, new connections wait in their handshake until let through,
  // as behind a slow network.
  holdHandshakes(on) {
    this.holdingHandshakes = on;
    if (on) return 0;
    const due = this.handshakes;
    this.handshakes = [];
    for (const next of due) next();
    return due.length;
  }

  // Takes a handshake's continuation; true when it is parked.
  parkHandshake(next) {
    if (!this.holdingHandshakes) return false;
    this.handshakes.push(next);
    return true;
  }

  // wanted: {event, ack?: [...], hold?: bool, dropAck?: bool, times?}; throws
  // when malformed. Without "ack" the event is never acknowledged; with
  // "dropAck" it is handled as usual but its acknowledgement is lost.
  add(wanted) {
    if (wanted === null || typeof wanted !== 'object') throw new Error('fault must be an object');
    const { event, ack, hold = false, dropAck = false, times = 1 } = wanted;
    if (typeof event !== 'string' || !event) throw new Error('event expected');
    if (ack !== undefined && !Array.isArray(ack)) throw new Error('ack must be a list');
    if (typeof hold !== 'boolean') throw new Error('hold must be true or false');
    if (typeof dropAck !== 'boolean') throw new Error('dropAck must be true or false');
    if (dropAck && (ack !== undefined || hold)) throw new Error('dropAck goes without ack and hold');
    if (!(times === FOREVER || (Number.isInteger(times) && times >= 1))) throw new Error('times must be an integer >= 1');
    this.pending.push({ event, ack, hold, dropAck, times });
  }

  // Applies a fault to one emitted event: true when a fault took it,
  // "drop-ack" when the event is to be handled without its acknowledgement,
  // false when no fault applies.
  take(event, ack) {
    const index = this.pending.findIndex((f) => f.event === event);
    if (index < 0) return false;
    const fault = this.pending[index];
    if (fault.times !== FOREVER && --fault.times === 0) this.pending.splice(index, 1);
    if (fault.dropAck) return 'drop-ack';
    if (fault.ack === undefined) return true;
    if (fault.hold) this.held.push({ event, answer: () => ack(...fault.ack) });
    else ack(...fault.ack);
    return true;
  }

  // Answers the held acknowledgements (of one event, or all); returns how many.
  release(event) {
    const due = this.held.filter((h) => !event || h.event === event);
    this.held = this.held.filter((h) => !due.includes(h));
    for (const h of due) h.answer();
    return due.length;
  }

  record(entry) {
    this.log.push(entry);
    if (this.log.length > MAX_LOGGED) this.log.splice(0, this.log.length - MAX_LOGGED);
  }

  events(event) {
    return event ? this.log.filter((e) => e.event === event) : this.log;
  }
}
