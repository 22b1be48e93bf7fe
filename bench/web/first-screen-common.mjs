// What every first-screen measurement sets on its page before loading it:
// nothing cached, DevTools' "Fast 4G" network and a CPU 4x slower.
import { PredefinedNetworkConditions } from 'puppeteer-core';

export const fast4g = PredefinedNetworkConditions['Fast 4G'];

export async function slowFirstVisit(page) {
  await page.cdp.send('Network.enable');
  await page.cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: fast4g.latency, downloadThroughput: fast4g.download, uploadThroughput: fast4g.upload,
  });
  await page.cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
}
