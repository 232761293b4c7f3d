// Throwaway TLS material: a CA that exists only for this server and a server
// certificate for 127.0.0.1 and localhost signed by it. Clients trust the CA
// file alone, so a test that forgets to pin it fails instead of passing.
//
// openssl runs through execFileSync with an argument list: the data folder
// comes from the command line and must never reach a shell.

import { execFileSync } from 'node:child_process';
import { X509Certificate, createPrivateKey, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const VALID_DAYS = 30;
const MIN_REMAINING_MS = 24 * 3600 * 1000;

const SERVER_EXTENSIONS = [
  'basicConstraints = critical, CA:FALSE',
  'keyUsage = critical, digitalSignature',
  'extendedKeyUsage = serverAuth',
  'subjectAltName = IP:127.0.0.1, DNS:localhost',
  'subjectKeyIdentifier = hash',
  'authorityKeyIdentifier = keyid',
  '',
].join('\n');

function openssl(args) {
  execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

function paths(dir) {
  return {
    ca: join(dir, 'ca.pem'),
    caKey: join(dir, 'ca.key'),
    cert: join(dir, 'server.pem'),
    key: join(dir, 'server.key'),
    csr: join(dir, 'server.csr'),
    ext: join(dir, 'server.ext'),
  };
}

// Material left by an earlier run in the same folder is kept while it is still
// good for a day, so a client set up against it (the run command) keeps working.
function reusable(p) {
  if (![p.ca, p.cert, p.key].every((f) => existsSync(f))) return false;
  try {
    const ca = new X509Certificate(readFileSync(p.ca));
    const cert = new X509Certificate(readFileSync(p.cert));
    const key = createPrivateKey(readFileSync(p.key));
    return (
      Date.parse(cert.validTo) - Date.now() > MIN_REMAINING_MS &&
      Date.parse(ca.validTo) - Date.now() > MIN_REMAINING_MS &&
      cert.checkIssued(ca) &&
      cert.verify(ca.publicKey) &&
      cert.checkIP('127.0.0.1') === '127.0.0.1' &&
      cert.checkPrivateKey(key)
    );
  } catch {
    return false;
  }
}

function generate(p) {
  const days = String(VALID_DAYS);
  openssl([
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-keyout', p.caKey, '-out', p.ca, '-days', days, '-sha256',
    '-subj', '/CN=Velmina Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
  ]);
  openssl([
    'req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-keyout', p.key, '-out', p.csr, '-subj', '/CN=127.0.0.1',
  ]);
  writeFileSync(p.ext, SERVER_EXTENSIONS);
  openssl([
    'x509', '-req', '-in', p.csr, '-CA', p.ca, '-CAkey', p.caKey,
    '-set_serial', `0x${randomBytes(16).toString('hex')}`, '-days', days, '-sha256',
    '-extfile', p.ext, '-out', p.cert,
  ]);
  // The CA key is needed only to sign the one certificate; without it nobody
  // can mint more certificates that a test client would trust.
  for (const f of [p.caKey, p.csr, p.ext]) rmSync(f, { force: true });
  chmodSync(p.key, 0o600);
}

// Returns { caPath, cert, key } for node:https.
export function ensureCertificates(dir) {
  const p = paths(dir);
  if (!reusable(p)) generate(p);
  return { caPath: p.ca, cert: readFileSync(p.cert), key: readFileSync(p.key) };
}
