// The web app as a phone keeps it: opened on a printed code's address
// (?v=NAME) it starts in that video's book and plays it with the browser
// language's track, and Back shows the book; an address naming no listed
// video shows the list. The app's own camera reads a printed address code
// of this site as its video and refuses another site's.
// Installable (the browser's own installability check and the manifest it
// reads, in each language), and kept by its service worker: after one visit
// it starts, lists its books and plays a downloaded video with the server
// gone, video Range requests pass through untouched, and a new build served
// is the one running after the next start.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_ARTIFACTS: see lib.mjs;
//   BC_WEB_SW_SCRIPT, BC_WEB_SW_TEMPLATE: the build's service worker stamp;
//   BC_WEB_PUBLISH: bookcompanion-publish, which prints the address codes.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  ACCENT, artifactsDir, countLog, drag, expectColour, launchBrowser, mark, phonePage, shot, startServer, tapNode,
  waitLog, waitScreen,
} from './lib.mjs';
import { expectOnlyTone, toneProminence } from './tones.mjs';

let server;
let browser;
const art = artifactsDir('pwa');
const VIDEO = 'stars_over_samarkand_02.mp4'; // of a preloaded book, "Stars over Samarkand"

// A copy of the built site that a test may change (a new build).
function siteCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bc-site-'));
  fs.cpSync(process.env.BC_WEB_SITE, dir, { recursive: true });
  return dir;
}

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Resolves once the page is under its service worker.
async function controlled(page) {
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, { timeout: 60000 });
}

// The build the page's service worker holds.
function workerVersion(page) {
  return page.evaluate(() => new Promise((resolve) => {
    navigator.serviceWorker.addEventListener('message', (e) => resolve(e.data.version), { once: true });
    navigator.serviceWorker.controller.postMessage('version');
  }));
}

test('opened on an address naming a video, the app plays it in its book in the browser language; Back shows the book', async () => {
  const cases = [
    { lang: 'uz-UZ', name: 'Uzbek', track: 'uz', address: `/?v=${VIDEO}` },
    { lang: 'ja-JP', name: 'Japanese', track: 'jp', address: '/?v=stars_over_samarkand%5F02.mp4' },
    { lang: 'de-DE', name: 'English', track: 'en', address: `/index.html?from=print&v=${VIDEO}` },
  ];
  // A page opened from a phone's camera app has had no tap yet, and a
  // browser then refuses to start sound; an installed app may. This browser
  // lets the page start it, as an installed app's does.
  const player = await launchBrowser({ args: ['--autoplay-policy=no-user-gesture-required'] });
  try {
  for (const c of cases) {
    const page = await phonePage(player, c.lang);
    let from = mark(page);
    await page.goto(server.origin + c.address);
    await waitLog(page, `Opened on an address of the video ${VIDEO}, in ${c.name}`, { from });
    await waitScreen(page, 'QRReaderScene', from);
    await waitLog(page, 'The address\'s video is of the book Stars over Samarkand', { from });
    await waitLog(page, `QR code read: ${VIDEO}`, { from });
    await waitLog(page, `Current language: ${c.name}`, { from });
    // The video streams from the content server with the language's track.
    await waitLog(page, `${server.origin}/public/files/${VIDEO}`, { from });
    await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
    expectOnlyTone(await toneProminence(page), c.track, `${c.lang}, opened on its address`);
    assert.equal(countLog(page, 'Screen loaded: LanguageSelectionScreen', from), 1, 'the language screen was shown');
    await shot(page, art, `01-address-${c.lang}`);
    // Back: the video closes onto the book's QR screen.
    from = mark(page);
    await page.evaluate(() => history.back());
    await waitLog(page, 'Closing Video', { from });
    await new Promise((r) => setTimeout(r, 500));
    const back = await shot(page, art, `02-address-back-${c.lang}`);
    assert.equal(countLog(page, 'Screen loaded:', from), 0, `Back left the book's screen (${back.file})`);
    await page.context_.close();
  }
  } finally {
    await player.close();
  }
});

test('an address that names no listed video, or another site\'s, shows the book list', async () => {
  const cases = ['/?v=no_such_video.mp4', '/?v=..%2Fsecret.mp4', '/?v='];
  for (const address of cases) {
    const page = await phonePage(browser, 'ru-RU');
    const from = mark(page);
    await page.goto(server.origin + address);
    await waitScreen(page, 'BookSelectionScene', from);
    await waitLog(page, /No listed book has the video|Opened on an address that names no video/, { from });
    await waitLog(page, 'Books shown in the list: 3', { from });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(countLog(page, 'Screen loaded: QRReaderScene', from), 0, `${address} opened a book`);
    const list = await shot(page, art, `03-no-video-${address.replace(/\W+/g, '_')}`);
    expectColour(list, { x: 20, y: 20, w: 372, h: 40 }, ACCENT, 40, `${address}: the list's header`);
    await page.context_.close();
  }
});

// A camera's view of the first sheet's code of "Video 2" as a Y4M for
// chromium's fake camera, the sheet printed with --link `app`.
function addressCamera(name, app) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bc-sheets-'));
  execFileSync(process.env.BC_WEB_PUBLISH, ['sheets', process.env.BC_WEB_CONTENT, '--png', dir, '--link', app]);
  const out = path.join(art, `${name}.y4m`);
  const filters = 'crop=500:890:371:169,scale=720:1280,gblur=sigma=0.8,noise=alls=8:allf=t,format=yuv420p';
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-loop', '1', '-i',
    path.join(dir, '01_stars_over_samarkand.png'), '-vf', filters, '-t', '1', '-r', '10', out]);
  fs.rmSync(dir, { recursive: true, force: true });
  return out;
}

test('the app\'s camera plays the video of this site\'s address code and refuses another site\'s', async () => {
  const cases = [
    { app: server.origin + '/', lang: 'ru-RU', plays: true },
    { app: 'https://elsewhere.example/', lang: 'en-US', plays: false },
  ];
  for (const c of cases) {
    const camera = addressCamera(c.plays ? 'address-code-own' : 'address-code-other', c.app);
    const viewer = await launchBrowser({
      args: ['--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${camera}`, '--use-fake-ui-for-media-stream'],
    });
    try {
      const page = await phonePage(viewer, c.lang);
      const from = mark(page);
      await page.goto(server.origin + '/');
      await waitScreen(page, 'LanguageSelectionScreen', from);
      await tapNode(page, 'StartButton');
      await waitLog(page, 'Books shown in the list: 3', { from });
      await tapNode(page, 'Card');
      await waitScreen(page, 'QRReaderScene', from);
      await waitLog(page, `QR code read: ${c.app}?v=${VIDEO}`, { from, timeout: 20000 });
      if (c.plays) {
        await waitLog(page, `The code is an address of this app naming the video ${VIDEO}`, { from });
        await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
        expectOnlyTone(await toneProminence(page), 'ru', 'the camera\'s address code');
        await shot(page, art, '05-camera-address-playing');
      } else {
        await waitLog(page, 'The code is an address that names no video of this app', { from });
        await new Promise((r) => setTimeout(r, 1500));
        await shot(page, art, '05-camera-address-refused');
        assert.equal(countLog(page, 'Done Preparing Video', from), 0, 'another site\'s code played');
        assert.ok(!page.url().includes('elsewhere'), `the page went to ${page.url()}`);
      }
      await page.context_.close();
    } finally {
      await viewer.close();
    }
  }
});

test('the app is installable, its manifest names it in the reader\'s language', async () => {
  const cases = [
    { lang: 'ru-RU', file: 'manifest.ru.webmanifest', name: 'Книжный спутник' },
    { lang: 'uz-UZ', file: 'manifest.uz.webmanifest', name: 'Kitob hamrohi' },
    { lang: 'en-US', file: 'manifest.en.webmanifest', name: 'Book Companion' },
    { lang: 'ja-JP', file: 'manifest.ja.webmanifest', name: 'ブックコンパニオン' },
  ];
  // The browser's own profile: a private window never installs anything.
  const context = browser.defaultBrowserContext();
  for (const c of cases) {
    const page = await phonePage(browser, c.lang, { context });
    const from = mark(page);
    await page.goto(server.origin + '/');
    await waitScreen(page, 'LanguageSelectionScreen', from);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const { installabilityErrors } = await page.cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], `${c.lang}: not installable: ${JSON.stringify(installabilityErrors)}`);
    const manifest = await page.cdp.send('Page.getAppManifest');
    assert.ok(manifest.url.endsWith('/' + c.file), `${c.lang}: the manifest is ${manifest.url}`);
    assert.deepEqual(manifest.errors, [], `${c.lang}: manifest errors`);
    const data = JSON.parse(manifest.data);
    assert.equal(data.name, c.name);
    assert.equal(data.short_name, c.name);
    assert.equal(data.display, 'standalone');
    assert.equal(data.theme_color, '#1F6F78');
    assert.equal(new URL(data.start_url, manifest.url).href, server.origin + '/');
    const sizes = data.icons.map((i) => i.sizes);
    assert.ok(sizes.includes('192x192') && sizes.includes('512x512'), `${c.lang}: icons ${sizes}`);
    for (const icon of data.icons) {
      const r = await page.evaluate(async (src) => {
        const res = await fetch(src);
        const bitmap = await createImageBitmap(await res.blob());
        return { status: res.status, w: bitmap.width, h: bitmap.height };
      }, new URL(icon.src, manifest.url).href);
      assert.equal(`${r.w}x${r.h}`, icon.sizes, `${icon.src} is ${r.w}x${r.h}`);
    }
    await page.close();
  }
});

test('after one visit the app starts and lists its books with the server gone; videos\' ranges pass the worker', async () => {
  const own = await startServer();
  const page = await phonePage(browser, 'en-US');
  let from = mark(page);
  await page.goto(own.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen', from);
  await controlled(page);
  // Under the worker the page is still cross-origin isolated, and a video's
  // Range request gets the server's partial answer.
  from = mark(page);
  await page.reload();
  await waitScreen(page, 'LanguageSelectionScreen', from);
  assert.equal(await page.evaluate(() => crossOriginIsolated && !!navigator.serviceWorker.controller), true);
  const range = await page.evaluate(async (url) => {
    const r = await fetch(url, { headers: { Range: 'bytes=100-199' } });
    return { status: r.status, length: (await r.arrayBuffer()).byteLength, contentRange: r.headers.get('content-range') };
  }, `${own.origin}/public/files/${VIDEO}`);
  assert.equal(range.status, 206);
  assert.equal(range.length, 100);
  assert.match(range.contentRange, /^bytes 100-199\/\d+$/);

  // A video downloaded in the first book.
  from = mark(page);
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { from });
  await tapNode(page, 'Card');
  await waitScreen(page, 'QRReaderScene', from);
  await drag(page, 206, 890, 206, 300);
  await new Promise((r) => setTimeout(r, 1200));
  await tapNode(page, 'Download');
  await waitLog(page, 'Video Downloaded', { from, timeout: 30000 });
  await new Promise((r) => setTimeout(r, 1500)); // the data folder reaches the browser's storage

  // The server goes away, and the phone is offline.
  await own.stop();
  await page.cdp.send('Network.enable');
  await page.cdp.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  from = mark(page);
  await page.reload();
  await waitScreen(page, 'LanguageSelectionScreen', from);
  await shot(page, art, '10-offline-start');
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { from });
  const list = await shot(page, art, '11-offline-list');
  expectColour(list, { x: 20, y: 20, w: 372, h: 40 }, ACCENT, 40, 'the offline list\'s header');
  // The downloaded video plays.
  await tapNode(page, 'Card');
  await waitScreen(page, 'QRReaderScene', from);
  await drag(page, 206, 890, 206, 300);
  await new Promise((r) => setTimeout(r, 1200));
  await tapNode(page, 'Badge');
  await waitLog(page, 'Video exists on Device! Using local URL', { from });
  await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
  expectOnlyTone(await toneProminence(page), 'en', 'the downloaded video, offline');
  await shot(page, art, '11-offline-playing');
  // Opened offline on a video's address, the app still reaches that book.
  from = mark(page);
  await page.goto(own.origin + `/?v=${VIDEO}`);
  await waitScreen(page, 'QRReaderScene', from);
  await waitLog(page, `QR code read: ${VIDEO}`, { from });
  await shot(page, art, '12-offline-address');
  await page.context_.close();
});

test('a new build served is the one running after the next start', async () => {
  const site = siteCopy();
  const own = await startServer({ site });
  try {
    const page = await phonePage(browser, 'en-US');
    let from = mark(page);
    await page.goto(own.origin + '/');
    await waitScreen(page, 'LanguageSelectionScreen', from);
    await controlled(page);
    const first = await workerVersion(page);

    // A new build: its page differs, and so its worker's version.
    const index = path.join(site, 'index.html');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<head>', '<head>\n<meta name="bc-build" content="next">'));
    execFileSync('cmake', [`-DSITE=${site}`, `-DTEMPLATE=${process.env.BC_WEB_SW_TEMPLATE}`, '-P', process.env.BC_WEB_SW_SCRIPT]);
    execFileSync('gzip', ['-9', '-n', '-k', '-f', 'index.html', 'sw.js'], { cwd: site });
    if (fs.existsSync(path.join(site, 'index.html.br'))) {
      execFileSync('brotli', ['-q', '11', '-k', '-f', 'index.html', 'sw.js'], { cwd: site });
    }

    from = mark(page);
    await page.reload();
    await waitLog(page, 'Web app: a new build is taken', { from });
    await waitScreen(page, 'LanguageSelectionScreen', from);
    assert.equal(await page.evaluate(() => document.querySelector('meta[name="bc-build"]')?.content), 'next');
    const second = await workerVersion(page);
    assert.notEqual(second, first, 'the worker is the old build\'s');
    assert.deepEqual(await page.evaluate(() => caches.keys()), [`bookcompanion-app-${second}`]);
    await shot(page, art, '20-new-build');

    // And the start after it takes nothing more: the build stays.
    from = mark(page);
    await page.reload();
    await waitScreen(page, 'LanguageSelectionScreen', from);
    assert.equal(countLog(page, 'Web app: a new build is taken', from), 0);
    assert.equal(await workerVersion(page), second);
    await page.context_.close();
  } finally {
    await own.stop();
    fs.rmSync(site, { recursive: true, force: true });
  }
});

test('opened from a camera app, with no touch yet, the video plays muted and its sound comes on at the first touch', async () => {
  // The browser's own autoplay rule: no sound before the reader has touched the page.
  const browser = await launchBrowser();
  try {
    const page = await phonePage(browser, 'en-US');
    const from = mark(page);
    await page.goto(`${server.origin}/?v=${VIDEO}`);
    await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
    await waitLog(page, 'the video plays muted until the first touch', { from });
    const moving = await page.evaluate(async () => {
      const v = document.querySelector('video.bc-video');
      const t0 = v.currentTime;
      await new Promise((r) => setTimeout(r, 700));
      return { muted: v.muted, paused: v.paused, advanced: v.currentTime - t0 };
    });
    assert.ok(moving.muted && !moving.paused && moving.advanced > 0.2, `the video does not play muted: ${JSON.stringify(moving)}`);
    await shot(page, art, '20-muted-start');
    // A key is a touch of the page that leaves the player as it is.
    await page.keyboard.press('KeyA');
    await waitLog(page, 'The video\'s sound is on after the first touch', { from });
    expectOnlyTone(await toneProminence(page), 'en', 'after the first touch');
    await page.context_.close();
  } finally {
    await browser.close();
  }
});
