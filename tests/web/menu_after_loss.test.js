// The web game's menu after a round lost through the continue offer: HOME on the lose popup is no round in play,
// so the menu offers the kept rounds and a replay handed to the page is watched, not refused.
//
// Runs with `node --test` from tests/web (./tierup test does it after building the web game).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs, watchProblems, ready, run, waitFor } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.resolve(process.env.TIERUP_WEB_SITE || path.join(ROOT, 'build', 'web', 'site'));
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let browser;
let server;
let base;
let work;

test.before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `no web build in ${SITE} (./tierup web builds it)`);
  const executablePath = findChromium();
  assert.ok(executablePath, 'no Chromium found (set TIERUP_CHROMIUM)');
  browser = await chromium.launch({ executablePath, args: chromiumArgs(), headless: true });
  server = await serve(SITE);
  base = `http://127.0.0.1:${server.address().port}/`;
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tierup-after-loss-'));
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.closeAllConnections();
    await new Promise((ok) => server.close(ok));
  }
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

async function tap(page, name) {
  const r = (await waitFor(page, `${name} shown`, (s) => !!s.controls[name], 10000)).controls[name];
  await page.touchscreen.tap(r[0] + r[2] / 2, r[1] + r[3] / 2);
}

const atMenu = (page) => waitFor(page, 'the menu', (s) => s.popups.POPUP_MENU && !!s.controls['PopupMenu.Play'] &&
  s.fade === 0, 120000);

test('after the continue offer is declined, HOME leads to a menu that offers the kept rounds and plays a replay',
  async () => {
    const context = await browser.newContext(PHONE);
    try {
      await context.addInitScript(() => {
        if (!localStorage.getItem('tierup.prefs')) localStorage.setItem('tierup.prefs', JSON.stringify({ Tut: 1 }));
      });
      const page = await context.newPage();
      const problems = watchProblems(page);
      await page.goto(base);
      await ready(page);

      // A round kept to watch: started and left by HOME.
      await atMenu(page);
      await tap(page, 'PopupMenu.Play');
      await waitFor(page, 'the first round', (s) => s.state === 'PLAYING' && s.fade === 0, 120000);
      await run(page, 'call GameplayControl.Pause');
      await waitFor(page, 'the pause popup', (st) => st.state === 'PAUSING' && !!st.controls['PopupPause.GotoMenu'], 120000);
      await run(page, 'call PopupPause.GotoMenu');
      await atMenu(page);
      const item = JSON.parse(await page.evaluate(() => localStorage.getItem('tierup.prefs')) || '{}');
      let record = item['replay.last'];
      if (!record) {
        await page.evaluate(() => window.tierup.flush());
        record = JSON.parse(await page.evaluate(() => localStorage.getItem('tierup.prefs')))['replay.last'];
      }
      assert.ok(record, 'the round is kept');
      const file = path.join(work, 'kept.tur');
      fs.writeFileSync(file, Buffer.from(record, 'base64'));

      // A round lost with a full column; the continue offer (a video is ready) is declined.
      await tap(page, 'PopupMenu.Play');
      await waitFor(page, 'the second round', (s) => s.state === 'PLAYING' && s.fade === 0, 120000);
      await run(page, 'fixture clear');
      for (let y = 0; y < 8; y++) await run(page, `fixture block 0 ${y} ${y + 3}`);
      await waitFor(page, 'the continue offer', (s) => s.state === 'CONTINUE' && s.popups.POPUP_CONTINUE, 120000);
      await run(page, 'call PopupContinue.NoThank');
      await waitFor(page, 'the lose popup', (s) => s.popups.POPUP_LOSE, 120000);
      await run(page, 'call PopupLose.Home');
      await atMenu(page);

      // The menu offers the kept rounds and a replay file, and the file is watched.
      const s = await waitFor(page, 'the kept rounds offered', (st) =>
        ['watch last round', 'open a replay file'].every((l) => st.controls[l]), 120000);
      assert.equal(s.state, 'CONTINUE', 'the loss left its state, as the lose popup does');
      const chooser = page.waitForEvent('filechooser');
      await tap(page, 'open a replay file');
      await (await chooser).setFiles(file);
      const w = await waitFor(page, 'the replay watched', (st) => (st.watch && st.watch.ticks > 0) ||
        !!st.page.replayRefused, 120000);
      assert.equal(w.page.replayRefused, '', 'the replay is not refused');
      assert.equal(w.watch.source, 'file');
      assert.deepEqual(problems, [], 'the page\'s console');
    } finally {
      await context.close();
    }
  });
