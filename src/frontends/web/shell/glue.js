// The page side of the web game: loading, drawing, sound, storage, the back button, and the test hooks.
//
// The loading line and its failure message, canvas size and the replay of recorded frames, Web Audio,
// localStorage, history for the back button, the service worker, replay files and downloads, and
// window.tierup.dump() / run(line) / stats() / audio(). The game (tierup.js + tierup.wasm) calls into window.TierupWeb from its EM_JS
// functions; everything here is plain browser JavaScript, no build step (the site maker only renames it).
'use strict';

(function () {
  // The phone held sideways, too low for the portrait game to keep its controls a finger wide (index.html's CSS).
  const TURNED_MEDIA = '(orientation: landscape) and (pointer: coarse) and (max-height: 540px)';
  const me = document.currentScript ? document.currentScript.dataset : {};
  const wasmFile = me.wasm || 'tierup.wasm';
  const wasmSize = Number(me.wasmSize) || 0;
  const canvas = document.getElementById('canvas');
  const ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });

  // --- Loading: the download's progress, and a message with a retry when the game cannot start -------------
  const loading = {
    box: document.getElementById('loading'),
    fill: document.getElementById('loading-fill'),
    text: document.getElementById('loading-text'),
    retry: document.getElementById('loading-retry'),
    failed: false,
  };
  function loadProgress(done) {
    if (loading.failed || !loading.fill || api.waitingForOtherTab) return;
    const k = wasmSize > 0 ? Math.min(1, done / wasmSize) : 0;
    loading.fill.style.width = (k * 100).toFixed(1) + '%';
    loading.text.textContent = 'Loading ' + Math.round(k * 100) + ' %';
  }
  function loadFailed(why) {
    if (loading.failed || api.ready || !loading.box) return;
    loading.failed = true;
    loading.box.hidden = false;
    loading.box.style.display = '';
    loading.box.setAttribute('data-failed', '');
    loading.text.textContent = 'Tierup could not start: ' + why + '.';
    loading.retry.hidden = false;
    loading.retry.onclick = () => window.location.reload();
  }
  function loadDone() {
    if (loading.box) loading.box.style.display = 'none';
  }
  window.addEventListener('offline', () => {
    if (!api.ready && !loading.failed && !navigator.serviceWorker?.controller) loadFailed('there is no network');
  });

  // The game's code, compiled while it downloads; one branch of the stream counts the bytes for the bar.
  // From the service worker's cache the file is at hand: it goes to the compiler as it is, which lets the
  // browser reuse the code it compiled on an earlier visit (a counted copy would be a new response).
  async function loadWasm(imports) {
    const res = await fetch(wasmFile, { credentials: 'same-origin' });
    if (!res.ok) throw new Error('the download failed (' + res.status + ')');
    let body = res;
    const local = !!(navigator.serviceWorker && navigator.serviceWorker.controller);
    if (!local && res.body && res.body.tee) {
      const [forCode, forCount] = res.body.tee();
      (async () => {
        const reader = forCount.getReader();
        let done = 0;
        for (;;) {
          const r = await reader.read();
          if (r.done) break;
          done += r.value.length;
          loadProgress(done);
        }
      })().catch(() => {});
      body = new Response(forCode, { headers: { 'Content-Type': 'application/wasm' } });
    }
    if (WebAssembly.instantiateStreaming) return WebAssembly.instantiateStreaming(body, imports);
    return WebAssembly.instantiate(await body.arrayBuffer(), imports);
  }

  // --- Canvas size: the backing store in device pixels, at most two per CSS pixel -------------------------
  // Past 2× the eye gains little on a phone and every redrawn pixel costs: a 3× screen fills 2.25 times as
  // many as a 2× one. On a 3× screen the browser scales the 2× picture up by 1.5.
  const MAX_PIXEL_RATIO = 2;
  const view = { width: 1, height: 1, dpr: 1, left: 0, top: 0, dirty: true };

  function resize() {
    const r = canvas.getBoundingClientRect();
    const dpr = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
    const w = Math.max(1, Math.round(r.width * dpr));
    const h = Math.max(1, Math.round(r.height * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;  // resizing clears the canvas: the next frame is drawn whatever it shows
      canvas.height = h;
      view.dirty = true;
    }
    view.width = w;
    view.height = h;
    view.dpr = r.width > 0 ? w / r.width : dpr;
    view.left = r.left;
    view.top = r.top;
  }
  window.addEventListener('resize', resize);
  canvas.addEventListener('contextrestored', () => { view.dirty = true; });  // a lost canvas comes back blank
  resize();

  // --- Drawing: one frame's recorded calls (see web_canvas.h for the layout) replayed onto the 2D context --
  const fonts = { family: 'system-ui, -apple-system, Roboto, "DejaVu Sans", Arial, sans-serif' };
  const metrics = [null, null];  // per weight: [cap ascent, descent] of a 100 px font, in pixels

  function fontMetrics(bold) {
    let m = metrics[bold];
    if (!m) {
      ctx.font = (bold ? 'bold ' : '') + '100px ' + fonts.family;
      const cap = ctx.measureText('H');
      const desc = ctx.measureText('gjpqy');
      const a = cap.actualBoundingBoxAscent || 72;
      const d = desc.actualBoundingBoxDescent || 21;
      m = metrics[bold] = [a, d];
    }
    return m;
  }

  const styles = new Map();
  function style(rgba) {
    let s = styles.get(rgba);
    if (s === undefined) {
      if (styles.size > 4096) styles.clear();
      s = 'rgba(' + (rgba >>> 24) + ',' + ((rgba >>> 16) & 255) + ',' + ((rgba >>> 8) & 255) + ',' +
          ((rgba & 255) / 255).toFixed(4) + ')';
      styles.set(rgba, s);
    }
    return s;
  }

  function roundRectPath(x, y, w, h, r) {
    r = Math.max(0, Math.min(r, w / 2, h / 2));
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
  }

  const decoder = new TextDecoder('utf-8');
  const ALIGN = ['left', 'center', 'right'];
  let firstFrame = 0;

  // Ops, each a code followed by its arguments (floats, one packed RGBA colour as a u32):
  // 0 clear c | 1 rect x y w h c | 2 roundRect x y w h r c | 3 strokeRoundRect x y w h r lw c |
  // 4 circle x y r c | 5 line x1 y1 x2 y2 lw c | 6 text off len x cy px c align bold | 7 clip x y w h | 8 pop
  function replay(u32, f32, u8, at, count, strings) {
    const end = at + count;
    let depth = 0;
    ctx.save();
    depth++;
    let i = at;
    while (i < end) {
      const op = u32[i];
      if (op === 1) {
        const c = u32[i + 5];
        if ((c & 255) === 255) {
          // Opaque rectangles of one colour in a row (the scanlines of a filled shape) become one path.
          ctx.beginPath();
          do {
            ctx.rect(f32[i + 1], f32[i + 2], f32[i + 3], f32[i + 4]);
            i += 6;
          } while (i < end && u32[i] === 1 && u32[i + 5] === c);
          ctx.fillStyle = style(c);
          ctx.fill();
        } else {
          ctx.fillStyle = style(c);
          ctx.fillRect(f32[i + 1], f32[i + 2], f32[i + 3], f32[i + 4]);
          i += 6;
        }
        continue;
      }
      switch (op) {
        case 0:
          ctx.fillStyle = style(u32[i + 1]);
          ctx.globalCompositeOperation = 'copy';
          ctx.fillRect(0, 0, canvas.width, canvas.height);
          ctx.globalCompositeOperation = 'source-over';
          i += 2;
          break;
        case 2:
          ctx.beginPath();
          roundRectPath(f32[i + 1], f32[i + 2], f32[i + 3], f32[i + 4], f32[i + 5]);
          ctx.fillStyle = style(u32[i + 6]);
          ctx.fill();
          i += 7;
          break;
        case 3:
          ctx.beginPath();
          roundRectPath(f32[i + 1], f32[i + 2], f32[i + 3], f32[i + 4], f32[i + 5]);
          ctx.lineWidth = f32[i + 6];
          ctx.strokeStyle = style(u32[i + 7]);
          ctx.stroke();
          i += 8;
          break;
        case 4:
          ctx.beginPath();
          ctx.arc(f32[i + 1], f32[i + 2], Math.max(0, f32[i + 3]), 0, 2 * Math.PI);
          ctx.fillStyle = style(u32[i + 4]);
          ctx.fill();
          i += 5;
          break;
        case 5:
          ctx.beginPath();
          ctx.moveTo(f32[i + 1], f32[i + 2]);
          ctx.lineTo(f32[i + 3], f32[i + 4]);
          ctx.lineWidth = f32[i + 5];
          ctx.lineCap = 'butt';
          ctx.strokeStyle = style(u32[i + 6]);
          ctx.stroke();
          i += 7;
          break;
        case 6: {
          const off = u32[i + 1], len = u32[i + 2];
          const text = decoder.decode(u8.subarray(strings + off, strings + off + len));
          const bold = u32[i + 8] ? 1 : 0;
          const m = fontMetrics(bold);
          const px = f32[i + 5];
          const size = px * 100 / (m[0] + m[1]);
          const k = size / 100;
          ctx.font = (bold ? 'bold ' : '') + size.toFixed(2) + 'px ' + fonts.family;
          ctx.textAlign = ALIGN[u32[i + 7]] || 'left';
          ctx.textBaseline = 'alphabetic';
          ctx.fillStyle = style(u32[i + 6]);
          ctx.fillText(text, f32[i + 3], f32[i + 4] + (m[0] - m[1]) * k / 2);
          i += 9;
          break;
        }
        case 7:
          ctx.save();
          depth++;
          ctx.beginPath();
          ctx.rect(f32[i + 1], f32[i + 2], f32[i + 3], f32[i + 4]);
          ctx.clip();
          i += 5;
          break;
        case 8:
          if (depth > 1) {
            ctx.restore();
            depth--;
          }
          i += 1;
          break;
        default:
          i = end;  // an unknown op: the rest of the frame cannot be read
      }
    }
    while (depth-- > 0) ctx.restore();
    view.dirty = false;
    if (!firstFrame) {
      firstFrame = performance.now();
      api.firstFrameMs = firstFrame;
      if (resolveFirstFrame) resolveFirstFrame(firstFrame);
      // The loading screen stays over the first frames while they show nothing but the fade curtain (the game's
      // first visible frame takes it away); should that never come, it goes after a while all the same.
      setTimeout(() => { if (!api.firstVisibleMs) loadDone(); }, 10000);
      setTimeout(registerWorker, 0);
    }
  }

  // The width of `text` drawn with a 100 px band from cap top to descender bottom (the game's text size).
  function measure(text, bold) {
    const m = fontMetrics(bold ? 1 : 0);
    ctx.font = (bold ? 'bold ' : '') + '100px ' + fonts.family;
    return ctx.measureText(text).width * 100 / (m[0] + m[1]);
  }

  // --- Web Audio: clips made by the game, played per source; sound starts with the player's first gesture --
  // The context is made inside the first gesture: made earlier, the browser holds it suspended and says so
  // in the console. A hidden page is silent: the context is suspended until the page shows again.
  const audio = { ctx: null, failed: false, hiddenSuspended: false, clips: new Map(), voices: new Map() };

  function openAudio() {
    const Ctor = window.AudioContext || window.webkitAudioContext;
    if (audio.ctx || audio.failed || !Ctor) return;
    try {
      audio.ctx = new Ctor();
    } catch (e) {
      audio.failed = true;
      note('no audio: ' + e);
    }
  }
  function unlockAudio() {
    if (document.hidden) return;
    openAudio();
    if (audio.ctx && audio.ctx.state === 'suspended') audio.ctx.resume().catch(() => {});
  }
  for (const type of ['touchend', 'pointerup', 'mousedown', 'keydown']) {
    window.addEventListener(type, unlockAudio, { capture: true, passive: true });
  }
  document.addEventListener('visibilitychange', () => {
    if (!audio.ctx) return;
    if (document.hidden) {
      if (audio.ctx.state === 'running') {
        audio.hiddenSuspended = true;
        audio.ctx.suspend().catch(() => {});
      }
    } else if (audio.hiddenSuspended) {
      audio.hiddenSuspended = false;
      audio.ctx.resume().catch(() => {});
    }
  });

  function audioRunning() {
    return !!audio.ctx && audio.ctx.state === 'running';
  }

  // Clips arrive before sound may start; their buffers are made for the context when first played.
  function audioDefine(name, samples, rate, loop) {
    const data = new Float32Array(Math.max(1, samples.length));
    for (let i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
    audio.clips.set(name, { data, rate, loop, buffer: null });
  }

  function bufferOf(clip) {
    if (!clip.buffer) {
      clip.buffer = audio.ctx.createBuffer(1, clip.data.length, clip.rate);
      clip.buffer.getChannelData(0).set(clip.data);
    }
    return clip.buffer;
  }

  function audioStop(source) {
    const v = audio.voices.get(source);
    if (!v) return;
    audio.voices.delete(source);
    try {
      v.node.stop();
    } catch (e) { /* already ended */ }
    v.node.disconnect();
    v.gain.disconnect();
  }

  function audioPlay(source, name, volume, loop) {
    const clip = audio.clips.get(name);
    if (!audio.ctx || !clip) return;
    audioStop(source);
    const node = audio.ctx.createBufferSource();
    node.buffer = bufferOf(clip);
    node.loop = !!loop;
    const gain = audio.ctx.createGain();
    gain.gain.value = Math.max(0, Math.min(1, volume));
    node.connect(gain).connect(audio.ctx.destination);
    const voice = { node, gain, name };
    node.onended = () => {
      if (audio.voices.get(source) === voice) audioStop(source);
    };
    audio.voices.set(source, voice);
    node.start();
  }

  // --- One tab owns the game ------------------------------------------------------------------------------
  // Each tab holds the whole store in memory and writes it back whole, so two tabs playing at once would erase
  // each other's progress (a best score, kept rounds, a spent power-up coming back). Merging on the `storage`
  // event cannot mend that: the game's own record in memory would still be the old one. So the first tab takes
  // the site's lock for as long as it lives, and another tab says so and waits; it starts when the lock comes
  // free (the first tab closed or went away), on the store as that tab left it.
  const OWNER_LOCK = 'tierup.game';
  function ownGame() {
    if (!navigator.locks || !navigator.locks.request) return Promise.resolve();  // no locks: one tab assumed
    return new Promise((owned) => {
      const hold = () => {
        api.waitingForOtherTab = false;
        owned();
        return new Promise(() => {});  // held for the page's life
      };
      navigator.locks.request(OWNER_LOCK, { ifAvailable: true }, (lock) => {
        if (lock) return hold();
        api.waitingForOtherTab = true;
        if (loading.text && !loading.failed) {
          loading.box.setAttribute('data-waiting', '');
          loading.text.textContent = 'Tierup is open in another tab. It starts here once that tab is closed.';
        }
        return navigator.locks.request(OWNER_LOCK, hold);
      }).catch((e) => {
        note('the game lock is not available: ' + e);
        owned();
      });
    });
  }

  // --- Storage: the whole preference store is one localStorage item, so each save is written at once -------
  // A refusal (full, disabled, private mode) is the game's to report: it tells the player once and goes on.
  function storageLoad(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      note('localStorage unreadable: ' + e);
      return null;
    }
  }
  function storageSave(key, text) {
    try {
      window.localStorage.setItem(key, text);
      return true;
    } catch (e) {
      note('localStorage not written: ' + e);
      return false;
    }
  }
  // A phone may clear a site's storage when space runs short, unless the site asked to keep it.
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => false);

  // --- Back: while it belongs to the game, one extra history entry catches it --------------------------------
  // Each Back that pops the entry is counted for the game and the entry is put back at once, so a second
  // Back before the game's next frame is caught too. When the game no longer wants Back (the menu with
  // nothing open) the entry is taken away again, so the next Back leaves the page.
  const back = { want: false, guarded: false, unwinding: false, pending: 0 };
  function guard() {
    history.pushState({ tierup: true }, '');
    back.guarded = true;
  }
  function wantBack(want) {
    back.want = want;
    if (back.unwinding) return;
    if (want && !back.guarded) {
      guard();
    } else if (!want && back.guarded) {
      back.unwinding = true;
      history.back();
    }
  }
  window.addEventListener('popstate', () => {
    if (back.unwinding) {
      back.unwinding = false;
      back.guarded = false;
      if (back.want) guard();
      return;
    }
    if (!back.guarded) return;
    back.pending++;
    guard();
  });
  function takeBack() {
    const n = back.pending;
    back.pending = 0;
    return n;
  }

  // Leaving or reloading the page is the game going away, as when the page is hidden: a round in play is kept
  // to come back on the next start, and what the game has not saved yet is written. Back from the browser's
  // page cache, the game is shown again.
  window.addEventListener('pagehide', () => {
    if (api.ready) Module._tu_web_leave();
  });
  window.addEventListener('pageshow', (e) => {
    if (api.ready && e.persisted && !document.hidden) Module._tu_web_show();
  });

  // --- Replays: a file the player picks, or one named in the page's address (?replay=URL) -------------------
  // The address is outside input: only a record of this page's own origin is fetched (no request at all
  // for another), a redirect away from it fails, and a body larger than any record is not read on.
  const MAX_REPLAY_BYTES = 4 << 20;

  // Hands the record's bytes, or why there are none, to the game (which decodes and checks them).
  function offerReplay(bytes, error) {
    if (!api.ready) return;
    const size = bytes ? bytes.length : 0;
    const at = size ? Module._malloc(size) : 0;
    if (size) Module.HEAPU8.set(bytes, at);
    try {
      Module.ccall('tu_web_offer_replay', null, ['number', 'number', 'string'], [at, size, error || '']);
    } finally {
      if (at) Module._free(at);
    }
  }

  function readReplayFile(file) {
    if (file.size > MAX_REPLAY_BYTES) return offerReplay(null, 'the file is larger than any replay');
    file.arrayBuffer().then((buf) => offerReplay(new Uint8Array(buf)),
      () => offerReplay(null, 'the file could not be read'));
  }

  // Called by the game inside the tap on its "open a replay file" control: browsers open a picker only then.
  function pickReplay() {
    let input = document.getElementById('replay-file');
    if (!input) {
      input = document.createElement('input');
      input.type = 'file';
      input.id = 'replay-file';
      input.accept = '.tur,application/octet-stream';
      input.hidden = true;
      input.addEventListener('change', () => {
        const file = input.files && input.files[0];
        input.value = '';
        if (file) readReplayFile(file);
      });
      document.body.appendChild(input);
    }
    input.click();
  }

  async function fetchReplay(address) {
    let url;
    try {
      url = new URL(address, location.href);
    } catch (e) {
      return offerReplay(null, 'the address is not one');
    }
    if (url.origin !== location.origin) return offerReplay(null, 'only replays from this site can be opened');
    try {
      const res = await fetch(url, { mode: 'same-origin', credentials: 'same-origin', redirect: 'error' });
      if (!res.ok) return offerReplay(null, 'the download failed (' + res.status + ')');
      if (Number(res.headers.get('Content-Length')) > MAX_REPLAY_BYTES) {
        return offerReplay(null, 'the download is larger than any replay');
      }
      const bytes = new Uint8Array(await res.arrayBuffer());
      if (bytes.length > MAX_REPLAY_BYTES) return offerReplay(null, 'the download is larger than any replay');
      offerReplay(bytes);
    } catch (e) {
      offerReplay(null, 'the download failed');
    }
  }

  function openUrl(url) {
    window.open(url, '_blank', 'noopener');
  }

  // A short line over the game (what the page itself did, e.g. copied the score).
  let toastTimer = 0;
  function toast(text) {
    let el = document.getElementById('page-toast');
    if (!el) {
      el = document.createElement('div');
      el.id = 'page-toast';
      el.setAttribute('role', 'status');
      el.style.cssText = 'position:fixed;left:50%;bottom:calc(24px + env(safe-area-inset-bottom,0px));' +
        'transform:translateX(-50%);padding:8px 16px;border-radius:8px;background:#1b2030;color:#ccd2e0;' +
        'font:15px system-ui,sans-serif;pointer-events:none';
      document.body.appendChild(el);
    }
    el.textContent = text;
    el.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { el.hidden = true; }, 2500);
  }

  // SHARE: the phone's share sheet, or the text copied where there is none.
  function share(text) {
    const url = location.origin + location.pathname;
    if (navigator.share) {
      navigator.share({ title: 'Tierup', text, url }).catch(() => {});  // a closed sheet is no error
      return;
    }
    const all = text + ' ' + url;
    const copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(all)
      : Promise.reject(new Error('no clipboard'));
    copied.then(() => toast('Copied: ' + all), () => toast(all));
  }

  // A reminder whose time has passed, shown by the service worker when the player allows notifications.
  // Permission is asked once, at a tap, of a player who has been here before.
  function reminder(id, title, text) {
    if (!window.Notification || Notification.permission !== 'granted' || !navigator.serviceWorker) return;
    navigator.serviceWorker.ready.then((reg) => {
      if (reg.active) reg.active.postMessage({ type: 'reminder', id, title, text });
    }).catch(() => {});
  }
  function askNotifications() {
    if (!api.returning || !window.Notification || Notification.permission !== 'default') return;
    window.removeEventListener('pointerup', askNotifications, true);
    Notification.requestPermission().catch(() => {});
  }
  window.addEventListener('pointerup', askNotifications, true);

  function vibrate(ms) {
    const active = navigator.userActivation ? navigator.userActivation.hasBeenActive : false;
    if (active && navigator.vibrate) navigator.vibrate(ms);
  }

  // No pinch or double-tap zoom on the game, whatever the browser makes of the viewport's wish.
  document.addEventListener('gesturestart', (e) => e.preventDefault());
  document.addEventListener('dblclick', (e) => e.preventDefault());

  // --- The service worker: this build's files kept for the next visit, with or without a network ----------
  // Registered after the first frame, so that it never slows the first load.
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    // A page under a worker that sees another take over runs an older build than the one now cached. (The first
    // worker of a first visit taking over is this very build.)
    let controlled = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (controlled) offerUpdate();
      controlled = true;
    });
    navigator.serviceWorker.register('sw.js').catch((e) => note('no service worker: ' + e));
  }

  // The game calls this once its scene is loaded and the test hooks can be used.
  function firstContent() {
    api.firstContentMs = performance.now();
  }

  // The first frame the player can see (no curtain over the game): the loading screen makes way for it.
  function firstVisible() {
    api.firstVisibleMs = performance.now();
    loadDone();
  }

  // --- A phone held sideways: the page covers the game and asks for it upright (index.html's #turn), and the
  // game is away meanwhile, as when the page is hidden: a round in play pauses rather than going on unseen.
  const turnedQuery = window.matchMedia(TURNED_MEDIA);
  function syncTurned() {
    if (api.ready) Module._tu_web_turned(turnedQuery.matches ? 1 : 0);
  }
  turnedQuery.addEventListener('change', syncTurned);

  // --- A new build: the worker that brings it takes over while this page runs the old one; the page says so
  // and a tap restarts it on the new build (a round in play is kept, as when the page is left).
  function offerUpdate() {
    if (document.getElementById('update')) return;
    const b = document.createElement('button');
    b.id = 'update';
    b.type = 'button';
    b.textContent = 'a new version is ready \u2014 tap to restart';
    b.onclick = () => window.location.reload();
    document.body.appendChild(b);
    api.updateOffered = true;
  }

  function started(returning) {
    api.returning = !!returning;
    api.ready = true;
    syncTurned();
    const address = new URLSearchParams(location.search).get('replay');
    if (address) fetchReplay(address);
  }

  window.TierupWeb = {
    view, resize, replay, measure, audioRunning, audioDefine, audioPlay, audioStop,
    storageLoad, storageSave, wantBack, takeBack, openUrl, started, loadFailed, share, reminder, vibrate, firstContent,
    firstVisible,
    pickReplay,
  };

  // --- The game module and the test hooks ------------------------------------------------------------------
  let resolveFirstFrame = null;
  const api = {
    ready: false,
    waitingForOtherTab: false,  // another tab owns the game; this one starts when that one closes
    returning: false,
    firstFrameMs: 0,
    firstContentMs: 0,  // the first frame that showed the game (the menu, maybe under the curtain)
    firstVisibleMs: 0,  // the first frame the player could see: the loading screen went then
    updateOffered: false,  // "a new version is ready" is shown
    pageLog: [],
    firstFrame: new Promise((resolve) => { resolveFirstFrame = resolve; }),
    /// The runner's state as an object; "screen" and "controls" are in CSS pixels of the page.
    dump() {
      if (!api.ready) throw new Error('tierup: the game is not running yet');
      return JSON.parse(Module.ccall('tu_web_dump', 'string', [], []));
    },
    /// Runs one runner command that does not advance frames (pref, call, fixture, set, ads, signin, seed,
    /// clock); throws with the runner's message when it fails.
    /// Counters of the game's frames: how many ran and were redrawn, and the milliseconds spent stepping the
    /// game and drawing (recording plus the canvas calls), in total and for the slowest frame.
    stats() {
      if (!api.ready) throw new Error('tierup: the game is not running yet');
      return JSON.parse(Module.ccall('tu_web_stats', 'string', [], []));
    },
    /// What the page plays: whether sound may start yet, and the clips sounding now.
    audio() {
      const running = audioRunning();
      return { running, playing: running ? [...audio.voices.values()].map((v) => v.name) : [] };
    },
    /// Writes what the game holds in memory to localStorage now (as hiding or leaving the page does).
    flush() {
      if (!api.ready) throw new Error('tierup: the game is not running yet');
      Module._tu_web_flush();
    },
    run(line) {
      if (!api.ready) throw new Error('tierup: the game is not running yet');
      const rc = Module.ccall('tu_web_run', 'number', ['string'], [String(line)]);
      if (rc !== 0) throw new Error(Module.ccall('tu_web_error', 'string', [], []));
    },
  };
  window.tierup = api;

  // What the page and the runtime have to say goes to a short in-page log (window.tierup.pageLog), not the
  // console; only a stopped game is reported there.
  function note(text) {
    api.pageLog.push(String(text));
    if (api.pageLog.length > 200) api.pageLog.splice(0, 100);
  }

  window.Module = {
    canvas,
    print: note,
    printErr: note,
    locateFile: (name) => (name.endsWith('.wasm') ? wasmFile : name),
    instantiateWasm(imports, done) {
      // The game starts (and reads the store) only in the tab that owns it.
      Promise.all([loadWasm(imports), ownGame()]).then(([r]) => {
        if (loading.box) loading.box.removeAttribute('data-waiting');
        done(r.instance, r.module);
      }).catch((e) => {
        note('the game could not load: ' + e);
        loadFailed(navigator.onLine === false ? 'there is no network' : 'the game could not be downloaded');
      });
      return {};
    },
    onAbort(what) {
      loadFailed('the game stopped');
      console.error('tierup: the game stopped:', what);
    },
  };
})();
