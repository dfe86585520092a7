// A small static file server for the web game's folder on 127.0.0.1, shared by the tests and the load benchmark.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

/// Serves `dir` on 127.0.0.1 at `port` (0: any free port); resolves to the listening server.
function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

/// The system's Chromium: TIERUP_CHROMIUM, /usr/bin/chromium, or chromium on PATH; undefined when none.
function findChromium() {
  const candidates = [process.env.TIERUP_CHROMIUM, '/usr/bin/chromium'];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    candidates.push(path.join(dir, 'chromium'), path.join(dir, 'chromium-browser'));
  }
  return candidates.find((p) => p && fs.existsSync(p));
}

/// Launch arguments for a quiet headless Chromium; the sandbox is off only for root, which it refuses.
function chromiumArgs() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

module.exports = { serve, findChromium, chromiumArgs };
