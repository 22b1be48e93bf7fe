// Opens the web app as a phone in a browser language and saves a screenshot
// of the first screen, for looking at by hand:
//   node look.mjs LANG OUT_DIR   (BC_WEB_* as for the tests)
import { launchBrowser, phonePage, startServer, waitScreen, shot } from './lib.mjs';

const [lang = 'en-US', out = '.'] = process.argv.slice(2);
const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await phonePage(browser, lang);
  await page.goto(server.origin + '/');
  await waitScreen(page, 'LanguageSelectionScreen');
  const png = await shot(page, out, `look-${lang}`);
  console.log(png.file);
} finally {
  await browser.close();
  await server.stop();
}
