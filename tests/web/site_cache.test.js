// The site's cache rules as both servers apply them: tools/serve.js and the score server (tierup-server) hold
// to the one table (site_cache_cases.json, which tests/server/static_site_test.cpp reads too), and a site the
// maker writes gets immutable exactly its fingerprinted files from either.
//
// No browser: `node --test site_cache.test.js` (ctest runs it as web.static_site_cache). The score server is
// the one TIERUP_SERVER names, or the release or dev tree's; without one, its half is skipped and says so.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const TOOLS = path.join(ROOT, 'src', 'frontends', 'web', 'tools');
const { serve } = require(path.join(TOOLS, 'serve.js'));
const CASES = JSON.parse(fs.readFileSync(path.join(__dirname, 'site_cache_cases.json'), 'utf8'));
const SERVER = process.env.TIERUP_SERVER ||
  ['release', 'dev'].map((p) => path.join(ROOT, 'build', p, 'tierup-server')).find((f) => fs.existsSync(f));
const IMMUTABLE = 'public, max-age=31536000, immutable';
const STARTING = 60000;  // only a server that hangs at start waits this long

function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tierup-site-cache-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

// The cache.json one entry of the table's `lists` describes, written into `site` (nothing for `absent`).
function writeList(list, site) {
  const names = [...CASES.listed];
  for (let i = 0; list.names && names.length < list.names; i++) names.push(`filler-${i}.js`);
  let text = 'text' in list ? list.text : JSON.stringify({ immutable: names });
  if (list.padTo) text = text.padEnd(list.padTo, ' ');
  if (list.absent) return;
  if (list.linkOutside) {
    const outside = path.join(path.dirname(site), 'outside-cache.json');
    write(outside, text);
    fs.symlinkSync(outside, path.join(site, 'cache.json'));
    return;
  }
  write(path.join(site, 'cache.json'), text);
}

// The table's site in `dir`, with cache.json from `list` (the listed names when none).
function tableSite(dir, list = {}) {
  const site = path.join(dir, 'site');
  for (const name of CASES.files) write(path.join(site, name), name);
  writeList(list, site);
  return site;
}

function get(url) {
  return new Promise((ok, fail) => {
    http.get(url, (res) => {
      res.resume();
      res.on('end', () => ok({ status: res.statusCode, cache: res.headers['cache-control'] }));
    }).on('error', fail);
  });
}

// tools/serve.js on `site`: its address, what it said, and a stop.
async function startServeJs(site) {
  const said = [];
  const server = await serve(site, 0, '127.0.0.1', (line) => said.push(line));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    said: () => said.join('\n'),
    stop: () => {
      server.closeAllConnections();  // the client's kept-alive connections would hold close() for seconds
      return new Promise((ok) => server.close(ok));
    },
  };
}

// tierup-server on `site`, with a database in `dir`: its address, what it said, and a stop.
async function startScoreServer(site, dir) {
  const child = spawn(SERVER, ['--listen', '127.0.0.1:0', '--db', path.join(dir, 'server.db'), '--site', site,
    '--verifier', path.join(path.dirname(SERVER), 'tierup-sim'), '--workers', '1', '--threads', '2'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error('tierup-server did not start: ' + output)), STARTING);
    const look = (d) => {
      output += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(output);
      if (m) clearTimeout(timer), ok(m[1]);
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => fail(new Error(`tierup-server exited (${code}): ${output}`)));
  });
  return {
    url,
    said: () => output,
    stop: async () => {
      if (child.exitCode !== null) return;
      const gone = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGTERM');
      await gone;
    },
  };
}

const SERVERS = [
  ['tools/serve.js', (site) => startServeJs(site), false],
  ['tierup-server', (site, dir) => startScoreServer(site, dir),
    SERVER && fs.existsSync(SERVER) ? false : 'no tierup-server built (./tierup build dev builds it)'],
];

for (const [name, start, skip] of SERVERS) {
  test(`${name}: only the names the site's cache.json lists are immutable`, { skip }, async (t) => {
    const dir = scratch(t);
    const server = await start(tableSite(dir), dir);
    try {
      for (const c of CASES.cases) {
        assert.deepEqual(await get(server.url + c.path), { status: 200, cache: c.cache }, `${c.path}: ${c.why}`);
      }
      assert.doesNotMatch(server.said(), /cache\.json/, 'a list that was read is not complained of');
    } finally {
      await server.stop();
    }
  });

  test(`${name}: a cache list refused or missing is said, and every file is then no-cache`, { skip }, async (t) => {
    for (const list of CASES.lists) {
      const what = JSON.stringify(list).slice(0, 120);
      const dir = scratch(t);
      const server = await start(tableSite(dir, list), dir);
      try {
        if (!list.refusal) {
          for (const c of CASES.cases) {
            assert.equal((await get(server.url + c.path)).cache, c.cache, `${what} ${c.path}`);
          }
          continue;
        }
        assert.ok(server.said().includes(list.refusal), `${what}: said ${server.said()}`);
        assert.match(server.said(), /every file of the site is sent with Cache-Control: no-cache/, what);
        for (const c of CASES.cases) {
          if (c.path === '/cache.json') continue;  // not there, or a link out of the site: a 404
          assert.deepEqual(await get(server.url + c.path), { status: 200, cache: 'no-cache' }, `${what} ${c.path}`);
        }
      } finally {
        await server.stop();
      }
    }
  });
  // A link inside the site is served, never as immutable (where it leads may change under its name), whether
  // the list names the link or the file it leads to; a link out of the site is not served at all.
  test(`${name}: a link is never immutable, and one out of the site is no file`, { skip }, async (t) => {
    const dir = scratch(t);
    const site = tableSite(dir);
    fs.rmSync(path.join(site, 'glue.0123456789ab.js'));
    fs.symlinkSync(path.join(site, 'index.html'), path.join(site, 'glue.0123456789ab.js'));
    fs.symlinkSync(path.join(site, 'tierup.0123456789ab.wasm'), path.join(site, 'other.js'));
    write(path.join(dir, 'outside.js'), 'outside');
    fs.symlinkSync(path.join(dir, 'outside.js'), path.join(site, 'out.js'));
    const server = await start(site, dir);
    try {
      assert.deepEqual(await get(server.url + '/glue.0123456789ab.js'), { status: 200, cache: 'no-cache' });
      assert.deepEqual(await get(server.url + '/other.js'), { status: 200, cache: 'no-cache' });
      assert.deepEqual(await get(server.url + '/tierup.0123456789ab.wasm'), { status: 200, cache: IMMUTABLE });
      assert.equal((await get(server.url + '/out.js')).status, 404);
    } finally {
      await server.stop();
    }
  });
}

// The maker's own output: a site of a stand-in game (the page's real sources), whose cache.json must list
// exactly the files named after their contents, and which both servers then serve by it.
test('make_site: cache.json lists exactly the fingerprinted files, both servers serve the site by it', async (t) => {
  const dir = scratch(t);
  const game = path.join(dir, 'game');
  write(path.join(game, 'tierup.js'), 'console.log("a stand-in game");\n');
  write(path.join(game, 'tierup.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  const site = path.join(dir, 'site');
  execFileSync(process.execPath, [path.join(TOOLS, 'make_site.js'), '--game', game, '--shell',
    path.join(ROOT, 'src', 'frontends', 'web', 'shell'), '--out', site]);

  const listed = JSON.parse(fs.readFileSync(path.join(site, 'cache.json'), 'utf8')).immutable;
  const served = fs.readdirSync(site).filter((f) => !/\.(gz|br)$/.test(f)).sort();
  const namedByContents = served.filter((f) => {
    const m = /^(.+)\.([0-9a-f]{12})(\.[a-z]+)$/.exec(f);
    return m && crypto.createHash('sha256').update(fs.readFileSync(path.join(site, f))).digest('hex')
      .startsWith(m[2]);
  });
  assert.deepEqual([...listed].sort(), namedByContents);
  const { files } = JSON.parse(fs.readFileSync(path.join(site, 'build.json'), 'utf8'));
  for (const kind of ['tierup.wasm', 'tierup.js', 'glue.js', 'manifest.webmanifest', 'icon-192.png']) {
    assert.ok(listed.includes(files[kind]), `${kind} (${files[kind]}) is listed`);
  }
  for (const kept of ['index.html', 'sw.js', 'favicon.ico', 'build.json', 'cache.json']) {
    assert.ok(served.includes(kept) && !listed.includes(kept), `${kept} keeps its name and is not listed`);
  }

  for (const [name, start, skip] of SERVERS) {
    if (skip) {
      t.diagnostic(`${name} skipped: ${skip}`);
      continue;
    }
    const server = await start(site, dir);
    try {
      for (const f of served) {
        const want = listed.includes(f) ? IMMUTABLE : 'no-cache';
        assert.deepEqual(await get(`${server.url}/${f}`), { status: 200, cache: want }, `${name}: ${f}`);
      }
      assert.doesNotMatch(server.said(), /cache\.json/, `${name} read the list`);
    } finally {
      await server.stop();
    }
  }
});
