// The web build in headless Chromium (software GL), served by the real game server:
// - the first visit: seconds from the address to the game's first screen with the seven
//   tunes downloaded and unpacked, and the bytes transferred (the wasm compressed);
// - the second visit (a reload, from the offline copy and the browser's storage): seconds
//   to the first screen;
// - the play of the heaviest double chart by the bot: the work per frame, p50 and p99, and
//   each frame whose work took longer than a 60 Hz frame.
// Usage: node web_bench.js PLAY_URL SONG_PATH_IN_THE_PAGE STYLE CHART
const { chromium } = require('playwright-core');

const [url, song, style, chart] = process.argv.slice(2);

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--autoplay-policy=no-user-gesture-required'],
  });
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  // Bytes as sent (the compressed size where the server compressed), from the network and
  // from the page's offline copy.
  let bytes = 0, kept = 0;
  page.on('response', (response) => {
    const length = +(response.headers()['content-length'] || 0);
    if (response.fromServiceWorker()) kept += length; else bytes += length;
  });
  const waitFor = async (pattern, seconds) => {
    const start = Date.now();
    for (;;) {
      const found = lines.find((line) => pattern.test(line));
      if (found) return found;
      if (Date.now() - start > seconds * 1000) throw new Error(`no ${pattern}:\n${lines.slice(-20).join('\n')}`);
      await page.waitForTimeout(20);
    }
  };
  const firstScreen = /^screen: (title_screen|how_to_play)$/;

  let start = Date.now();
  await page.goto(url);
  await waitFor(firstScreen, 180);
  console.log(`first visit: ${((Date.now() - start) / 1000).toFixed(2)} s to the first screen, ` +
              `${(bytes / 1e6).toFixed(2)} MB transferred (the tunes included)`);
  await page.waitForTimeout(2000);  // the files saved to the browser's storage

  lines.length = 0;
  bytes = kept = 0;
  start = Date.now();
  await page.reload();
  await waitFor(firstScreen, 60);
  console.log(`second visit: ${((Date.now() - start) / 1000).toFixed(2)} s to the first screen, ` +
              `${(bytes / 1e6).toFixed(2)} MB from the network, ${(kept / 1e6).toFixed(2)} MB from the offline copy`);

  lines.length = 0;
  const query = new URLSearchParams({ play: song, style, chart, autoplay: '', 'frame-stats': '' });
  await page.goto(`${url}?${query}`);
  const stats = await waitFor(/^frames: \d+ measured/, 600);
  console.log(`play in the browser: ${stats}`);
  // The frames whose work took longer than a 60 Hz frame, with their screens.
  for (const line of lines.filter((line) => /^long frame:/.test(line))) console.log(`  ${line}`);
  await browser.close();
})().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
