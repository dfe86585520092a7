// Makes the web game's site folder: fingerprinted files, icons, manifest, service worker, compressed copies.
//
// Usage: node make_site.js --game DIR --shell DIR --out DIR
//   DIR of --game holds the linked tierup.js and tierup.wasm, --shell the page's sources (index.html,
//   glue.js, sw.js). Every file the page loads is renamed NAME.HASH.EXT after its contents (12 hex digits
//   of SHA-256), so a server may keep it for good; index.html, sw.js and favicon.ico keep their names and
//   are the only files a new build changes in place. cache.json lists the fingerprinted names, and only
//   those: it is what both servers (tools/serve.js, the score server) read to send a file as immutable, so
//   a name that merely looks fingerprinted is never kept. The service worker's cache is named after the set of
//   fingerprinted names, so each build has its own. Text and WebAssembly files get .gz (gzip -9) and .br
//   (brotli, best) copies next to them for servers that send pre-compressed files.
'use strict';

const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const icons = require('./icons');

const COMPRESSED = new Set(['.html', '.js', '.wasm', '.webmanifest', '.ico']);

function args(argv) {
  const out = {};
  for (let i = 2; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || argv[i + 1] === undefined) throw new Error(`bad argument ${argv[i]}`);
    out[argv[i].slice(2)] = argv[i + 1];
  }
  for (const k of ['game', 'shell', 'out']) if (!out[k]) throw new Error(`--${k} DIR is needed`);
  return out;
}

function fingerprint(name, data) {
  const hash = crypto.createHash('sha256').update(data).digest('hex').slice(0, 12);
  const ext = path.extname(name);
  return name.slice(0, name.length - ext.length) + '.' + hash + ext;
}

function manifest(files) {
  return JSON.stringify({
    name: 'Tierup',
    short_name: 'Tierup',
    description: 'Drag the numbered blocks, merge equal ones, and keep the rising lines off the top.',
    id: './',
    start_url: './',
    scope: './',
    display: 'standalone',
    orientation: 'portrait',
    theme_color: '#05060a',
    background_color: '#05060a',
    icons: [
      { src: files['icon-192.png'], sizes: '192x192', type: 'image/png', purpose: 'any' },
      { src: files['icon-512.png'], sizes: '512x512', type: 'image/png', purpose: 'any' },
      { src: files['icon-maskable.png'], sizes: '512x512', type: 'image/png', purpose: 'maskable' },
    ],
  }, null, 2) + '\n';
}

// Replaces every {{name}} in `text` by its value; a name without one is a mistake in the page's sources.
function fill(text, values, what) {
  return text.replace(/\{\{([\w.-]+)\}\}/g, (_, key) => {
    if (!(key in values)) throw new Error(`${what}: no value for {{${key}}}`);
    return values[key];
  });
}

function compress(file) {
  fs.writeFileSync(file + '.gz', execFileSync('gzip', ['-9', '-n', '-c', file], { maxBuffer: 1 << 28 }));
  fs.writeFileSync(file + '.br', execFileSync('brotli', ['-q', '11', '-c', file], { maxBuffer: 1 << 28 }));
}

function main() {
  const opt = args(process.argv);
  const sources = {
    'glue.js': fs.readFileSync(path.join(opt.shell, 'glue.js')),
    'tierup.js': fs.readFileSync(path.join(opt.game, 'tierup.js')),
    'tierup.wasm': fs.readFileSync(path.join(opt.game, 'tierup.wasm')),
    'icon-192.png': icons.draw(192, false),
    'icon-512.png': icons.draw(512, false),
    'icon-maskable.png': icons.draw(512, true),
    'favicon.png': icons.draw(32, false),
  };
  const files = {};
  const out = {};
  for (const [name, data] of Object.entries(sources)) {
    files[name] = fingerprint(name, data);
    out[files[name]] = data;
  }
  const man = Buffer.from(manifest(files));
  files['manifest.webmanifest'] = fingerprint('manifest.webmanifest', man);
  out[files['manifest.webmanifest']] = man;

  const cached = Object.keys(out).sort();
  const version = crypto.createHash('sha256').update(cached.join('\n')).digest('hex').slice(0, 12);
  const values = { ...files, version, 'tierup.wasm.size': String(sources['tierup.wasm'].length) };
  out['index.html'] = Buffer.from(fill(fs.readFileSync(path.join(opt.shell, 'index.html'), 'utf8'), values,
    'index.html'));
  values.files = JSON.stringify(['./', ...cached]);
  out['sw.js'] = Buffer.from(fill(fs.readFileSync(path.join(opt.shell, 'sw.js'), 'utf8'), values, 'sw.js'));
  out['favicon.ico'] = icons.ico(sources['favicon.png'], 32);

  // The folder holds this build only: files of an earlier one would be served beside it.
  fs.rmSync(opt.out, { recursive: true, force: true });
  fs.mkdirSync(opt.out, { recursive: true });
  for (const [name, data] of Object.entries(out)) {
    const file = path.join(opt.out, name);
    fs.writeFileSync(file, data);
    if (COMPRESSED.has(path.extname(name))) compress(file);
  }
  fs.writeFileSync(path.join(opt.out, 'build.json'), JSON.stringify({ version, files }, null, 2) + '\n');
  // Last, once every file it names is in place.
  fs.writeFileSync(path.join(opt.out, 'cache.json'), JSON.stringify({ immutable: cached }, null, 2) + '\n');
}

try {
  main();
} catch (e) {
  console.error(`make_site: ${e.message}`);
  process.exit(1);
}
