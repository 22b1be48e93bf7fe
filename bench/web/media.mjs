// Media benchmark of the web app as a phone sees it (4x CPU throttling):
//  1. from the code in view to the first video frame: the QR screen's
//     camera (chromium's fake camera looking at a photographed page) gives
//     its first picture, the code is read, the video is fetched, fragmented
//     and fed to Media Source Extensions, and its first frame is in the
//     player ("Done Preparing Video"), against a plain page whose video
//     element plays the same file (src set to first frame presented).
//     Goal: at most 1.3x. Of that time, the part until "QR code read:" (the
//     camera's first pictures and their decodes in the QR worker).
//  2. CPU: the renderer's main-thread busy time per second (DevTools'
//     TaskDuration) of the QR screen with the camera on, and of the app
//     playing the video, against the plain page playing it. (The decoder's
//     thread, the camera pictures' worker and the browser's own media
//     threads are not in that figure.) With it, how many camera pictures
//     the app read per second on the QR screen (the decoding pace).
// NET=fast4g also slows the network to DevTools' "Fast 4G" (the page and
// its workers). Medians of RUNS runs (default 5), interleaved; TRACE=1 prints the app's
// timed log lines of each run (where the time to the first frame goes).
// With BC_WEB_BASE_SITE (another build's site, e.g. a copy of an older
// build/web/web) that build is measured too, in the same interleaved runs.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_PAGES, BC_WEB_PLAIN_SITE; RUNS, TRACE,
//   BC_WEB_BASE_SITE, NET
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { drag, launchBrowser, phonePage, startServer, tapNode, waitLog } from './lib.mjs';

const runs = Number(process.env.RUNS || 5);
const fast4g = PredefinedNetworkConditions['Fast 4G'];
const video = 'stars_over_samarkand_02.mp4';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bc-media-bench-'));

// A camera's view of the page around the code of "Video 2", and of its title (no code).
function cameraFile(name, crop, size) {
  const out = path.join(work, `${name}.y4m`);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-loop', '1', '-i',
    path.join(process.env.BC_WEB_PAGES, '01_stars_over_samarkand.png'), '-vf',
    `crop=${crop},scale=${size},perspective=60:30:W-20:0:0:H-10:W-70:H:sense=destination,` +
    'gblur=sigma=1.3,noise=alls=14:allf=t,format=yuv420p', '-t', '1', '-r', '10', out]);
  return out;
}

// Log lines with the page's own clock (ms), kept from the page's start.
async function timedPage(browser, lang) {
  const page = await phonePage(browser, lang);
  await page.evaluateOnNewDocument(() => {
    window.__lines = [];
    const log = console.log.bind(console);
    console.log = (...a) => { window.__lines.push([performance.now(), a.join(' ')]); log(...a); };
  });
  await page.cdp.send('Emulation.setCPUThrottlingRate', { rate: Number(process.env.CPU || 4) });
  if (process.env.NET === 'fast4g') {
    await page.cdp.send('Network.enable');
    await page.cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: fast4g.latency, downloadThroughput: fast4g.download, uploadThroughput: fast4g.upload,
    });
  }
  return page;
}
async function lineTime(page, text) {
  await waitLog(page, text, { timeout: 60000 });
  const t = await page.evaluate((s) => (window.__lines.find(([, l]) => l.includes(s)) || [])[0], text);
  if (t === undefined) throw new Error(`no timed line "${text}"`);
  return t;
}

// Main-thread busy ms per second over `seconds`.
async function busy(page, seconds) {
  await page.cdp.send('Performance.enable');
  const metric = async () => (await page.cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const a = await metric();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  return ((await metric()) - a) * 1000 / seconds;
}

async function appToFirstFrame(browser, server) {
  const page = await timedPage(browser, 'en-US');
  await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded', timeout: 60000 });
  await waitLog(page, 'Frame drawn: LanguageSelectionScreen', { timeout: 60000 });
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { timeout: 60000 });
  await tapNode(page, 'Card');
  const inView = await lineTime(page, 'camera: the rear camera gives');
  const first = await lineTime(page, 'Done Preparing Video');
  const read = await lineTime(page, 'QR code read:');
  const lines = await page.evaluate(() => window.__lines.map(([t, l]) => t.toFixed(0) + ' ' + l).filter((l) => !/Frame drawn|GL Driver/.test(l)));
  if (process.env.TRACE) console.log(lines.slice(-16).join('\n'));
  const playing = await busy(page, 3);
  await page.context_.close();
  return { ms: first - inView, read: read - inView, playing };
}

async function appQrScreen(browser, server) {
  const page = await timedPage(browser, 'en-US');
  await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded', timeout: 60000 });
  await waitLog(page, 'Frame drawn: LanguageSelectionScreen', { timeout: 60000 });
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { timeout: 60000 });
  await tapNode(page, 'Card');
  await lineTime(page, 'camera: the rear camera gives');
  // Pictures the app read meanwhile (a build that has the count).
  const grabs = () => page.evaluate(() => (Module.bcCamera && Module.bcCamera.stats ? Module.bcCamera.stats.grabs : NaN));
  const before = await grabs();
  const scanning = await busy(page, 3);
  const perSecond = (await grabs() - before) / 3;
  await page.context_.close();
  return { busy: scanning, perSecond };
}

async function plain(browser, server) {
  const page = await timedPage(browser, 'en-US');
  await page.goto(`${server.origin}/plain-video.html?v=/public/files/${video}`, { waitUntil: 'domcontentloaded', timeout: 60000 });
  const line = await page.evaluate(() => new Promise((resolve) => {
    const look = () => {
      const hit = window.__lines.find(([, l]) => l.startsWith('plain: '));
      if (hit) resolve(hit[1]); else setTimeout(look, 20);
    };
    look();
  }));
  const m = /first frame ([\d.]+)/.exec(line);
  if (!m) throw new Error(line);
  const playing = await busy(page, 3);
  await page.context_.close();
  return { ms: Number(m[1]), playing };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const app = await startServer();
const plainServer = await startServer({ site: process.env.BC_WEB_PLAIN_SITE });
const base = process.env.BC_WEB_BASE_SITE ? await startServer({ site: process.env.BC_WEB_BASE_SITE }) : null;
const fakeCamera = (file) => ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  `--use-file-for-fake-video-capture=${file}`, '--autoplay-policy=no-user-gesture-required'];
const withCode = await launchBrowser({ args: fakeCamera(cameraFile('code', '500:890:371:169', '720:1280')) });
const noCode = await launchBrowser({ args: fakeCamera(cameraFile('title', '1240:560:0:0', '1280:720')) });
try {
  const r = { app: [], appRead: [], appPlaying: [], plain: [], plainPlaying: [], qr: [], qrGrabs: [], base: [], baseRead: [],
    basePlaying: [], baseQr: [] };
  for (let i = 0; i < runs; i++) {
    const p = await plain(withCode, plainServer);
    r.plain.push(p.ms); r.plainPlaying.push(p.playing);
    if (base) {
      const b = await appToFirstFrame(withCode, base);
      r.base.push(b.ms); r.baseRead.push(b.read); r.basePlaying.push(b.playing);
      const bq = await appQrScreen(noCode, base);
      r.baseQr.push(bq.busy);
    }
    const a = await appToFirstFrame(withCode, app);
    r.app.push(a.ms); r.appRead.push(a.read); r.appPlaying.push(a.playing);
    const q = await appQrScreen(noCode, app);
    r.qr.push(q.busy); r.qrGrabs.push(q.perSecond);
  }
  const f = (x) => x.toFixed(0);
  console.log(`CPU ${process.env.CPU || 4}x slower${process.env.NET === 'fast4g' ? ', Fast 4G network' : ''}; ` +
    `medians of ${runs} runs`);
  console.log(`plain video element: ${f(median(r.plain))} ms from src to the first frame; ` +
    `playing: ${f(median(r.plainPlaying))} ms busy per s`);
  console.log(`app: ${f(median(r.app))} ms from the code in view to the first video frame ` +
    `(${(median(r.app) / median(r.plain)).toFixed(2)}x the plain page; goal <= 1.3x: ` +
    `${median(r.app) / median(r.plain) <= 1.3 ? 'met' : 'NOT met'}); of which ${f(median(r.appRead))} ms ` +
    'until the code was read (the first pictures and their decodes in the worker)');
  console.log(`app playing: ${f(median(r.appPlaying))} ms busy per s ` +
    `(${(median(r.appPlaying) / median(r.plainPlaying)).toFixed(2)}x the plain page)`);
  console.log(`app QR screen, camera on: ${f(median(r.qr))} ms busy per s ` +
    `(${(median(r.qr) / median(r.plainPlaying)).toFixed(2)}x the plain page playing; ` +
    `${median(r.qrGrabs).toFixed(1)} camera pictures read per s)`);
  if (base) {
    console.log(`baseline build: ${f(median(r.base))} ms from the code in view to the first video frame ` +
      `(${(median(r.base) / median(r.plain)).toFixed(2)}x the plain page; this build ` +
      `${(median(r.app) / median(r.base)).toFixed(2)}x the baseline), of which ${f(median(r.baseRead))} ms to ` +
      `the code read (this build ${(median(r.appRead) / median(r.baseRead)).toFixed(2)}x); playing ${f(median(r.basePlaying))} ms ` +
      `busy per s; QR screen ${f(median(r.baseQr))} ms busy per s (this build ` +
      `${(median(r.qr) / median(r.baseQr)).toFixed(2)}x the baseline)`);
  }
} finally {
  await withCode.close();
  await noCode.close();
  await app.stop();
  await plainServer.stop();
  if (base) await base.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
