// The web app in a phone's browser, end to end: the first screen in each of
// the four languages from the browser's language; then one reader's visit:
// a language chosen, Start, the list, pull to refresh with a finger, the
// icon question, the icons, a book opened, Back, a reload that keeps the
// language and the catalogue; and the page offline.
//   BC_WEB_SERVER, BC_WEB_SITE, BC_WEB_CONTENT, BC_WEB_ARTIFACTS: see lib.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  ACCENT, CREAM, artifactsDir, countLog, drag, expectAlike, expectApart, expectColour, expectInk, expectLikeReference,
  expectUnlikeReference,
  launchBrowser, mark, nodeBox, phonePage, shot, shotStill, startServer, tap, tapNode, waitLog, waitScreen,
} from './lib.mjs';

let server;
let browser;
const art = artifactsDir('flow');

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The screen's top band (the header) and the box of a node, for checks.
const headerBand = { x: 20, y: 20, w: 372, h: 60 };

async function openApp(lang) {
  const page = await phonePage(browser, lang);
  const from = mark(page);
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen', from);
  return page;
}

test('the first screen speaks the browser language', async () => {
  const cases = [
    { lang: 'ru-RU', name: 'Russian' },
    { lang: 'uz-UZ', name: 'Uzbek' },
    { lang: 'en-US', name: 'English' },
    { lang: 'ja-JP', name: 'Japanese' },
  ];
  const titles = [];
  for (const c of cases) {
    const page = await openApp(c.lang);
    await waitLog(page, `Current language: ${c.name}`);
    const png = await shot(page, art, `01-language-${c.lang}`);
    expectColour(png, headerBand, ACCENT, 24, `${c.lang}: the header`);
    const title = await nodeBox(page, 'Title');
    expectInk(png, title, 'dark', `${c.lang}: the app title`);
    expectLikeReference(png, title, `language-title-${c.lang}`, 0.03, `${c.lang}: the app title`);
    expectInk(png, await nodeBox(page, 'StartButton'), 'light', `${c.lang}: the start button's label`);
    titles.push({ png, title, lang: c.lang });
    await page.context_.close();
  }
  // Each language's title is its own.
  for (let i = 0; i < titles.length; i++) {
    for (let j = i + 1; j < titles.length; j++) {
      expectApart(titles[i].png, titles[j].png, titles[i].title, 0.02, `the titles in ${titles[i].lang} and ${titles[j].lang}`);
    }
  }
});

test('a browser language the app does not know gets the language screen in Russian, the default', async () => {
  const page = await openApp('de-DE');
  await waitLog(page, 'Current language: Russian');
  await page.context_.close();
});

test('a reader chooses a language, opens the catalogue and a book, goes back and comes again', async () => {
  const page = await openApp('en-US');
  const first = await shot(page, art, '10-language-en');
  const title = await nodeBox(page, 'Title');

  // The dropdown opens below its caption: the prompt, then Russian, Uzbek, English, Japanese.
  let from = mark(page);
  const dd = await nodeBox(page, 'LanguageDropdown');
  await tap(page, dd.x + dd.w / 2, dd.y + dd.h / 2);
  await waitLog(page, 'Frame drawn: LanguageSelectionScreen', { from });
  const open = await shot(page, art, '11-dropdown-open');
  const rowHeight = 140 * dd.scale;
  const gap = 8 * dd.scale;
  const listTop = dd.y + dd.h + gap;
  expectInk(open, { x: dd.x + 20, y: listTop + rowHeight * 2 + 10, w: dd.w - 40, h: rowHeight - 20 }, 'dark', 'the Uzbek row');
  from = mark(page);
  await tap(page, dd.x + dd.w / 2, listTop + rowHeight * 2.5);
  await waitLog(page, 'Language selected: Uzbek', { from });
  const uzbek = await shot(page, art, '12-uzbek-chosen');
  expectApart(first, uzbek, title, 0.02, 'the title after choosing Uzbek');
  expectUnlikeReference(uzbek, title, 'language-title-en-US', 0.02, 'the title after choosing Uzbek');
  expectLikeReference(uzbek, title, 'language-title-uz-UZ', 0.03, 'the Uzbek title after choosing it');

  // Start: the three books that come with the app, in Uzbek.
  from = mark(page);
  await tapNode(page, 'StartButton');
  await waitScreen(page, 'BookSelectionScene', from);
  await waitLog(page, 'Books shown in the list: 3', { from });
  const list = await shot(page, art, '13-book-list');
  expectColour(list, { x: 10, y: 300, w: 20, h: 300 }, CREAM, 24, 'the list background');
  expectColour(list, headerBand, ACCENT, 30, 'the list header');
  expectInk(list, await nodeBox(page, 'Card'), 'dark', 'the first card');
  expectLikeReference(list, await nodeBox(page, 'Header'), 'list-header-uz', 0.03, "the list's Uzbek header");

  // A finger pulls the list down: the catalogue comes, and the icon question.
  const listBox = await nodeBox(page, 'BookList');
  from = mark(page);
  await drag(page, listBox.x + listBox.w / 2, listBox.y + 60, listBox.x + listBox.w / 2, listBox.y + 60 + 320);
  await waitLog(page, 'Starting json download', { from });
  await waitLog(page, 'Size is ready', { from });
  const question = await shotStill(page, art, '14-icon-question');
  const message = await nodeBox(page, 'Message');
  expectInk(question, message, 'dark', 'the icon question');
  expectColour(question, { x: message.x - 8, y: message.y + message.h / 2, w: 6, h: 10 }, [255, 255, 255], 12, "the question's card");

  // Yes: the icons come, and the whole catalogue shows.
  from = mark(page);
  await tapNode(page, 'ButtonTwo');
  await waitLog(page, 'Books shown in the list: 8', { from });
  const icons = await shotStill(page, art, '15-after-icons');
  expectLikeReference(icons, await nodeBox(page, 'Card'), 'list-first-card-uz', 0.04, 'the first card with its icon');
  expectApart(list, icons, await nodeBox(page, 'BookList'), 0.01, 'the list after the icons');

  // A book opens with a tap on its card.
  from = mark(page);
  await tapNode(page, 'Card');
  await waitScreen(page, 'QRReaderScene', from);
  await shot(page, art, '16-book-open');

  // The browser's Back (a phone's back gesture) leaves the book for the language screen.
  from = mark(page);
  await page.evaluate(() => history.back());
  await waitScreen(page, 'LanguageSelectionScreen', from);
  const back = await shot(page, art, '17-back');
  expectColour(back, headerBand, ACCENT, 24, 'the header after Back');
  expectAlike(uzbek, back, title, 0.02, 'the Uzbek title after Back');
  assert.equal(new URL(page.url()).origin, server.origin, 'Back stayed on the page');

  // A reload keeps the language and the catalogue: the list shows 8 books, and no question.
  from = mark(page);
  await page.reload();
  await waitScreen(page, 'LanguageSelectionScreen', from);
  await waitLog(page, 'Current language: Uzbek', { from });
  const reloaded = await shot(page, art, '18-reloaded');
  expectAlike(uzbek, reloaded, title, 0.02, 'the Uzbek title after a reload');
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 8', { from });
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(countLog(page, 'Size is ready', from), 0, 'the reload asked about icons again');
  await shot(page, art, '19-reloaded-list');
  // Every picture of the visit was made: no window, renderer or text failure was logged.
  const failures = page.log.filter((l) => /^\[error\] (window|renderer|text):/.test(l));
  assert.deepEqual(failures, [], 'a picture of the visit could not be made');
  await page.context_.close();
});

test('offline, the list keeps the books it has and says its server did not answer', async () => {
  const page = await openApp('en-US');
  // The page's own network goes off (its workers fetch nothing). The content
  // server is on this machine, so, as on the desktop, the browser's offline
  // reading does not decide it: the catalogue's HEAD fails, and the message
  // is the server's. (A phone's content server is elsewhere; there the
  // offline reading gives the no-internet message.)
  await page.cdp.send('Network.enable');
  await page.cdp.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  let from = mark(page);
  await tapNode(page, 'StartButton');
  await waitLog(page, 'Books shown in the list: 3', { from });
  const listBox = await nodeBox(page, 'BookList');
  from = mark(page);
  await drag(page, listBox.x + listBox.w / 2, listBox.y + 60, listBox.x + listBox.w / 2, listBox.y + 60 + 320);
  await waitLog(page, 'No internet connection!', { from });
  const offline = await shotStill(page, art, '20-offline');
  expectInk(offline, await nodeBox(page, 'Message'), 'dark', 'the message');
  assert.equal(countLog(page, 'Books shown in the list: 8', from), 0, 'offline showed books it does not have');
  await page.context_.close();
});
