// The web game's benchmark in a phone-sized Chromium (390×844 CSS px, 3× pixels, touch), from 127.0.0.1:
// cold load to the first frame that shows the game for a returning player, a repeat visit from the service
// worker, the bytes on the wire, frames per second under a finger drag, and the page's main-thread time
// while the menu stands and while a round stands, all in one run; then what each file weighs.
//
// Usage: node load_bench.js [RUNS]   (after ./tierup web --no-serve; TIERUP_WEB_SITE picks another folder)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs } = require('./serve');

const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(__dirname, '..', '..', 'build', 'web', 'site'));
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A phone whose player has been here before: the tutorial is done (nothing else is stored yet).
async function returningContext(browser) {
  const context = await browser.newContext(PHONE);
  await context.addInitScript(() => {
    if (!localStorage.getItem('tierup.prefs')) localStorage.setItem('tierup.prefs', JSON.stringify({ Tut: 1 }));
  });
  return context;
}

// Loads the page once: ms from navigation to the first frame showing the game, and bytes on the wire
// (response headers and bodies as received) until then.
async function load(page, url, again = false) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  if (again) await page.reload();
  else await page.goto(url);
  const ms = await page.evaluate(async () => {
    while (!(window.tierup && window.tierup.firstContentMs)) await new Promise((ok) => setTimeout(ok, 5));
    return window.tierup.firstContentMs;
  });
  await cdp.detach();
  return { ms, bytes };
}

async function loads(browser, url, runs) {
  const cold = [];
  const repeat = [];
  let coldBytes = 0;
  let repeatBytes = 0;
  for (let i = 0; i < runs + 1; i++) {
    const context = await returningContext(browser);
    const page = await context.newPage();
    const first = await load(page, url);
    await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.ready;
      while (!reg.active || reg.active.state !== 'activated') await new Promise((ok) => setTimeout(ok, 10));
    });
    const second = await load(page, url, true);  // the player opens the game again in the same tab
    const controlled = await page.evaluate(() => !!navigator.serviceWorker.controller);
    if (!controlled) throw new Error('the repeat visit was not served by the service worker');
    if (i > 0) {  // the first round warms the browser process itself
      cold.push(first.ms);
      repeat.push(second.ms);
      coldBytes = first.bytes;
      repeatBytes = second.bytes;
    }
    await context.close();
  }
  return { cold, repeat, coldBytes, repeatBytes };
}

// Main-thread task time over `seconds`, as a share of one core.
async function busy(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const t0 = await task();
  const w0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const share = (await task() - t0) / ((Date.now() - w0) / 1000);
  await cdp.detach();
  return share;
}

// Frames the page painted per second while a finger drags a block to and fro for `seconds`.
async function dragFps(page, seconds) {
  const s = await page.evaluate(() => window.tierup.dump());
  const at = (x, y) => ({ x: s.screen.origin[0] + s.screen.scale * (x - 2.5), y: s.screen.origin[1] - s.screen.scale * (y - 3.5) });
  const cdp = await page.context().newCDPSession(page);
  const from = at(0, 4);
  await page.evaluate(() => {
    window.paints = 0;
    const count = () => { window.paints++; window.paintLoop = requestAnimationFrame(count); };
    window.paintLoop = requestAnimationFrame(count);
  });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...from, id: 1 }] });
  const start = Date.now();
  let i = 0;
  while (Date.now() - start < seconds * 1000) {
    const k = (Math.sin(i++ / 10) + 1) / 2;
    const p = at(5 * k, 4);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ ...p, id: 1 }] });
    await page.waitForTimeout(8);
  }
  const paints = await page.evaluate(() => { cancelAnimationFrame(window.paintLoop); return window.paints; });
  const elapsed = (Date.now() - start) / 1000;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
  return paints / elapsed;
}

async function standing(browser, url) {
  const context = await returningContext(browser);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.tierup && window.tierup.ready);
  await page.waitForFunction(() => window.tierup.dump().fade === 0 && window.tierup.dump().state === 'MENU');
  await page.waitForTimeout(7000);  // the banner comes in the first seconds: then the menu stands still
  await page.waitForFunction(() => window.tierup.dump().page.calm, null, { timeout: 10000, polling: 200 });
  const stats = () => page.evaluate(() => window.tierup.stats());
  let from = await stats();
  const menu = await busy(page, 5);
  const menuStats = await stats();
  const play = await page.evaluate(() => window.tierup.dump().controls['PopupMenu.Play']);
  await page.touchscreen.tap(play[0] + play[2] / 2, play[1] + play[3] / 2);
  await page.waitForFunction(() => window.tierup.dump().state === 'PLAYING' && window.tierup.dump().fade === 0);
  // The clock power-up restarts the bar: no line rises while the round is measured.
  await page.evaluate(() => window.tierup.run('call GameplayControl.TimerReset'));
  await page.waitForTimeout(500);
  const roundFrom = await stats();
  const round = await busy(page, 5);
  const roundStats = await stats();
  await page.evaluate(() => {
    window.tierup.run('fixture clear');
    window.tierup.run('fixture block 0 4 3');
  });
  const fps = await dragFps(page, 3);
  await context.close();
  const per = (a, b) => {
    const frames = b.frames - a.frames;
    const share = (b.damagedPixels - a.damagedPixels) / frames / b.canvasPixels;
    return `${frames} frames, ${b.presented - a.presented} redrawn (${(share * 100).toFixed(1)} % of the canvas ` +
      `per frame), step ${((b.stepMs - a.stepMs) / frames).toFixed(3)} ms, ` +
      `drawing ${((b.drawMs - a.drawMs) / frames).toFixed(3)} ms per frame`;
  };
  return { menu, round, fps, menuFrames: per(from, menuStats), roundFrames: per(roundFrom, roundStats) };
}

function files() {
  const { files: names } = JSON.parse(fs.readFileSync(path.join(SITE, 'build.json'), 'utf8'));
  const size = (f) => (fs.existsSync(f) ? fs.statSync(f).size : 0);
  const rows = ['index.html', ...Object.values(names)].map((n) => {
    const f = path.join(SITE, n);
    return [n, size(f), size(f + '.gz') || size(f), size(f + '.br') || size(f)];
  });
  return rows;
}

async function main() {
  const runs = Number(process.argv[2] || 10);
  const browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs(), headless: true });
  const server = await serve(SITE);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const l = await loads(browser, url, runs);
  const st = await standing(browser, url);
  await browser.close();
  server.close();

  const kb = (b) => (b / 1024).toFixed(1) + ' KB';
  console.log(`cold load to the first frame showing the game, returning player, ${runs} loads: median ` +
    `${median(l.cold).toFixed(1)} ms (min ${Math.min(...l.cold).toFixed(1)}, max ${Math.max(...l.cold).toFixed(1)})`);
  console.log(`repeat visit from the service worker: median ${median(l.repeat).toFixed(1)} ms ` +
    `(min ${Math.min(...l.repeat).toFixed(1)}, max ${Math.max(...l.repeat).toFixed(1)})`);
  console.log(`bytes on the wire until then: cold ${kb(l.coldBytes)}, repeat ${kb(l.repeatBytes)}`);
  console.log(`touch drag: ${st.fps.toFixed(1)} frames per second`);
  console.log(`main thread busy: menu standing ${(st.menu * 100).toFixed(2)} % (${st.menuFrames}); ` +
    `round standing ${(st.round * 100).toFixed(2)} % (${st.roundFrames})`);
  console.log('file                                  bytes     gzip   brotli');
  for (const [n, raw, gz, br] of files()) {
    console.log(`${n.padEnd(34)} ${String(raw).padStart(8)} ${String(gz).padStart(8)} ${String(br).padStart(8)}`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
