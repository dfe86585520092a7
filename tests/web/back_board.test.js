// The browser's Back on the shared board of the score server the page came from: it closes the board, and the
// page stays (the board is one of the screens Back belongs to, like the local one).
//
// Runs with `node --test` from tests/web (./tierup test), with tierup-server (TIERUP_SERVER) serving the web
// build on a free port of 127.0.0.1; skipped without them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');
const { findChromium, chromiumArgs, watchProblems, ready, dump, run, waitFor } = require('./serve');
const { whyNot, startServer } = require('./score_server');

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SKIP = whyNot();

// The browser's back: a same-document history step while the game holds one, else leaving the page.
const back = (page) => page.goBack({ waitUntil: 'commit', timeout: 5000 }).catch(() => null);

test('Back on the shared board closes it and the page stays', { skip: SKIP }, async () => {
  const browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs(), headless: true });
  const server = await startServer('back-board', { workers: 1, threads: 2 });
  try {
    const context = await browser.newContext(PHONE);
    await context.addInitScript(() => {
      window.drawnTexts = new Set();
      const fill = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
        window.drawnTexts.add(String(text));
        return fill.call(this, text, ...rest);
      };
    });
    const page = await context.newPage();
    const problems = watchProblems(page);
    await page.goto(server.url);
    await ready(page);
    await run(page, 'pref int Tut 1');
    await page.reload();
    await ready(page);
    let s = await waitFor(page, 'the menu on the shared board', (st) => st.state === 'MENU' && 'server' in st &&
      st.controls['PopupMenu.Play'] && !st.page.backWanted);
    const url = page.url();

    await run(page, 'call PopupMenu.JoinLeaderboard');
    await page.waitForFunction(() => window.drawnTexts.has('ALL TIME'), null, { timeout: 120000 });
    s = await waitFor(page, 'Back held by the game while the board shows', (st) => st.page.backWanted);

    await back(page);
    s = await waitFor(page, 'the board closed by Back', (st) => st.page.backPending === 0 && !st.page.backWanted &&
      st.frame > s.frame);
    assert.equal(page.url(), url, 'the page stayed');
    assert.equal(s.state, 'MENU');
    // Drawn again without the board: its heading is gone from the frames after the close.
    await page.evaluate(() => window.drawnTexts.clear());
    await page.waitForFunction(() => window.window.drawnTexts.size > 0, null,
      { timeout: 120000 });
    assert.equal(await page.evaluate(() => window.drawnTexts.has('ALL TIME')), false);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
});
