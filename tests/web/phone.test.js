// The web game in Chromium as a phone (390x844 CSS px, 3x pixels, touch): taps, a touch drag, back, hiding, saves.
//
// Runs with `node --test` from tests/web (./tierup test does it after building the web game). The page is
// served from TIERUP_WEB_SITE (default: build/web/site) by a small server inside the test; the browser is
// the system's Chromium (TIERUP_CHROMIUM, /usr/bin/chromium, or chromium on PATH), never a downloaded one.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs, watchProblems, mouseDrag, gameFrames, HUNG } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(ROOT, 'build', 'web', 'site'));
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let browser;
let server;
let base;

test.before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `no web build in ${SITE} (./tierup web builds it)`);
  const executablePath = findChromium();
  assert.ok(executablePath, 'no Chromium found (set TIERUP_CHROMIUM)');
  browser = await chromium.launch({ executablePath, args: chromiumArgs(), headless: true });
  server = await serve(SITE);
  base = `http://127.0.0.1:${server.address().port}/`;
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A fresh phone (its own localStorage) with the page loaded and the game running.
async function openPhone(query = '') {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const problems = watchProblems(page);
  await page.goto(base + query);
  await ready(page);
  return { context, page, problems };
}

// Pretends the page was hidden (another app, the phone locked) or shown again.
const setVisibility = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, 'hidden', { value: h, configurable: true });
  Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

async function ready(page) {
  // Ready, and on screen: the loading screen (which takes taps) has made way for the first visible frame.
  await page.waitForFunction(() => window.tierup && window.tierup.ready && window.tierup.firstVisibleMs > 0, null, { timeout: HUNG });
}

const dump = (page) => page.evaluate(() => window.tierup.dump());
const run = (page, line) => page.evaluate((l) => window.tierup.run(l), line);

async function waitFor(page, what, predicate, timeout = HUNG) {
  const until = Date.now() + timeout;
  let state;
  for (;;) {
    state = await dump(page);
    if (predicate(state)) return state;
    if (Date.now() > until) assert.fail(`timed out waiting for ${what}; state ${state.state}`);
    await page.waitForTimeout(50);
  }
}

// The centre of a shown control, in CSS pixels.
function centreOf(state, name) {
  const r = state.controls[name];
  assert.ok(r, `control ${name} is not shown; shown: ${Object.keys(state.controls).join(', ')}`);
  return { x: r[0] + r[2] / 2, y: r[1] + r[3] / 2 };
}

// World (x, y) in CSS pixels of the page, from the dump's screen mapping.
function toPage(state, x, y) {
  const s = state.screen;
  return { x: s.origin[0] + s.scale * x, y: s.origin[1] - s.scale * y };
}
const cellCentre = (state, cx, cy) => toPage(state, cx - 2.5, cy - 3.5);

// A finger pressed at `from`, moved to `to` over `steps` frames, and lifted: real touch events.
async function touchDrag(page, from, to, steps = 20) {
  const cdp = await page.context().newCDPSession(page);
  const point = (p) => [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  await gameFrames(page);  // the game has seen the finger down
  for (let i = 1; i <= steps; i++) {
    const k = i / steps;
    const p = { x: from.x + (to.x - from.x) * k, y: from.y + (to.y - from.y) * k };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await page.waitForTimeout(20);
  }
  await gameFrames(page);  // and at its last place
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// From a fresh phone to a round in play: the tutorial marked done, the page reloaded, Play tapped (or clicked).
async function startRound(page, click = (p) => page.touchscreen.tap(p.x, p.y)) {
  await run(page, 'pref int Tut 1');
  await page.reload();
  await ready(page);
  const menu = await waitFor(page, 'the menu', (s) => s.state === 'MENU' && s.controls['PopupMenu.Play']);
  await click(centreOf(menu, 'PopupMenu.Play'));
  return waitFor(page, 'the round', (s) => s.state === 'PLAYING' && s.windows.WINDOW_GAME && s.fade === 0);
}

test('a round started by tapping Play, a merge dragged by touch, and the saved record found after a reload',
  async () => {
    const { context, page, problems } = await openPhone();
    try {
      let s = await startRound(page);
      assert.equal(s.blocks.length > 0, true, 'a new round starts with lines of blocks');

      // A saved change made by touch: the clock power-up uses one of its stock and restarts the timeline (so
      // no new line arrives during the drag).
      const before = s.saved.TimeCount;
      const clock = centreOf(s, 'GameplayControl.TimeCountDecrease');
      await page.touchscreen.tap(clock.x, clock.y);
      s = await waitFor(page, 'the clock power-up', (st) => st.saved.TimeCount === before - 1);

      await run(page, 'fixture clear');
      await run(page, 'fixture block 2 0 3');
      await run(page, 'fixture block 4 0 3');
      s = await dump(page);
      assert.deepEqual(s.blocks.map((b) => [b.id, b.cell]), [[3, [2, 0]], [3, [4, 0]]]);

      // A finger the system takes away (a call, a gesture of the phone's) ends nothing badly.
      const cdp = await page.context().newCDPSession(page);
      const at = cellCentre(s, 0, 3);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 7 }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
      await cdp.detach();
      await touchDrag(page, cellCentre(s, 2, 0), cellCentre(s, 4, 0));
      s = await waitFor(page, 'the merge', (st) => st.blocks.length === 1 && !st.blocks[0].moving);
      assert.deepEqual([s.blocks[0].id, s.blocks[0].cell], [4, [4, 0]], 'two 3s became one 4 where it landed');
      assert.equal(s.round.score > 0, true, 'the merge scored');
      const saved = s.saved;

      const stored = await page.evaluate(() => localStorage.getItem('tierup.prefs'));
      assert.equal(JSON.parse(JSON.parse(stored).Data).TimeCount, before - 1, 'the record is in localStorage');

      await page.reload();
      await ready(page);
      s = await dump(page);
      assert.deepEqual(s.saved, saved, 'the reloaded game has the record it saved');
      assert.equal(s.prefs.Tut, 1);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

test('a mouse plays too: Play clicked, a block dragged with the button held', async () => {
  const context = await browser.newContext({ viewport: { width: 600, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(base);
    await ready(page);
    await startRound(page, (p) => page.mouse.click(p.x, p.y));
    await run(page, 'fixture clear');
    await run(page, 'fixture block 0 0 5');
    await run(page, 'fixture block 3 0 5');
    const s = await dump(page);
    const from = cellCentre(s, 0, 0);
    const to = cellCentre(s, 3, 0);
    await mouseDrag(page, from, to);
    const merged = await waitFor(page, 'the merge', (st) => st.blocks.length === 1 && !st.blocks[0].moving);
    assert.deepEqual([merged.blocks[0].id, merged.blocks[0].cell], [6, [3, 0]]);
  } finally {
    await context.close();
  }
});

test('the canvas shows the board: equal tiers in one colour, other tiers and empty cells in others', async () => {
  const { context, page } = await openPhone();
  try {
    await startRound(page);
    await run(page, 'fixture clear');
    const tiles = [[0, 0, 1], [1, 0, 4], [2, 0, 1], [3, 0, 4]];  // x, y, tier
    for (const [x, y, id] of tiles) await run(page, `fixture block ${x} ${y} ${id}`);
    const s = await dump(page);
    await gameFrames(page, 2);  // drawn
    // A point of each cell left of its centre: on a tile's face, clear of its number.
    const colours = await page.evaluate((points) => {
      const canvas = document.getElementById('canvas');
      const g = canvas.getContext('2d');
      const k = canvas.width / canvas.getBoundingClientRect().width;
      return points.map(([x, y]) => Array.from(g.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data));
    }, [[0, 0], [1, 0], [2, 0], [3, 0], [5, 4]].map(([x, y]) => {
      const p = toPage(s, x - 2.5 - 0.3, y - 3.5);
      return [p.x, p.y];
    }));
    const [tier1, tier4, tier1again, tier4again, empty] = colours;
    assert.deepEqual(tier1again, tier1, 'equal tiers look alike');
    assert.deepEqual(tier4again, tier4);
    assert.notDeepEqual(tier1, tier4, 'different tiers look different');
    assert.notDeepEqual(empty, tier1, 'an empty cell is not a tile');
    assert.notDeepEqual(empty, tier4);
  } finally {
    await context.close();
  }
});

test('turned to landscape, the view is letterboxed anew and taps still reach the controls', async () => {
  const { context, page } = await openPhone();
  try {
    await run(page, 'pref int Tut 1');
    await page.reload();
    await ready(page);
    // A landscape screen tall enough for the portrait game to keep its controls a finger wide (a tablet).
    await page.setViewportSize({ width: 1280, height: 800 });
    const s = await waitFor(page, 'the new size', (st) => st.screen.size[0] === 1280 && st.screen.size[1] === 800 &&
      st.state === 'MENU' && st.controls['PopupMenu.Play']);
    assert.ok(Math.abs(s.screen.scale - 800 / 12.8) < 0.01, 'the 9:16 view fills the height');
    assert.deepEqual(s.screen.origin, [640, 400]);
    assert.equal(s.page.away, false);
    const play = centreOf(s, 'PopupMenu.Play');
    await page.touchscreen.tap(play.x, play.y);
    await waitFor(page, 'the round', (st) => st.state === 'PLAYING');
  } finally {
    await context.close();
  }
});

// The browser's back (button or edge gesture): a same-document history step when the game holds one.
const back = (page) => page.goBack({ waitUntil: 'commit', timeout: 5000 }).catch(() => null);

test('Back belongs to the game while a round is on screen: each screen closes, the page is left only from the menu',
  async () => {
    const { context, page, problems } = await openPhone();
    try {
      let s = await startRound(page);
      const url = page.url();
      await page.keyboard.press('Escape');
      await waitFor(page, 'the pause after Escape', (st) => st.state === 'PAUSING' && st.popups.POPUP_PAUSE);
      await back(page);
      await waitFor(page, 'the pause closed by Back', (st) => st.state === 'PLAYING' && !st.popups.POPUP_PAUSE);
      // Twice in a row, before the game has drawn the popup: both are the game's.
      await back(page);
      await back(page);
      s = await waitFor(page, 'two Backs handled', (st) => st.page.backPending === 0 && st.frame > s.frame + 10);
      assert.equal(s.state, 'PLAYING', 'the first Back paused, the second closed the pause');
      assert.equal(page.url(), url);

      // An armed bomb: Back is kept until the bomb is used, then pauses; the page stays.
      await run(page, 'fixture clear');
      await run(page, 'fixture block 2 0 3');
      const bomb = centreOf(await dump(page), 'GameplayControl.BombCountDecrease');
      await page.touchscreen.tap(bomb.x, bomb.y);
      s = await waitFor(page, 'the bomb armed', (st) => st.state === 'MyState');
      await back(page);
      s = await waitFor(page, 'Back queued', (st) => st.page.backPending === 1);
      assert.equal(s.state, 'MyState');
      assert.equal(page.url(), url);
      const block = cellCentre(s, 2, 0);
      await page.touchscreen.tap(block.x, block.y);
      await waitFor(page, 'the queued Back pausing once the bomb went', (st) => st.state === 'PAUSING' &&
        st.popups.POPUP_PAUSE && st.page.backPending === 0, HUNG);

      // The lose popup: Back goes home, and from the menu the next Back leaves the page.
      const menu = centreOf(await dump(page), 'PopupPause.GotoMenu');
      await page.touchscreen.tap(menu.x, menu.y);
      await waitFor(page, 'the menu, Back no longer the game\'s', (st) => st.state === 'MENU' && !st.page.backWanted &&
        st.controls['PopupMenu.Play']);
      await back(page);
      await page.waitForURL((u) => u.href !== url, { timeout: HUNG });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

test('Back during the line rise is queued and pauses the round once the line is up', async () => {
  const { context, page } = await openPhone();
  try {
    await startRound(page);
    // The last 0.3 s before a line rises, caught in the page's own frames.
    await page.waitForFunction(() => window.tierup.dump().state === 'Delay', null, { polling: 'raf', timeout: HUNG });
    await page.keyboard.press('Escape');
    const s = await waitFor(page, 'the pause after the rise', (st) => st.state === 'PAUSING' && st.popups.POPUP_PAUSE);
    assert.equal(s.page.backPending, 0);
  } finally {
    await context.close();
  }
});

test('the local advertisement card takes the screen: the game is away, Back closes it, the game comes back',
  async () => {
    const { context, page } = await openPhone();
    try {
      await startRound(page);
      await page.waitForTimeout(2500);  // the local service's rewarded video has loaded
      await run(page, 'call GameplayControl.Lose');
      let s = await waitFor(page, 'the continue offer', (st) => st.state === 'CONTINUE' &&
        st.controls['PopupContinue.RewardedAdBomb']);
      const pauses = s.page.pauses;
      const watch = centreOf(s, 'PopupContinue.RewardedAdBomb');
      await page.touchscreen.tap(watch.x, watch.y);
      s = await waitFor(page, 'the card on screen', (st) => st.page.away);
      assert.equal(s.page.pauses, pauses + 1, 'the game was paused once as the card came up');
      assert.equal(s.state, 'CONTINUE', 'the round waits for the video, not paused by the lost focus');
      await back(page);
      s = await waitFor(page, 'the card closed by Back', (st) => !st.page.away);
      assert.equal(s.page.pauses, pauses + 1);
    } finally {
      await context.close();
    }
  });

test('hiding the page pauses the round and writes the store; showing it again lets the game go on', async () => {
  const { context, page } = await openPhone();
  try {
    await startRound(page);
    // A preference the store holds in memory only, until something flushes it.
    await run(page, 'pref int Probe 5');
    const storedProbe = async () => JSON.parse(await page.evaluate(() => localStorage.getItem('tierup.prefs'))).Probe;
    assert.equal(await storedProbe(), undefined);
    await setVisibility(page, true);
    const hidden = await dump(page);
    assert.equal(hidden.state, 'PAUSING', 'losing focus during a round pauses it');
    assert.equal(await storedProbe(), 5, 'the store was written when the page was hidden');

    await setVisibility(page, false);
    const frame = (await dump(page)).frame;
    await waitFor(page, 'frames after showing the page', (s) => s.frame > frame + 5);
  } finally {
    await context.close();
  }
});

test('a damaged store in localStorage: the game starts with what can be read and keeps the rest aside', async () => {
  const cases = [
    { stored: 'not a store {', prefs: {}, aside: 'not a store {' },
    {
      stored: JSON.stringify({ Tut: 1, Name: 'x', List: [1, 2], Huge: 1e20, Data: '{"bombCount": "lots"' }),
      prefs: { Tut: 1, Name: 'x' },  // the record itself is unreadable: the game starts a fresh one
      aside: null,
    },
  ];
  for (const c of cases) {
    const context = await browser.newContext(PHONE);
    try {
      await context.addInitScript((stored) => {
        if (sessionStorage.getItem('seeded')) return;  // only before the first load
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('tierup.prefs', stored);
      }, c.stored);
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (e) => problems.push(e.message));
      await page.goto(base);
      await ready(page);
      const s = await waitFor(page, 'a running game', (st) => st.frame > 10);
      for (const [key, value] of Object.entries(c.prefs)) assert.equal(s.prefs[key], value, `${c.stored}: ${key}`);
      for (const key of ['List', 'Huge']) assert.equal(key in s.prefs, false, `${c.stored}: ${key} skipped`);
      if (c.prefs.Tut === 1) assert.equal(s.saved.bombCount, 2, 'a fresh record');
      assert.equal(await page.evaluate(() => localStorage.getItem('tierup.prefs.corrupt')), c.aside);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  }
});

test('run() takes only commands that run no frame, and reports the runner\'s errors', async () => {
  const { context, page } = await openPhone('?services=scripted');
  try {
    const refused = async (line, pattern) => {
      const message = await page.evaluate((l) => {
        try {
          window.tierup.run(l);
          return null;
        } catch (e) {
          return String(e.message);
        }
      }, line);
      assert.ok(message !== null, `run('${line}') should fail`);
      assert.match(message, pattern, `run('${line}')`);
    };
    const cases = [
      ['wait 1', /only commands that run no frame/],
      ['load main', /only commands that run no frame/],
      ['call PopupMenu.NoSuchOperation', /line \d+/],
      ['fixture block 9 9 3', /line \d+/],
      ['pref int Tut many', /32-bit integer/],
    ];
    for (const [line, pattern] of cases) await refused(line, pattern);

    // The scripted services answer the runner's service commands on this page.
    await run(page, 'ads rewarded ready');
    await run(page, 'set saved.totalCoins 77');
    assert.equal((await dump(page)).saved.totalCoins, 77);
  } finally {
    await context.close();
  }
});

test('sound starts with the first touch and stops while the page is hidden', async () => {
  const { context, page, problems } = await openPhone();
  try {
    await run(page, 'pref int Tut 1');
    await page.reload();
    await ready(page);
    const s = await waitFor(page, 'the menu', (st) => st.state === 'MENU' && st.audio.musicPlaying);
    assert.deepEqual(await page.evaluate(() => window.tierup.audio()), { running: false, playing: [] });
    // A tap on an empty part of the menu: no control, but a gesture that lets the page make sound.
    const empty = toPage(s, 0, -5.5);
    await page.touchscreen.tap(empty.x, empty.y);
    await page.waitForFunction(() => window.tierup.audio().playing.includes('music'), null, { timeout: HUNG });
    assert.equal((await page.evaluate(() => window.tierup.audio())).running, true);

    // A hidden page is silent; shown again, the music goes on.
    await setVisibility(page, true);
    await page.waitForFunction(() => !window.tierup.audio().running, null, { timeout: HUNG });
    await setVisibility(page, false);
    await page.waitForFunction(() => window.tierup.audio().playing.includes('music'), null, { timeout: HUNG });
    assert.deepEqual(problems, [], 'sound started without a word in the console');
  } finally {
    await context.close();
  }
});

test('storage refused: the game says so once, plays on, and what was stored before stays', async () => {
  const context = await browser.newContext(PHONE);
  try {
    const stored = JSON.stringify({ Tut: 1, Data: JSON.stringify({ totalCoins: 40, TimeCount: 3 }) });
    await context.addInitScript((item) => {
      localStorage.setItem('tierup.prefs', item);
      Storage.prototype.setItem = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    }, stored);
    const page = await context.newPage();
    const problems = watchProblems(page);
    await page.goto(base);
    await ready(page);
    const log = [];
    const look = async () => {
      const st = await dump(page);
      log.push(...st.log);
      return st;
    };
    let s = await look();
    for (const until = Date.now() + HUNG; Date.now() < until && !(s.state === 'MENU' && s.controls['PopupMenu.Play']);) {
      await page.waitForTimeout(100);
      s = await look();
    }
    const play = centreOf(s, 'PopupMenu.Play');
    await page.touchscreen.tap(play.x, play.y);
    for (const until = Date.now() + HUNG; Date.now() < until && !(s.state === 'PLAYING' && s.fade === 0);) {
      await page.waitForTimeout(100);
      s = await look();
    }
    assert.equal(s.saved.totalCoins, 40, 'the stored record was read');
    // Two saves, both refused.
    for (const want of [2, 1]) {
      const clock = centreOf(s, 'GameplayControl.TimeCountDecrease');
      await page.touchscreen.tap(clock.x, clock.y);
      for (const until = Date.now() + HUNG; Date.now() < until && s.saved.TimeCount !== want;) {
        await page.waitForTimeout(100);
        s = await look();
      }
      assert.equal(s.saved.TimeCount, want, 'the game goes on with the record in memory');
    }
    assert.equal(s.page.notice, 'Progress not saved', 'the player is told');
    assert.equal(log.filter((l) => /did not store/.test(l)).length, 1, `said once: ${JSON.stringify(log)}`);
    assert.equal(await page.evaluate(() => localStorage.getItem('tierup.prefs')), stored, 'nothing stored is lost');
    assert.equal(s.state, 'PLAYING');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('a menu standing still lets the page rest at a few frames a second; a touch wakes the game at once',
  async () => {
    const { context, page } = await openPhone();
    try {
      await run(page, 'pref int Tut 1');
      await page.reload();
      await ready(page);
      let s = await waitFor(page, 'the menu at rest', (st) => st.state === 'MENU' && st.page.calm);
      const frames = async () => (await page.evaluate(() => window.tierup.stats())).frames;
      // Ten frames come (the page still runs), and they come slowly: a busy machine only spaces them further.
      const f0 = await frames();
      const t0 = await page.evaluate(() => performance.now());
      await page.waitForFunction((f) => window.tierup.stats().frames >= f, f0 + 10, { timeout: HUNG, polling: 20 });
      const period = ((await page.evaluate(() => performance.now())) - t0) / (await frames() - f0);
      assert.ok(period >= 1000 / 15, `a frame every ${period.toFixed(1)} ms at rest: at most 15 a second`);
      const play = centreOf(s, 'PopupMenu.Play');
      await page.touchscreen.tap(play.x, play.y);
      s = await dump(page);
      assert.equal(s.page.calm, false, 'the touch woke the game');
      await waitFor(page, 'the round', (st) => st.state === 'PLAYING');
    } finally {
      await context.close();
    }
  });
