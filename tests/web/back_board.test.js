// The browser's Back on the shared board of the score server the page came from: it closes the board, and the
// page stays (the board is one of the screens Back belongs to, like the local one).
//
// Runs with `node --test` from tests/web (./tierup test), with tierup-server (TIERUP_SERVER) serving the web
// build on a free port of 127.0.0.1; skipped without them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { findChromium, chromiumArgs, watchProblems, ready, dump, run, waitFor } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(ROOT, 'build', 'web', 'site'));
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SERVER = process.env.TIERUP_SERVER ||
  ['release', 'dev'].map((p) => path.join(ROOT, 'build', p, 'tierup-server')).find((f) => fs.existsSync(f));
const VERIFIER = SERVER && path.join(path.dirname(SERVER), 'tierup-sim');

function whyNot() {
  if (!SERVER || !fs.existsSync(SERVER)) return 'no tierup-server built';
  if (!fs.existsSync(VERIFIER)) return `no verifier beside the server (${VERIFIER})`;
  if (!fs.existsSync(path.join(SITE, 'index.html'))) return `no web build in ${SITE} (./tierup web builds it)`;
  if (!findChromium()) return 'no Chromium found (set TIERUP_CHROMIUM)';
  return false;
}
const SKIP = whyNot();

async function startServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tierup-back-board-'));
  const child = spawn(SERVER, ['--listen', '127.0.0.1:0', '--db', path.join(dir, 'server.db'), '--site', SITE,
    '--verifier', VERIFIER, '--workers', '1', '--threads', '2'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const url = await new Promise((ok, fail) => {
    const look = (d) => {
      output += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (m) ok(m[1]);
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => fail(new Error(`tierup-server exited (${code}): ${output}`)));
  });
  const stop = async () => {
    if (child.exitCode === null) {
      const gone = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGTERM');
      await gone;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  return { url, stop };
}

// The browser's back: a same-document history step while the game holds one, else leaving the page.
const back = (page) => page.goBack({ waitUntil: 'commit', timeout: 5000 }).catch(() => null);

test('Back on the shared board closes it and the page stays', { skip: SKIP }, async () => {
  const browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs(), headless: true });
  const server = await startServer();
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
