// Serves the web game's site folder: content types, cache rules and pre-compressed files.
//
// Usage: node serve.js [--port N] [--host H] DIR   (./tierup web runs it; the tests require() it)
// The files the site maker fingerprinted (tools/make_site.js lists them in DIR/cache.json) never change under
// their name and are kept for a year as immutable; the page, the service worker and every file the list does
// not name, whatever its name looks like, must be asked again every time. The list is read when the folder is
// opened and checked as the score server checks it (src/server/static_site.cpp): a missing or refused list is
// said once and makes every file "no-cache". A request that accepts brotli or gzip gets the .br or .gz copy the
// site maker left beside the file. Only files inside DIR are served (no listings, no dot files, no links that
// lead out of it).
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
const IMMUTABLE = 'public, max-age=31536000, immutable';
const SHORT = 'no-cache';
const CACHE_LIST = 'cache.json';
const CACHE_LIST_MAX_BYTES = 64 * 1024;
const CACHE_LIST_MAX_NAMES = 1024;
const PLAIN_NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,254}$/;  // a file of the site's top folder

/// The names a cache list's text gives: a JSON object {"immutable": [names]}; throws with the reason otherwise.
function parseCacheList(text) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    throw new Error('is not JSON');
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc) || Object.keys(doc).length !== 1 ||
      !Array.isArray(doc.immutable)) {
    throw new Error('is not an object whose only member is "immutable", a list of names');
  }
  if (doc.immutable.length > CACHE_LIST_MAX_NAMES) throw new Error(`names more than ${CACHE_LIST_MAX_NAMES} files`);
  for (const name of doc.immutable) {
    if (typeof name !== 'string' || !PLAIN_NAME.test(name)) {
      const shown = String(JSON.stringify(name)).slice(0, 80);
      throw new Error(`names ${shown}, which is not a file of the site's top folder`);
    }
  }
  return new Set(doc.immutable);
}

// Whether `file` is there itself (a link that leads nowhere is).
function present(file) {
  try {
    return !!fs.lstatSync(file);
  } catch (e) {
    return false;
  }
}

// The site's immutable names, read from `root`/cache.json; an empty set, and a line saying why, when the list
// is missing, too large, leads out of the site or is refused.
function readCacheList(root, log = console.error) {
  const file = path.join(root, CACHE_LIST);
  let why;
  try {
    const real = fs.realpathSync(file);
    if (!real.startsWith(root + path.sep)) throw new Error('leads outside the site, or nowhere');
    const fd = fs.openSync(real, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    try {
      if (!fs.fstatSync(fd).isFile()) throw new Error('is not a regular file');
      // One byte past the bound: a file that grew since it was looked at is refused, not cut.
      const buffer = Buffer.alloc(CACHE_LIST_MAX_BYTES + 1);
      let got = 0;
      for (let n; got < buffer.length && (n = fs.readSync(fd, buffer, got, buffer.length - got)) > 0;) got += n;
      if (got > CACHE_LIST_MAX_BYTES) throw new Error(`is larger than ${CACHE_LIST_MAX_BYTES} bytes`);
      return parseCacheList(buffer.subarray(0, got).toString('utf8'));
    } finally {
      fs.closeSync(fd);
    }
  } catch (e) {
    why = e.code === 'ENOENT' ? (present(file) ? 'leads outside the site, or nowhere' : 'is missing') :
      e.code ? 'cannot be read' : e.message;
  }
  log(`serve: the site's ${file} ${why}; every file of the site is sent with Cache-Control: no-cache`);
  return new Set();
}

/// The Cache-Control of the file at `relative` (inside the site, '/'-separated, not a link) under the site's list.
function cacheRule(immutable, relative) {
  return immutable.has(relative) ? IMMUTABLE : SHORT;
}

// What URL path `pathname` names under `root`: { file } as found on disk (links resolved) and { asked }, the
// path inside the site it was asked by ('/'-separated); null when that is no file inside the site.
function resolve(root, pathname) {
  let name;
  try {
    name = decodeURIComponent(pathname);
  } catch (e) {
    return null;
  }
  if (name.includes('\0') || name.includes('\\') || name.split('/').some((part) => part.startsWith('.'))) return null;
  if (name.endsWith('/')) name += 'index.html';
  const asked = name.split('/').filter((part) => part).join('/');
  try {
    const file = fs.realpathSync(path.join(root, asked));
    return file.startsWith(root + path.sep) && fs.statSync(file).isFile() ? { file, asked } : null;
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
// A copy is a file of its own: it too must lie inside the site (a link out is no copy).
function encoded(root, file, header) {
  const ok = accepted(header);
  for (const [enc, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    if (ok.has(enc) && resolve(root, '/' + path.relative(root, file + ext))) return [file + ext, enc];
  }
  return [file, null];
}

function handle({ root, immutable }, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const pathname = new URL(req.url, 'http://localhost').pathname;
  const found = resolve(root, pathname);
  const file = found && found.file;
  const type = file && TYPES[path.extname(file)];
  if (!file || !type) {
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': SHORT }).end('not found\n');
    return;
  }
  const [send, encoding] = encoded(root, file, String(req.headers['accept-encoding'] || ''));
  const stat = fs.statSync(send);
  const headers = {
    'Content-Type': type,
    'Content-Length': stat.size,
    // Only a listed name that is the file itself: where a link leads may change under the link's name.
    'Cache-Control': file === path.join(root, found.asked) ? cacheRule(immutable, found.asked) : SHORT,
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

// The folder to serve, links resolved (so that "inside" means what is on disk), and its cache list.
function openSite(dir, log) {
  let root = path.resolve(dir);
  try {
    root = fs.realpathSync(root);
  } catch (e) {
    // A folder that is not there yet: every request is a 404 until it is, and nothing is immutable.
  }
  return { root, immutable: readCacheList(root, log) };
}

/// Serves `dir` on `host`:`port` (0: any free port); resolves to the listening server. server.setRoot(dir)
/// serves another folder from then on (a new build), with that folder's cache list. `log` takes the line said
/// about a missing or refused cache list.
function serve(dir, port = 0, host = '127.0.0.1', log = console.error) {
  let site = openSite(dir, log);
  const server = http.createServer((req, res) => handle(site, req, res));
  server.setRoot = (d) => {
    site = openSite(d, log);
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
