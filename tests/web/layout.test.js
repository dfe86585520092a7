// The web game on the phones it is played on (390x844 at 3x, 360x640 at 2x, and held sideways): a first visit on
// a slow network and a slow phone never shows a black screen, presses a little off a small control still reach it,
// every text the canvas draws is 12 CSS px or more, and a replay looks like one, its bar clear of the counters.
//
// Runs with `node --test` from tests/web (./tierup test does it after building the web game and the dev build).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs, watchProblems, ready, dump, waitFor, gameFrames } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(ROOT, 'build', 'web', 'site'));
const SIM = [process.env.TIERUP_SIM, path.join(ROOT, 'build', 'dev', 'tierup-sim'),
  path.join(ROOT, 'build', 'release', 'tierup-sim')].find((p) => p && fs.existsSync(p));
const touch = { isMobile: true, hasTouch: true };
const PHONES = [
  { name: 'phone 390x844', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, ...touch },
  { name: 'small phone 360x640', viewport: { width: 360, height: 640 }, deviceScaleFactor: 2, ...touch },
];
const options = ({ name, ...o }) => o;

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

// Every text the canvas draws from now on, with its size in CSS pixels (the canvas's pixels over its CSS width).
async function watchTextSizes(context) {
  await context.addInitScript(() => {
    window.textSizes = new Map();  // text -> smallest size drawn
    const fill = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      const px = parseFloat((/([0-9.]+)px/.exec(this.font) || [])[1]);
      const c = this.canvas;
      const css = px * c.getBoundingClientRect().width / c.width;
      const t = String(text);
      if (!(window.textSizes.get(t) <= css)) window.textSizes.set(t, css);
      return fill.call(this, text, ...rest);
    };
  });
}

async function onPhone(phone, body, { prefs = { Tut: 1 }, setup = null, query = '', context: more = {} } = {}) {
  const context = await browser.newContext({ ...options(phone), ...more });
  try {
    await context.addInitScript((p) => {
      if (p && !localStorage.getItem('tierup.prefs')) localStorage.setItem('tierup.prefs', JSON.stringify(p));
    }, prefs);
    await watchTextSizes(context);
    const page = await context.newPage();
    const problems = watchProblems(page);
    if (setup) await setup(page);
    await page.goto(base + query);
    await ready(page);
    await body(page);
    const blocked = /Service Worker registration blocked/;  // the replay test keeps the worker out of its routes
    assert.deepEqual(problems.filter((p) => !blocked.test(p)), [], `the page's console on the ${phone.name}`);
  } finally {
    await context.close();
  }
}

const centre = (r) => ({ x: r[0] + r[2] / 2, y: r[1] + r[3] / 2 });

test('a first visit on a slow network and a 4x slower phone shows the loading screen or the game, never a blank',
  async () => {
    const context = await browser.newContext(options(PHONES[0]));
    try {
      // Each frame the page paints, sorted: the loading screen up, or the canvas with a picture on it, or the canvas
      // one flat colour (black, the letterbox, the fade curtain over everything). The canvas is read through a
      // 9 x 16 copy, so a picture of any kind shows as more than one colour.
      await context.addInitScript(() => {
        window.frames_ = { loading: 0, picture: 0, blank: 0 };
        const small = document.createElement('canvas');
        small.width = 9;
        small.height = 16;
        const look = () => {
          const l = document.getElementById('loading'), c = document.getElementById('canvas');
          if (l && getComputedStyle(l).display !== 'none') {
            window.frames_.loading++;
          } else if (c && c.width > 1) {
            const g = small.getContext('2d', { willReadFrequently: true });
            g.drawImage(c, 0, 0, 9, 16);
            const d = g.getImageData(0, 0, 9, 16).data;
            let spread = 0;
            for (let i = 4; i < d.length; i += 4)
              for (let k = 0; k < 3; k++) spread = Math.max(spread, Math.abs(d[i + k] - d[k]));
            if (spread > 6) window.frames_.picture++;
            else window.frames_.blank++;
          }
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions',
        { offline: false, latency: 150, downloadThroughput: 200 * 1024, uploadThroughput: 90 * 1024 });
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await page.goto(base, { waitUntil: 'commit' });
      // A first visit: the tutorial comes 1.5 s after the menu, under the curtain until then.
      await page.waitForFunction(() => window.tierup && window.tierup.firstVisibleMs > 0, null, { timeout: 90000 });
      await page.waitForFunction(() => window.frames_.picture >= 20, null, { timeout: 60000 });
      const frames = await page.evaluate(() => window.frames_);
      assert.ok(frames.loading > 0, 'the loading screen was seen first');
      assert.equal(frames.blank, 0, `frames with nothing to see: ${JSON.stringify(frames)}`);
      const s = await dump(page);
      assert.equal(s.scene, 'scn_gametutorials', 'a new player gets the tutorial');
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    } finally {
      await context.close();
    }
  });

test('on both phones a press a little off a small control still reaches it, and every text is 12 CSS px or more',
  async () => {
    for (const phone of PHONES) {
      await onPhone(phone, async (page) => {
        // The menu, then a round: the texts of both.
        const menu = await waitFor(page, 'the menu', (s) => s.state === 'MENU' && !!s.controls['PopupMenu.Play']);
        await page.touchscreen.tap(centre(menu.controls['PopupMenu.Play']).x, centre(menu.controls['PopupMenu.Play']).y);
        const round = await waitFor(page, 'the round', (s) => s.state === 'PLAYING' && s.fade === 0 &&
          !!s.controls['GameplayControl.Pause']);
        await gameFrames(page, 10);  // a few frames of the round drawn
        // The pause control is drawn smaller than a finger on these phones; 21 CSS px right of its middle and
        // 21 px below it is still the control.
        const pause = round.controls['GameplayControl.Pause'];
        assert.ok(pause[2] < 44, `the pause control is drawn ${pause[2]} px wide: the test needs a small control`);
        const at = centre(pause);
        await page.touchscreen.tap(at.x + 21, at.y + 21);
        await waitFor(page, 'the pause popup', (s) => s.state === 'PAUSING');
        const sizes = await page.evaluate(() => [...window.textSizes]);
        assert.ok(sizes.length > 10, 'texts were drawn');
        const small = sizes.filter(([, px]) => px < 12 - 0.01).map(([t, px]) => `${t} ${px.toFixed(1)}`);
        assert.deepEqual(small, [], `texts under 12 CSS px on the ${phone.name}`);
      });
    }
  });

test('a replay looks like one: the REPLAY mark with the speed or PAUSED, its bar clear of the board and counters',
  { skip: SIM ? false : 'no headless runner (./tierup build dev)' }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tierup-layout-'));
    try {
      const script = 'pref int Tut 1\nload main\nwait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\n' +
        'drag 0.5 0.5 0.3\nrelease\nwait 30\ncall GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 2\n';
      execFileSync(SIM, ['--record', dir, '-'], { input: script, stdio: ['pipe', 'ignore', 'inherit'] });
      const record = fs.readFileSync(path.join(dir, 'round-1.tur'));
      for (const phone of PHONES) {
        const setup = (page) => page.route('**/kept/round.tur', (route) => route.fulfill({ body: record }));
        await onPhone(phone, async (page) => {
          const s = await waitFor(page, 'the replay', (st) => st.watch && st.watch.ticks > 0 && st.state === 'PLAYING' &&
            st.controls['back to the menu']);
          const texts = await page.evaluate(() => [...window.textSizes.keys()]);
          assert.ok(texts.includes('REPLAY'), 'the mark');
          const scale = s.screen.scale, viewTop = s.screen.origin[1] - 6.4 * scale;
          const boardBottom = s.screen.origin[1] + 4.1 * scale, hudBottom = s.screen.origin[1] - 5.4 * scale;
          for (const label of ['pause', '1\u00d7', '2\u00d7', '4\u00d7', 'back to the menu']) {
            const r = s.controls[label];
            assert.ok(r, `${label} on the bar`);
            assert.ok(r[3] >= 44 && r[2] >= 44, `${label} is ${r[2]} x ${r[3]} CSS px`);
            const top = r[1], bottom = r[1] + r[3];
            assert.ok(bottom <= viewTop + 0.5 || top >= boardBottom - 0.5,
              `${label} [${top}..${bottom}] covers the round's counters or board (view top ${viewTop}, board ` +
              `bottom ${boardBottom})`);
            assert.ok(bottom <= hudBottom || top >= boardBottom - 0.5, `${label} over the counters`);
          }
          if (phone.viewport.height / phone.viewport.width > 16 / 9 + 0.1)
            assert.ok(s.controls.pause[1] + s.controls.pause[3] <= viewTop + 0.5, 'a tall phone: the band above the game');
          // The round's own controls do nothing in a replay, and the bar's do: 2x, then pause.
          const p = centre(s.controls['2\u00d7']);
          await page.touchscreen.tap(p.x, p.y);
          await waitFor(page, '2x', (st) => st.watch.speed === 2);
          const q = centre(s.controls.pause);
          await page.touchscreen.tap(q.x, q.y);
          const paused = await waitFor(page, 'paused', (st) => st.watch.speed === 0 && !!st.controls.play);
          await page.waitForFunction(() => window.textSizes.has('PAUSED'));
          assert.equal((await dump(page)).watch.ticks, paused.watch.ticks, 'paused, the replay stands still');
        }, { setup, query: '?replay=kept/round.tur', context: { serviceWorkers: 'block' } });
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
