// Where the main thread's time goes before the web app's first screen: one
// fresh start under the same "Fast 4G" and 4x CPU throttling as
// first-screen.mjs, sampled by V8's CPU profiler from the navigation to the
// language screen's first frame. Prints the functions with the most time of
// their own and the most time in them and their callees (a wasm build
// linked with --profiling-funcs names its functions; one without shows
// wasm-function[N]). first-screen.mjs gives the figures; this tells what
// they are made of.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT; SITE=minimal for the baseline page
//   (BC_WEB_MINIMAL_SITE); TOP (default 40);
//   PROFILE_OUT=FILE also writes the profile there (.cpuprofile, for DevTools).
import fs from 'node:fs';
import { slowFirstVisit } from './first-screen-common.mjs';
import { launchBrowser, phonePage, startServer, waitLog } from './lib.mjs';

const top = Number(process.env.TOP || 40);
const minimalSite = process.env.SITE === 'minimal';
const server = await startServer(minimalSite ? { site: process.env.BC_WEB_MINIMAL_SITE } : {});
const browser = await launchBrowser();
try {
  const page = await phonePage(browser, process.env.LANG_TAG || 'en-US');
  const cdp = page.cdp;
  await slowFirstVisit(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  const wall0 = Date.now();
  await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded', timeout: 120000 });
  await waitLog(page, minimalSite ? 'Frame drawn: MinimalPage' : 'Frame drawn: LanguageSelectionScreen', { timeout: 120000 });
  const total = Date.now() - wall0;
  const { profile } = await cdp.send('Profiler.stop');
  if (process.env.PROFILE_OUT) fs.writeFileSync(process.env.PROFILE_OUT, JSON.stringify(profile));

  // Each sample's time: the gap to the next one.
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const name = (n) => {
    const f = n.callFrame;
    const where = f.url ? f.url.replace(server.origin, '').replace(/^.*\//, '') : '';
    return `${f.functionName || '(anonymous)'}${where ? ' ' + where : ''}`;
  };
  const self = new Map();
  const inclusive = new Map();
  let busy = 0;
  for (let i = 0; i < profile.samples.length; i++) {
    const us = profile.timeDeltas[i + 1] ?? 0;
    const leaf = nodes.get(profile.samples[i]);
    const leafName = name(leaf);
    self.set(leafName, (self.get(leafName) || 0) + us);
    if (leafName !== '(idle)') busy += us;
    const seen = new Set();
    for (let id = leaf.id; id !== undefined; id = parent.get(id)) {
      const nm = name(nodes.get(id));
      if (seen.has(nm)) continue;
      seen.add(nm);
      inclusive.set(nm, (inclusive.get(nm) || 0) + us);
    }
  }
  const ms = (us) => (us / 1000).toFixed(1).padStart(8);
  const list = (map) => [...map.entries()].filter(([n]) => n !== '(idle)' && n !== '(root)')
    .sort((a, b) => b[1] - a[1]).slice(0, top);
  console.log(`first screen drawn after ${total} ms; main thread busy ${ms(busy)} ms (4x CPU)`);
  console.log('self time (ms):');
  for (const [n, us] of list(self)) console.log(`${ms(us)}  ${n}`);
  console.log('inclusive time (ms):');
  for (const [n, us] of list(inclusive)) console.log(`${ms(us)}  ${n}`);
  await page.context_.close();
} finally {
  await browser.close();
  await server.stop();
}
