// The web app's camera, video and stored videos in a phone's browser:
// chromium's fake camera looks at a photographed page of a book (turned in
// perspective, blurred, noisy), the code is read and its video plays with
// the audio track of the reader's language only (the sample videos carry
// one tone per language, measured in the page on the element's output); a
// refused camera shows the app's message and the video list still plays; a
// downloaded video plays from the browser's storage with no network after a
// reload; the camera is let go while the page is hidden; the player's
// controls work on the element as on the desktop; a damaged stored video
// says so and does not hold the reader.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_ARTIFACTS: see lib.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  artifactsDir, countLog, drag, expectApart, expectColour, expectInk, launchBrowser, mark, meanColour, nodeBox,
  PHONE, phonePage, shot, startServer, tap, tapNode, waitLog, waitScreen,
} from './lib.mjs';
import { expectOnlyTone, toneProminence } from './tones.mjs';

const art = artifactsDir('media');
const pages = path.resolve(process.env.BC_WEB_CONTENT || '.', '../pages');
// The sample videos of "Stars over Samarkand" show the book's cover colour.
const BOOK_COLOUR = [200, 85, 43];

let server;

// A camera's view of the page as a Y4M for chromium's fake camera: the part
// of the page given by `crop`, seen at an angle, out of focus and noisy.
function cameraFile(name, crop, size) {
  const out = path.join(art, `${name}.y4m`);
  const filters = `crop=${crop},scale=${size},perspective=60:30:W-20:0:0:H-10:W-70:H:sense=destination,` +
    'gblur=sigma=1.3,noise=alls=14:allf=t,format=yuv420p';
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-loop', '1', '-i',
    path.join(pages, '01_stars_over_samarkand.png'), '-vf', filters, '-t', '1', '-r', '10', out]);
  return out;
}

let codeInView; // the page around the code of "Video 2", as a phone held upright sees it
let noCode;     // the page's title, with no whole code in view

before(async () => {
  server = await startServer();
  codeInView = cameraFile('page-code-2', '500:890:371:169', '720:1280');
  noCode = cameraFile('page-title', '1240:560:0:0', '1280:720');
});

after(async () => {
  await server?.stop();
});

async function cameraBrowser(file, { deny = false } = {}) {
  const args = ['--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${file}`];
  args.push(deny ? '--deny-permission-prompts' : '--use-fake-ui-for-media-stream');
  return launchBrowser({ args });
}

// The first book's QR screen, reached as a reader does.
async function openFirstBook(page, from = mark(page)) {
  await waitScreen(page, 'LanguageSelectionScreen', from);
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { from });
  await tapNode(page, 'Card');
  await waitScreen(page, 'QRReaderScene', from);
}

// The video fills the screen's width, upright, with black above and below,
// and moves: its clock (the lower band of the picture) changes.
async function expectVideoPlaying(page, name) {
  const first = await shot(page, art, name);
  expectColour(first, { x: 150, y: 415, w: 110, h: 40 }, BOOK_COLOUR, 30, `${name}: the video's centre`);
  expectColour(first, { x: 150, y: 130, w: 110, h: 80 }, [0, 0, 0], 24, `${name}: black above the picture`);
  expectInk(first, { x: 40, y: 340, w: 330, h: 40 }, 'light', `${name}: the title along the top of the picture`);
  const left = meanColour(first, { x: 0, y: 420, w: 12, h: 40 });
  assert.ok(left[0] > 120, `${name}: the picture does not reach the screen's left edge (${left})`);
  await new Promise((r) => setTimeout(r, 600));
  const later = await shot(page, art, `${name}-later`);
  expectApart(first, later, { x: 130, y: 560, w: 150, h: 30 }, 0.005, `${name}: the video's clock`);
}

test('the camera reads a photographed page and its video plays with the reader\'s audio track', async () => {
  const cases = [
    { lang: 'ru-RU', code: 'ru', track: 0 },
    { lang: 'en-US', code: 'en', track: 2 },
  ];
  const browser = await cameraBrowser(codeInView);
  try {
    for (const c of cases) {
      const page = await phonePage(browser, c.lang);
      const from = mark(page);
      await page.goto(server.origin + '/');
      await openFirstBook(page, from);
      await waitLog(page, 'camera: the rear camera gives', { from });
      await waitLog(page, 'QR code read: stars_over_samarkand_02.mp4', { from, timeout: 20000 });
      await waitLog(page, `Audio track ${c.track} of 4 enabled`, { from });
      await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
      // Reading stopped with the code: the camera is let go.
      assert.equal(await page.$$eval('video.bc-camera', (v) => v.length), 0, `${c.lang}: the camera is still open`);
      expectOnlyTone(await toneProminence(page), c.code, c.lang);
      await expectVideoPlaying(page, `camera-playing-${c.lang}`);
      assert.equal(countLog(page, 'QR code read:', from), 1, `${c.lang}: the code was handled more than once`);
      await page.context_.close();
    }
  } finally {
    await browser.close();
  }
});

test('a refused camera shows the app\'s message, and the video list still plays', async () => {
  const browser = await cameraBrowser(codeInView, { deny: true });
  try {
    const page = await phonePage(browser, 'uz-UZ');
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await waitLog(page, 'camera: the camera permission was denied');
    await waitLog(page, 'QR screen: camera_denied_text');
    const denied = await shot(page, art, 'camera-denied-uz');
    expectInk(denied, await nodeBox(page, 'CameraNotice'), 'light', 'the camera message');
    assert.equal(countLog(page, 'QR code read:'), 0, 'a code was read with the camera refused');

    const from = mark(page);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    await tapNode(page, 'Badge');
    await waitLog(page, 'Audio track 1 of 4 enabled', { from });
    await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
    expectOnlyTone(await toneProminence(page), 'uz', 'uz, from the list');
    await expectVideoPlaying(page, 'list-playing-uz');
  } finally {
    await browser.close();
  }
});

test('a downloaded video plays from the browser\'s storage with no network, after a reload', async () => {
  const browser = await cameraBrowser(noCode);
  try {
    const page = await phonePage(browser, 'en-US');
    // The browser's answer to the page's request for persistent storage.
    await page.context_.overridePermissions(server.origin, ['persistent-storage']);
    await page.goto(server.origin + '/');
    await waitLog(page, 'storage: persistent: yes');
    await openFirstBook(page);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    let from = mark(page);
    await tapNode(page, 'Download');
    await waitLog(page, 'Video Downloaded', { from, timeout: 30000 });
    const stored = await page.evaluate(() => FS.readdir('/data'));
    assert.ok(stored.includes('stars_over_samarkand_01.mp4'), `the video is not in the data folder: ${stored}`);
    assert.ok(!stored.some((f) => f.endsWith('.part')), `a partial file was left: ${stored}`);
    // The folder reaches the browser's storage soon after the file is whole.
    await new Promise((r) => setTimeout(r, 1500));

    from = mark(page);
    await page.reload();
    await page.cdp.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    const requestsBefore = server.requests.length;
    await openFirstBook(page, from);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    await tapNode(page, 'Badge');
    await waitLog(page, 'Video exists on Device! Using local URL', { from });
    await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
    expectOnlyTone(await toneProminence(page), 'en', 'the stored copy');
    await expectVideoPlaying(page, 'stored-playing-en');
    const fetched = server.requests.slice(requestsBefore).filter((l) => l.includes('.mp4'));
    assert.deepEqual(fetched, [], 'the stored video was fetched from the server');
  } finally {
    await browser.close();
  }
});

test('the camera is let go while the page is hidden and taken again when it is shown', async () => {
  const browser = await cameraBrowser(noCode);
  try {
    const page = await phonePage(browser, 'ja-JP');
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await waitLog(page, 'camera: the rear camera gives');
    const live = () => page.evaluate(() => {
      const v = document.querySelector('video.bc-camera');
      const tracks = v && v.srcObject ? v.srcObject.getTracks() : [];
      return tracks.filter((t) => t.readyState === 'live').length;
    });
    assert.equal(await live(), 1, 'the camera is not open on the QR screen');
    const scanning = await shot(page, art, 'camera-view-jp');
    // The camera picture stands behind the screen: the page's white paper.
    const paper = meanColour(scanning, { x: 40, y: 230, w: 330, h: 30 });
    assert.ok(paper.every((v) => v > 150), `the camera picture is not shown (${paper})`);

    let from = mark(page);
    // What the browser does when the reader switches away from the page.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitLog(page, 'camera: released while the page is hidden', { from });
    assert.equal(await live(), 0, 'the camera stayed open while the page was hidden');

    from = mark(page);
    await page.evaluate(() => {
      delete document.hidden;
      delete document.visibilityState;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitLog(page, 'camera: the rear camera gives', { from });
    assert.equal(await live(), 1, 'the camera was not taken again when the page came back');

    // Leaving the screen lets the camera go.
    from = mark(page);
    await page.goBack().catch(() => {});
    await waitLog(page, /Screen loaded: (?!QRReaderScene)/, { from });
    assert.equal(await page.$$eval('video.bc-camera', (v) => v.length), 0, 'the camera is open after the screen went');
  } finally {
    await browser.close();
  }
});

// The preview element's box (CSS px) once the app has placed it visibly
// for the page's current size (the camera picture is centred across the
// screen), with the camera picture's own size.
async function placedPreview(page) {
  const handle = await page.waitForFunction(() => {
    const v = document.querySelector('video.bc-camera');
    if (!v || v.style.visibility !== 'visible' || !v.videoWidth) return null;
    const r = v.getBoundingClientRect();
    if (r.width < 50 || Math.abs(r.x + r.width / 2 - innerWidth / 2) > 2) return null;
    return { x: r.x, y: r.y, w: r.width, h: r.height, videoWidth: v.videoWidth, videoHeight: v.videoHeight,
      viewWidth: innerWidth };
  }, { timeout: 15000, polling: 100 });
  return handle.jsonValue();
}

test('the camera preview is the page\'s own element at the picture\'s box; pictures are read at the decoding pace', async () => {
  const browser = await cameraBrowser(noCode);
  try {
    const page = await phonePage(browser, 'en-US');
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await waitLog(page, 'camera: the rear camera gives');
    const landscape = { ...PHONE, width: PHONE.height, height: PHONE.width };
    for (const [name, viewport] of [['portrait', PHONE], ['landscape', landscape]]) {
      await page.setViewport(viewport);
      await new Promise((r) => setTimeout(r, 300)); // the app's frame for the new size
      const box = await placedPreview(page);
      assert.ok(Math.abs(box.w / box.h - box.videoWidth / box.videoHeight) < 0.03,
        `${name}: the preview's box ${box.w}x${box.h} does not have the picture's shape ${box.videoWidth}x${box.videoHeight}`);
      // The paper around the page's title: the box's upper part, on the screen.
      const left = Math.max(box.x, 0) + 10;
      const right = Math.min(box.x + box.w, box.viewWidth) - 10;
      const inner = { x: left, y: box.y + box.h * 0.1, w: right - left, h: box.h * 0.35 };
      const seen = await shot(page, art, `camera-preview-${name}-en`);
      const paper = meanColour(seen, inner);
      assert.ok(paper.every((v) => v > 150), `${name}: the camera's paper is not seen in the preview's box (${paper})`);
      const header = await nodeBox(page, 'TopBar');
      const headerColour = meanColour(seen, header);
      // What is seen there is the element itself, through the canvas: turned
      // to its negative, the paper goes dark, and the app's header stays.
      await page.evaluate(() => { document.querySelector('video.bc-camera').style.filter = 'invert(1)'; });
      const inverted = await shot(page, art, `camera-preview-${name}-inverted`);
      const dark = meanColour(inverted, inner);
      assert.ok(dark.every((v) => v < 110), `${name}: the preview's box is not the element's picture (${dark})`);
      expectColour(inverted, header, headerColour, 6, `${name}: the header over the preview`);
      await page.evaluate(() => { document.querySelector('video.bc-camera').style.filter = ''; });
    }

    // The camera's frames are the browser's: the app reads a picture at
    // the decoding pace only (at most 5 a second), off the main thread.
    const stats = () => page.evaluate(() => ({ ...Module.bcCamera.stats }));
    const a = await stats();
    await new Promise((r) => setTimeout(r, 3000));
    const b = await stats();
    const grabs = b.grabs - a.grabs;
    assert.ok(grabs >= 2 && grabs <= 16, `${grabs} pictures read in 3 s (the decoding pace is 5 a second)`);
    assert.equal(b.onPage - a.onPage, 0, 'pictures were read on the page\'s main thread');
    assert.ok(b.inWorker - a.inWorker >= 2, `only ${b.inWorker - a.inWorker} pictures came from the worker`);
  } finally {
    await browser.close();
  }
});

test('the detail panel stops the camera and keeps its last picture on the screen; closing it takes the camera again', async () => {
  const browser = await cameraBrowser(noCode);
  try {
    const page = await phonePage(browser, 'ru-RU');
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await waitLog(page, 'camera: the rear camera gives');
    const box = await placedPreview(page);
    const live = () => page.evaluate(() => [...document.querySelectorAll('video.bc-camera')]
      .flatMap((v) => (v.srcObject ? v.srcObject.getTracks() : [])).filter((t) => t.readyState === 'live').length);

    await drag(page, 206, 890, 206, 300);
    await page.waitForFunction(() => !document.querySelector('video.bc-camera'), { timeout: 10000 });
    assert.equal(await live(), 0, 'the camera is still open under the detail panel');
    await new Promise((r) => setTimeout(r, 1200)); // the panel's slide
    const still = await shot(page, art, 'camera-still-under-panel-ru');
    // The strip of the camera picture above the panel: the page's paper.
    const strip = { x: 20, y: box.y + 8, w: 370, h: 24 };
    const paper = meanColour(still, strip);
    assert.ok(paper.every((v) => v > 150), `the camera's last picture is not kept on the screen (${paper})`);
    assert.equal(await page.$$eval('canvas.bc-camera-still', (c) => c.filter((e) => e.style.visibility === 'visible').length), 1,
      'no still picture in the preview\'s place');

    const from = mark(page);
    await drag(page, 206, 320, 206, 900);
    await waitLog(page, 'camera: the rear camera gives', { from, timeout: 20000 });
    await placedPreview(page);
    assert.equal(await live(), 1, 'the camera was not taken again when the panel closed');
    await page.waitForFunction(() => !document.querySelector('canvas.bc-camera-still'), { timeout: 10000 });
  } finally {
    await browser.close();
  }
});

test('the player\'s controls: a tap pauses and resumes, the slider seeks, the end offers the replay', async () => {
  const browser = await cameraBrowser(noCode);
  try {
    const page = await phonePage(browser, 'ru-RU');
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    await tapNode(page, 'Badge');
    await waitLog(page, 'Done Preparing Video', { timeout: 20000 });
    const element = () => page.evaluate(() => {
      const v = document.querySelector('video.bc-video');
      return { time: v.currentTime, paused: v.paused, ended: v.ended };
    });
    const pause = 500;
    await new Promise((r) => setTimeout(r, pause));

    await tap(page, 206, 450);
    await new Promise((r) => setTimeout(r, pause));
    const paused = await element();
    assert.ok(paused.paused, 'a tap on the picture did not pause the video');
    await new Promise((r) => setTimeout(r, pause));
    assert.equal((await element()).time, paused.time, 'the paused video went on');

    await tap(page, 206, 450);
    await new Promise((r) => setTimeout(r, pause));
    const resumed = await element();
    assert.ok(!resumed.paused && resumed.time > paused.time, `a second tap did not resume it: ${JSON.stringify(resumed)}`);

    // The slider runs across the control bar; a tap at 85% of it seeks there (the video is 8 s long).
    await tap(page, 95 + 0.85 * (378 - 95), 860);
    await new Promise((r) => setTimeout(r, pause));
    const seeked = await element();
    assert.ok(seeked.time > 6 && seeked.time < 8, `the slider did not seek to about 6.8 s: ${JSON.stringify(seeked)}`);

    await page.waitForFunction(() => document.querySelector('video.bc-video').ended, { timeout: 10000 });
    await new Promise((r) => setTimeout(r, pause));
    const end = await shot(page, art, 'player-ended-ru');
    expectInk(end, { x: 165, y: 415, w: 80, h: 80 }, 'light', 'the replay button');
    await tap(page, 206, 450);
    await new Promise((r) => setTimeout(r, 1000));
    const replay = await element();
    assert.ok(!replay.paused && replay.time < 3, `the replay did not start again from the beginning: ${JSON.stringify(replay)}`);
    await expectVideoPlaying(page, 'player-replayed-ru');
  } finally {
    await browser.close();
  }
});

test('a download cut by a reload resumes with only the bytes it misses', async () => {
  const browser = await cameraBrowser(noCode);
  const video = 'stars_over_samarkand_01.mp4';
  const total = fs.statSync(path.join(process.env.BC_WEB_CONTENT, video)).size;
  try {
    const page = await phonePage(browser, 'en-US');
    await page.context_.overridePermissions(server.origin, ['persistent-storage']);
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    // A slow network, so that the reload comes in the middle of the transfer.
    await page.cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20, downloadThroughput: 40 * 1024, uploadThroughput: -1 });
    let from = mark(page);
    await tapNode(page, 'Download');
    await waitLog(page, 'Video Does not exist. Downloading video', { from });
    // Wait until part of the video is in the browser's storage.
    await page.waitForFunction(() => {
      const stored = Module.bcDataFolder.partStored;
      return Object.keys(stored).some((p) => p.endsWith('.part') && stored[p].bytes > 64 * 1024);
    }, { timeout: 20000, polling: 100 });
    await new Promise((r) => setTimeout(r, 300)); // its store commits
    from = mark(page);
    await page.reload();
    await page.cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await waitLog(page, 'Kept a partial download to resume', { from });
    const part = await page.evaluate(() => {
      const name = FS.readdir('/data').find((f) => f.endsWith('.mp4.part'));
      return name ? FS.stat('/data/' + name).size : -1;
    });
    assert.ok(part > 64 * 1024 && part < total, `no partial download was kept over the reload (${part} of ${total} bytes)`);
    const requestsBefore = server.requests.length;

    await openFirstBook(page, from);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    await tapNode(page, 'Download');
    await waitLog(page, 'Video Downloaded', { from, timeout: 30000 });
    const gets = server.requests.slice(requestsBefore).filter((l) => l.includes(`GET /public/files/${video}`));
    assert.equal(gets.length, 1, `one request for the rest of the video: ${gets.join('\n')}`);
    const [, status, bytes] = gets[0].match(/ (\d{3}) (\d+)/);
    assert.equal(status, '206', `the rest was not asked for as a range: ${gets[0]}`);
    assert.equal(Number(bytes), total - part, `the resume fetched ${bytes} bytes, not the ${total - part} missing`);
    const size = await page.evaluate((v) => FS.stat('/data/' + v).size, video);
    assert.equal(size, total, 'the resumed video is not whole');
  } finally {
    await browser.close();
  }
});

test('a browser storage quota without room for a video and its margin is the full-disk message', async () => {
  const browser = await cameraBrowser(noCode);
  try {
    const page = await phonePage(browser, 'en-US');
    // The browser's answer: room for the catalogue and the icons, not for a
    // video and the 50 MB margin. (This chromium ignores DevTools' quota
    // override, so the page's estimate answers so from the start.)
    await page.evaluateOnNewDocument(() => {
      const estimate = navigator.storage.estimate.bind(navigator.storage);
      navigator.storage.estimate = async () => ({ ...(await estimate()), quota: 30 * 1024 * 1024 });
    });
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    const from = mark(page);
    await tapNode(page, 'Download');
    await waitLog(page, /Space check: \d+ bytes to fetch, \d+ bytes free/, { from });
    await waitLog(page, 'Not enough space:', { from });
    const full = await shot(page, art, 'quota-full-en');
    expectInk(full, await nodeBox(page, 'Card'), 'dark', 'the not-enough-space message');
    assert.equal(countLog(page, 'Video Downloaded', from), 0, 'a video was said to be downloaded');
    const stored = await page.evaluate(() => FS.readdir('/data'));
    assert.ok(!stored.some((f) => f.includes('.mp4')), `a video or a part of one was written: ${stored}`);
  } finally {
    await browser.close();
  }
});

test('a damaged stored video says so, and Back leaves it', async () => {
  const browser = await cameraBrowser(noCode);
  try {
    const page = await phonePage(browser, 'en-US');
    await page.goto(server.origin + '/');
    await waitScreen(page, 'LanguageSelectionScreen');
    // A file of the video's name that is no MP4 (a damaged copy on the device).
    await page.evaluate(() => FS.writeFile('/data/stars_over_samarkand_01.mp4', new Uint8Array(300000).fill(7)));
    await openFirstBook(page, 0);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    let from = mark(page);
    await tapNode(page, 'Badge');
    await waitLog(page, 'Video exists on Device! Using local URL', { from });
    await waitLog(page, 'VideoPlayer: The video file is damaged', { from });
    await new Promise((r) => setTimeout(r, 500));
    const damaged = await shot(page, art, 'damaged-video-en');
    expectInk(damaged, { x: 20, y: 400, w: 372, h: 120 }, 'light', 'the message about the damaged video');
    from = mark(page);
    await page.goBack().catch(() => {});
    await waitLog(page, 'Closing Video', { from });
  } finally {
    await browser.close();
  }
});

test('"Download all" keeps every video of the book over a reload', async () => {
  const browser = await cameraBrowser(noCode);
  const videos = [1, 2, 3].map((n) => `stars_over_samarkand_0${n}.mp4`);
  try {
    const page = await phonePage(browser, 'ru-RU');
    await page.goto(server.origin + '/');
    await openFirstBook(page);
    await drag(page, 206, 890, 206, 300);
    await new Promise((r) => setTimeout(r, 1200));
    let from = mark(page);
    await tapNode(page, 'DownloadAll');
    for (let i = 0; i < videos.length; i++) {
      from = await waitLog(page, 'Video Downloaded', { from, timeout: 30000 });
    }
    await new Promise((r) => setTimeout(r, 1500)); // the folder reaches the browser's storage
    from = mark(page);
    await page.reload();
    await waitScreen(page, 'LanguageSelectionScreen', from);
    const stored = await page.evaluate(() => FS.readdir('/data').map((f) => [f, FS.stat('/data/' + f).size]));
    for (const v of videos) {
      const entry = stored.find(([f]) => f === v);
      assert.ok(entry, `${v} is not kept over the reload: ${JSON.stringify(stored)}`);
      assert.equal(entry[1], fs.statSync(path.join(process.env.BC_WEB_CONTENT, v)).size, `${v} is not whole`);
    }
    assert.ok(!stored.some(([f]) => f.endsWith('.part')), `a partial file was left: ${JSON.stringify(stored)}`);
  } finally {
    await browser.close();
  }
});
