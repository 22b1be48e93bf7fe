// The web app's page as a browser meets it: a browser that lacks what the
// app needs gets a plain page saying what is missing, in the four
// languages (the reader's first); the frame loop runs only while something
// changes; the page's files come compressed and cross-origin isolated.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_ARTIFACTS: see lib.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  ACCENT, PHONE, artifactsDir, expectColour, launchBrowser, mark, nodeBox, phonePage, shot, shotStill, startServer, tap, waitLog,
  waitScreen,
} from './lib.mjs';

let server;
let browser;
const art = artifactsDir('page');

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a browser without WebAssembly, WebGL or storage gets a plain page in the four languages', async () => {
  const cases = [
    { what: 'WebAssembly', lang: 'ru-RU', first: 'ru', take: () => { delete window.WebAssembly; }, words: 'WebAssembly' },
    {
      what: 'WebGL', lang: 'ja-JP', first: 'ja', words: 'WebGL',
      take: () => {
        const get = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return /webgl/.test(kind) ? null : get.call(this, kind, ...rest);
        };
      },
    },
    { what: 'storage', lang: 'uz-UZ', first: 'uz', take: () => { Object.defineProperty(window, 'indexedDB', { value: undefined }); }, words: 'ma’lumot' },
  ];
  for (const c of cases) {
    const page = await phonePage(browser, c.lang);
    await page.evaluateOnNewDocument(c.take);
    await page.goto(server.origin + '/');
    await waitLog(page, 'Web app cannot start');
    const paragraphs = await page.$$eval('#notice p', (ps) => ps.map((p) => ({ lang: p.lang, text: p.textContent })));
    assert.equal(paragraphs.length, 4, `${c.what}: four languages`);
    assert.deepEqual(paragraphs.map((p) => p.lang).sort(), ['en', 'ja', 'ru', 'uz'], `${c.what}: the four languages`);
    assert.equal(paragraphs[0].lang, c.first, `${c.what}: the reader's language first`);
    assert.ok(paragraphs[0].text.includes(c.words), `${c.what}: "${paragraphs[0].text}" says what is missing`);
    assert.ok(!page.log.some((l) => l.includes('Screen loaded')), `${c.what}: the app did not start`);
    await shot(page, art, `missing-${c.what}`);
    await page.context_.close();
  }
});

test('the loop stops while nothing changes and an input wakes it', async () => {
  const page = await phonePage(browser, 'en-US');
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen');
  const frames = () => page.evaluate(() => Module.ccall('bc_frames_run', 'number', [], []));
  // Once the first screen stands still, frames stop.
  let before = await frames();
  for (let i = 0; i < 20; i++) {
    await new Promise((r) => setTimeout(r, 300));
    const now = await frames();
    if (now === before) break;
    before = now;
  }
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(await frames(), before, 'frames ran on a still screen');
  // A touch wakes the loop: the dropdown opens.
  const from = mark(page);
  const dd = await nodeBox(page, 'LanguageDropdown');
  await tap(page, dd.x + dd.w / 2, dd.y + dd.h / 2);
  await waitLog(page, 'Frame drawn: LanguageSelectionScreen', { from });
  assert.ok((await frames()) > before, 'the touch ran no frame');
  await page.context_.close();
});

test("the page's files come compressed and cross-origin isolated", async () => {
  const page = await phonePage(browser, 'en-US');
  const responses = [];
  page.on('response', (r) => responses.push(r));
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen');
  assert.equal(await page.evaluate(() => window.crossOriginIsolated), true, 'the page is cross-origin isolated');
  for (const name of ['/', '/bookcompanion.js', '/bookcompanion.wasm']) {
    const r = responses.find((x) => new URL(x.url()).pathname === name);
    assert.ok(r, `no response for ${name}`);
    assert.ok(['br', 'gzip'].includes(r.headers()['content-encoding']), `${name} is not compressed`);
  }
  const wasm = responses.find((x) => x.url().endsWith('.wasm'));
  assert.equal(wasm.headers()['content-type'], 'application/wasm');
  await page.context_.close();
});

test('the screen follows the phone when it turns', async () => {
  const page = await phonePage(browser, 'en-US');
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen');
  const upright = await nodeBox(page, 'StartButton');
  await page.setViewport({ ...PHONE, width: PHONE.height, height: PHONE.width });
  // The canvas takes one pixel per device pixel of the turned page, and the layout follows.
  const expected = [Math.floor(PHONE.height * PHONE.deviceScaleFactor), Math.floor(PHONE.width * PHONE.deviceScaleFactor)];
  let canvas;
  let turned;
  for (let i = 0; i < 50; i++) {
    canvas = await page.$eval('#canvas', (c) => [c.width, c.height]);
    turned = await nodeBox(page, 'StartButton');
    if (canvas[0] === expected[0] && canvas[1] === expected[1] && turned.w !== upright.w) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(canvas, expected, 'the canvas did not take the turned size');
  assert.notEqual(turned.w, upright.w, 'the layout did not follow');
  const png = await shotStill(page, art, 'turned');
  assert.equal(png.width, Math.round(PHONE.height * PHONE.deviceScaleFactor), 'the picture is the turned page');
  expectColour(png, { x: 20, y: 10, w: 100, h: 20 }, ACCENT, 24, 'the header of the turned screen');
  await page.context_.close();
});

test('with a mouse (a browser without touch) a click starts the app', async () => {
  const page = await phonePage(browser, 'en-US');
  await page.setViewport({ width: 540, height: 960, deviceScaleFactor: 1, isMobile: false, hasTouch: false });
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen');
  const from = mark(page);
  const start = await nodeBox(page, 'StartButton');
  await page.mouse.click(start.x + start.w / 2, start.y + start.h / 2);
  await waitScreen(page, 'BookSelectionScene', from);
  // The browser's Back goes where the back key goes.
  const back = mark(page);
  await page.evaluate(() => history.back());
  await waitScreen(page, 'LanguageSelectionScreen', back);
  await page.context_.close();
});

test('Back on the first screen leaves the page, as a phone leaves an app at its first screen', async () => {
  const page = await phonePage(browser, 'en-US');
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen');
  await page.evaluate(() => history.back());
  // The page's own history entry goes first (within the page), then the page itself.
  for (let i = 0; i < 100 && page.url() !== 'about:blank'; i++) await new Promise((r) => setTimeout(r, 100));
  assert.equal(page.url(), 'about:blank', 'Back kept the reader on the first screen');
  await page.context_.close();
});
