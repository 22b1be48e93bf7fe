// Second-visit benchmark: the web app started again by a phone that has
// visited once, its files kept by the service worker, against the same
// start with the service worker bypassed (the browser's HTTP cache only,
// each file revalidated with the server), under "Fast 4G" and 4x CPU
// throttling: time from navigation to the first screen, and the requests
// that reached the server for it. Also the start with no network at all (the worker
// alone; the bypassed start cannot run then). Medians of RUNS runs.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT; RUNS (default 5)
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { launchBrowser, phonePage, startServer, waitLog } from './lib.mjs';

const runs = Number(process.env.RUNS || 5);
const fast4g = PredefinedNetworkConditions['Fast 4G'];
const ready = 'Frame drawn: LanguageSelectionScreen';

async function start(page, server, { bypass, offline = false }) {
  await page.cdp.send('Network.setBypassServiceWorker', { bypass });
  await page.cdp.send('Network.emulateNetworkConditions', {
    offline, latency: fast4g.latency, downloadThroughput: fast4g.download, uploadThroughput: fast4g.upload,
  });
  const from = page.log.length;
  const requestsBefore = server.requests.length;
  const t0 = Date.now();
  await page.reload({ waitUntil: 'domcontentloaded', timeout: 120000 });
  await waitLog(page, ready, { from, timeout: 120000 });
  const ms = Date.now() - t0;
  const requests = server.requests.slice(requestsBefore).filter((l) => l.startsWith('content-server: ')).length;
  return { ms, requests };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await phonePage(browser, 'en-US');
  await page.cdp.send('Network.enable');
  await page.goto(server.origin + '/');
  await waitLog(page, ready, { timeout: 120000 });
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, { timeout: 60000 });
  await page.cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  const results = { kept: [], bypassed: [], offline: [] };
  for (let i = 0; i < runs; i++) {
    results.bypassed.push(await start(page, server, { bypass: true }));
    results.kept.push(await start(page, server, { bypass: false }));
    results.offline.push(await start(page, server, { bypass: false, offline: true }));
  }
  const m = (name, key) => median(results[name].map((r) => r[key]));
  console.log(`second visit, network "Fast 4G", CPU 4x slower; medians of ${runs} runs`);
  console.log(`HTTP cache only (worker bypassed): ${m('bypassed', 'ms')} ms, ${m('bypassed', 'requests')} requests to the server`);
  console.log(`kept by the service worker:        ${m('kept', 'ms')} ms, ${m('kept', 'requests')} requests to the server`);
  console.log(`kept, no network:                  ${m('offline', 'ms')} ms`);
  console.log(`time ratio kept / HTTP cache only: ${(m('kept', 'ms') / m('bypassed', 'ms')).toFixed(2)}x`);
} finally {
  await browser.close();
  await server.stop();
}
