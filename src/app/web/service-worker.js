// The web app's offline copy: the page's files are kept after the first visit and served
// from here when the network is down; a file that changed on the server (the server names
// it by its content) replaces the kept one on the next visit online. Requests to the game
// server's other addresses (songs, accounts) always go to the network.
const CACHE = 'pellomira-play';

self.addEventListener('install', (event) => { self.skipWaiting(); });
self.addEventListener('activate', (event) => { event.waitUntil(self.clients.claim()); });

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const key = url.origin + url.pathname;  // the page's query (?autoplay) keeps one copy
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(key);
    const fresh = fetch(event.request, kept ? {headers: {'If-None-Match': kept.headers.get('ETag') || ''}} : {})
      .then(async (reply) => {
        if (reply.status === 200) await cache.put(key, reply.clone());
        return reply.status === 304 && kept ? kept : reply;
      });
    if (kept) {
      // The kept copy at once; the check with the server goes on behind it.
      event.waitUntil(fresh.catch(() => {}));
      return kept;
    }
    return fresh;
  })());
});
