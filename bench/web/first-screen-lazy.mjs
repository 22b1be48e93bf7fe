// Which wasm functions V8 compiles on the page's main thread before the web
// app's first screen: V8 compiles each function at its first call, so each
// one the first screen calls costs the main thread its compilation. One
// fresh start under the same "Fast 4G" and 4x CPU throttling as
// first-screen.mjs, traced; the functions compiled, their count, their
// time and their code bytes, grouped by where they come from, and the
// costliest ones. Names need a build linked with --profiling-funcs (e.g.
// cmake --preset web -B build/web-names -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs);
// without them the functions show as their index.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT; TOP (default 25).
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { slowFirstVisit } from './first-screen-common.mjs';
import { launchBrowser, phonePage, startServer, waitLog } from './lib.mjs';

// The wasm file's imported functions, each function's body size and its
// name (the "name" section), by function index.
function readModule(file) {
  const b = fs.readFileSync(file);
  let at = 8;
  const leb = () => {
    let v = 0, shift = 0, byte;
    do { byte = b[at++]; v += (byte & 0x7f) * 2 ** shift; shift += 7; } while (byte & 0x80);
    return v;
  };
  const skipName = () => { const n = leb(); at += n; };
  const names = new Map(), sizes = new Map();
  let imported = 0;
  while (at < b.length) {
    const id = b[at++];
    const size = leb();
    const end = at + size;
    if (id === 2) { // imports
      for (let n = leb(); n > 0; n--) {
        skipName(); skipName();
        const kind = b[at++];
        if (kind === 0) { leb(); imported++; }
        else if (kind === 1) { at++; const flags = leb(); leb(); if (flags & 1) leb(); }
        else if (kind === 2) { const flags = leb(); leb(); if (flags & 1) leb(); }
        else if (kind === 3) at += 2;
      }
    } else if (id === 10) { // code
      const count = leb();
      for (let f = 0; f < count; f++) { const n = leb(); sizes.set(imported + f, n); at += n; }
    } else if (id === 0) { // custom: "name", subsection 1 holds the functions' names
      const n = leb();
      if (b.toString('utf8', at, at + n) === 'name') {
        at += n;
        while (at < end) {
          const sub = b[at++];
          const subEnd = leb() + at;
          if (sub === 1) {
            for (let k = leb(); k > 0; k--) {
              const index = leb();
              const len = leb();
              names.set(index, b.toString('utf8', at, at + len));
              at += len;
            }
          }
          at = subEnd;
        }
      }
    }
    at = end;
  }
  return { names, sizes };
}

const GROUPS = [
  ['libc++', /std::/], ['JSON (nlohmann)', /nlohmann/], ['JSON (simdjson)', /simdjson/],
  ['SDL', /^(SDL_|GLES2_|Emscripten_|SW_|Blit)/], ['engine', /^engine::/],
  ['text libraries', /^(utf8proc|lb_|init_linebreak|set_linebreaks|is_line_breakable)/],
  ['image libraries', /^(spng|tj|jpeg_|pixman)/], ['runtime and libc', /^(_|emscripten|dlmalloc|printf|fmt_|pop_arg)/],
];
const groupOf = (name) => (GROUPS.find(([, re]) => re.test(name)) || ['the app'])[0];

const top = Number(process.env.TOP || 25);
const { names, sizes } = readModule(path.join(process.env.BC_WEB_SITE, 'bookcompanion.wasm'));
const traceFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bc-lazy-')), 'trace.json');
const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await phonePage(browser, 'en-US');
  await slowFirstVisit(page);
  await page.tracing.start({ path: traceFile, categories: ['v8.wasm'] });
  await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded', timeout: 120000 });
  await waitLog(page, 'Frame drawn: LanguageSelectionScreen', { timeout: 120000 });
  await page.tracing.stop();
  await page.context_.close();
} finally {
  await browser.close();
  await server.stop();
}

const events = JSON.parse(fs.readFileSync(traceFile, 'utf8')).traceEvents.filter((e) => e.name === 'wasm.CompileLazy');
fs.rmSync(path.dirname(traceFile), { recursive: true, force: true });
// The page's main thread: the thread that compiled the most.
const perThread = new Map();
for (const e of events) perThread.set(`${e.pid}:${e.tid}`, (perThread.get(`${e.pid}:${e.tid}`) || 0) + 1);
const main = [...perThread.entries()].sort((a, b) => b[1] - a[1])[0]?.[0];
const compiled = events.filter((e) => `${e.pid}:${e.tid}` === main).map((e) => {
  const index = e.args.func_index;
  const name = names.get(index) || `wasm-function[${index}]`;
  return { name, ms: e.dur / 1000, bytes: sizes.get(index) || 0, group: groupOf(name) };
});
const total = compiled.reduce((s, f) => s + f.ms, 0);
console.log(`functions compiled at their first call on the main thread before the first screen: ` +
            `${compiled.length}, ${total.toFixed(0)} ms (4x CPU, traced)`);
const groups = new Map();
for (const f of compiled) {
  const g = groups.get(f.group) || { count: 0, ms: 0, bytes: 0 };
  g.count++; g.ms += f.ms; g.bytes += f.bytes;
  groups.set(f.group, g);
}
for (const [name, g] of [...groups.entries()].sort((a, b) => b[1].ms - a[1].ms)) {
  console.log(`  ${name.padEnd(18)} ${String(g.count).padStart(5)} functions ${g.ms.toFixed(1).padStart(7)} ms ` +
              `${String(g.bytes).padStart(8)} code bytes`);
}
console.log('the costliest:');
for (const f of [...compiled].sort((a, b) => b.ms - a.ms).slice(0, top)) {
  console.log(`  ${f.ms.toFixed(2).padStart(6)} ms ${String(f.bytes).padStart(6)} B  ${f.name.slice(0, 120)}`);
}
