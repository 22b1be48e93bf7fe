// The data folder's big files (videos, download parts) in the browser,
// each against a baseline in the same run (medians of RUNS):
//  - page start with VIDEOS stored videos of VIDEO_MB each, against the
//    same start with an empty folder: time to the first screen, the page's
//    JS heap, and the bytes the folder holds in memory;
//  - a download's part growing in 64 KB appends, stored every 256 KB and
//    every 64 KB (a slow download: the downloader stores a part at most
//    every 0.5 s, once it grew by 64 KB): bytes put
//    into IndexedDB per byte of the file (baseline: the file's bytes), and
//    the time against raw IndexedDB puts of the same pieces, one
//    transaction each;
//  - a stored video read back in the player's 512 KB ranges (openReader),
//    against a raw IndexedDB getAll of the same bytes.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT; RUNS (default 5), VIDEOS (5), VIDEO_MB (20)
import { launchBrowser, phonePage, startServer, waitLog } from './lib.mjs';

const runs = Number(process.env.RUNS || 5);
const videos = Number(process.env.VIDEOS || 5);
const videoMb = Number(process.env.VIDEO_MB || 20);
const ready = 'Frame drawn: LanguageSelectionScreen';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (n) => (n / 1048576).toFixed(1) + ' MB';

async function start(page) {
  const from = page.log.length;
  const t0 = Date.now();
  await page.reload({ waitUntil: 'domcontentloaded', timeout: 120000 });
  await waitLog(page, ready, { from, timeout: 120000 });
  const ms = Date.now() - t0;
  const memory = await page.evaluate(() => (window.gc(), {
    heap: performance.memory.usedJSHeapSize,
    folder: Module.bcDataFolder.memoryBytes(),
  }));
  return { ms, ...memory };
}

// In the page: waits until the folder has stored everything.
function helpers() {
  window.settle = async () => {
    const df = Module.bcDataFolder;
    for (;;) {
      await new Promise((r) => setTimeout(r, 5));
      if (!df.syncing && !df.timer && !Object.keys(df.dirty).length) return;
    }
  };
}

const server = await startServer();
const browser = await launchBrowser({ args: ['--enable-precise-memory-info', '--js-flags=--expose-gc'] });
try {
  const page = await phonePage(browser, 'en-US');
  await page.goto(server.origin + '/');
  await waitLog(page, ready, { timeout: 120000 });

  // 1. Page start: empty folder, then with the videos stored.
  const empty = [], full = [];
  for (let i = 0; i < runs; i++) empty.push(await start(page));
  await page.evaluate(helpers);
  await page.evaluate(async (n, size) => {
    FS.mkdirTree('/data/bench');
    const bytes = new Uint8Array(size).map((_, i) => i * 13);
    for (let i = 0; i < n; i++) FS.writeFile(`/data/bench/video_${i}.mp4`, bytes);
    await settle();
  }, videos, videoMb * 1048576);
  for (let i = 0; i < runs; i++) full.push(await start(page));
  const pick = (xs, key) => median(xs.map((x) => x[key]));
  console.log(`page start, ${videos} stored videos of ${videoMb} MB vs an empty folder:`);
  console.log(`  first screen ${pick(full, 'ms')} ms vs ${pick(empty, 'ms')} ms = ${(pick(full, 'ms') / pick(empty, 'ms')).toFixed(2)}x`);
  console.log(`  JS heap ${mb(pick(full, 'heap'))} vs ${mb(pick(empty, 'heap'))}; the folder holds ${mb(pick(full, 'folder'))} vs ${mb(pick(empty, 'folder'))} in memory`);

  // 2. A part growing as a download writes it, against raw puts.
  await page.evaluate(helpers);
  for (const every of [256 * 1024, 64 * 1024]) {
  const streaming = [];
  for (let i = 0; i < runs; i++) {
    streaming.push(await page.evaluate(async (size, run, every) => {
      const df = Module.bcDataFolder;
      const path = `/data/bench/.part_${run}.mp4.part`;
      const piece = new Uint8Array(64 * 1024).map((_, i) => i * 7);
      df.partPeriodMs = 0;
      df.partMinBytes = every;
      const store = () => new Promise((resolve) => df.sync(resolve));
      const before = df.stats.bytesStored;
      const t0 = performance.now();
      const stream = FS.open(path, 'w');
      for (let at = 0; at < size; at += piece.length) {
        FS.write(stream, piece, 0, piece.length);
        if ((at + piece.length) % every === 0) await store();
      }
      FS.close(stream);
      await store();
      const ms = performance.now() - t0;
      const stored = df.stats.bytesStored - before;
      FS.unlink(path);
      await settle();
      // Baseline: the same pieces put straight into IndexedDB, one transaction each.
      const db = df.db;
      const chunk = new Uint8Array(every).map((_, i) => i * 7);
      const r0 = performance.now();
      for (let at = 0; at < size; at += chunk.length) {
        await new Promise((resolve, reject) => {
          const tx = db.transaction(['pieces'], 'readwrite');
          tx.objectStore('pieces').put(chunk.slice(), [-1, at, at + chunk.length]);
          tx.oncomplete = resolve;
          tx.onabort = () => reject(tx.error);
        });
      }
      const rawMs = performance.now() - r0;
      await new Promise((resolve) => {
        const tx = db.transaction(['pieces'], 'readwrite');
        tx.objectStore('pieces').delete(IDBKeyRange.bound([-1], [-1, []]));
        tx.oncomplete = resolve;
      });
      return { ms, stored, rawMs };
    }, videoMb * 1048576, i, every));
  }
  const size = videoMb * 1048576;
  console.log(`a ${videoMb} MB part growing in 64 KB appends, stored every ${every / 1024} KB:`);
  console.log(`  bytes put into IndexedDB ${mb(pick(streaming, 'stored'))} for ${mb(size)} = ${(pick(streaming, 'stored') / size).toFixed(2)}x the file`);
  console.log(`  time ${pick(streaming, 'ms').toFixed(0)} ms vs ${pick(streaming, 'rawMs').toFixed(0)} ms of raw ${every / 1024} KB puts = ${(pick(streaming, 'ms') / pick(streaming, 'rawMs')).toFixed(2)}x`);
  }

  // 3. A stored video read back as the player reads it, against a raw getAll.
  const reading = [];
  for (let i = 0; i < runs; i++) {
    reading.push(await page.evaluate(async () => {
      const df = Module.bcDataFolder;
      const path = '/data/bench/video_0.mp4';
      const reader = df.openReader(path);
      const t0 = performance.now();
      let got = 0;
      for (let at = 0; at < reader.size; at += 512 * 1024) got += (await reader.read(at, at + 512 * 1024)).bytes.length;
      const ms = performance.now() - t0;
      const id = df.entryIds['bench/video_0.mp4'];
      const r0 = performance.now();
      const raw = await new Promise((resolve, reject) => {
        const r = df.db.transaction(['pieces']).objectStore('pieces').getAll(IDBKeyRange.bound([id], [id, []]));
        r.onsuccess = () => resolve(r.result.reduce((n, b) => n + b.length, 0));
        r.onerror = () => reject(r.error);
      });
      const rawMs = performance.now() - r0;
      return { ms, rawMs, got, raw, memory: df.memoryBytes() };
    }));
  }
  console.log(`a stored ${videoMb} MB video read in 512 KB ranges vs one raw IndexedDB getAll:`);
  console.log(`  ${pick(reading, 'ms').toFixed(0)} ms vs ${pick(reading, 'rawMs').toFixed(0)} ms = ${(pick(reading, 'ms') / pick(reading, 'rawMs')).toFixed(2)}x; the folder held ${mb(pick(reading, 'memory'))} after`);
  await page.evaluate(async () => {
    for (const f of FS.readdir('/data/bench')) if (f !== '.' && f !== '..') FS.unlink('/data/bench/' + f);
    await settle();
  });
} finally {
  await browser.close();
  await server.stop();
}
