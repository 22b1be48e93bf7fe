// The web player's picture, full screen and media buffers in a phone's
// browser: the video element itself is shown under the app's canvas at the
// picture's box (the app's loop runs only when its controls change, not for
// every video frame), the page goes full screen from the player and back,
// and the source buffers keep only a bounded stretch behind the playhead (a
// full buffer is trimmed and the video plays on; a replay reads the removed
// start again).
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_ARTIFACTS: see lib.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  artifactsDir, drag, expectAlike, expectApart, expectColour, expectInk, launchBrowser, phonePage, shot, shotStill,
  startServer, tap, tapNode, waitLog, waitScreen,
} from './lib.mjs';

const art = artifactsDir('player');
const pages = path.resolve(process.env.BC_WEB_CONTENT || '.', '../pages');
// The sample videos of "Stars over Samarkand" show the book's cover colour.
const BOOK_COLOUR = [200, 85, 43];

let server;
let camera; // the page's title: no code in view, so a video is opened from the list

before(async () => {
  server = await startServer();
  camera = path.join(art, 'page-title.y4m');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-loop', '1', '-i',
    path.join(pages, '01_stars_over_samarkand.png'), '-vf', 'crop=1240:560:0:0,scale=1280:720,format=yuv420p',
    '-t', '1', '-r', '10', camera]);
});

after(async () => {
  await server?.stop();
});

function cameraBrowser() {
  return launchBrowser({ args: ['--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${camera}`,
    '--use-fake-ui-for-media-stream'] });
}

// Collects the page's source buffers (window.__buffers) and lets a test set
// a quota: appends beyond `window.__quotaSeconds` of buffered media throw
// QuotaExceededError, as a browser does when its buffer is full.
function watchBuffers() {
  window.__buffers = [];
  window.__quotaErrors = 0;
  const add = MediaSource.prototype.addSourceBuffer;
  MediaSource.prototype.addSourceBuffer = function(type) {
    const buffer = add.call(this, type);
    window.__buffers.push(buffer);
    return buffer;
  };
  const append = SourceBuffer.prototype.appendBuffer;
  SourceBuffer.prototype.appendBuffer = function(data) {
    const quota = window.__quotaSeconds;
    if (quota) {
      let held = 0;
      for (let i = 0; i < this.buffered.length; ++i) held += this.buffered.end(i) - this.buffered.start(i);
      if (held >= quota) {
        window.__quotaErrors++;
        throw new DOMException('The SourceBuffer is full', 'QuotaExceededError');
      }
    }
    return append.call(this, data);
  };
}

const element = (page) => page.evaluate(() => {
  const v = document.querySelector('video.bc-video');
  const r = v.getBoundingClientRect();
  return { time: v.currentTime, paused: v.paused, ended: v.ended, box: { x: r.x, y: r.y, w: r.width, h: r.height },
           shown: getComputedStyle(v).visibility === 'visible', error: v.error && v.error.message };
});

// The buffered ranges of every source buffer, [[start, end], ...] each.
const buffered = (page) => page.evaluate(() => window.__buffers.map((b) => {
  const out = [];
  try {
    for (let i = 0; i < b.buffered.length; ++i) out.push([b.buffered.start(i), b.buffered.end(i)]);
  } catch (e) { /* removed from its media source */ }
  return out;
}));

// The first book's first video, opened from its list, playing.
async function openVideo(page, lang, setup) {
  await page.evaluateOnNewDocument(watchBuffers);
  if (setup) await page.evaluateOnNewDocument(setup);
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen');
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3');
  await tapNode(page, 'Card');
  await waitScreen(page, 'QRReaderScene');
  await drag(page, 206, 890, 206, 300);
  await new Promise((r) => setTimeout(r, 1200));
  await tapNode(page, 'Badge');
  await waitLog(page, 'Done Preparing Video', { timeout: 20000 });
  await page.waitForFunction(() => !document.querySelector('video.bc-video').paused, { timeout: 10000 });
}

test('the video element is the picture, under the canvas at its box, and the app does not draw its frames', async () => {
  const browser = await cameraBrowser();
  try {
    for (const lang of ['uz-UZ', 'ja-JP']) {
      const page = await phonePage(browser, lang);
      await openVideo(page, lang);
      const v = await element(page);
      assert.ok(v.shown, `${lang}: the element is not shown`);
      // Fitted upright across the phone's width, at the picture's own shape.
      const size = await page.evaluate(() => {
        const video = document.querySelector('video.bc-video');
        return { w: video.videoWidth, h: video.videoHeight };
      });
      assert.ok(Math.abs(v.box.x) < 1 && Math.abs(v.box.w - 412) < 1, `${lang}: not across the width: ${JSON.stringify(v.box)}`);
      assert.ok(Math.abs(v.box.h - 412 * size.h / size.w) < 2, `${lang}: not at the picture's shape ${JSON.stringify(size)}: ${JSON.stringify(v.box)}`);
      const order = await page.evaluate(() => {
        const video = document.querySelector('video.bc-video');
        return video.compareDocumentPosition(document.getElementById('canvas')) & Node.DOCUMENT_POSITION_FOLLOWING;
      });
      assert.ok(order, `${lang}: the element is not under the canvas`);

      const first = await shot(page, art, `picture-${lang}`);
      const mid = { x: v.box.x + 150, y: v.box.y + v.box.h / 2 - 20, w: 110, h: 40 };
      expectColour(first, mid, BOOK_COLOUR, 30, `${lang}: the picture's centre`);
      expectColour(first, { x: 150, y: v.box.y - 90, w: 110, h: 60 }, [0, 0, 0], 24, `${lang}: black above the picture`);
      expectColour(first, { x: 150, y: v.box.y + v.box.h + 30, w: 110, h: 60 }, [0, 0, 0], 24, `${lang}: black below it`);
      expectInk(first, { x: 40, y: v.box.y + 20, w: 330, h: 40 }, 'light', `${lang}: the title along the top of the picture`);
      // The controls are drawn over the view: the close button at the top right.
      expectInk(first, { x: 370, y: 20, w: 30, h: 30 }, 'light', `${lang}: the close button`);

      // While it plays, the element presents its frames and the app's loop
      // runs only for its clock and slider: far fewer frames than the video's.
      const counts = await page.evaluate(() => new Promise((resolve) => {
        const video = document.querySelector('video.bc-video');
        let presented = 0;
        const count = () => { presented++; video.requestVideoFrameCallback(count); };
        video.requestVideoFrameCallback(count);
        const before = Module.ccall('bc_frames_run', 'number', [], []);
        setTimeout(() => resolve({ presented, run: Module.ccall('bc_frames_run', 'number', [], []) - before }), 2000);
      }));
      assert.ok(counts.presented >= 10, `${lang}: the video presented only ${counts.presented} frames`);
      assert.ok(counts.run * 2 < counts.presented,
        `${lang}: the app ran ${counts.run} frames for ${counts.presented} video frames`);
      const later = await shot(page, art, `picture-${lang}-later`);
      expectApart(first, later, { x: 130, y: v.box.y + v.box.h - 45, w: 150, h: 30 }, 0.005, `${lang}: the video's clock`);

      // Closed: the element goes with the player.
      await tapNode(page, 'Close');
      await page.waitForFunction(() => !document.querySelector('video.bc-video'), { timeout: 10000 });
      await page.context_.close();
    }
  } finally {
    await browser.close();
  }
});

test('a double click or a double tap on the picture, or F11, makes the whole page full screen with the video, and again leaves it', async () => {
  const browser = await cameraBrowser();
  try {
    const page = await phonePage(browser, 'en-US');
    await openVideo(page, 'en-US');
    const fullScreen = () => page.evaluate(() => document.fullscreenElement === document.documentElement);
    assert.equal(await fullScreen(), false);

    await page.mouse.click(206, 450, { clickCount: 1 });
    await page.mouse.click(206, 450, { clickCount: 2 });
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 5000 });
    await waitLog(page, 'window: full screen');
    await new Promise((r) => setTimeout(r, 800));
    // A double click is two clicks: the video plays on.
    const v = await element(page);
    assert.ok(!v.paused && v.shown, `the video stopped or went in full screen: ${JSON.stringify(v)}`);
    const full = await shot(page, art, 'full-screen-en');
    expectColour(full, { x: v.box.x + 150, y: v.box.y + v.box.h / 2 - 20, w: 110, h: 40 }, BOOK_COLOUR, 30,
      'the picture in full screen');

    await page.mouse.click(206, 450, { clickCount: 1 });
    await page.mouse.click(206, 450, { clickCount: 2 });
    await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
    await waitLog(page, 'window: back to its own size');

    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 5000 });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });

    // A double tap on the picture, as a phone's reader does it.
    const doubleTap = async () => {
      await tap(page, 206, 450);
      await new Promise((r) => setTimeout(r, 120));
      await tap(page, 206, 450);
    };
    await doubleTap();
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 5000 });
    await new Promise((r) => setTimeout(r, 800));
    assert.ok(!(await element(page)).paused, 'the double tap left the video paused');
    await doubleTap();
    await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
    // Two taps far apart in time are a pause and a resume, not full screen.
    await tap(page, 206, 450);
    await new Promise((r) => setTimeout(r, 900));
    await tap(page, 206, 450);
    await new Promise((r) => setTimeout(r, 800));
    assert.equal(await fullScreen(), false, 'two slow taps made the page full screen');
  } finally {
    await browser.close();
  }
});

test('the source buffers keep a bounded stretch behind the playhead, and a replay reads the removed start again', async () => {
  const browser = await cameraBrowser();
  try {
    const page = await phonePage(browser, 'ru-RU');
    await openVideo(page, 'ru-RU');
    await page.evaluate(() => { Module.videoKeepBehindSeconds = 2; });
    await page.waitForFunction(() => document.querySelector('video.bc-video').currentTime > 6, { timeout: 20000 });
    const now = (await element(page)).time;
    const ranges = await buffered(page);
    assert.equal(ranges.length, 2, `not one picture and one audio buffer: ${JSON.stringify(ranges)}`);
    for (const r of ranges) {
      assert.ok(r.length > 0, `a buffer is empty: ${JSON.stringify(ranges)}`);
      // 2 s kept, and up to a fragment (2 s) more that held the cut point.
      assert.ok(r[0][0] > 0.5 && r[0][0] >= now - 2 - 2.5, `media far behind ${now.toFixed(2)} s is kept: ${JSON.stringify(ranges)}`);
    }
    // A seek back (the slider at 5%) to what was removed reads it again and plays on from there.
    await tap(page, 95 + 0.05 * (378 - 95), 860);
    await page.waitForFunction(() => {
      const v = document.querySelector('video.bc-video');
      return !v.paused && v.currentTime > 0.5 && v.currentTime < 3;
    }, { timeout: 10000 });
    const again = (await buffered(page)).slice(-2);
    assert.ok(again.every((r) => r.some(([s, e]) => s < 0.5 && e > 1)), `the start was not read again: ${JSON.stringify(again)}`);
    const first = await shot(page, art, 'seek-after-trim-ru');
    expectColour(first, { x: 150, y: 415, w: 110, h: 40 }, BOOK_COLOUR, 30, 'the picture after the seek back');
    await new Promise((r) => setTimeout(r, 600));
    expectApart(first, await shot(page, art, 'seek-after-trim-ru-later'), { x: 130, y: 560, w: 150, h: 30 }, 0.005,
      'the video\'s clock after the seek');
    // Played on to its end and replayed: the start plays again.
    await page.waitForFunction(() => document.querySelector('video.bc-video').ended, { timeout: 15000 });
    await new Promise((r) => setTimeout(r, 500));
    await tap(page, 206, 450); // the replay button
    await page.waitForFunction(() => {
      const v = document.querySelector('video.bc-video');
      return !v.paused && v.currentTime > 0.3 && v.currentTime < 3;
    }, { timeout: 10000 });
  } finally {
    await browser.close();
  }
});

test('a full source buffer (QuotaExceededError) is trimmed and the video plays to its end', async () => {
  const browser = await cameraBrowser();
  try {
    const page = await phonePage(browser, 'en-US');
    await openVideo(page, 'en-US', () => { window.__quotaSeconds = 7; });
    await page.waitForFunction(() => document.querySelector('video.bc-video').ended, { timeout: 30000 });
    const v = await element(page);
    assert.ok(v.time > 7.5 && !v.error, `the video did not reach its end: ${JSON.stringify(v)}`);
    assert.ok(await page.evaluate(() => window.__quotaErrors) > 0, 'the quota was never reached');
    await waitLog(page, 'The browser\'s buffer for the video is full');
    assert.ok(!page.log.some((l) => l.includes('could not be played')), 'the full buffer was reported as an error');
    await waitLog(page, 'Video ended');
  } finally {
    await browser.close();
  }
});

test('full screen refused for want of a touch is asked again at the next touch', async () => {
  const browser = await cameraBrowser();
  try {
    const page = await phonePage(browser, 'uz-UZ');
    // The browser refuses the first request, as one made away from a touch is.
    await page.evaluateOnNewDocument(() => {
      const ask = Element.prototype.requestFullscreen;
      window.__fullScreenAsked = 0;
      Element.prototype.requestFullscreen = function(...args) {
        if (window.__fullScreenAsked++ === 0) return Promise.reject(new TypeError('Permissions check failed'));
        return ask.apply(this, args);
      };
    });
    await openVideo(page, 'uz-UZ');
    // F11 held down: its keyup would be the next key, so the finger comes first.
    await page.keyboard.down('F11');
    await waitLog(page, 'window: full screen comes with the next touch, click or key');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await page.evaluate(() => !!document.fullscreenElement), false, 'full screen came without a touch');
    const from = page.log.length;
    await tap(page, 206, 200); // (a tap away from the controls: it also pauses the video)
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 5000 });
    await waitLog(page, 'window: full screen', { from });
    assert.equal(await page.evaluate(() => window.__fullScreenAsked), 2, 'not asked exactly once again');
    await page.keyboard.up('F11');
    assert.ok((await element(page)).shown, 'the picture went in full screen');
    // Asked again only once: a later touch does not ask.
    await tap(page, 206, 200);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => window.__fullScreenAsked), 2, 'a later touch asked again');
  } finally {
    await browser.close();
  }
});

test('the screens are the same whether the canvas is shown itself or through a copy of what each frame redrew', async () => {
  const browser = await cameraBrowser();
  try {
    const shots = {};
    for (const mode of ['webgl', 'copy']) {
      const page = await phonePage(browser, 'ja-JP');
      await page.evaluateOnNewDocument((m) => { window.bcCanvasShownBy = m; }, mode);
      await page.goto(server.origin + '/');
      await waitScreen(page, 'LanguageSelectionScreen');
      const copied = await page.evaluate(() => !!document.querySelector('canvas.bc-screen'));
      assert.equal(copied, mode === 'copy', `${mode}: the 2D canvas is ${copied ? '' : 'not '}there`);
      shots[`language-${mode}`] = await shotStill(page, art, `language-${mode}`);
      await tapNode(page, 'StartButton');
      await waitLog(page, 'Books shown in the list: 3');
      shots[`list-${mode}`] = await shotStill(page, art, `list-${mode}`);
      await tapNode(page, 'Card');
      await waitScreen(page, 'QRReaderScene');
      await drag(page, 206, 890, 206, 300);
      await new Promise((r) => setTimeout(r, 1200));
      await tapNode(page, 'Badge');
      await waitLog(page, 'Done Preparing Video', { timeout: 20000 });
      await page.waitForFunction(() => !document.querySelector('video.bc-video').paused, { timeout: 10000 });
      // Paused (Space), then taken back to the start (Left): the toggle and
      // the slider are redrawn as parts of the screen, over the same picture.
      await page.keyboard.press('Space');
      await page.waitForFunction(() => document.querySelector('video.bc-video').paused, { timeout: 5000 });
      await page.keyboard.press('ArrowLeft');
      await page.waitForFunction(() => {
        const v = document.querySelector('video.bc-video');
        return v.paused && !v.seeking && v.currentTime === 0;
      }, { timeout: 5000 }).catch(async () => {
        throw new Error(`${mode}: not paused at the start: ${JSON.stringify(await element(page))}`);
      });
      shots[`player-${mode}`] = await shotStill(page, art, `player-${mode}`);
      // After frames that redrew small parts only, the copy is what is shown.
      const shown = await page.evaluate(() => {
        const screen = document.querySelector('canvas.bc-screen');
        return screen && getComputedStyle(screen).visibility === 'visible';
      });
      assert.equal(!!shown, mode === 'copy', `${mode}: the 2D copy is ${shown ? '' : 'not '}what is shown`);
      await page.context_.close();
    }
    const all = { x: 0, y: 0, w: 412, h: 915 };
    for (const screen of ['language', 'list', 'player']) {
      expectAlike(shots[`${screen}-webgl`], shots[`${screen}-copy`], all, 0.002, `${screen}: the copy`);
    }
    // Where they differ at all, it is by rounding: the controls to the pixel.
    expectAlike(shots['player-webgl'], shots['player-copy'], { x: 0, y: 820, w: 412, h: 95 }, 0.001, 'player: the controls');
    expectAlike(shots['player-webgl'], shots['player-copy'], { x: 360, y: 10, w: 50, h: 50 }, 0.001, 'player: the close button');
  } finally {
    await browser.close();
  }
});
