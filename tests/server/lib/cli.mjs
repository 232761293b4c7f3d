// Command line of the test server. Unknown or malformed options are fatal so a
// typo in a test harness shows up at once instead of silently changing nothing.

const USAGE =
  'usage: node server.mjs [--data-dir DIR] [--port N] [--seed] [--volume] [--worst] [--keep-alive]\n' +
  '                       [--ping-interval MS] [--ping-timeout MS]';

function parseInteger(name, text, min, max) {
  if (text === undefined || !/^\d+$/.test(text)) throw new Error(`${name} needs a whole number`);
  const value = Number(text);
  if (value < min || value > max) throw new Error(`${name} must be between ${min} and ${max}`);
  return value;
}

export function parseArgs(argv) {
  const options = {
    dataDir: null,
    port: 0,
    seed: false,
    volume: false,
    worst: false,
    keepAlive: false,
    pingInterval: 25000,
    pingTimeout: 20000,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    switch (arg) {
      case '--data-dir':
        if (!argv[i + 1]) throw new Error('--data-dir needs a folder');
        options.dataDir = argv[++i];
        break;
      case '--port':
        options.port = parseInteger(arg, argv[++i], 0, 65535);
        break;
      case '--ping-interval':
        options.pingInterval = parseInteger(arg, argv[++i], 1, 3600000);
        break;
      case '--ping-timeout':
        options.pingTimeout = parseInteger(arg, argv[++i], 1, 3600000);
        break;
      case '--seed':
        options.seed = true;
        break;
      case '--volume':
        options.volume = true;
        break;
      case '--worst':
        options.worst = true;
        break;
      case '--keep-alive':
        options.keepAlive = true;
        break;
      case '--help':
      case '-h':
        return { help: USAGE };
      default:
        throw new Error(`unknown option ${arg}\n${USAGE}`);
    }
  }
  return options;
}
