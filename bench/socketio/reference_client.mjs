// The reference side of the Socket.IO burst bench: socket.io-client 4 (from
// the test server's packages) in this node process, against burst_server.mjs.
//   node reference_client.mjs <origin> <ca file> <events> <round trips> [<warm-up events>]
// Prints one line of JSON: {"received", "faults", "seconds", "cpuUs",
// "peakRssKb", "rttUs": [...]} with the CPU of the whole process from the
// burst request to the last event and the time from the first event to the
// last. A warm-up burst, when asked for, comes first and is not counted.

import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const serverDir = join(dirname(fileURLToPath(import.meta.url)), '../../tests/server');
const require = createRequire(join(serverDir, 'package.json'));
const { io } = require('socket.io-client');

const [origin, caPath, eventsArg, roundTripsArg, warmUpArg] = process.argv.slice(2);
const events = Number(eventsArg);
const roundTrips = Number(roundTripsArg);
const warmUp = Number(warmUpArg ?? 0);

const socket = io(origin, {
  transports: ['websocket'],
  ca: readFileSync(caPath),
  rejectUnauthorized: true,
  reconnection: false,
});

function finish(result) {
  process.stdout.write(`${JSON.stringify(result)}\n`);
  socket.close();
  process.exit(0);
}

socket.on('connect_error', (err) => finish({ error: String(err?.message ?? err) }));

socket.once('connect', () => {
  if (warmUp <= 0) {
    measure();
    return;
  }
  let warmed = 0;
  const onWarmUp = () => {
    if (++warmed < warmUp) return;
    socket.off('receive_message', onWarmUp);
    measure();
  };
  socket.on('receive_message', onWarmUp);
  socket.emit('burst', { count: warmUp });
});

function measure() {
  let received = 0;
  let faults = 0;
  let first = 0n;
  const cpuStart = process.cpuUsage();
  socket.on('receive_message', (message) => {
    if (received === 0) first = process.hrtime.bigint();
    if (message?.seq !== received) ++faults;
    if (++received < events) return;
    const seconds = Number(process.hrtime.bigint() - first) / 1e9;
    const cpu = process.cpuUsage(cpuStart);
    roundTrip(0, []).then((rttUs) =>
      finish({
        received,
        faults,
        seconds,
        cpuUs: cpu.user + cpu.system,
        peakRssKb: process.resourceUsage().maxRSS,
        rttUs,
      }),
    );
  });
  socket.emit('burst', { count: events });
}

async function roundTrip(i, out) {
  for (; i < roundTrips; ++i) {
    const start = process.hrtime.bigint();
    await new Promise((resolve) => socket.emit('echo', i, resolve));
    out.push(Number(process.hrtime.bigint() - start) / 1e3);
  }
  return out;
}
