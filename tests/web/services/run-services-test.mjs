// Runs the web services' browser tests: starts the test content server,
// drives Debian's chromium headless through puppeteer-core, runs each suite
// of the test page (ServicesTest.cpp) and fails when a case fails, a suite
// does not end, or the page throws.
//
//   node run-services-test.mjs SERVER_BINARY PAGE_DIR

import {spawn} from 'node:child_process';
import {createInterface} from 'node:readline';
import puppeteer from 'puppeteer-core';

const [serverBinary, pageDir] = process.argv.slice(2);
if (!serverBinary || !pageDir) {
  console.error('usage: node run-services-test.mjs SERVER_BINARY PAGE_DIR');
  process.exit(2);
}

const server = spawn(serverBinary, [pageDir], {stdio: ['pipe', 'pipe', 'inherit']});
const port = await new Promise((resolve, reject) => {
  const lines = createInterface({input: server.stdout});
  lines.on('line', (line) => { const m = /^PORT (\d+)$/.exec(line); if (m) resolve(Number(m[1])); });
  server.on('exit', (code) => reject(new Error('the test server ended (' + code + ')')));
  setTimeout(() => reject(new Error('the test server did not start')), 10000);
});
const origin = `http://127.0.0.1:${port}`;
const base = `${origin}/public/files/`;

const browser = await puppeteer.launch({
  executablePath: process.env.BC_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-dev-shm-usage', '--no-first-run'],
});

let failures = 0;
const fail = (text) => { failures++; console.log('FAIL ' + text); };

// Opens a page that reports its console lines to `onLine`.
async function openPage(context, onLine) {
  const page = await context.newPage();
  page.on('console', (m) => onLine(m.text()));
  page.on('pageerror', (e) => fail('page error: ' + e.message));
  return page;
}

function suiteUrl(query) {
  return `${origin}/services.html?base=${encodeURIComponent(base)}&${query}`;
}

// Waits until a console line matches `pattern`; the line, or null after `seconds`.
function waitForLine(lines, pattern, seconds) {
  return new Promise((resolve) => {
    const started = Date.now();
    const look = () => {
      const hit = lines.find((l) => pattern.test(l));
      if (hit) return resolve(hit);
      if (Date.now() - started > seconds * 1000) return resolve(null);
      setTimeout(look, 50);
    };
    look();
  });
}

function report(name, lines) {
  for (const l of lines) {
    if (l.startsWith('FAIL ')) fail(`[${name}] ${l.slice(5)}`);
  }
  const done = lines.find((l) => l.startsWith('DONE '));
  if (!done) fail(`[${name}] the suite did not end`);
  else console.log(`[${name}] ${done} (${lines.filter((l) => l.startsWith('PASS ')).length} checks passed)`);
}

// Runs one page to its DONE line in a fresh profile, unless `context` is given.
async function runSuite(name, query, {context, before, seconds = 60} = {}) {
  const ctx = context || await browser.createBrowserContext();
  const lines = [];
  const page = await openPage(ctx, (l) => lines.push(l));
  if (before) await before(page);
  await page.goto(suiteUrl(query));
  await waitForLine(lines, /^DONE /, seconds);
  report(name, lines);
  await page.close();
  if (!context) await ctx.close();
  return lines;
}

try {
  await runSuite('http', 'suite=http');
  await runSuite('files', 'suite=files');
  await runSuite('texture', 'suite=texture');

  // The stored folder: written, then replaced while the page goes away,
  // then read after the reload, all in one profile.
  {
    const ctx = await browser.createBrowserContext();
    await runSuite('store: write', 'suite=store&step=write', {context: ctx});
    const lines = [];
    const page = await openPage(ctx, (l) => lines.push(l));
    await page.goto(suiteUrl('suite=store&step=replace'));
    // The page reloads itself in the middle of the replacement; the reload
    // runs the page again, which then only checks.
    await waitForLine(lines, /^PASS replace: the stored file came back/, 30);
    for (const l of lines) if (l.startsWith('FAIL ')) fail('[store: replace] ' + l.slice(5));
    await page.waitForNavigation({timeout: 30000}).catch(() => {});
    await page.close();
    await runSuite('store: after the reload', 'suite=store&step=check', {context: ctx});
    await ctx.close();
  }

  // A small quota for the origin. Chromium's DevTools quota override
  // does not reach navigator.storage.estimate, so the page is given the
  // answer a nearly full phone gives: 2 MB, of which 100 KB are used.
  await runSuite('quota', 'suite=quota', {
    before: (page) => page.evaluateOnNewDocument(() => {
      navigator.storage.estimate = async () => ({quota: 2 * 1024 * 1024, usage: 100 * 1024});
    }),
  });

  // Reachability: online, offline (the page's own events), carrier data.
  const conditions = async (page, offline, connectionType) => {
    const cdp = await page.createCDPSession();
    await cdp.send('Network.emulateNetworkConditions',
                   {offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1, connectionType});
  };
  await runSuite('network: online', 'suite=network&expect=ReachableViaLocalAreaNetwork',
                 {before: (p) => conditions(p, false, 'wifi')});
  // A phone's browser tells the connection's type (desktop chromium does
  // not): the page is given the answers a phone's Network Information API gives.
  for (const [connection, expect] of [[{type: 'cellular', saveData: false}, 'ReachableViaCarrierDataNetwork'],
                                      [{type: 'wifi', saveData: true}, 'ReachableViaCarrierDataNetwork'],
                                      [{type: 'wifi', saveData: false}, 'ReachableViaLocalAreaNetwork']]) {
    await runSuite(`network: ${JSON.stringify(connection)}`, `suite=network&expect=${expect}`, {
      before: (page) => page.evaluateOnNewDocument((c) => {
        const info = Object.assign(new EventTarget(), c);
        Object.defineProperty(navigator, 'connection', {get: () => info});
      }, connection),
    });
  }
  {
    const ctx = await browser.createBrowserContext();
    const lines = [];
    const page = await openPage(ctx, (l) => lines.push(l));
    await page.goto(suiteUrl('suite=network&expect=NotReachable&wait=1'));
    await waitForLine(lines, /^WAITING /, 15);
    await conditions(page, true, 'none');
    await waitForLine(lines, /^DONE /, 15);
    report('network: going offline', lines);
    if (!lines.some((l) => l.includes('Network reachability changed: NotReachable')))
      fail('[network: going offline] no log line for the change');
    await ctx.close();
  }

  // The system language: the browser's first language.
  for (const [languages, expect] of [[['ru-RU', 'en'], 'Russian'], [['uz-UZ', 'ru'], 'Unknown'],
                                     [['en-US'], 'English'], [['ja-JP', 'en-US'], 'Japanese'], [['ja'], 'Japanese']]) {
    await runSuite(`language ${languages.join(',')}`, `suite=language&expect=${expect}`, {
      before: (page) => page.evaluateOnNewDocument((list) => {
        Object.defineProperty(navigator, 'languages', {get: () => list});
        Object.defineProperty(navigator, 'language', {get: () => list[0]});
      }, languages),
    });
  }
} catch (e) {
  fail('runner: ' + (e && e.stack ? e.stack : e));
} finally {
  await browser.close();
  server.stdin.end();
}
console.log(failures ? `web services: ${failures} failure(s)` : 'web services: all suites passed');
process.exit(failures ? 1 : 0);
