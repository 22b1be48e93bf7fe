// Browser tests' support: the real web app served by web-server on
// loopback, Debian's chromium headless driven by puppeteer-core as a phone
// (412x915 CSS pixels at device pixel ratio 2.625, touch, a mobile user
// agent), the app's log lines read from the console, and checks of boxes of
// its screenshots (in CSS pixels) as the desktop end-to-end checks do.

import puppeteer from 'puppeteer-core';
import { PNG } from 'pngjs';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const PHONE = { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
export const MOBILE_UA =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36';
// The app's colours (scenes/Theme.cpp).
export const ACCENT = [31, 111, 120];
export const CREAM = [251, 246, 238];

const env = {
  server: process.env.BC_WEB_SERVER,   // build/test/tools/web-server/web-server
  site: process.env.BC_WEB_SITE,       // build/web/web
  content: process.env.BC_WEB_CONTENT, // build/test/content/sample/files
  artifacts: process.env.BC_WEB_ARTIFACTS || fs.mkdtempSync(path.join(os.tmpdir(), 'bc-web-')),
  chromium: process.env.BC_CHROMIUM || '/usr/bin/chromium',
};

export function artifactsDir(name) {
  const dir = path.join(env.artifacts, name);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Starts web-server on a free loopback port; resolves with { origin, stop,
// bytesSent() } (body bytes sent so far, from its request log).
export async function startServer({ site = env.site } = {}) {
  for (const [key, value] of Object.entries({ BC_WEB_SERVER: env.server, BC_WEB_SITE: site, BC_WEB_CONTENT: env.content })) {
    if (!value || !fs.existsSync(value)) throw new Error(`${key} is not set to an existing path (got ${value})`);
  }
  // A random preferred port; the server takes a free one when it is taken, and says which.
  const child = spawn(env.server, ['--host', '127.0.0.1', '--port', String(20000 + Math.floor(Math.random() * 20000)),
    '--site', site, '--root', env.content], { stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  child.stderr.on('data', (d) => lines.push(...String(d).split('\n').filter(Boolean)));
  const origin = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('web-server did not start: ' + lines.join('\n'))), 10000);
    child.stdout.on('data', (d) => {
      out += String(d);
      const m = out.match(/Open (http:\/\/[^/]+)\/ in a browser/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`web-server exited (${code}): ${lines.join('\n')}`)); });
  });
  return {
    origin,
    requests: lines,
    // "content-server: GET /path 200 BYTES" per request.
    bytesSent: () => lines.reduce((n, l) => n + (Number((l.match(/^content-server: \S+ \S+ \d+ (\d+)/) || [])[1]) || 0), 0),
    stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGTERM'); }),
  };
}

// Debian's chromium, headless, with a fresh profile; `args`: more of its flags.
export async function launchBrowser({ args: extra = [] } = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bc-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`,
    // WebGL on the software rasteriser, as on a machine without a GPU.
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', ...extra];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: env.chromium, headless: true, args, protocolTimeout: 60000 });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); fs.rmSync(userDataDir, { recursive: true, force: true }); };
  return browser;
}

// A phone's page in its own browser context (fresh storage), the browser's
// language `lang` (e.g. "ru-RU"); the console's lines are kept on page.log.
export async function phonePage(browser, lang, { context } = {}) {
  const ctx = context || await browser.createBrowserContext();
  const page = await ctx.newPage();
  page.log = [];
  page.on('console', (msg) => page.log.push(msg.text()));
  page.on('pageerror', (err) => page.log.push('page error: ' + err.message));
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setUserAgentOverride', { userAgent: MOBILE_UA, acceptLanguage: lang, platform: 'Linux armv8l' });
  await cdp.send('Emulation.setLocaleOverride', { locale: lang });
  await page.setViewport(PHONE);
  page.cdp = cdp;
  page.context_ = ctx;
  return page;
}

// Where the log stands now: a wait after it sees only what came later.
export function mark(page) { return page.log.length; }

// Waits for a line holding `text` (or matching a RegExp) at or after `from`;
// resolves with the mark just after it.
export async function waitLog(page, text, { from = 0, timeout = 30000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const i = page.log.findIndex((l, at) => at >= from && (text instanceof RegExp ? text.test(l) : l.includes(text)));
    if (i >= 0) return i + 1;
    if (Date.now() > deadline) {
      throw new Error(`no log line "${text}" within ${timeout} ms; the log:\n` + page.log.slice(-40).join('\n'));
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

export function countLog(page, text, from = 0) {
  return page.log.slice(from).filter((l) => l.includes(text)).length;
}

// Waits for a screen to be loaded and drawn.
export async function waitScreen(page, name, from = 0) {
  await waitLog(page, `Screen loaded: ${name}`, { from });
  await waitLog(page, `Frame drawn: ${name}`, { from });
}

// The box of an active UI node in CSS pixels, { x, y, w, h, scale } (scale: CSS pixels per reference pixel).
export async function nodeBox(page, name) {
  const text = await page.evaluate((n) => Module.ccall('bc_node_box', 'string', ['string'], [n]), name);
  if (!text) throw new Error(`no node ${name} on the screen`);
  const [x, y, w, h, scale] = text.split(' ').map(Number);
  return { x, y, w, h, scale };
}

export function centre(box) { return { x: box.x + box.w / 2, y: box.y + box.h / 2 }; }

export async function tap(page, x, y) {
  await page.touchscreen.tap(x, y);
}

export async function tapNode(page, name) {
  const c = centre(await nodeBox(page, name));
  await tap(page, c.x, c.y);
}

// A finger pressed at the first point, moved in steps to the second, lifted.
export async function drag(page, x1, y1, x2, y2, steps = 20) {
  await page.touchscreen.touchStart(x1, y1);
  for (let i = 1; i <= steps; i++) {
    await page.touchscreen.touchMove(x1 + ((x2 - x1) * i) / steps, y1 + ((y2 - y1) * i) / steps);
    await new Promise((r) => setTimeout(r, 16));
  }
  await page.touchscreen.touchEnd();
}

// A screenshot saved as DIR/NAME.png; returns the decoded picture.
export async function shot(page, dir, name) {
  // Two display refreshes: the frame the log announced is composited.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const file = path.join(dir, `${name}.png`);
  await page.screenshot({ path: file });
  const png = PNG.sync.read(fs.readFileSync(file));
  png.file = file;
  return png;
}

// A screenshot once the screen stands still (two in a row alike), for
// screens whose changes are not each announced (a box that slides in).
export async function shotStill(page, dir, name, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let last = await shot(page, dir, name);
  for (;;) {
    await new Promise((r) => setTimeout(r, 250));
    const next = await shot(page, dir, name);
    if (Buffer.compare(next.data, last.data) === 0) return next;
    if (Date.now() > deadline) throw new Error(`the screen did not stand still for ${name}`);
    last = next;
  }
}

// The picture's pixels in a box of CSS pixels.
function* pixels(png, box) {
  const s = PHONE.deviceScaleFactor;
  const x0 = Math.max(0, Math.round(box.x * s)), y0 = Math.max(0, Math.round(box.y * s));
  const x1 = Math.min(png.width, Math.round((box.x + box.w) * s)), y1 = Math.min(png.height, Math.round((box.y + box.h) * s));
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = (y * png.width + x) * 4;
      yield [png.data[i], png.data[i + 1], png.data[i + 2]];
    }
  }
}

export function meanColour(png, box) {
  const sum = [0, 0, 0];
  let n = 0;
  for (const p of pixels(png, box)) { sum[0] += p[0]; sum[1] += p[1]; sum[2] += p[2]; n++; }
  if (!n) throw new Error(`box ${JSON.stringify(box)} is outside the picture`);
  return sum.map((v) => v / n);
}

export function expectColour(png, box, rgb, tolerance, what) {
  const m = meanColour(png, box);
  if (m.some((v, i) => Math.abs(v - rgb[i]) > tolerance)) {
    throw new Error(`${what}: mean colour ${m.map(Math.round)} is not ${rgb} (±${tolerance}) in ${png.file}`);
  }
}

// The fraction of the box's pixels that are dark (below 45% grey) or light (above 80%).
export function inkFraction(png, box, kind) {
  let n = 0, ink = 0;
  for (const [r, g, b] of pixels(png, box)) {
    const grey = (r + g + b) / 3 / 255;
    n++;
    if (kind === 'dark' ? grey < 0.45 : grey > 0.8) ink++;
  }
  return n ? ink / n : 0;
}

export function expectInk(png, box, kind, what, min = 0.01) {
  const f = inkFraction(png, box, kind);
  if (f < min) throw new Error(`${what}: no ${kind} ink (${(f * 100).toFixed(2)}%) in ${png.file}`);
}

// The mean difference (0..1) of two pictures over the same box.
export function boxDistance(a, b, box) {
  const pa = [...pixels(a, box)], pb = [...pixels(b, box)];
  let d = 0;
  for (let i = 0; i < pa.length; i++) d += Math.abs(pa[i][0] - pb[i][0]) + Math.abs(pa[i][1] - pb[i][1]) + Math.abs(pa[i][2] - pb[i][2]);
  return d / (pa.length * 3 * 255);
}

export function expectApart(a, b, box, min, what) {
  const d = boxDistance(a, b, box);
  if (d < min) throw new Error(`${what}: ${a.file} and ${b.file} are alike (${d.toFixed(4)} < ${min})`);
}

export function expectAlike(a, b, box, max, what) {
  const d = boxDistance(a, b, box);
  if (d > max) throw new Error(`${what}: ${a.file} and ${b.file} differ (${d.toFixed(4)} > ${max})`);
}

// Reference cuts (tests/web/references/NAME.png): a box of a screen as it
// was looked at and found right. BC_WEB_CUT_REFERENCES=1 writes them anew
// from the run (look at them before committing them).
const references = process.env.BC_WEB_REFERENCES || new URL('./references/', import.meta.url).pathname;

function cut(png, box) {
  const s = PHONE.deviceScaleFactor;
  const x0 = Math.round(box.x * s), y0 = Math.round(box.y * s);
  const w = Math.min(png.width - x0, Math.round(box.w * s)), h = Math.min(png.height - y0, Math.round(box.h * s));
  const out = new PNG({ width: w, height: h });
  for (let y = 0; y < h; y++) png.data.copy(out.data, y * w * 4, ((y0 + y) * png.width + x0) * 4, ((y0 + y) * png.width + x0 + w) * 4);
  return out;
}

// The mean difference (0..1) of a box of the screen from the reference cut NAME.
export function referenceDistance(png, box, name, { write = false } = {}) {
  const piece = cut(png, box);
  const file = path.join(references, `${name}.png`);
  if (write && process.env.BC_WEB_CUT_REFERENCES) {
    fs.mkdirSync(references, { recursive: true });
    fs.writeFileSync(file, PNG.sync.write(piece));
    return 0;
  }
  const ref = PNG.sync.read(fs.readFileSync(file));
  if (ref.width !== piece.width || ref.height !== piece.height) return 1;
  let d = 0;
  for (let i = 0; i < ref.data.length; i += 4) {
    d += Math.abs(ref.data[i] - piece.data[i]) + Math.abs(ref.data[i + 1] - piece.data[i + 1]) + Math.abs(ref.data[i + 2] - piece.data[i + 2]);
  }
  return d / ((ref.data.length / 4) * 3 * 255);
}

export function expectLikeReference(png, box, name, max, what) {
  const d = referenceDistance(png, box, name, { write: true });
  if (d > max) throw new Error(`${what}: ${png.file} is not like the reference ${name} (${d.toFixed(4)} > ${max})`);
}

export function expectUnlikeReference(png, box, name, min, what) {
  const d = referenceDistance(png, box, name);
  if (!process.env.BC_WEB_CUT_REFERENCES && d < min) throw new Error(`${what}: ${png.file} is like the reference ${name} (${d.toFixed(4)} < ${min})`);
}
