// First-screen benchmark of the web app as a phone sees it: bytes sent
// before the first screen (compressed, as the server sent them) and the
// time from navigation to the first frame, under the browser's "Fast 4G"
// network and 4x CPU throttling, against a minimal Emscripten SDL2 page
// (bench/web/MinimalSdlPage.cpp) served the same way (web-server, COOP/COEP,
// gzip). Each run is a fresh browser context (nothing cached); the medians
// of RUNS runs, interleaved, and their ratio. Goals: at most 2 MB, at most 1.5x.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_MINIMAL_SITE, BC_WEB_CONTENT; RUNS (default 5);
//   BC_WEB_BEFORE_SITE: an earlier build's site, measured in the same runs too (a change's before and after).
import { fast4g, slowFirstVisit } from './first-screen-common.mjs';
import { launchBrowser, phonePage, startServer, waitLog } from './lib.mjs';

const runs = Number(process.env.RUNS || 5);

async function measure(browser, server, readyLine) {
  const page = await phonePage(browser, 'en-US');
  await slowFirstVisit(page);
  const sentBefore = server.bytesSent();
  const start = Date.now();
  await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded', timeout: 120000 });
  await waitLog(page, readyLine, { timeout: 120000 });
  const ms = Date.now() - start;
  const bytes = server.bytesSent() - sentBefore;
  await page.context_.close();
  return { ms, bytes };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const app = await startServer();
const minimal = await startServer({ site: process.env.BC_WEB_MINIMAL_SITE });
const before = process.env.BC_WEB_BEFORE_SITE ? await startServer({ site: process.env.BC_WEB_BEFORE_SITE }) : null;
const browser = await launchBrowser();
try {
  const results = { app: [], minimal: [], before: [] };
  for (let i = 0; i < runs; i++) {
    results.minimal.push(await measure(browser, minimal, 'Frame drawn: MinimalPage'));
    results.app.push(await measure(browser, app, 'Frame drawn: LanguageSelectionScreen'));
    if (before) results.before.push(await measure(browser, before, 'Frame drawn: LanguageSelectionScreen'));
  }
  const summary = (name) => ({
    ms: median(results[name].map((r) => r.ms)),
    bytes: median(results[name].map((r) => r.bytes)),
  });
  const a = summary('app');
  const m = summary('minimal');
  console.log(`network "Fast 4G" (${fast4g.download * 8 / 1e6} Mbit/s down, ${fast4g.latency} ms), CPU 4x slower; medians of ${runs} runs`);
  console.log(`minimal SDL2 page:  ${m.bytes} bytes before its first frame, ${m.ms} ms`);
  console.log(`app, language screen: ${a.bytes} bytes before the first screen, ${a.ms} ms`);
  console.log(`bytes: ${(a.bytes / 1048576).toFixed(2)} MiB (goal <= 2 MB: ${a.bytes <= 2e6 ? 'met' : 'NOT met'})`);
  console.log(`time ratio app / minimal: ${(a.ms / m.ms).toFixed(2)}x (goal <= 1.5x: ${a.ms / m.ms <= 1.5 ? 'met' : 'NOT met'})`);
  if (before) {
    const b = summary('before');
    console.log(`earlier build:        ${b.bytes} bytes before the first screen, ${b.ms} ms; ` +
                `ratio to minimal ${(b.ms / m.ms).toFixed(2)}x`);
  }
} finally {
  await browser.close();
  await app.stop();
  await minimal.stop();
  await before?.stop();
}
