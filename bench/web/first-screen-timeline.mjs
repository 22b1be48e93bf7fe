// Where the web app's time to its first screen goes: one fresh start under
// the same "Fast 4G" and 4x CPU throttling as first-screen.mjs, printed as
// a timeline in ms from the navigation: each request (sent, first byte,
// done, compressed bytes) and each console line up to the language
// screen's first frame. The figures of the benchmark come from
// first-screen.mjs; this tells what they are made of.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT; SITE=minimal for the baseline page
//   (BC_WEB_MINIMAL_SITE); TRACE=FILE also writes chrome's performance trace there.
import { slowFirstVisit } from './first-screen-common.mjs';
import { launchBrowser, phonePage, startServer, waitLog } from './lib.mjs';

const minimalSite = process.env.SITE === 'minimal';
const server = await startServer(minimalSite ? { site: process.env.BC_WEB_MINIMAL_SITE } : {});
const browser = await launchBrowser();
try {
  const page = await phonePage(browser, 'en-US');
  const cdp = page.cdp;
  await slowFirstVisit(page);
  const events = [];
  const requests = new Map();
  let t0 = null; // the navigation's request, in the network clock (s)
  const at = (ts) => Math.round((ts - t0) * 1000);
  cdp.on('Network.requestWillBeSent', (e) => {
    if (t0 === null) t0 = e.timestamp;
    requests.set(e.requestId, { url: e.request.url.replace(server.origin, ''), sent: at(e.timestamp) });
  });
  cdp.on('Network.responseReceived', (e) => {
    const r = requests.get(e.requestId);
    if (r) r.firstByte = at(e.timestamp);
  });
  cdp.on('Network.loadingFinished', (e) => {
    const r = requests.get(e.requestId);
    if (r) { r.done = at(e.timestamp); r.bytes = e.encodedDataLength; }
  });
  const wall0 = Date.now();
  page.on('console', (msg) => events.push({ ms: Date.now() - wall0, text: msg.text() }));
  if (process.env.TRACE) await page.tracing.start({ path: process.env.TRACE, screenshots: false });
  await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded', timeout: 120000 });
  await waitLog(page, minimalSite ? 'Frame drawn: MinimalPage' : 'Frame drawn: LanguageSelectionScreen', { timeout: 120000 });
  const total = Date.now() - wall0;
  if (process.env.TRACE) await page.tracing.stop();
  console.log(`requests (ms from the navigation; bytes as sent):`);
  for (const r of requests.values()) {
    console.log(`  ${String(r.sent).padStart(6)} sent  ${String(r.firstByte ?? '-').padStart(6)} first byte  ` +
                `${String(r.done ?? '-').padStart(6)} done  ${String(r.bytes ?? '-').padStart(8)} B  ${r.url}`);
  }
  console.log(`console (ms from the navigation, by the wall clock):`);
  for (const e of events) console.log(`  ${String(e.ms).padStart(6)}  ${e.text.slice(0, 110)}`);
  console.log(`first screen drawn after ${total} ms`);
  await page.context_.close();
} finally {
  await browser.close();
  await server.stop();
}
