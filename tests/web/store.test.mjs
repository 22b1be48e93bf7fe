// The web data folder's big files (videos and the part files of their
// downloads) in a phone's browser: stored in IndexedDB as pieces, a growing
// part by its new bytes only, kept over a reload without being loaded into
// the page's memory, read back by ranges (the player, and the worker
// threads' reads of the download checks), renamed and removed without
// moving their bytes; and a video served without a declared length is kept
// when it reads as whole and refused when it was cut.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_ARTIFACTS: see lib.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  artifactsDir, drag, expectColour, expectInk, launchBrowser, mark, phonePage, shot, startServer, tapNode, waitLog,
  waitScreen,
} from './lib.mjs';

const art = artifactsDir('store');
// The sample videos of "Stars over Samarkand" show the book's cover colour.
const BOOK_COLOUR = [200, 85, 43];
const PIECE = 64 * 1024;

let server;

before(async () => {
  server = await startServer();
});

after(async () => {
  await server?.stop();
});

// In the page: the byte at each offset of the test files, and helpers on the folder.
function pageHelpers() {
  window.pattern = (start, n) => {
    const b = new Uint8Array(n);
    for (let i = 0; i < n; i++) b[i] = ((start + i) * 7 + ((start + i) >> 11)) & 255;
    return b;
  };
  window.mismatches = (bytes, start) => {
    const want = window.pattern(start, bytes.length);
    let bad = 0;
    for (let i = 0; i < bytes.length; i++) if (bytes[i] !== want[i]) bad++;
    return bad;
  };
  // Until the folder has stored `file` (no store running or waiting, the file not marked).
  window.settle = async (file) => {
    const df = Module.bcDataFolder;
    for (;;) {
      await new Promise((r) => setTimeout(r, 5));
      if (!df.syncing && !df.timer && !df.dirty[file]) return;
    }
  };
  // The records of the big files' store, read from IndexedDB itself.
  window.storedPieces = () => new Promise((resolve, reject) => {
    const req = indexedDB.open('bookcompanion-data');
    req.onsuccess = () => {
      const r = req.result.transaction(['pieces']).objectStore('pieces').getAllKeys();
      r.onsuccess = () => { resolve(r.result); req.result.close(); };
      r.onerror = () => reject(r.error);
    };
    req.onerror = () => reject(req.error);
  });
}

async function openApp(page, from = 0) {
  await waitScreen(page, 'LanguageSelectionScreen', from);
  await page.evaluate(pageHelpers);
}

test('a growing part is stored by its new bytes, kept over a reload out of memory, renamed and removed in place', async () => {
  const browser = await launchBrowser();
  // In a folder of its own: the app gives up the parts of videos no book lists.
  const part = '/data/store-test/.store_test.mp4.part';
  const video = '/data/store-test/store_test.mp4';
  const count = 40; // 2.5 MB in appends of 64 KB, each followed by a store
  const total = count * PIECE;
  try {
    const page = await phonePage(browser, 'en-US');
    await page.goto(server.origin + '/');
    await openApp(page);
    const writing = await page.evaluate(async (file, n, piece) => {
      const df = Module.bcDataFolder;
      df.partPeriodMs = 0; // a store after every append
      const before = df.stats.bytesStored;
      FS.mkdirTree('/data/store-test');
      const stream = FS.open(file, 'w');
      let most = 0;
      for (let i = 0; i < n; i++) {
        FS.write(stream, pattern(i * piece, piece), 0, piece);
        await settle(file);
        most = Math.max(most, df.memoryBytes(file));
      }
      FS.close(stream);
      await settle(file);
      return { stored: df.stats.bytesStored - before, most, after: df.memoryBytes(file), chunk: df.chunkBytes };
    }, part, count, PIECE);
    // Each byte goes once as it comes and once more in its whole chunk: a
    // store of the whole part each time would be ~20 times the part.
    assert.ok(writing.stored >= total, `stored ${writing.stored} bytes of a ${total}-byte part`);
    assert.ok(writing.stored <= 2 * total, `storing the part wrote ${writing.stored} bytes for ${total}`);
    assert.ok(writing.most <= writing.chunk, `the part held ${writing.most} bytes in memory while it grew`);
    assert.equal(writing.after, 0, 'the stored part is still in memory once closed');

    let from = mark(page);
    await page.reload();
    await openApp(page, from);
    const reloaded = await page.evaluate(async (file) => {
      const df = Module.bcDataFolder;
      const node = FS.lookupPath(file).node;
      const size = FS.stat(file).size;
      const atStart = { memory: df.memoryBytes(file), fetched: df.stats.bytesFetched, contents: node.contents };
      const reader = df.openReader(file);
      const whole = await reader.read(0, size);
      const middle = await reader.read(1000000, 1100000); // across two stored chunks
      reader.close();
      return { size, atStart, bad: mismatches(whole.bytes, 0) + mismatches(middle.bytes, 1000000),
               got: whole.bytes.length, fetched: df.stats.bytesFetched, memory: df.memoryBytes() };
    }, part);
    assert.equal(reloaded.size, total, 'the part\'s size after the reload');
    assert.equal(reloaded.atStart.memory, 0, 'the stored part was loaded into memory at page start');
    assert.equal(reloaded.atStart.fetched, 0, 'bytes of the part were read from the store at page start');
    assert.equal(reloaded.atStart.contents, null, 'the part\'s file node holds bytes');
    assert.equal(reloaded.got, total, 'the part read back');
    assert.equal(reloaded.bad, 0, 'bytes of the part read back wrong');
    assert.ok(reloaded.fetched >= total, `the part was read back from the store (${reloaded.fetched} bytes)`);
    // What was read is let go again, but for a few chunks.
    assert.ok(reloaded.memory <= 9 * 1024 * 1024, `the folder holds ${reloaded.memory} bytes after reading`);

    // Part -> video: a new name for the same stored bytes.
    const renamed = await page.evaluate(async (a, b) => {
      const df = Module.bcDataFolder;
      const before = df.stats.bytesStored;
      const pieces = (await storedPieces()).length;
      FS.rename(a, b);
      await settle(b);
      return { stored: df.stats.bytesStored - before, pieces, after: (await storedPieces()).length };
    }, part, video);
    assert.equal(renamed.stored, 0, 'the rename wrote bytes');
    assert.equal(renamed.after, renamed.pieces, 'the rename changed the stored pieces');
    from = mark(page);
    await page.reload();
    await openApp(page, from);
    const moved = await page.evaluate(async (a, b) => {
      const reader = Module.bcDataFolder.openReader(b);
      const piece = await reader.read(700000, 720000);
      return { names: FS.readdir('/data/store-test'), size: FS.stat(b).size, bad: mismatches(piece.bytes, 700000) };
    }, part, video);
    assert.ok(moved.names.includes('store_test.mp4'), `the video is not there after the rename: ${moved.names}`);
    assert.ok(!moved.names.includes('.store_test.mp4.part'), `the part is still there after the rename: ${moved.names}`);
    assert.equal(moved.size, total, 'the renamed video\'s size');
    assert.equal(moved.bad, 0, 'bytes of the renamed video read back wrong');

    const removed = await page.evaluate(async (b) => {
      FS.unlink(b);
      await settle(b);
      return (await storedPieces()).length;
    }, video);
    assert.equal(removed, 0, 'the removed video\'s pieces are still stored');
  } finally {
    await browser.close();
  }
});

test('a reload while a part is written keeps what the last store held, whole', async () => {
  const browser = await launchBrowser();
  const part = '/data/store-test/.cut_test.mp4.part';
  try {
    const page = await phonePage(browser, 'en-US');
    await page.goto(server.origin + '/');
    await openApp(page);
    await page.evaluate(async (file, piece) => {
      Module.bcDataFolder.partPeriodMs = 0;
      FS.mkdirTree('/data/store-test');
      const stream = FS.open(file, 'w');
      for (let i = 0; i < 20; i++) {
        FS.write(stream, pattern(i * piece, piece), 0, piece);
        await settle(file);
      }
      // More bytes, and the page goes before they are all stored.
      for (let i = 20; i < 40; i++) FS.write(stream, pattern(i * piece, piece), 0, piece);
    }, part, PIECE);
    const from = mark(page);
    await page.reload();
    await openApp(page, from);
    const kept = await page.evaluate(async (file) => {
      const size = FS.stat(file).size;
      const got = await Module.bcDataFolder.openReader(file).read(0, size);
      return { size, bad: mismatches(got.bytes, 0), got: got.bytes.length };
    }, part);
    assert.ok(kept.size >= 20 * PIECE && kept.size <= 40 * PIECE, `the part kept ${kept.size} bytes`);
    assert.equal(kept.size % PIECE, 0, `the part kept ${kept.size} bytes, not a whole number of appends`);
    assert.equal(kept.got, kept.size, 'the kept part read back');
    assert.equal(kept.bad, 0, 'the kept part holds wrong bytes');
  } finally {
    await browser.close();
  }
});

test('a stored part cut back and written on keeps the bytes before the cut and the new ones, over a reload', async () => {
  const browser = await launchBrowser();
  const part = '/data/store-test/.trim_test.mp4.part';
  const cut = 100000; // inside the second stored piece
  try {
    const page = await phonePage(browser, 'en-US');
    await page.goto(server.origin + '/');
    await openApp(page);
    const pieces = await page.evaluate(async (file, piece, at) => {
      Module.bcDataFolder.partPeriodMs = 0;
      FS.mkdirTree('/data/store-test');
      let stream = FS.open(file, 'w');
      for (let i = 0; i < 3; i++) {
        FS.write(stream, pattern(i * piece, piece), 0, piece);
        await settle(file);
      }
      FS.close(stream);
      await settle(file);
      // Back to `at` (bytes stored and no longer in memory), then more bytes from there.
      FS.truncate(file, at);
      stream = FS.open(file, 'a');
      FS.write(stream, pattern(at, 50000), 0, 50000);
      FS.close(stream);
      await settle(file);
      return (await storedPieces()).map((k) => [k[1], k[2]]);
    }, part, PIECE, cut);
    assert.deepEqual(pieces, [[0, PIECE], [PIECE, cut], [cut, cut + 50000]], 'the stored pieces after the cut');
    const from = mark(page);
    await page.reload();
    await openApp(page, from);
    const kept = await page.evaluate(async (file) => {
      const size = FS.stat(file).size;
      const got = await Module.bcDataFolder.openReader(file).read(0, size);
      return { size, bad: mismatches(got.bytes, 0) };
    }, part);
    assert.equal(kept.size, cut + 50000, 'the part\'s size after the cut and the new bytes');
    assert.equal(kept.bad, 0, 'the part holds wrong bytes after the cut');
  } finally {
    await browser.close();
  }
});

test('a video the folder\'s first version stored whole is moved into pieces at the next start, and let go from memory', async () => {
  const browser = await launchBrowser();
  const video = 'store-test/earlier.mp4';
  const size = 300000;
  try {
    const page = await phonePage(browser, 'en-US');
    await page.goto(server.origin + '/');
    await openApp(page);
    // The database as the folder kept it before (its first version, one
    // store of whole files), holding a video.
    await page.evaluate((key, n) => new Promise((resolve, reject) => {
      const df = Module.bcDataFolder;
      df.db.close();
      df.db = null;
      const gone = indexedDB.deleteDatabase('bookcompanion-data');
      gone.onerror = () => reject(gone.error);
      gone.onsuccess = () => {
        const req = indexedDB.open('bookcompanion-data', 1);
        req.onupgradeneeded = () => req.result.createObjectStore('files');
        req.onsuccess = () => {
          const tx = req.result.transaction(['files'], 'readwrite');
          tx.objectStore('files').put({ contents: pattern(0, n), mtime: Date.now(), mode: 33188 }, key);
          tx.oncomplete = () => { req.result.close(); resolve(); };
          tx.onabort = () => reject(tx.error);
        };
        req.onerror = () => reject(req.error);
      };
    }), video, size);
    const from = mark(page);
    await page.reload();
    await openApp(page, from);
    const moved = await page.evaluate(async (file) => {
      await settle(file);
      const df = Module.bcDataFolder;
      const memory = df.memoryBytes(file);
      const got = await df.openReader(file).read(0, FS.stat(file).size);
      return { memory, size: FS.stat(file).size, bad: mismatches(got.bytes, 0), pieces: (await storedPieces()).length };
    }, '/data/' + video);
    assert.equal(moved.size, size, 'the earlier video\'s size');
    assert.equal(moved.memory, 0, 'the earlier video is still in memory once stored again');
    assert.ok(moved.pieces > 0, 'the earlier video was not stored in pieces');
    assert.equal(moved.bad, 0, 'the earlier video reads back wrong');
  } finally {
    await browser.close();
  }
});

// The first book's video list, reached as a reader does.
async function openVideoList(page, from = mark(page)) {
  await openApp(page, from);
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { from });
  await tapNode(page, 'Card');
  await waitScreen(page, 'QRReaderScene', from);
  await drag(page, 206, 890, 206, 300);
  await new Promise((r) => setTimeout(r, 1200));
}

// Serves the first video without a Content-Length (as a server that
// streams it would), whole or cut to `cut` bytes; the HEAD that asks for
// the length after the body comes a moment later, so the body is stored
// (and let go of) before the download reads it back.
async function serveWithoutLength(page, video, cut) {
  const bytes = fs.readFileSync(path.join(process.env.BC_WEB_CONTENT, video));
  const body = (cut ? bytes.subarray(0, cut) : bytes).toString('base64');
  const answered = [];
  await page.cdp.send('Fetch.enable', { patterns: [{ urlPattern: `*/public/files/${video}*`, requestStage: 'Request' }] });
  page.cdp.on('Fetch.requestPaused', async (e) => {
    answered.push(e.request.method);
    const head = e.request.method === 'HEAD';
    if (head) await new Promise((r) => setTimeout(r, 1000));
    await page.cdp.send('Fetch.fulfillRequest', {
      requestId: e.requestId, responseCode: 200,
      responseHeaders: [{ name: 'Content-Type', value: 'video/mp4' }, { name: 'Cache-Control', value: 'no-store' }],
      body: head ? '' : body,
    }).catch(() => {});
  });
  return answered;
}

test('a video served without a length is kept when it reads as whole, and plays from the store with no network', async () => {
  const browser = await launchBrowser();
  const video = 'stars_over_samarkand_01.mp4';
  const total = fs.statSync(path.join(process.env.BC_WEB_CONTENT, video)).size;
  try {
    const page = await phonePage(browser, 'en-US');
    await page.goto(server.origin + '/');
    await openVideoList(page, 0);
    const answered = await serveWithoutLength(page, video);
    let from = mark(page);
    const fetchedBefore = await page.evaluate(() => Module.bcDataFolder.stats.bytesFetched);
    await tapNode(page, 'Download');
    await waitLog(page, 'The video came without a declared length and reads as whole', { from, timeout: 30000 });
    await waitLog(page, 'Video Downloaded', { from });
    assert.ok(answered.includes('GET'), `the video was not fetched through the length-less answer: ${answered}`);
    const checked = await page.evaluate((v, before) => ({
      fetched: Module.bcDataFolder.stats.bytesFetched - before,
      names: FS.readdir('/data'),
      size: FS.stat('/data/' + v).size,
    }), video, fetchedBefore);
    assert.ok(checked.names.includes(video), `the video is not kept: ${checked.names}`);
    assert.equal(checked.size, total, 'the kept video\'s size');
    // The checks ran on a worker thread and read the stored copy back.
    assert.ok(checked.fetched > 0, 'the download\'s checks did not read the stored part');
    await page.evaluate((v) => settle('/data/' + v), video);

    from = mark(page);
    await page.reload();
    await page.cdp.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await openVideoList(page, from);
    const atStart = await page.evaluate((v) => Module.bcDataFolder.memoryBytes('/data/' + v), video);
    assert.equal(atStart, 0, 'the stored video was loaded into memory at page start');
    await tapNode(page, 'Badge');
    await waitLog(page, 'Video exists on Device! Using local URL', { from });
    await waitLog(page, 'Done Preparing Video', { from, timeout: 20000 });
    await new Promise((r) => setTimeout(r, 800));
    const playing = await shot(page, art, 'stored-playing-en');
    expectColour(playing, { x: 150, y: 415, w: 110, h: 40 }, BOOK_COLOUR, 30, 'the stored video\'s picture');
    expectInk(playing, { x: 40, y: 340, w: 330, h: 40 }, 'light', 'the title along the top of the stored video');
    const read = await page.evaluate(() => Module.bcDataFolder.stats.bytesFetched);
    assert.ok(read >= total / 2, `the player read ${read} bytes of the ${total}-byte video from the store`);
  } finally {
    await browser.close();
  }
});

test('a video served without a length and cut short is refused, and nothing of it is kept', async () => {
  const browser = await launchBrowser();
  const video = 'stars_over_samarkand_01.mp4';
  const total = fs.statSync(path.join(process.env.BC_WEB_CONTENT, video)).size;
  try {
    const page = await phonePage(browser, 'uz-UZ');
    await page.goto(server.origin + '/');
    await openVideoList(page, 0);
    await serveWithoutLength(page, video, Math.floor(total * 0.6));
    const from = mark(page);
    await tapNode(page, 'Download');
    await waitLog(page, /Video not saved:.*not the whole video: .*cut short/, { from, timeout: 30000 });
    await new Promise((r) => setTimeout(r, 800));
    const refused = await shot(page, art, 'cut-refused-uz');
    expectInk(refused, { x: 20, y: 300, w: 372, h: 300 }, 'dark', 'the message about the video not saved');
    const names = await page.evaluate(() => FS.readdir('/data'));
    assert.ok(!names.some((f) => f.includes(video)), `the cut video or its part was kept: ${names}`);
  } finally {
    await browser.close();
  }
});

// The store is read as the page's script starts, while the program still
// downloads; main() waits for its answer, whenever it comes. A browser
// whose IndexedDB refuses the page, at once or later, still starts the app,
// with a folder for the visit only.
test('a store that refuses the page at once or only later leaves the folder to the visit, and the app starts', async () => {
  const cases = [
    { name: 'at once', delay: -1 },
    { name: 'after the program has loaded', delay: 3000 },
  ];
  const browser = await launchBrowser();
  try {
    for (const c of cases) {
      const page = await phonePage(browser, 'ru-RU');
      await page.evaluateOnNewDocument((delay) => {
        indexedDB.open = () => {
          if (delay < 0) throw new DOMException('the store is switched off', 'SecurityError');
          const req = { error: new DOMException('the store is switched off', 'UnknownError') };
          setTimeout(() => req.onerror && req.onerror(), delay);
          return req;
        };
      }, c.delay);
      await page.goto(server.origin + '/');
      await waitScreen(page, 'LanguageSelectionScreen');
      assert.ok(page.log.some((l) => l.includes('The data folder is kept for this visit only: the store is switched off')),
        `${c.name}: no line about the folder kept for the visit; the log:\n${page.log.join('\n')}`);
      assert.equal(await page.evaluate(() => Module.bcDataFolderPersistent), false, c.name);
      await page.context_.close();
    }
  } finally {
    await browser.close();
  }
});
