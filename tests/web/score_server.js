// The score server the shared-board tests play against: tierup-server of a built tree (TIERUP_SERVER to name
// another) with the game's own runner beside it as its verifier, started as `./tierup serve` starts it, on a port
// of its own choosing and a database in a temporary folder of its own.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { findChromium, HUNG } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(ROOT, 'build', 'web', 'site'));
const SERVER = process.env.TIERUP_SERVER ||
  ['release', 'dev'].map((p) => path.join(ROOT, 'build', p, 'tierup-server')).find((f) => fs.existsSync(f));
const VERIFIER = SERVER && path.join(path.dirname(SERVER), 'tierup-sim');

/// Why the shared-board tests cannot run here, or false.
function whyNot() {
  if (!SERVER || !fs.existsSync(SERVER)) return 'no tierup-server built (./tierup build release builds it)';
  if (!fs.existsSync(VERIFIER)) return `no verifier beside the server (${VERIFIER})`;
  if (!fs.existsSync(path.join(SITE, 'index.html'))) return `no web build in ${SITE} (./tierup web builds it)`;
  if (!findChromium()) return 'no Chromium found (set TIERUP_CHROMIUM)';
  return false;
}

/// A running server serving the web build: its address and a stop that waits for it to go and removes its folder.
async function startServer(name, { workers = 2, threads = 4 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tierup-${name}-`));
  const child = spawn(SERVER, ['--listen', '127.0.0.1:0', '--db', path.join(dir, 'server.db'), '--site', SITE,
    '--verifier', VERIFIER, '--workers', String(workers), '--threads', String(threads)],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error('tierup-server did not start: ' + output)), HUNG);
    const look = (d) => {
      output += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (m) clearTimeout(timer), ok(m[1]);
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => fail(new Error(`tierup-server exited (${code}): ${output}`)));
  });
  const stop = async () => {
    if (child.exitCode === null) {
      const gone = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGTERM');
      await gone;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  return { url, stop };
}

module.exports = { SITE, SERVER, VERIFIER, whyNot, startServer };
