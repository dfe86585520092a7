// The web game's load benchmark: time from navigation to the first drawn frame in a phone-sized Chromium,
// cold (a new browser context, nothing cached) from 127.0.0.1, the compressed size of what a player downloads,
// and the cost of a frame (game step, drawing) on the menu and during a round.
//
// Usage: node load_bench.js [RUNS]   (after ./tierup web --no-serve; TIERUP_WEB_SITE picks another folder)
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs } = require('./serve');

const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(__dirname, '..', '..', 'build', 'web', 'site'));
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// gzip -9 where the tool is installed, zlib at level 9 otherwise.
function gzipSize(file) {
  try {
    return execFileSync('gzip', ['-9c', file], { maxBuffer: 1 << 26 }).length;
  } catch (e) {
    return zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
  }
}

// Frame costs over `seconds` of the menu standing still, then of a round in play (blocks, timeline bar).
async function frameCosts(browser, url, seconds = 3) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.tierup.ready);
  await page.evaluate(() => window.tierup.run('pref int Tut 1'));
  await page.reload();
  await page.waitForFunction(() => window.tierup.ready);
  const stats = () => page.evaluate(() => window.tierup.stats());
  const delta = (a, b) => Object.fromEntries(Object.keys(b).map((k) => [k, b[k] - a[k]]));
  await page.waitForTimeout(1500);  // the opening fade is over
  let from = await stats();
  await page.waitForTimeout(seconds * 1000);
  const menu = delta(from, await stats());
  const play = await page.evaluate(() => window.tierup.dump().controls['PopupMenu.Play']);
  await page.touchscreen.tap(play[0] + play[2] / 2, play[1] + play[3] / 2);
  await page.waitForTimeout(1500);
  from = await stats();
  await page.waitForTimeout(seconds * 1000);
  const round = delta(from, await stats());
  await context.close();
  return [['menu', menu], ['round', round]];
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const runs = Number(process.argv[2] || 10);
  const browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs(), headless: true });
  const server = await serve(SITE);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const samples = [];
  for (let i = 0; i < runs + 1; i++) {
    const context = await browser.newContext(PHONE);
    const page = await context.newPage();
    await page.goto(url);
    const t = await page.evaluate(async () => {
      const first = await window.tierup.firstFrame;
      const wasm = performance.getEntriesByType('resource').find((e) => e.name.endsWith('.wasm'));
      const nav = performance.getEntriesByType('navigation')[0];
      return { first, wasmEnd: wasm ? wasm.responseEnd : 0, domDone: nav ? nav.domContentLoadedEventEnd : 0 };
    });
    if (i > 0) samples.push(t);  // the first load also warms the browser process itself
    await context.close();
  }
  const frames = await frameCosts(browser, url);
  await browser.close();
  server.close();

  const files = fs.readdirSync(SITE).filter((f) => fs.statSync(path.join(SITE, f)).isFile()).sort();
  let raw = 0;
  let packed = 0;
  console.log('file                 bytes   gzip -9');
  for (const f of files) {
    const size = fs.statSync(path.join(SITE, f)).size;
    const gz = gzipSize(path.join(SITE, f));
    raw += size;
    packed += gz;
    console.log(`${f.padEnd(16)} ${String(size).padStart(9)} ${String(gz).padStart(9)}`);
  }
  console.log(`${'total'.padEnd(16)} ${String(raw).padStart(9)} ${String(packed).padStart(9)}`);
  const firsts = samples.map((s) => s.first);
  console.log(`first frame, cold, ${samples.length} loads: median ${median(firsts).toFixed(1)} ms, ` +
    `min ${Math.min(...firsts).toFixed(1)} ms, max ${Math.max(...firsts).toFixed(1)} ms`);
  for (const [what, f] of frames) {
    console.log(`${what}: ${f.frames} frames, ${f.presented} redrawn; per frame: game step ` +
      `${(f.stepMs / f.frames).toFixed(3)} ms, drawing ${(f.drawMs / f.frames).toFixed(3)} ms ` +
      (f.presented ? `(${(f.drawMs / f.presented).toFixed(3)} ms per redrawn frame)` : '(nothing redrawn)'));
  }
  console.log(`  wasm downloaded by ${median(samples.map((s) => s.wasmEnd)).toFixed(1)} ms (median), ` +
    `DOMContentLoaded ${median(samples.map((s) => s.domDone)).toFixed(1)} ms`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
