// The web game as a phone app: install criteria, offline after one visit, a new build replacing the old
// cache, the loading line and its retry, the turn-the-phone hint, and how the site is served.
//
// Runs with `node --test` from tests/web after phone.test.js (./tierup test). Each test has its own server,
// so one can be stopped or switched to another build without touching the others.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs, watchProblems, mouseDrag, ready, dump, run, waitFor, gameFrames, HUNG } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(ROOT, 'build', 'web', 'site'));
const GAME = path.join(path.dirname(SITE), 'game');
const SHELL = path.join(ROOT, 'src', 'frontends', 'web', 'shell');
const MAKE_SITE = path.join(ROOT, 'src', 'frontends', 'web', 'tools', 'make_site.js');
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let browser;

test.before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `no web build in ${SITE} (./tierup web builds it)`);
  browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs(), headless: true });
});

test.after(async () => {
  if (browser) await browser.close();
});

async function site(dir = SITE) {
  const server = await serve(dir);
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

function stop(server) {
  server.closeAllConnections();
  return new Promise((ok) => server.close(ok));
}

// The service worker of this build controls the page and its cache is complete.
async function workerReady(page) {
  for (const until = Date.now() + HUNG; ; await page.waitForTimeout(100)) {
    const [active, controlled] = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return [!!(reg && reg.active && reg.active.state === 'activated'), !!navigator.serviceWorker.controller];
    });
    if (active && controlled) return;
    if (active) {  // the page was loaded while the worker was still installing: the next load is its
      await page.reload();
      await ready(page);
      continue;
    }
    if (Date.now() > until) {
      const why = await page.evaluate(async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        return JSON.stringify({ reg: !!reg, active: reg && reg.active && reg.active.state,
          installing: reg && reg.installing && reg.installing.state, waiting: reg && !!reg.waiting,
          controller: !!navigator.serviceWorker.controller, log: window.tierup.pageLog });
      });
      assert.fail('the service worker did not take over: ' + why);
    }
  }
}

const cacheState = (page) => page.evaluate(async () => {
  const out = {};
  for (const name of await caches.keys()) {
    const c = await caches.open(name);
    out[name] = (await c.keys()).map((r) => new URL(r.url).pathname).sort();
  }
  return out;
});

function buildInfo(dir) {
  return JSON.parse(fs.readFileSync(path.join(dir, 'build.json'), 'utf8'));
}

test('installable: the manifest parses and Chromium reports no installability error', async () => {
  const { server, url } = await site();
  // A profile of its own: Chromium installs nothing from an incognito context, so it would only say that.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tierup-profile-'));
  const context = await chromium.launchPersistentContext(profile,
    { ...PHONE, executablePath: findChromium(), args: chromiumArgs(), headless: true });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(url);
    await ready(page);
    await workerReady(page);
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'the manifest parses');
    const data = JSON.parse(manifest.data);
    assert.equal(data.display, 'standalone');
    assert.equal(data.orientation, 'portrait');
    assert.deepEqual(data.icons.map((i) => [i.sizes, i.purpose]),
      [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']]);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    // The icons are real pictures of their stated size.
    for (const icon of data.icons) {
      const size = await page.evaluate(async (src) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        return `${img.naturalWidth}x${img.naturalHeight}`;
      }, icon.src);
      assert.equal(size, icon.sizes, icon.src);
    }
    const favicon = await page.evaluate(async () => (await fetch('favicon.ico')).headers.get('content-type'));
    assert.equal(favicon, 'image/x-icon');
  } finally {
    await context.close();
    await stop(server);
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test('offline after one visit: the server stopped, the game reloads, a merge is played and its record kept',
  async () => {
    const { server, url } = await site();
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      await page.goto(url);
      await ready(page);
      await run(page, 'pref int Tut 1');
      await workerReady(page);
      await stop(server);

      await page.reload();
      await ready(page);
      let s = await waitFor(page, 'the menu', (st) => st.state === 'MENU' && st.controls['PopupMenu.Play']);
      const play = s.controls['PopupMenu.Play'];
      await page.touchscreen.tap(play[0] + play[2] / 2, play[1] + play[3] / 2);
      s = await waitFor(page, 'the round', (st) => st.state === 'PLAYING' && st.fade === 0);
      await run(page, 'fixture clear');
      await run(page, 'fixture block 1 0 6');
      await run(page, 'fixture block 3 0 6');
      s = await dump(page);
      const at = (x) => ({ x: s.screen.origin[0] + s.screen.scale * (x - 2.5), y: s.screen.origin[1] + s.screen.scale * 3.5 });
      await mouseDrag(page, at(1), at(3));
      s = await waitFor(page, 'the merge', (st) => st.blocks.length === 1 && !st.blocks[0].moving);
      assert.equal(s.blocks[0].id, 7);
      // A saved change (the clock power-up), then another reload with the server still gone.
      const before = s.saved.TimeCount;
      await page.evaluate(() => window.tierup.run('call GameplayControl.TimeCountDecrease'));
      s = await waitFor(page, 'the saved change', (st) => st.saved.TimeCount === before - 1);
      await page.reload();
      await ready(page);
      s = await dump(page);
      assert.equal(s.saved.TimeCount, before - 1, 'the record was kept');
    } finally {
      await context.close();
      if (server.listening) await stop(server);
    }
  });

test('a new build replaces the old cache whole: no file of the old build is kept or served', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tierup-build-'));
  try {
    // The same game with another page script: new fingerprints, a new worker, a new cache.
    const shell = path.join(work, 'shell');
    fs.cpSync(SHELL, shell, { recursive: true });
    fs.appendFileSync(path.join(shell, 'glue.js'), '// the next build\n');
    const next = path.join(work, 'site');
    execFileSync(process.execPath, [MAKE_SITE, '--game', GAME, '--shell', shell, '--out', next]);
    const [a, b] = [buildInfo(SITE), buildInfo(next)];
    assert.notEqual(a.version, b.version);

    const { server, url } = await site(SITE);
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      await page.goto(url);
      await ready(page);
      await workerReady(page);
      assert.deepEqual(Object.keys(await cacheState(page)), [`tierup-${a.version}`]);

      server.setRoot(next);
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      // The new worker takes over only once its cache is complete; the old cache then goes.
      let caches;
      for (const until = Date.now() + HUNG; Date.now() < until; await page.waitForTimeout(100)) {
        caches = await cacheState(page);
        if (!(`tierup-${a.version}` in caches)) break;
      }
      assert.deepEqual(Object.keys(caches), [`tierup-${b.version}`], 'one cache, the new build\'s');
      const cached = caches[`tierup-${b.version}`];
      assert.deepEqual(cached, ['/', ...Object.values(b.files).map((f) => '/' + f)].sort(), 'exactly the new files');

      // The page still runs the old build, and says a new one is ready; a tap on that restarts on it.
      await page.waitForFunction(() => window.tierup.updateOffered, null, { timeout: 10000 });
      assert.equal(await page.textContent('#update'), 'a new version is ready \u2014 tap to restart');
      const box = await page.locator('#update').boundingBox();
      assert.ok(box.height >= 44, `the offer is ${box.height} CSS px tall`);
      await Promise.all([page.waitForEvent('load'), page.tap('#update')]);
      await ready(page);
      const scripts = await page.evaluate(() => [...document.scripts].map((s) => s.getAttribute('src')));
      assert.ok(scripts.includes(b.files['glue.js']) && scripts.includes(b.files['tierup.js']), scripts.join());
      const wasm = await page.evaluate(() => performance.getEntriesByType('resource')
        .map((e) => new URL(e.name).pathname).filter((p) => p.endsWith('.wasm')));
      assert.deepEqual(wasm, ['/' + b.files['tierup.wasm']]);
    } finally {
      await context.close();
      await stop(server);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('loading: the page shows the download\'s progress, and a failed load a message with a retry that works',
  async () => {
    const { server, url } = await site();
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions',
        { offline: false, latency: 20, downloadThroughput: 300 * 1024, uploadThroughput: 100 * 1024 });
      await page.goto(url, { waitUntil: 'commit' });
      await page.waitForFunction(() => /Loading [1-9][0-9]? %/.test(document.getElementById('loading-text').textContent),
        null, { timeout: HUNG, polling: 20 });
      await ready(page);
      await page.waitForFunction(() => window.tierup.firstFrameMs > 0);
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('loading')).display), 'none');
      await cdp.send('Network.emulateNetworkConditions',
        { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });

      // A second phone whose download of the game fails.
      const other = await browser.newContext(PHONE);
      try {
        const p2 = await other.newPage();
        await other.route('**/*.wasm', (route) => route.abort());
        await p2.goto(url);
        await p2.waitForSelector('#loading-retry', { state: 'visible', timeout: HUNG });
        assert.match(await p2.textContent('#loading-text'), /could not start/);
        await other.unroute('**/*.wasm');
        await p2.click('#loading-retry');
        await ready(p2);
      } finally {
        await other.close();
      }
    } finally {
      await context.close();
      await stop(server);
    }
  });

test('landscape: on a phone held sideways the page covers the game whole, asks to turn the phone, and the game waits',
  async () => {
    const { server, url } = await site();
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      await page.goto(url);
      await ready(page);
      const hint = () => page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
      assert.equal(await hint(), 'none');
      await page.setViewportSize({ width: 844, height: 390 });
      const s = await waitFor(page, 'the new size', (st) => st.screen.size[0] === 844 && st.page.away);
      assert.equal(await hint(), 'flex');
      assert.ok(Math.abs(s.screen.origin[0] - 422) < 1, 'centred across');
      // Whatever a finger reaches is the hint, never a half-size game's control (the power-up row among them).
      const reached = await page.evaluate(() => [[0.1, 0.1], [0.5, 0.9], [0.5, 0.5], [0.9, 0.95]].map(([x, y]) =>
        document.elementFromPoint(innerWidth * x, innerHeight * y)?.id));
      assert.deepEqual(reached, ['turn', 'turn', 'turn', 'turn']);
      assert.match(await page.textContent('#turn'), /Turn the phone upright to play/);
      await page.setViewportSize({ width: 390, height: 844 });
      await page.waitForFunction(() => getComputedStyle(document.getElementById('turn')).display === 'none');
      await waitFor(page, 'the game back', (st) => !st.page.away);
    } finally {
      await context.close();
      await stop(server);
    }
  });

// A plain request to the site, as a browser or a proxy would make it.
function get(url, headers = {}) {
  return new Promise((ok, fail) => {
    http.get(url, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', fail);
  });
}

test('serving: types, immutable fingerprinted files, a short-lived page and worker, compressed copies', async () => {
  const { server, url } = await site();
  try {
    const { files } = buildInfo(SITE);
    const cases = [
      ['', 'text/html; charset=utf-8', 'no-cache'],
      ['sw.js', 'text/javascript; charset=utf-8', 'no-cache'],
      [files['tierup.wasm'], 'application/wasm', 'public, max-age=31536000, immutable'],
      [files['glue.js'], 'text/javascript; charset=utf-8', 'public, max-age=31536000, immutable'],
      [files['manifest.webmanifest'], 'application/manifest+json', 'public, max-age=31536000, immutable'],
      [files['icon-192.png'], 'image/png', 'public, max-age=31536000, immutable'],
    ];
    for (const [name, type, cache] of cases) {
      const r = await get(url + name);
      assert.equal(r.status, 200, name);
      assert.equal(r.headers['content-type'], type, name);
      assert.equal(r.headers['cache-control'], cache, name);
    }
    const wasm = fs.readFileSync(path.join(SITE, files['tierup.wasm']));
    const br = await get(url + files['tierup.wasm'], { 'Accept-Encoding': 'gzip, deflate, br' });
    assert.equal(br.headers['content-encoding'], 'br');
    assert.ok(require('node:zlib').brotliDecompressSync(br.body).equals(wasm), 'the brotli copy is the file');
    const gz = await get(url + files['tierup.wasm'], { 'Accept-Encoding': 'gzip, br;q=0' });
    assert.equal(gz.headers['content-encoding'], 'gzip');
    assert.ok(require('node:zlib').gunzipSync(gz.body).equals(wasm));
    const plain = await get(url + files['tierup.wasm']);
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.equal(plain.body.length, wasm.length);
    for (const bad of ['..%2F..%2Fetc%2Fpasswd', '%2e%2e/tierup', '.hidden', 'build.json.br', 'nothing.js', 'a%00b']) {
      assert.equal((await get(url + bad)).status, 404, bad);
    }
  } finally {
    await stop(server);
  }
});

// A phone whose game has been played before (tutorial done), on its own server.
async function returningPhone(options = {}) {
  const { server, url } = await site();
  const context = await browser.newContext({ ...PHONE, ...options });
  const page = await context.newPage();
  const problems = watchProblems(page);
  await page.goto(url);
  await ready(page);
  await run(page, 'pref int Tut 1');
  await page.evaluate(() => window.tierup.flush());
  await page.reload();
  await ready(page);
  const close = async () => {
    await context.close();
    await stop(server);
  };
  return { server, url, context, page, problems, close };
}

// The state again once the page has drawn two more frames: what a tap now lands on.
async function drawnState(page, state) {
  await gameFrames(page, 2);
  return { ...state, controls: (await dump(page)).controls };
}

async function toRound(page) {
  const menu = await waitFor(page, 'the menu', (st) => st.state === 'MENU' && st.controls['PopupMenu.Play']);
  const play = menu.controls['PopupMenu.Play'];
  await page.touchscreen.tap(play[0] + play[2] / 2, play[1] + play[3] / 2);
  return waitFor(page, 'the round', (st) => st.state === 'PLAYING' && st.fade === 0);
}

// Two equal blocks side by side, merged by a finger.
async function touchMerge(page, tier) {
  await run(page, 'fixture clear');
  await run(page, `fixture block 1 0 ${tier}`);
  await run(page, `fixture block 3 0 ${tier}`);
  const s = await dump(page);
  const at = (x) => ({ x: s.screen.origin[0] + s.screen.scale * (x - 2.5), y: s.screen.origin[1] + s.screen.scale * 3.5 });
  const cdp = await page.context().newCDPSession(page);
  const point = (p) => [{ x: p.x, y: p.y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(at(1)) });
  for (let i = 1; i <= 12; i++) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point({ x: at(1).x + (at(3).x - at(1).x) * i / 12, y: at(1).y }) });
    await page.waitForTimeout(20);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
  return waitFor(page, 'the merge', (st) => st.blocks.length === 1 && st.blocks[0].id === tier + 1 && !st.blocks[0].moving);
}

test('touch habits: a merge buzzes unless sound is off, no pinch zoom, at most 2 canvas pixels per CSS pixel',
  async () => {
    const phone = await returningPhone();
    const { page } = phone;
    try {
      await page.evaluate(() => {
        window.buzzes = [];
        navigator.vibrate = (ms) => window.buzzes.push(ms) > 0;
      });
      let s = await toRound(page);
      assert.equal(s.screen.pixelRatio, 2, 'a 3× phone draws at 2×');
      assert.equal(await page.evaluate(() => document.getElementById('canvas').width), 390 * 2);
      await touchMerge(page, 4);
      const buzzes = await page.evaluate(() => window.buzzes);
      assert.ok(buzzes.length >= 1 && buzzes.every((ms) => ms > 0 && ms <= 50), `short buzzes: ${buzzes}`);

      await page.evaluate(() => { window.buzzes = []; });
      await run(page, 'call AudioManager.soundClick');  // the sound switch, off
      s = await dump(page);
      assert.equal(s.prefs.sound, 0);
      await touchMerge(page, 5);
      assert.deepEqual(await page.evaluate(() => window.buzzes), [], 'no buzz with sound off');

      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Input.synthesizePinchGesture', { x: 195, y: 400, scaleFactor: 2.5, gestureSourceType: 'touch' });
      await cdp.detach();
      assert.equal(await page.evaluate(() => window.visualViewport.scale), 1, 'the page did not zoom');
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
      assert.deepEqual(phone.problems, []);
    } finally {
      await phone.close();
    }
  });

// SHARE is shown on the lose popup because the page declared its share sheet to the game services; a finger
// on it hands the round's score to the sheet, or copies it (with the game's address) where there is none.
test('sharing a score: SHARE on the lose popup gives the sheet the text, or copies it where there is none',
  async () => {
    for (const sheet of [true, false]) {
      const phone = await returningPhone();
      const { page } = phone;
      try {
        await page.evaluate((withSheet) => {
          window.shared = [];
          if (withSheet) {
            navigator.share = (data) => { window.shared.push(data.text); return Promise.resolve(); };
          } else {
            delete Navigator.prototype.share;
            navigator.clipboard.writeText = (text) => { window.shared.push(text); return Promise.resolve(); };
          }
        }, sheet);
        await toRound(page);
        await run(page, 'call GameplayControl.Score 123');
        await run(page, 'call GameplayControl.Lose');
        let s = await waitFor(page, 'the end of the round',
          (st) => st.controls['PopupContinue.NoThank'] || st.controls['PopupLose.Share']);
        // A tap lands on the picture the page drew, which may be a frame behind the state a call just changed.
        s = await drawnState(page, s);
        if (s.controls['PopupContinue.NoThank']) {
          const no = s.controls['PopupContinue.NoThank'];
          await page.touchscreen.tap(no[0] + no[2] / 2, no[1] + no[3] / 2);
          s = await drawnState(page, await waitFor(page, 'the lose popup', (st) => st.controls['PopupLose.Share']));
        }
        // SHARE stands between SUBMIT and RANK, clear of both.
        const [submit, share, rank] = ['PopupLose.SaveScoreButton', 'PopupLose.Share', 'PopupLose.Rank']
          .map((name) => s.controls[name]);
        assert.ok(submit && rank, Object.keys(s.controls).join());
        assert.ok(submit[0] + submit[2] < share[0] && share[0] + share[2] < rank[0], JSON.stringify([submit, share, rank]));
        await page.touchscreen.tap(share[0] + share[2] / 2, share[1] + share[3] / 2);
        await page.waitForFunction(() => window.shared.length > 0, null, { timeout: HUNG });
        const got = await page.evaluate(() => window.shared);
        assert.equal(got.length, 1);
        assert.match(got[0], /\b123\b/, `${sheet ? 'shared' : 'copied'}: ${got[0]}`);
        if (!sheet) {
          assert.match(got[0], /http:\/\/127\.0\.0\.1/, 'the copy carries the game\'s address');
          await page.waitForSelector('#page-toast', { state: 'visible' });
          assert.match(await page.textContent('#page-toast'), /Copied/);
        }
        assert.ok((await dump(page)).log.some((l) => l.includes('Share')), 'the scene\'s own SHARE ran too');
        assert.deepEqual(phone.problems, []);
      } finally {
        await phone.close();
      }
    }
  });

test('the reminder: due while the player was away, the service worker shows it as a notification', async () => {
  const phone = await returningPhone();
  const { page, context, url } = phone;
  try {
    await context.grantPermissions(['notifications'], { origin: url });
    await workerReady(page);
    // The reminder the game scheduled at start, moved into the past, as if two days went by.
    const s = await dump(page);
    const schedule = JSON.parse(s.prefs.LocalNotifications);
    assert.equal(schedule.scheduled.length, 1);
    schedule.scheduled[0].fireTime = schedule.scheduled[0].fireTime.replace(/\d{4}/, '2020');
    await run(page, `pref str LocalNotifications ${JSON.stringify(schedule)}`);
    await page.evaluate(() => window.tierup.flush());
    await page.reload();
    await ready(page);
    let shown = [];
    for (const until = Date.now() + HUNG; !shown.length && Date.now() < until; await page.waitForTimeout(100)) {
      shown = await page.evaluate(async () => {
        const reg = await navigator.serviceWorker.ready;
        return (await reg.getNotifications()).map((n) => [n.title, n.body]);
      });
    }
    assert.deepEqual(shown, [[' Challenge ', 'Beat Your High Score']]);
  } finally {
    await phone.close();
  }
});
