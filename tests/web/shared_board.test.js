// The web game on the score server it was loaded from: the shared board chosen by default there (the local one
// on a plain static host or when declined), a round played by touch in the phone context and verified by the
// server from its issued seed, the board screen with the player's rank, and a cheated record refused.
//
// Runs with `node --test` from tests/web (./tierup test). The server is tierup-server of the release tree
// (TIERUP_SERVER to name another) on a free port of 127.0.0.1, with a database in a temporary folder and the
// game's own runner beside it (`tierup-sim --verify`) as its verifier; without them the tests are skipped.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve, findChromium, chromiumArgs, watchProblems, ready, dump, run, waitFor, gameFrames, HUNG } = require('./serve');

const { SITE, VERIFIER, whyNot, startServer } = require('./score_server');

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SKIP = whyNot();

let browser;
let server;

test.before(async () => {
  if (SKIP) return;
  browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs(), headless: true });
  server = await startServer('shared-board');
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

async function tap(page, state, name) {
  const r = state.controls[name];
  assert.ok(r, `control ${name} is not shown; shown: ${Object.keys(state.controls).join(', ')}`);
  await page.touchscreen.tap(r[0] + r[2] / 2, r[1] + r[3] / 2);
}

async function apiGet(target) {
  const r = await fetch(new URL(target, server.url));
  assert.equal(r.status, 200, target);
  return r.json();
}

// A finger on block `from` (a cell) moved to the centre of cell `to` and lifted, as real touch events.
async function touchDrag(page, state, from, to) {
  const at = ([cx, cy]) => ({ x: state.screen.origin[0] + state.screen.scale * (cx - 2.5),
    y: state.screen.origin[1] - state.screen.scale * (cy - 3.5) });
  const [a, b] = [at(from), at(to)];
  const cdp = await page.context().newCDPSession(page);
  const point = (p) => [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(a) });
  for (let i = 1; i <= 15; i++) {
    await cdp.send('Input.dispatchTouchEvent',
      { type: 'touchMove', touchPoints: point({ x: a.x + (b.x - a.x) * i / 15, y: a.y + (b.y - a.y) * i / 15 }) });
    await page.waitForTimeout(20);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// From the round's start to its lose popup with nothing but touches: the top block of the fullest column
// dragged over the emptiest one, then the next-line control tapped whenever it can be, NO THANKS on the continue
// offer. Returns the state with the lose popup's controls shown.
async function playRoundByTouch(page) {
  let s = await waitFor(page, 'the round', (st) => st.state === 'PLAYING' && st.fade === 0 && st.blocks.length > 0);
  const height = [0, 1, 2, 3, 4, 5].map((x) => s.blocks.filter((b) => b.cell[0] === x).length);
  const full = height.indexOf(Math.max(...height)), empty = height.indexOf(Math.min(...height));
  await touchDrag(page, s, [full, height[full] - 1], [empty, 6]);
  for (const until = Date.now() + 150000; Date.now() < until; await page.waitForTimeout(100)) {
    s = await dump(page);
    if (s.popups.POPUP_LOSE && s.controls['PopupLose.Play']) return s;
    if (s.controls['PopupContinue.NoThank']) await tap(page, s, 'PopupContinue.NoThank');
    else if (s.state === 'PLAYING' && s.interactable['GameplayControl.nextButton']) {
      await tap(page, s, 'GameplayControl.nextButton');
    }
  }
  return assert.fail(`the round did not end; state ${s.state}`);
}

// Every text the page draws from now on (the board screen is drawn on the canvas, so this is what it shows).
async function watchDrawnTexts(context) {
  await context.addInitScript(() => {
    window.drawnTexts = new Set();
    const fill = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      window.drawnTexts.add(String(text));
      return fill.call(this, text, ...rest);
    };
  });
}

async function waitForDrawn(page, what, predicate, timeout = HUNG) {
  for (const until = Date.now() + timeout; ; await page.waitForTimeout(100)) {
    const texts = await page.evaluate(() => [...window.drawnTexts]);
    if (texts.some(predicate)) return texts;
    if (Date.now() > until) assert.fail(`the page never drew ${what}; drawn: ${texts.join(' | ')}`);
  }
}

// ---- a record edited by hand: what a cheater would send ----------------------------------------------------

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function readVarint(buf, at) {
  let v = 0n;
  for (let shift = 0n; ; shift += 7n) {
    const b = buf[at++];
    v |= BigInt(b & 0x7f) << shift;
    if (!(b & 0x80)) return [v, at];
  }
}

function varint(v) {
  const out = [];
  do {
    const low = Number(v & 0x7fn);
    v >>= 7n;
    out.push(v ? low | 0x80 : low);
  } while (v);
  return Buffer.from(out);
}

// The record with its summary's score set to `score` (a non-negative zigzag varint), its body length and
// checksum made good again (src/platform/replay.h gives the layout). Returns the score it held and the record.
function withScore(record, score) {
  let at = 12;
  const skip = () => { at = readVarint(record, at)[1]; };
  const skipText = () => {
    const [n, next] = readVarint(record, at);
    at = next + Number(n);
  };
  skipText();  // the game's version
  skip();  // seed
  at += 32;  // the two generators
  skip();  // clock
  const [prefs, next] = readVarint(record, at);
  at = next;
  for (let i = 0n; i < prefs; i++) {
    skipText();
    if (record[at++] === 0) skip();
    else skipText();
  }
  const [carried, afterCount] = readVarint(record, at);
  at = afterCount;
  for (let i = 0n; i < carried; i++) {
    skipText();
    skip();
  }
  skipText();  // the round the server issued it as
  skip();  // frames
  const [held, end] = readVarint(record, at);
  const bodyEnd = 12 + record.readUInt32LE(8);
  const body = Buffer.concat([record.subarray(0, at), varint(BigInt(score) * 2n), record.subarray(end, bodyEnd)]);
  body.writeUInt32LE(body.length - 12, 8);
  const crc = Buffer.alloc(4);
  crc.writeUInt32LE(crc32(body));
  return { held: Number(held / 2n), record: Buffer.concat([body, crc]) };
}

// ---- the tests -----------------------------------------------------------------------------------------------

test('the game plays on the board of the server it was loaded from; a static host or ?board=local keep the local one',
  { skip: SKIP }, async () => {
    const statics = await serve(SITE);
    const plain = `http://127.0.0.1:${statics.address().port}/`;
    try {
      // The mark is on the server's pages, not on its other files, and a static host has none.
      const mark = async (url) => (await fetch(url)).headers.get('server-timing');
      assert.equal(await mark(server.url), 'tierup-board;desc="shared"');
      assert.equal(await mark(server.url + 'sw.js'), null);
      assert.equal(await mark(plain), null);
      const cases = [
        [server.url, true],
        [server.url + '?board=local', false],
        [plain, false],
      ];
      for (const [url, shared] of cases) {
        const context = await browser.newContext(PHONE);
        try {
          const page = await context.newPage();
          const problems = watchProblems(page);
          await page.goto(url);
          await ready(page);
          const s = await dump(page);
          assert.equal('server' in s, shared, `${url}: the shared board ${shared ? 'in use' : 'not used'}`);
          if (shared) {
            // The page learnt it from its own response, and still does when the service worker answers the page.
            await page.waitForFunction(async () => {
              const reg = await navigator.serviceWorker.getRegistration();
              return reg && reg.active && reg.active.state === 'activated';
            }, null, { timeout: HUNG, polling: 100 });
            for (let i = 0; i < 3; i++) {
              await page.reload();  // a load made while the worker still installed is not its
              await ready(page);
              if (await page.evaluate(() => !!navigator.serviceWorker.controller)) break;
            }
            assert.ok(await page.evaluate(() => !!navigator.serviceWorker.controller), 'the worker answered');
            assert.ok('server' in await dump(page), 'the shared board after a load from the worker\'s cache');
          }
          assert.deepEqual(problems, [], url);
        } finally {
          await context.close();
        }
      }
    } finally {
      statics.closeAllConnections();
      await new Promise((ok) => statics.close(ok));
    }
  });

// One phone for the next two tests: its player, its page and what it drew.
let phone;
// What went wrong on the phone's page; Playwright's own word on the worker it keeps out is not the page's.
const pageProblems = () => phone.problems.filter((p) => !/Service Worker registration blocked by Playwright/.test(p));

// The game's own runner on a record: its verdict line.
function verify(record) {
  const file = path.join(os.tmpdir(), `tierup-shared-board-${process.pid}.tur`);
  fs.writeFileSync(file, record);
  try {
    return JSON.parse(execFileSync(VERIFIER, ['--verify', file], { encoding: 'utf8' }));
  } catch (e) {
    return JSON.parse(String(e.stdout));  // exit 1: an invalid record, still one verdict line
  } finally {
    fs.rmSync(file, { force: true });
  }
}

test('a round played by touch is verified from its issued seed and is on the shared board with the page\'s score',
  { skip: SKIP }, async () => {
    // No service worker: the cheat below is made on the page's own request, in flight.
    const context = await browser.newContext({ ...PHONE, serviceWorkers: 'block' });
    await watchDrawnTexts(context);
    const page = await context.newPage();
    phone = { context, page, problems: watchProblems(page) };
    await page.goto(server.url);
    await ready(page);
    await run(page, 'pref int Tut 1');  // a returning player: no tutorial, the rate-us panel seen
    await run(page, 'pref int first 1');
    await page.evaluate(() => window.tierup.flush());
    await page.reload();  // a new session, so its record holds nothing but the player's inputs
    await ready(page);
    let s = await waitFor(page, 'the menu', (st) => st.state === 'MENU' && st.controls['PopupMenu.Play']);
    assert.equal(s.server.signedIn, false);

    // Signing in by touch registers the player; the server then issues a round of each kind ahead of play.
    const issued = ['normal', 'daily'].map(() => page.waitForResponse(
      (r) => new URL(r.url()).pathname === '/api/rounds' && r.status() === 201, { timeout: HUNG }));
    await tap(page, s, 'CloudServicesScript.play_services_register_pressed');
    s = await waitFor(page, 'the sign-in', (st) => st.server.signedIn);
    const { player, name } = s.server;
    assert.ok(player > 0 && name.length >= 3, JSON.stringify(s.server));
    await Promise.all(issued);

    await tap(page, s, 'PopupMenu.Play');
    s = await playRoundByTouch(page);
    const shown = Number(s.texts['PopupLose.tScore']);
    assert.ok(shown > 0, `the round scored: ${s.texts['PopupLose.tScore']}`);
    s = await waitFor(page, 'the verdict', (st) => st.server.results.length &&
      st.server.results.at(-1).status !== 'queued', HUNG);
    const result = s.server.results.at(-1);
    assert.equal(result.status, 'accepted', JSON.stringify(result));
    assert.equal(result.claimed, shown, 'the page submitted the score it showed');
    assert.equal(result.score, shown, 'the server computed the same score');

    // The board, as anybody reads it: the player's entry with the server's score, and its rank.
    const board = await apiGet('/api/board?board=alltime&limit=10');
    const mine = board.entries.filter((e) => e.player === player);
    assert.equal(mine.length, 1, JSON.stringify(board));
    assert.equal(mine[0].score, shown);
    assert.equal(mine[0].entry, result.entry);
    assert.equal(mine[0].name, name);
    const around = await apiGet(`/api/board/around?board=alltime&player=${player}&span=2`);
    assert.equal(around.rank, mine[0].rank);
    // Its stored replay is a real round: the game's own runner plays it to the same score.
    const replay = Buffer.from(await (await fetch(new URL(`/api/entries/${result.entry}/replay`, server.url)))
      .arrayBuffer());
    const verdict = verify(replay);
    assert.equal(verdict.valid, true, verdict.reason);
    assert.equal(verdict.score, shown);

    // The board screen, opened by touch from the lose popup, shows the entry and the player's rank.
    await page.evaluate(() => window.drawnTexts.clear());
    await tap(page, s, 'PopupLose.Rank');
    const drawn = await waitForDrawn(page, 'the player\'s rank', (t) => t === `Your rank: ${around.rank}`);
    assert.ok(drawn.includes(`${mine[0].rank}.  ${shown}   ${name}`), drawn.join(' | '));
    assert.ok(drawn.includes(`Last round: ${shown}, on the board`), drawn.join(' | '));
    assert.deepEqual(pageProblems(), []);
  });

test('after SHARE and PLAY AGAIN, a record whose score was edited is refused with its reason and never ranked',
  { skip: SKIP }, async () => {
    assert.ok(phone, 'the round before left a signed-in phone');
    const { page, context } = phone;
    try {
      let s = await dump(page);
      const best = s.server.results.at(-1).score;
      // The board closed by a tap, then SHARE on the lose popup: the round's score goes to the share sheet.
      await page.touchscreen.tap(8, 8);  // outside the board's panel: a tap on the panel itself does nothing
      s = await waitFor(page, 'the lose popup', (st) => !!st.controls['PopupLose.Share']);
      await page.evaluate(() => {
        window.shared = [];
        navigator.share = (data) => window.shared.push(data.text) && Promise.resolve();
      });
      await tap(page, s, 'PopupLose.Share');
      await page.waitForFunction(() => window.shared.length === 1);
      assert.match(await page.evaluate(() => window.shared[0]), new RegExp(`\\b${best}\\b`));

      // The next round's record leaves the page as a cheater would send it: its score raised, the claim too.
      let honest = null;
      await page.route('**/api/rounds/*/replay?*', async (route) => {
        const u = new URL(route.request().url());
        const claimed = Number(u.searchParams.get('score'));
        honest = { claimed, record: route.request().postDataBuffer() };
        const edited = withScore(honest.record, claimed + 1000);
        assert.equal(edited.held, claimed, 'the record held the score the page claimed');
        u.searchParams.set('score', String(claimed + 1000));
        await route.continue({ url: u.toString(), postData: edited.record });
      });
      await tap(page, s, 'PopupLose.Play');
      s = await playRoundByTouch(page);
      s = await waitFor(page, 'the verdict', (st) => st.server.results.length === 2 &&
        st.server.results.at(-1).status !== 'queued', HUNG);
      const result = s.server.results.at(-1);
      assert.equal(result.status, 'rejected', JSON.stringify(result));
      assert.match(result.reason, /^the replay is invalid: .*score/, 'the reason names what was edited');
      // As sent by the page, the same session's second round (with the SHARE tap before it) is a valid one.
      const verdict = verify(honest.record);
      assert.equal(verdict.valid, true, verdict.reason);
      assert.equal(verdict.score, honest.claimed);

      await page.evaluate(() => window.drawnTexts.clear());
      await tap(page, s, 'PopupLose.Rank');
      await waitForDrawn(page, 'the refusal', (t) => t === `Last round refused: ${result.reason}`);
      const board = await apiGet('/api/board?board=alltime&limit=100');
      assert.deepEqual(board.entries.map((e) => e.score), [best], 'only the honest round is on the board');
      assert.deepEqual(pageProblems(), []);
    } finally {
      await context.close();
    }
  });
