// The web game's service worker: this build's files in a cache of their own, so that after one visit the
// game starts and plays without a network.
//
// A new build is a new worker (this file changes with every build): it fetches all of its files into a new
// cache, and only once every one is there does it take over and delete the caches of older builds, so a
// page never gets files of two builds. A failed install leaves the old worker and its cache in charge.
// The reminder: when the player comes back after its time (and allowed notifications), the page hands it
// over and the worker shows it. A closed page cannot be woken from here.
'use strict';

const VERSION = '{{version}}';
const CACHE = 'tierup-' + VERSION;
const FILES = {{files}};

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // The page itself may be stale in the browser's cache; the fingerprinted files never are.
    await cache.addAll(FILES.map((f) => new Request(f, { cache: f === './' ? 'no-cache' : 'default' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('tierup-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// Opened once per start of the worker: a visit asks for several files at once.
let opened = null;
const ownCache = () => opened || (opened = caches.open(CACHE));

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const c = await ownCache();
    const hit = await c.match(req.mode === 'navigate' ? './' : req);
    return hit || fetch(req);
  })());
});

// { type: 'reminder', id, title, text }: a reminder whose time has passed; one notification per reminder.
self.addEventListener('message', (event) => {
  const m = event.data;
  if (!m || m.type !== 'reminder' || !self.Notification || Notification.permission !== 'granted') return;
  event.waitUntil(self.registration.showNotification(String(m.title), {
    body: String(m.text),
    icon: FILES.find((f) => f.startsWith('icon-192')),
    tag: 'tierup-reminder-' + Number(m.id),
  }));
});

self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  event.waitUntil((async () => {
    const open = await self.clients.matchAll({ type: 'window' });
    if (open.length) return open[0].focus();
    return self.clients.openWindow('./');
  })());
});
