// Runs the Fetch download benchmark page in chromium and prints the engine's
// times against the browser's own fetch() of the same file as ratios.
//   node run-fetch-bench.mjs SERVER_BINARY PAGE_DIR

import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import {createInterface} from 'node:readline';
import {fileURLToPath} from 'node:url';

// The browser driver of the web tests (tests/web/services, pinned there).
const require = createRequire(fileURLToPath(new URL('../../tests/web/services/package.json', import.meta.url)));
const {default: puppeteer} = await import(require.resolve('puppeteer-core'));

const [serverBinary, pageDir] = process.argv.slice(2);
const server = spawn(serverBinary, [pageDir], {stdio: ['pipe', 'pipe', 'inherit']});
const port = await new Promise((resolve, reject) => {
  createInterface({input: server.stdout}).on('line', (l) => { const m = /^PORT (\d+)$/.exec(l); if (m) resolve(Number(m[1])); });
  setTimeout(() => reject(new Error('the server did not start')), 10000);
});
const origin = `http://127.0.0.1:${port}`;
const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox']});
const page = await browser.newPage();
const results = {};
let done;
const finished = new Promise((r) => { done = r; });
page.on('console', (m) => {
  const t = m.text();
  const b = /^BENCH (\S+) ([\d.]+)$/.exec(t);
  if (b) results[b[1]] = Number(b[2]);
  if (t.startsWith('FAIL')) console.log(t);
  if (t === 'DONE') done();
});
await page.goto(`${origin}/fetch-bench.html?url=${encodeURIComponent(origin + '/public/files/huge.bin')}`);
await Promise.race([finished, new Promise((r) => setTimeout(r, 120000))]);
await browser.close();
server.stdin.end();
const base = results['raw-fetch'];
console.log(`6 MB body, median of 7, baseline: the browser's fetch() + arrayBuffer() = ${base} ms`);
for (const way of ['engine-to-memory', 'engine-to-file'])
  console.log(`${way}: ${results[way]} ms, ${(results[way] / base).toFixed(2)}x the baseline`);
