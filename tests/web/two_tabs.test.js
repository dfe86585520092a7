// Two tabs of the web game in one browser: the first owns the game, the second says so and waits, and starts on
// the store the first one left once it closes, so neither tab ever erases the other's progress.
//
// Runs with `node --test` from tests/web (./tierup test does it after building the web game).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs, watchProblems, ready, dump, run, waitFor } = require('./serve');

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
  if (server) {
    server.closeAllConnections();
    await new Promise((ok) => server.close(ok));
  }
});

const saved = (page) => page.evaluate(() => JSON.parse(JSON.parse(localStorage.getItem('tierup.prefs')).Data));

test('a second tab waits while the first plays and starts on its progress once it closes', async () => {
  const context = await browser.newContext(PHONE);
  try {
    await context.addInitScript(() => {
      if (!localStorage.getItem('tierup.prefs')) localStorage.setItem('tierup.prefs', JSON.stringify({ Tut: 1 }));
    });
    const first = await context.newPage();
    const problems = watchProblems(first);
    await first.goto(base);
    await ready(first);
    await waitFor(first, 'the menu', (s) => s.state === 'MENU');

    const second = await context.newPage();
    const secondProblems = watchProblems(second);
    await second.goto(base);
    // The second tab says the game is open elsewhere, and its game does not run.
    await second.waitForFunction(() => window.tierup && window.tierup.waitingForOtherTab, null, { timeout: 120000 });
    assert.match(await second.textContent('#loading-text'), /open in another tab/);

    // The first tab's progress, saved as the game saves it.
    await run(first, 'set saved.bestScore 323');
    await run(first, 'set saved.bombCount 7');
    await run(first, 'call GameManager.SaveData');
    await first.evaluate(() => window.tierup.flush());
    assert.equal((await saved(first)).bestScore, 323);
    assert.equal(await second.evaluate(() => window.tierup.ready), false, 'the second tab still waits');

    await first.close();
    await ready(second);
    const s = await waitFor(second, 'the menu in the second tab', (st) => st.state === 'MENU');
    assert.equal(s.saved.bestScore, 323, 'the second tab plays on the first one\'s progress');
    assert.equal(s.saved.bombCount, 7);
    assert.equal(await second.evaluate(() => window.tierup.waitingForOtherTab), false);
    // Its own saves keep that progress.
    await run(second, 'call GameManager.SaveData');
    await second.evaluate(() => window.tierup.flush());
    assert.equal((await saved(second)).bestScore, 323);
    assert.deepEqual(problems, [], 'the first page\'s console');
    assert.deepEqual(secondProblems, [], 'the second page\'s console');
  } finally {
    await context.close();
  }
});
