// Serves the web game's site folder: content types, cache rules and pre-compressed files.
//
// Usage: node serve.js [--port N] [--host H] DIR   (./tierup web runs it; the tests require() it)
// Fingerprinted files (NAME.HASH.EXT, from tools/make_site.js) never change under their name and are kept
// for a year as immutable; the page, the service worker and the rest must be asked again every time. A
// request that accepts brotli or gzip gets the .br or .gz copy the site maker left beside the file. Only
// files inside DIR are served (no listings, no dot files, nothing outside it).
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};
const FINGERPRINTED = /\.[0-9a-f]{12}\.[a-z]+$/;
const IMMUTABLE = 'public, max-age=31536000, immutable';
const SHORT = 'no-cache';

function cacheRule(name) {
  return FINGERPRINTED.test(name) ? IMMUTABLE : SHORT;
}

// The file under `root` that URL path `pathname` names, or null.
function resolve(root, pathname) {
  let name;
  try {
    name = decodeURIComponent(pathname);
  } catch (e) {
    return null;
  }
  if (name.includes('\0') || name.split('/').some((part) => part.startsWith('.'))) return null;
  if (name.endsWith('/')) name += 'index.html';
  const file = path.resolve(root, '.' + name);
  if (!file.startsWith(root + path.sep)) return null;
  try {
    return fs.statSync(file).isFile() ? file : null;
  } catch (e) {
    return null;
  }
}

// The codings an Accept-Encoding header allows (q above 0).
function accepted(header) {
  const ok = new Set();
  for (const part of header.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && !(Number(q.slice(2)) > 0))) ok.add(name);
  }
  return ok;
}

// The copy to send for what the request accepts: [file, encoding or null].
function encoded(file, header) {
  const ok = accepted(header);
  for (const [enc, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    if (ok.has(enc) && fs.existsSync(file + ext)) return [file + ext, enc];
  }
  return [file, null];
}

function handle(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const pathname = new URL(req.url, 'http://localhost').pathname;
  const file = resolve(root, pathname);
  const type = file && TYPES[path.extname(file)];
  if (!file || !type) {
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': SHORT }).end('not found\n');
    return;
  }
  const [send, encoding] = encoded(file, String(req.headers['accept-encoding'] || ''));
  const stat = fs.statSync(send);
  const headers = {
    'Content-Type': type,
    'Content-Length': stat.size,
    'Cache-Control': cacheRule(path.basename(file)),
    'Last-Modified': stat.mtime.toUTCString(),
    'Vary': 'Accept-Encoding',
    'X-Content-Type-Options': 'nosniff',
  };
  if (encoding) headers['Content-Encoding'] = encoding;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  fs.createReadStream(send).pipe(res);
}

/// Serves `dir` on `host`:`port` (0: any free port); resolves to the listening server. server.setRoot(dir)
/// serves another folder from then on (a new build).
function serve(dir, port = 0, host = '127.0.0.1') {
  let root = path.resolve(dir);
  const server = http.createServer((req, res) => handle(root, req, res));
  server.setRoot = (d) => {
    root = path.resolve(d);
  };
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => ok(server));
  });
}

module.exports = { serve, cacheRule, accepted, TYPES };

if (require.main === module) {
  const argv = process.argv.slice(2);
  let port = 8080;
  let host = '127.0.0.1';
  let dir = null;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--port') port = Number(argv[++i]);
    else if (argv[i] === '--host') host = argv[++i];
    else dir = argv[i];
  }
  if (!dir || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node serve.js [--port N] [--host H] DIR');
    process.exit(2);
  }
  serve(dir, port, host).then((s) => {
    console.error(`serving ${path.resolve(dir)} at http://${host}:${s.address().port}/ (Ctrl-C stops)`);
  }, (e) => {
    console.error(`serve: ${e.message}`);
    process.exit(1);
  });
}
