// The web app's offline copy: the page's files are kept after the first visit and served
// from here, so the game starts at once and without the network. Each visit online checks
// the kept files with the server behind them (the server tags each by its content); when
// one changed, the whole new build is fetched and kept together (a new script never runs
// an old wasm), and the page is told, which starts it at the next title screen. Requests
// to the game server's other addresses (songs, accounts) always go to the network.
const CACHE = 'pellomira-play';
// One build: what the page loads.
const BUILD = ['./', 'index.js', 'index.wasm', 'index.data', 'page.js', 'manifest.webmanifest', 'icon-256.png',
               'icon-512.png'];

self.addEventListener('install', (event) => { self.skipWaiting(); });
self.addEventListener('activate', (event) => { event.waitUntil(self.clients.claim()); });

const keyOf = (url) => url.origin + url.pathname;  // the page's query (?autoplay) keeps one copy

let keepingNewBuild = null;
function keepNewBuild(cache) {
  if (!keepingNewBuild) {
    keepingNewBuild = (async () => {
      const urls = BUILD.map((name) => new URL(name, self.registration.scope));
      const replies = await Promise.all(urls.map((url) => fetch(url, {cache: 'no-cache'})));
      if (replies.some((reply) => reply.status !== 200)) return;  // tried again at the next visit
      await Promise.all(replies.map((reply, i) => cache.put(keyOf(urls[i]), reply)));
      for (const client of await self.clients.matchAll()) client.postMessage('new build kept');
    })().finally(() => { keepingNewBuild = null; });
  }
  return keepingNewBuild;
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const key = keyOf(url);
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(key);
    const fresh = fetch(event.request, kept ? {headers: {'If-None-Match': kept.headers.get('ETag') || ''}} : {})
      .then(async (reply) => {
        const changed = kept && reply.status === 200 && reply.headers.get('ETag') !== kept.headers.get('ETag');
        if (changed) {
          await keepNewBuild(cache);  // this file changed: so did the build
        } else if (reply.status === 200) {
          await cache.put(key, reply.clone());
        }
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
