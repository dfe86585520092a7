// Replays in the web game, in Chromium as a phone (390x844 CSS px, 3x pixels, touch): a round played by touch
// verified headless, kept rounds watched from the menu, replays opened from a file or the page's address, and a
// round interrupted by a reload resumed where it was.
//
// Runs with `node --test` from tests/web (./tierup test does it after building the web game and the dev build).
// The headless verifier is TIERUP_SIM, else build/dev/tierup-sim, else build/release/tierup-sim.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs, watchProblems, ready, dump, waitFor, gameFrames, HUNG } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(ROOT, 'build', 'web', 'site'));
const SIM = [process.env.TIERUP_SIM, path.join(ROOT, 'build', 'dev', 'tierup-sim'),
  path.join(ROOT, 'build', 'release', 'tierup-sim')].find((p) => p && fs.existsSync(p));
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let browser;
let server;
let base;
let work;  // a folder of this run's record files

test.before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `no web build in ${SITE} (./tierup web builds it)`);
  assert.ok(SIM, 'no headless runner to verify with (./tierup build dev, or set TIERUP_SIM)');
  const executablePath = findChromium();
  assert.ok(executablePath, 'no Chromium found (set TIERUP_CHROMIUM)');
  browser = await chromium.launch({ executablePath, args: chromiumArgs(), headless: true });
  server = await serve(SITE);
  base = `http://127.0.0.1:${server.address().port}/`;
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tierup-replays-'));
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// --- The page -------------------------------------------------------------------------------------------------

// A new phone whose player has been here before (the tutorial done), its page loaded at `query` and handed to
// `body`. `setup` runs on the page before it loads; nothing may reach the console or go uncaught but what
// `expected` matches.
async function onPhone(body, { query = '', context: options = {}, setup = null, expected = null } = {}) {
  const context = await browser.newContext({ ...PHONE, ...options });
  try {
    await context.addInitScript(() => {
      if (!localStorage.getItem('tierup.prefs')) localStorage.setItem('tierup.prefs', JSON.stringify({ Tut: 1 }));
    });
    const page = await context.newPage();
    const problems = watchProblems(page);
    if (setup) await setup(page);
    await page.goto(base + query);
    await ready(page);
    await body(page);
    assert.deepEqual(problems.filter((p) => !(expected && expected.test(p))), [], `the page's console at ${query}`);
  } finally {
    await context.close();
  }
}

const atMenu = (page) => waitFor(page, 'the menu', (s) => s.state === 'MENU' && !!s.controls['PopupMenu.Play']);

// A tap in the middle of a control (the game's, or the page's own by its label) once it is shown.
async function tap(page, name) {
  const r = (await waitFor(page, `${name} shown`, (s) => !!s.controls[name], 5000)).controls[name];
  await page.touchscreen.tap(r[0] + r[2] / 2, r[1] + r[3] / 2);
}

// The centre of board cell (x, y) in CSS pixels, from the state's world-to-page mapping.
function cell(s, x, y) {
  return { x: s.screen.origin[0] + s.screen.scale * (x - 2.5), y: s.screen.origin[1] - s.screen.scale * (y - 3.5) };
}

// A finger pressed at the first point, slid through the others (`steps` touch moves a leg), and lifted.
async function slide(page, points, steps = 10) {
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: p ? [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] : [] });
  await touch('touchStart', points[0]);
  await gameFrames(page);  // the game has seen the finger down
  for (let leg = 1; leg < points.length; leg++) {
    const [from, to] = [points[leg - 1], points[leg]];
    for (let i = 1; i <= steps; i++) {
      await touch('touchMove', { x: from.x + (to.x - from.x) * i / steps, y: from.y + (to.y - from.y) * i / steps });
      await page.waitForTimeout(20);
    }
  }
  await gameFrames(page);  // and at its last place
  await touch('touchEnd');
  await cdp.detach();
}

// The cells a drag goes through: a block on top of its column (not one of a pair) lifted over the columns
// between and dropped onto an equal top block, or onto an equal one right under it. With no such pair, a top
// block moved onto the next column, which deals the board anew for the next look.
function nextDrag(s) {
  const height = (x) => s.blocks.filter((b) => b.cell[0] === x).length;
  const free = (b) => !b.moving && b.partners.length === 0 && b.id < 20;
  const tops = s.blocks.filter((b) => free(b) && b.cell[1] === height(b.cell[0]) - 1);
  // Up to a row clear of every column on the way, across, and down.
  const over = ([x, y], [tx, ty]) => {
    let row = Math.max(y, ty + 1);
    for (let c = Math.min(x, tx) + 1; c < Math.max(x, tx); c++) row = Math.max(row, height(c));
    return row < 8 ? [[x, y], [x, row], [tx, row], [tx, ty]] : null;
  };
  for (const a of tops) {
    const [x, y] = a.cell;
    const under = s.blocks.find((b) => b.cell[0] === x && b.cell[1] === y - 1);
    if (under && free(under) && under.id === a.id) return [a.cell, under.cell];
    for (const b of tops) {
      const path = b !== a && b.id === a.id && b.cell[0] !== x ? over(a.cell, b.cell) : null;
      if (path) return path;
    }
  }
  const a = tops.find((b) => b.cell[0] < 5);
  return a ? over(a.cell, [a.cell[0] + 1, height(a.cell[0] + 1)]) : null;
}

// From the menu: Play tapped, and blocks dragged by touch until a merge scores.
async function playByTouch(page) {
  await atMenu(page);
  await tap(page, 'PopupMenu.Play');
  let s = await waitFor(page, 'the round', (st) => st.state === 'PLAYING' && st.windows.WINDOW_GAME && st.fade === 0);
  for (let tries = 0; s.round.score === 0 && tries < 8; tries++) {
    const drag = nextDrag(s);
    assert.ok(drag, `no block to drag: ${JSON.stringify(s.blocks.map((b) => [b.id, b.cell, b.partners]))}`);
    await slide(page, drag.map((c) => cell(s, ...c)));
    s = await waitFor(page, 'the board at rest', (st) => st.state === 'PLAYING' && st.blocks.every((b) => !b.moving));
  }
  assert.ok(s.round.score > 0, 'a merge dragged by touch scored');
  return s;
}

// A round in play left for the menu as a player does: Back pauses it, "menu" on the pause popup goes home.
// Returns the menu's state, with the round's score as the pause popup showed it (`paused`).
async function goHome(page) {
  await page.keyboard.press('Escape');
  const paused = await waitFor(page, 'the pause popup', (s) => s.state === 'PAUSING' && !!s.controls['PopupPause.GotoMenu']);
  await tap(page, 'PopupPause.GotoMenu');
  return { ...await atMenu(page), paused: paused.round.score };
}

const stored = (page) => page.evaluate(() => localStorage.getItem('tierup.prefs'));
// A store's entries without the reminder's (its id under "Notification" and the local service's schedule) and the
// local board's: leaving a replay starts the game again at the menu, which schedules the reminder anew.
const gameKeys = (prefs) => Object.fromEntries(Object.entries(prefs).filter(([k]) => k !== 'Notification' &&
  !k.startsWith('LocalNotifications') && !k.startsWith('LocalLeaderboard')));

// The kept round under `key` ("replay.last", "replay.best") as the page stored it, written to a file.
async function keptRoundFile(page, key, name) {
  const item = JSON.parse(await stored(page));
  assert.ok(item[key], `${key} is kept in localStorage`);
  const file = path.join(work, name);
  fs.writeFileSync(file, Buffer.from(item[key], 'base64'));
  return file;
}

// The headless verifier's verdict on a record file, and its exit status.
function verify(file) {
  const r = spawnSync(SIM, ['--verify', file], { encoding: 'utf8', timeout: HUNG });
  return { status: r.status, verdict: JSON.parse(r.stdout.trim().split('\n').pop()), stderr: r.stderr };
}

// A short round recorded by the headless runner: Play, a drag, Home.
function recordedRound() {
  const dir = fs.mkdtempSync(path.join(work, 'rec-'));
  const script = 'pref int Tut 1\nload main\nwait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\n' +
    'drag 0.5 0.5 0.3\nrelease\nwait 3\ncall GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 2\n';
  execFileSync(SIM, ['--record', dir, '-'], { input: script, stdio: ['pipe', 'ignore', 'inherit'] });
  return fs.readFileSync(path.join(dir, 'round-1.tur'));
}

// --- The tests ------------------------------------------------------------------------------------------------

test('a round played by touch on the phone replays headless to the page\'s own score and state hash', () =>
  onPhone(async (page) => {
    await playByTouch(page);
    const s = await goHome(page);
    const own = s.page.lastRound;
    const file = await keptRoundFile(page, 'replay.last', 'touch-round.tur');
    const { status, verdict, stderr } = verify(file);
    assert.equal(status, 0, `the record verifies: ${JSON.stringify(verdict)} ${stderr}`);
    assert.equal(verdict.valid, true);
    assert.equal(verdict.score, s.paused, 'the same score headless as the page showed');
    assert.equal(verdict.hash, own.hash, 'the same final state headless as in the page');
    assert.equal(verdict.tier, own.tier);
    const best = await keptRoundFile(page, 'replay.best', 'touch-best.tur');
    assert.deepEqual(fs.readFileSync(best), fs.readFileSync(file), 'the only round played is also the best');
  }));

test('watching the last round from the menu: 4x, pause, keys, to its end, and Back leaves it with the store as it was',
  () => onPhone(async (page) => {
    await playByTouch(page);
    await goHome(page);
    const offered = ['watch best round', 'watch last round', 'open a replay file'];
    let s = await waitFor(page, 'the menu offering the kept rounds', (st) => offered.every((l) => st.controls[l]));
    const file = await keptRoundFile(page, 'replay.last', 'watched.tur');
    const recorded = verify(file).verdict;
    await page.evaluate(() => window.tierup.flush());
    const before = { item: await stored(page), saved: s.saved, prefs: s.prefs };
    const url = page.url();

    await tap(page, 'watch last round');
    s = await waitFor(page, 'the replay', (st) => st.watch && st.watch.ticks > 0);
    assert.deepEqual([s.watch.source, s.watch.kept, s.watch.speed], ['last', true, 1]);
    assert.equal(s.page.backWanted, true, 'Back belongs to the replay');
    await tap(page, '4\u00d7');
    s = await waitFor(page, '4x', (st) => st.watch.speed === 4);

    // Paused, nothing moves; going on keeps the speed chosen.
    await tap(page, 'pause');
    s = await waitFor(page, 'paused', (st) => st.watch.speed === 0 && !!st.controls.play);
    await gameFrames(page, 20);
    assert.equal((await dump(page)).watch.ticks, s.watch.ticks, 'no tick runs while paused');
    await tap(page, 'play');
    await waitFor(page, 'going on at 4x', (st) => st.watch.speed === 4);
    // The keys do the same.
    await page.keyboard.press('2');
    await waitFor(page, '2x by key', (st) => st.watch.speed === 2);
    await page.keyboard.press(' ');
    await waitFor(page, 'paused by key', (st) => st.watch.speed === 0);
    await page.keyboard.press('4');

    s = await waitFor(page, 'the replay\'s end', (st) => st.watch.over, HUNG);
    assert.equal(s.watch.ticks, recorded.frames, 'every recorded frame was played');
    assert.equal(s.watch.hash, recorded.hash, 'the round came to the state it was recorded to');
    assert.deepEqual(s.saved, before.saved, 'the replay has a record of its own');

    // The round was left by Home, so its replay ends on the menu too: the player's menu is the one without a watch.
    await page.goBack({ waitUntil: 'commit', timeout: 5000 }).catch(() => null);
    s = await waitFor(page, 'Back leaving the replay', (st) => !st.watch && st.state === 'MENU' &&
      !!st.controls['PopupMenu.Play']);
    assert.equal(s.watch, undefined, 'Back left the replay');
    assert.equal(page.url(), url, 'and not the page');
    // The game starts again at the menu on the player's own services, so the reminder is scheduled 48 hours from
    // now; everything else is as it was.
    assert.deepEqual([s.saved, gameKeys(s.prefs)], [before.saved, gameKeys(before.prefs)], 'the saved game is as it was');
    await page.evaluate(() => window.tierup.flush());
    assert.deepEqual(gameKeys(JSON.parse(await stored(page))), gameKeys(JSON.parse(before.item)),
      'localStorage is as it was');
  }));

test('a replay named in the address is fetched from this site only; one that does not read is refused with a message',
  async () => {
    const good = recordedRound();
    const elsewhere = [];
    const other = http.createServer((req, res) => {
      elsewhere.push(req.url);
      res.setHeader('Access-Control-Allow-Origin', '*');
      res.end(good);
    });
    await new Promise((ok) => other.listen(0, '127.0.0.1', ok));
    const away = `http://127.0.0.1:${other.address().port}/round.tur`;
    const cases = [
      { replay: 'rounds/good.tur', watched: true },
      { replay: 'rounds/bad.tur', refused: /not a replay of this game/ },
      { replay: 'rounds/cut.tur', refused: /not a replay of this game/ },
      { replay: 'rounds/missing.tur', refused: /download failed \(404\)/ },
      { replay: away, refused: /only replays from this site/ },
      { replay: 'rounds/moved.tur', refused: /download failed/ },
    ];
    try {
      for (const c of cases) {
        const routes = (page) => page.route('**/rounds/*', (route) => {
          const name = new URL(route.request().url()).pathname.split('/').pop();
          if (name === 'good.tur') return route.fulfill({ body: good, contentType: 'application/octet-stream' });
          if (name === 'bad.tur') return route.fulfill({ body: 'not a record' });
          if (name === 'cut.tur') return route.fulfill({ body: good.subarray(0, good.length - 9) });
          if (name === 'moved.tur') return route.fulfill({ status: 302, headers: { Location: away } });
          return route.fulfill({ status: 404, body: 'none' });
        });
        // No service worker, so that every request of the page is the one routed here; the browser's own word
        // on a refused request is expected.
        const expected = /Failed to load resource|Fetch API cannot load|Service Worker registration blocked/;
        await onPhone(async (page) => {
          if (c.watched) {
            const s = await waitFor(page, `${c.replay} watched`, (st) => st.watch && st.watch.ticks > 0);
            assert.equal(s.watch.source, 'file');
            await page.goBack({ waitUntil: 'commit', timeout: 5000 }).catch(() => null);
            await waitFor(page, 'the menu after Back', (st) => !st.watch && st.state === 'MENU');
          } else {
            const s = await waitFor(page, `${c.replay} refused`, (st) => st.page.notice === 'Cannot watch this replay');
            assert.match(s.page.replayRefused, c.refused, c.replay);
            assert.equal(s.watch, undefined);
            await atMenu(page);
          }
        }, { query: '?replay=' + encodeURIComponent(c.replay), context: { serviceWorkers: 'block' }, setup: routes,
          expected });
      }
      assert.deepEqual(elsewhere, [], 'nothing was asked of another site');
    } finally {
      other.close();
    }
  });

test('a replay file picked on the menu is watched; a file that is not one is refused', async () => {
  const good = path.join(work, 'picked.tur');
  fs.writeFileSync(good, recordedRound());
  const bad = path.join(work, 'picked-bad.tur');
  fs.writeFileSync(bad, 'TUrp and then nothing a record has');
  await onPhone(async (page) => {
    for (const [file, watched] of [[bad, false], [good, true]]) {
      await atMenu(page);
      const chooser = page.waitForEvent('filechooser');
      await tap(page, 'open a replay file');
      await (await chooser).setFiles(file);
      if (watched) {
        const s = await waitFor(page, 'the picked replay', (st) => st.watch && st.watch.ticks > 0);
        assert.equal(s.watch.source, 'file');
        await tap(page, 'back to the menu');
        await waitFor(page, 'the menu again', (st) => !st.watch && st.state === 'MENU');
      } else {
        const s = await waitFor(page, 'the refusal', (st) => st.page.notice === 'Cannot watch this replay');
        assert.match(s.page.replayRefused, /not a replay of this game/);
      }
    }
  });
});

test('the shared board\'s "watch" plays the entry\'s replay; an entry whose record does not read is named on the board',
  async () => {
    const good = recordedRound();
    // The score server's API as the page asks it (?board=shared): two entries, the second's record damaged.
    const api = (page) => page.route('**/api/**', (route) => {
      const url = new URL(route.request().url());
      const entry = (rank, id, score, name) => ({ rank, entry: id, player: id, score, tier: 3, at: 0, name });
      if (url.pathname === '/api/daily') return route.fulfill({ json: { date: '2026-12-24' } });
      if (url.pathname.startsWith('/api/board')) {
        return route.fulfill({ json: { entries: [entry(1, 7, 9, 'Ann'), entry(2, 8, 4, 'Bob')] } });
      }
      if (url.pathname === '/api/entries/7/replay') return route.fulfill({ body: good });
      if (url.pathname === '/api/entries/8/replay') return route.fulfill({ body: good.subarray(0, 20) });
      return route.fulfill({ status: 404, json: {} });
    });
    const watchOn = async (page, line) => {
      const s = await waitFor(page, `the board's "${line}"`, (st) => st.server.boardWatch.some((w) => w.line === line));
      const r = s.server.boardWatch.find((w) => w.line === line).rect;
      await page.touchscreen.tap(r[0] + r[2] / 2, r[1] + r[3] / 2);
    };
    await onPhone(async (page) => {
      await atMenu(page);
      await tap(page, 'PopupMenu.JoinLeaderboard');
      await watchOn(page, '2.  4   Bob');
      const s0 = await waitFor(page, 'the unreadable entry named', (st) =>
        st.server.lines.some((l) => l.startsWith('The replay of entry 8 is unreadable')));
      assert.equal(s0.watch, undefined, 'nothing is watched');
      await watchOn(page, '1.  9   Ann');
      const s = await waitFor(page, 'the entry\'s replay', (st) => st.watch && st.watch.ticks > 0);
      assert.deepEqual([s.watch.source, s.watch.kept], ['board', true]);
      await page.goBack({ waitUntil: 'commit', timeout: 5000 }).catch(() => null);
      await waitFor(page, 'the menu after Back', (st) => !st.watch && st.state === 'MENU');
    }, { query: '?board=shared', context: { serviceWorkers: 'block' }, setup: api,
      expected: /Failed to load resource|Service Worker registration blocked/ });
  });

test('a round interrupted by a reload comes back paused on the same board, and its record goes on as one round',
  () => onPhone(async (page) => {
    await playByTouch(page);
    // Hidden as a phone hides a page it may discard: the round pauses and is kept.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const left = await dump(page);
    assert.equal(left.state, 'PAUSING');
    await page.reload();
    await ready(page);
    let s = await waitFor(page, 'the round back', (st) => st.page.resumed && st.state === 'PAUSING' &&
      !!st.controls['PopupPause.Continue']);
    assert.deepEqual(s.blocks, left.blocks, 'the same board, block for block');
    assert.equal(s.round.score, left.round.score);
    assert.deepEqual(s.saved, left.saved);

    // Played on to its end: the round before and after the reload is one record that verifies.
    await tap(page, 'PopupPause.Continue');
    const frame = (await waitFor(page, 'the round going on', (st) => st.state === 'PLAYING')).frame;
    await waitFor(page, 'frames after the resume', (st) => st.frame > frame + 30);
    s = await goHome(page);
    const { status, verdict } = verify(await keptRoundFile(page, 'replay.last', 'resumed.tur'));
    assert.equal(status, 0, JSON.stringify(verdict));
    assert.equal(verdict.score, s.paused);
    assert.equal(verdict.hash, s.page.lastRound.hash);
    assert.ok(verdict.frames > left.frame, 'the record holds the round from its start');
    await page.reload();
    await ready(page);
    s = await atMenu(page);
    assert.equal(s.page.resumed, false, 'a round played to its end is not resumed');
  }));
