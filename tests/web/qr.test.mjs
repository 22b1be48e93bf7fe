// The web app's QR decoding, which runs in a worker program of its own
// (bookcompanion-qr.js/.wasm): the app's first screen does not wait for
// it, it is fetched once that screen is drawn (before any camera, so that
// the first camera picture finds it ready), and chromium's fake camera's
// code is read through it;
// a decoder that cannot be fetched says so in the log, leaves the reader on
// the camera's screen, is tried again a while later (not at every camera
// frame), and reads the code once it can be fetched.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_ARTIFACTS: see lib.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  artifactsDir, countLog, expectInk, launchBrowser, mark, nodeBox, phonePage, shot, startServer, tapNode, waitLog,
  waitScreen,
} from './lib.mjs';

const art = artifactsDir('qr');
const pages = path.resolve(process.env.BC_WEB_CONTENT || '.', '../pages');
const DECODER = /^content-server: GET \/bookcompanion-qr\.(js|wasm) /;

// The page around the code of "Video 2" as a phone's camera sees it.
let camera;

before(() => {
  camera = path.join(art, 'page-code-2.y4m');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-loop', '1', '-i',
    path.join(pages, '01_stars_over_samarkand.png'), '-vf',
    'crop=500:890:371:169,scale=720:1280,gblur=sigma=1,noise=alls=10:allf=t,format=yuv420p',
    '-t', '1', '-r', '10', camera]);
});

function cameraBrowser() {
  return launchBrowser({
    args: ['--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${camera}`,
      '--use-fake-ui-for-media-stream'],
  });
}

const decoderRequests = (server) => server.requests.filter((l) => DECODER.test(l));

// A copy of the site without its service worker, whose install fetches
// every file of the app (the decoder too) once the app runs: the server's
// log then shows the page's own fetches only.
function siteWithoutWorker() {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'bc-web-site-'));
  fs.cpSync(process.env.BC_WEB_SITE, site, { recursive: true });
  for (const f of fs.readdirSync(site).filter((f) => f.startsWith('sw.js'))) fs.rmSync(path.join(site, f));
  return site;
}

async function openFirstBook(page, from) {
  await waitScreen(page, 'LanguageSelectionScreen', from);
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { from });
  await tapNode(page, 'Card');
  await waitScreen(page, 'QRReaderScene', from);
}

test('the decoder is fetched after the first screen, before any camera, and reads the code', async () => {
  const site = siteWithoutWorker();
  const server = await startServer({ site });
  const browser = await cameraBrowser();
  try {
    for (const lang of ['ja-JP', 'ru-RU']) {
      const page = await phonePage(browser, lang);
      const from = mark(page);
      const before = decoderRequests(server).length;
      await page.goto(server.origin + '/');
      const drawn = await waitLog(page, 'Frame drawn: LanguageSelectionScreen', { from });
      const started = await waitLog(page, "Web app: the code reader's worker starts", { from, timeout: 20000 });
      assert.ok(started > drawn, `${lang}: the decoder started before the first screen was drawn:\n${page.log.join('\n')}`);
      // Its program comes with no camera open.
      const deadline = Date.now() + 20000;
      while (!decoderRequests(server).slice(before).some((l) => / 200 /.test(l) && l.includes('.wasm'))) {
        assert.ok(Date.now() < deadline, `${lang}: no decoder fetched without a camera: ${decoderRequests(server)}`);
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.equal(countLog(page, 'camera:', from), 0, `${lang}: a camera was opened on the first screen`);
      await tapNode(page, 'StartButton');
      await waitLog(page, 'Books shown in the list: 3', { from });
      await tapNode(page, 'Card');
      await waitScreen(page, 'QRReaderScene', from);
      await waitLog(page, 'QR code read: stars_over_samarkand_02.mp4', { from, timeout: 20000 });
      assert.equal(countLog(page, 'QR decode', from), 0, `${lang}: a decode failed:\n${page.log.join('\n')}`);
      // One worker for the page: the camera finds the one already started.
      assert.equal(countLog(page, "Web app: the code reader's worker starts", from), 1, `${lang}: a second decoder started`);
      await page.context_.close();
    }
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(site, { recursive: true, force: true });
  }
});

test('where pictures cannot be read in a worker, the page reads them itself, at the same pace, and the code is read', async () => {
  const server = await startServer();
  const browser = await cameraBrowser();
  try {
    const page = await phonePage(browser, 'ru-RU');
    const from = mark(page);
    await page.goto(server.origin + '/');
    await waitScreen(page, 'LanguageSelectionScreen', from);
    // As a browser without VideoFrame or a worker's 2D canvas.
    await page.evaluate(() => { Module.bcCamera.forceOnPage = true; });
    await tapNode(page, 'StartButton');
    await waitLog(page, 'Books shown in the list: 3', { from });
    await tapNode(page, 'Card');
    await waitScreen(page, 'QRReaderScene', from);
    await waitLog(page, 'QR code read: stars_over_samarkand_02.mp4', { from, timeout: 20000 });
    const stats = await page.evaluate(() => ({ ...Module.bcCamera.stats }));
    assert.ok(stats.onPage >= 1 && stats.inWorker === 0, `pictures read: ${JSON.stringify(stats)}`);
    await page.context_.close();
  } finally {
    await browser.close();
    await server.stop();
  }
});

test('a decoder that cannot be fetched says so, is tried again later, and then reads the code', async () => {
  // The site without the decoder's program (as when a connection drops).
  const site = siteWithoutWorker();
  const held = fs.mkdtempSync(path.join(os.tmpdir(), 'bc-web-held-'));
  const wasm = fs.readdirSync(site).filter((f) => f.startsWith('bookcompanion-qr.wasm'));
  for (const f of wasm) fs.renameSync(path.join(site, f), path.join(held, f));
  const server = await startServer({ site });
  const browser = await cameraBrowser();
  try {
    const page = await phonePage(browser, 'en-US');
    let from = mark(page);
    await page.goto(server.origin + '/');
    await openFirstBook(page, from);
    await waitLog(page, /QR decode: the decoder (stopped|could not be loaded)/, { from, timeout: 20000 });
    const failed = await shot(page, art, 'decoder-missing-en');
    // The reader still sees the camera's screen, with its header.
    expectInk(failed, await nodeBox(page, 'TopBar'), 'light', 'the QR screen\'s header');
    // Tries are at least 5 s apart: 3 s of camera frames (15 of them) cost at
    // most one more try, two fetches (the streaming one, then the plain one),
    // however slow the machine was to get here.
    const wasmRequests = () => decoderRequests(server).filter((l) => l.includes('.wasm')).length;
    const before = wasmRequests();
    assert.ok(before >= 1, 'the decoder was never asked for');
    await new Promise((r) => setTimeout(r, 3000));
    const during = wasmRequests() - before;
    assert.ok(during <= 2, `the decoder was asked for ${during} more times in 3 s`);
    assert.equal(countLog(page, 'QR code read:', from), 0, 'a code was read with no decoder');

    // Back on the network: the next try reads the code, on the same screen.
    for (const f of wasm) fs.renameSync(path.join(held, f), path.join(site, f));
    await waitLog(page, 'QR code read: stars_over_samarkand_02.mp4', { from, timeout: 20000 });
    await page.context_.close();
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(site, { recursive: true, force: true });
    fs.rmSync(held, { recursive: true, force: true });
  }
});

test('after one visit the camera reads a code with the server gone', async () => {
  const server = await startServer();
  let stopped = false;
  const browser = await cameraBrowser();
  try {
    const page = await phonePage(browser, 'uz-UZ');
    let from = mark(page);
    await page.goto(server.origin + '/');
    await waitScreen(page, 'LanguageSelectionScreen', from);
    // The service worker keeps the app's files, the decoder's among them.
    await page.waitForFunction(() => !!navigator.serviceWorker.controller, { timeout: 60000 });
    await server.stop();
    stopped = true;
    await page.cdp.send('Network.enable');
    await page.cdp.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    from = mark(page);
    await page.reload();
    await openFirstBook(page, from);
    await waitLog(page, 'QR code read: stars_over_samarkand_02.mp4', { from, timeout: 20000 });
    assert.equal(countLog(page, 'QR decode', from), 0, `a decode failed offline:\n${page.log.join('\n')}`);
    await page.context_.close();
  } finally {
    await browser.close();
    if (!stopped) await server.stop();
  }
});
