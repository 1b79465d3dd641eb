// The web build on a phone in landscape (844 x 390, touch), served by the real game
// server: the first visit downloads the seven tunes; title, main menu, Play, the channel,
// a song, single, the next level by the lower-right corner, start, the play with the touch
// pads (the bot playing, the song heard on the page's audio output), the results, back to
// the wheel, then double play of an MP3 tune (the single's is Ogg Vorbis); a setting
// changed survives a reload of the page; the page starts again offline, and a gamepad
// plays as the desktop's controllers do.
// Usage: node phone_test.js PLAY_URL SCREENSHOT_FOLDER (playwright-core in NODE_PATH)
const { chromium } = require('playwright-core');
const assert = require('assert');
const path = require('path');

const [url, shots] = process.argv.slice(2);
const viewport = { width: 844, height: 390 };
// The game letterboxes its 960 x 540 surface into the window.
const scale = Math.min(viewport.width / 960, viewport.height / 540);
const left = (viewport.width - 960 * scale) / 2, top = (viewport.height - 540 * scale) / 2;

function log(text) { console.log(`[${new Date().toISOString().slice(11, 23)}] ${text}`); }

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--autoplay-policy=no-user-gesture-required'],
  });
  const context = await browser.newContext({ viewport, hasTouch: true, isMobile: true, deviceScaleFactor: 1 });
  // What the page sends to the speakers: whatever the game connects to its audio output is
  // also connected to an analyser, which keeps the loudest sample of every 50 ms.
  await context.addInitScript(() => {
    const connect = AudioNode.prototype.connect;
    window.soundHeard = { taps: 0, loudest: [] };
    AudioNode.prototype.connect = function (target, ...rest) {
      if (target instanceof AudioDestinationNode) {
        const analyser = this.context.createAnalyser();
        analyser.fftSize = 2048;
        connect.call(this, analyser);
        const samples = new Float32Array(analyser.fftSize);
        setInterval(() => {
          analyser.getFloatTimeDomainData(samples);
          window.soundHeard.loudest.push(samples.reduce((most, v) => Math.max(most, Math.abs(v)), 0));
        }, 50);
        window.soundHeard.taps++;
      }
      return connect.call(this, target, ...rest);
    };
  });
  const page = await context.newPage();
  const lines = [];
  const waiters = [];
  page.on('console', (message) => {
    const text = message.text();
    lines.push(text);
    for (const w of waiters.slice()) if (w.test(text)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(text); }
  });
  page.on('pageerror', (error) => { lines.push('page error: ' + error.message); });
  const transferred = { bytes: 0, requests: [] };
  page.on('response', async (response) => {
    const length = +(response.headers()['content-length'] || 0);
    transferred.bytes += length;
    transferred.requests.push(`${response.status()} ${new URL(response.url()).pathname} ${length}`);
  });

  // Waits for a log line that matches, seen since `since` (an index into the lines).
  function waitFor(pattern, seconds = 60, since = 0) {
    const test = (text) => pattern.test(text);
    const earlier = lines.slice(since).find(test);
    if (earlier) return Promise.resolve(earlier);
    return new Promise((resolve, reject) => {
      const w = { test, resolve };
      waiters.push(w);
      setTimeout(() => {
        if (waiters.includes(w)) {
          waiters.splice(waiters.indexOf(w), 1);
          reject(new Error(`waited ${seconds} s for ${pattern}; the last lines:\n${lines.slice(-25).join('\n')}`));
        }
      }, seconds * 1000);
    });
  }
  const screen = (name, seconds) => waitFor(new RegExp(`^screen: ${name}$`), seconds, mark);
  let mark = 0;
  const step = (what) => { mark = lines.length; log(what); };
  const cdp = await context.newCDPSession(page);
  // A finger on the glass for a few frames.
  const tap = async (x, y) => {
    const point = [{ x: left + x * scale, y: top + y * scale, id: 1 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
    await page.waitForTimeout(50);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(120);
  };
  // Two quick taps (the main menu's way in).
  const doubleTap = async (x, y) => {
    const point = [{ x: left + x * scale, y: top + y * scale, id: 1 }];
    for (let i = 0; i < 2; ++i) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
      await page.waitForTimeout(40);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await page.waitForTimeout(60);
    }
  };
  // A finger moved across the screen over a few frames.
  const swipe = async (x0, y0, x1, y1) => {
    const at = (x, y) => [{ x: left + x * scale, y: top + y * scale, id: 1 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(x0, y0) });
    for (let i = 1; i <= 8; ++i) {
      await page.waitForTimeout(16);
      await cdp.send('Input.dispatchTouchEvent',
                     { type: 'touchMove', touchPoints: at(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8) });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
  const shot = (name) => page.screenshot({ path: path.join(shots, name + '.png') });
  // The share of the 50 ms windows since the last call that carried sound (a sample louder
  // than -40 dB), and how loud the loudest was.
  const soundSince = () => page.evaluate(() => {
    const windows = window.soundHeard.loudest.splice(0);
    const loud = windows.filter((peak) => peak > 0.01).length;
    return { taps: window.soundHeard.taps, windows: windows.length, share: loud / Math.max(1, windows.length),
             peak: Math.max(0, ...windows) };
  });

  step('first visit');
  const started = Date.now();
  await page.goto(url + '?autoplay');
  for (let k = 1; k <= 7; ++k)
    await waitFor(new RegExp(`download .*/pm/game_data/PM00${k}\\.zip -> 200`), 120);
  await waitFor(/^library: 7 songs in 1 channels are ready$/, 120);
  const first = await waitFor(/^screen: (how_to_play|title_screen)$/, 60);
  log(`first visit: the game after ${((Date.now() - started) / 1000).toFixed(1)} s, ${transferred.bytes} bytes`);

  if (first.endsWith('how_to_play')) {
    // A first start opens the tutorial; the phone's Back leaves it.
    await page.waitForTimeout(1500);
    await shot('tutorial');
    step('the tutorial left with Back');
    await page.goBack();
    await waitFor(/^dialog: Leave the tutorial\?$/, 10, mark);
    await page.waitForTimeout(500);
    await shot('question');
    step('title');
    await tap(660, 339);
  } else {
    step('title');
  }
  await screen('title_screen', 30);
  await page.waitForTimeout(1500);
  await shot('title');
  await tap(480, 400);
  await screen('main_menu', 60);
  await page.waitForTimeout(2500);
  if (lines.slice(mark).some((line) => line.startsWith('dialog: '))) {
    // The server's news, shown once.
    await shot('news');
    await tap(480, 339);
    await page.waitForTimeout(800);
  }
  await shot('main_menu');

  step('Play');
  await doubleTap(635, 270);
  await screen('song_selection', 20);
  await page.waitForTimeout(2500);
  await shot('channels');

  step('the channel');
  await tap(480, 287);
  await page.waitForTimeout(1500);
  await shot('wheel');

  // A style's button on the wheel, then its start pressed twice; the bot plays the song to
  // its results, and a tap in a corner goes back to the wheel.
  const playStyle = async (style, x, song) => {
    step(`${style}, start`);
    await tap(x, 460);
    await page.waitForTimeout(1000);
    await shot(`level_choice_${style}`);
    if (style === 'single') {
      // The lower corners are the panels that change the level: the next level is played.
      await tap(920, 500);
      await page.waitForTimeout(600);
    }
    await tap(x, 460);
    await page.waitForTimeout(200);
    await tap(x, 460);
    await screen('play', 40);
    const starting = await waitFor(/^selection: starting /, 10, mark);
    assert(starting.startsWith(`selection: starting ${song}, ${style} `), starting);
    if (style === 'single') {
      assert.match(starting, /single chart 1$/, 'a tap in the lower-right corner chose the next level');
    }
    await soundSince();
    await page.waitForTimeout(6000);
    await shot(`play_${style}`);
    // The song is heard: its sound is on the page's output through the play, not a clap now
    // and then.
    const heard = await soundSince();
    log(`${style}: sound in ${(heard.share * 100).toFixed(0)}% of ${heard.windows} windows, loudest ${heard.peak.toFixed(3)}`);
    assert(heard.taps > 0, 'the game plays through the page\'s audio output');
    assert(heard.share > 0.6, `the song is heard through the play: ${JSON.stringify(heard)}`);
    step(`${style}: results`);
    await screen('results', 300);
    assert.match(await waitFor(/^results: /, 10, mark), /miss 0,/, 'the bot takes every note');
    await page.waitForTimeout(3000);
    await shot(`results_${style}`);
    await tap(40, 40);
    await screen('song_selection', 90);
    await page.waitForTimeout(1500);
  };
  await playStyle('single', 240, 'Hexa Sunrise');
  await shot('wheel_after');
  step('two songs on');
  for (let i = 0; i < 2; ++i) {
    await tap(920, 500);
    await page.waitForTimeout(1200);
  }
  await playStyle('double', 720, 'Tidal Circuit');

  step('back to the main menu');
  // Back to the channels, then to the main menu: a keyboard's Escape, as a tablet's
  // keyboard or a desktop browser gives it.
  await page.keyboard.press('Escape');
  await page.waitForTimeout(1200);
  await page.keyboard.press('Escape');
  await screen('main_menu', 60);
  await page.waitForTimeout(1500);
  for (let i = 0; i < 3; ++i) {
    await swipe(800, 270, 450, 270);
    await page.waitForTimeout(900);
  }
  await shot('main_menu_settings');
  step('settings');
  await doubleTap(635, 270);
  await screen('settings', 20);
  await page.waitForTimeout(1500);

  step('the song offset through the on-page field');
  await tap(350, 358);
  await waitFor(/^dialog: Song offset \(ms\)$/, 10, mark);
  await page.waitForTimeout(500);
  assert(await page.isVisible('#text-field'), 'the on-page field opens with the dialog');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'text-field');
  assert.strictEqual(await page.inputValue('#text-field'), '0', 'the field opens holding the dialog\'s text');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('25');
  await page.waitForTimeout(500);
  await shot('text_dialog');
  await page.keyboard.press('Enter');
  await page.waitForTimeout(1500);
  assert(!(await page.isVisible('#text-field')), 'the field closes with the dialog');
  const settingsFile = '/data/.config/pellomira/settings.dat';
  const stored = () => page.evaluate((file) => FS.readFile(file, { encoding: 'utf8' }), settingsFile);
  assert.match(await stored(), /^cr_delay=25$/m);
  await shot('settings');

  step('the page reloaded');
  await page.reload();
  await screen('(title_screen|main_menu|how_to_play)', 60);
  assert.match(await stored(), /^cr_delay=25$/m, 'the song offset is kept in the browser');
  assert(lines.slice(mark).every((line) => !line.includes('fetching the original tune')),
         'the tunes are kept in the browser: nothing downloaded again');

  step('offline: the page started again without the network');
  await context.setOffline(true);
  await page.reload();
  if ((await screen('(title_screen|main_menu|how_to_play)', 60)).endsWith('title_screen')) {
    await page.waitForTimeout(1500);
    await tap(480, 400);
  }
  await screen('main_menu', 60);
  await page.waitForTimeout(1500);
  step('offline: the ranking says it needs the server');
  await swipe(800, 270, 450, 270);
  await page.waitForTimeout(900);
  await doubleTap(635, 270);
  await screen('ranking', 20);
  await waitFor(/^toast: This needs the game server, which cannot be reached/, 30, mark);
  await page.waitForTimeout(500);
  await shot('ranking_offline');

  // A controller through the browser's gamepads, as SDL reads them: the desktop's way in.
  step('a gamepad');
  await page.evaluate(() => {
    const buttons = Array.from({ length: 10 }, () => ({ pressed: false, value: 0 }));
    const pad = { id: 'Test dance mat', index: 0, connected: true, mapping: '', timestamp: 1, axes: [], buttons };
    window.testPad = pad;
    navigator.getGamepads = () => [pad];
    const connected = new Event('gamepadconnected');
    connected.gamepad = pad;
    window.dispatchEvent(connected);
  });
  await waitFor(/^input: controller connected: Test dance mat$/, 10, mark);
  // Its second button is the up-left panel: Back.
  await page.evaluate(() => { testPad.buttons[1].pressed = true; testPad.buttons[1].value = 1; testPad.timestamp++; });
  await page.waitForTimeout(200);
  await page.evaluate(() => { testPad.buttons[1].pressed = false; testPad.buttons[1].value = 0; testPad.timestamp++; });
  await screen('main_menu', 20);
  log('done');
  await browser.close();
})().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
