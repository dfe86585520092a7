// The web game's site on 127.0.0.1 and the system's Chromium, shared by the tests and the load benchmark.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

// The site is served as `./tierup web` serves it: types, cache rules, pre-compressed copies.
const { serve } = require(path.join(__dirname, '..', '..', 'src', 'frontends', 'web', 'tools', 'serve.js'));

/// The system's Chromium: TIERUP_CHROMIUM, /usr/bin/chromium, or chromium on PATH; undefined when none.
function findChromium() {
  const candidates = [process.env.TIERUP_CHROMIUM, '/usr/bin/chromium'];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    candidates.push(path.join(dir, 'chromium'), path.join(dir, 'chromium-browser'));
  }
  return candidates.find((p) => p && fs.existsSync(p));
}

/// Launch arguments for a quiet headless Chromium; the sandbox is off only for root, which it refuses.
function chromiumArgs() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

/// What goes wrong on a page: its uncaught errors, and anything at all in its console (the game keeps its
/// own lines in its log, and a browser's warning about the page is a fault of the page).
function watchProblems(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => problems.push(`console ${m.type()}: ${m.text()}`));
  return problems;
}

// How long any one wait may last before the run is taken for hung: a machine with every core busy runs the game
// at a few frames a second; a healthy run stays far below this. Waits are for a state, never for a time.
const HUNG = 120000;

/// Once the game has run `n` more frames (window.tierup.stats().frames): input given before has been read.
async function gameFrames(page, n = 2) {
  const f0 = (await page.evaluate(() => window.tierup.stats())).frames;
  await page.waitForFunction((f) => window.tierup.stats().frames >= f, f0 + n, { timeout: HUNG, polling: 10 });
}

/// A mouse drag at a person's pace: the button held from `from` to `to` over `steps` moves; the game has seen
/// the press before the first move and the last move before the release.
async function mouseDrag(page, from, to, steps = 20) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await gameFrames(page);
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    await page.waitForTimeout(20);  // the pace of a hand, not a wait for the game
  }
  await gameFrames(page);
  await page.mouse.up();
}

// The game's test hooks on a page (window.tierup): started, its state, one runner command that runs no frame.
// Ready, and on screen: the loading screen (which takes taps) has made way for the first visible frame.
const ready = (page) => page.waitForFunction(() => window.tierup && window.tierup.ready && window.tierup.firstVisibleMs > 0, null,
  { timeout: HUNG });
const dump = (page) => page.evaluate(() => window.tierup.dump());
const run = (page, line) => page.evaluate((l) => window.tierup.run(l), line);

/// The game's state once `predicate` holds of it; a failure naming `what` after `timeout` ms.
async function waitFor(page, what, predicate, timeout = HUNG) {
  const until = Date.now() + timeout;
  for (;;) {
    const s = await dump(page);
    if (predicate(s)) return s;
    if (Date.now() > until) {
      assert.fail(`timed out waiting for ${what}; state ${s.state}${s.server ? ' ' + JSON.stringify(s.server) : ''}`);
    }
    await page.waitForTimeout(50);
  }
}

module.exports = { serve, findChromium, chromiumArgs, watchProblems, mouseDrag, gameFrames, ready, dump, run, waitFor,
  HUNG };
