// What the client page costs a browser: a first visit (empty cache) moves at
// most 100 KB, the text files going out compressed; a second visit moves only
// the page itself, the files it names being kept under their checksums (or,
// unversioned, confirmed unchanged).

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openSite } from './lib/harness.mjs';

const READY = '#vl_client .vl-status[data-state="ready"]';

describe('page weight', () => {
  let site;
  before(async () => {
    site = await openSite({ server: { online: true } });
  });
  after(async () => {
    await site?.close();
  });

  test('a cold load moves at most 100 KB and a warm one only the page', async () => {
    const page = await site.browser.newPage();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    let loads = new Map();
    cdp.on('Network.responseReceived', (e) => {
      if (e.type !== 'WebSocket') loads.set(e.requestId, { url: e.response.url, status: e.response.status, encoding: e.response.headers['Content-Encoding'] ?? e.response.headers['content-encoding'] ?? '' });
    });
    cdp.on('Network.loadingFinished', (e) => {
      const load = loads.get(e.requestId);
      if (load) load.bytes = e.encodedDataLength;
    });
    // Every load finished: the client is up and nothing is in flight.
    const settle = async () => {
      await page.locator(READY).waitFor();
      await page.waitForLoadState('networkidle');
      const done = [...loads.values()];
      assert.ok(done.every((l) => l.bytes !== undefined), 'every load finished');
      return done;
    };
    const total = (list) => list.reduce((sum, l) => sum + l.bytes, 0);

    await page.goto(site.server.url('/'));
    const cold = await settle();
    const coldBytes = total(cold);
    console.log(`cold load: ${coldBytes} bytes in ${cold.length} responses`);
    for (const l of cold) console.log(`  ${l.bytes}\t${l.encoding || '-'}\t${new URL(l.url).pathname}${new URL(l.url).search}`);
    assert.ok(coldBytes <= 100 * 1024, `cold load ${coldBytes} bytes`);
    const script = cold.find((l) => l.url.includes('Name=PokerMinJs'));
    assert.equal(script?.encoding, 'gzip', 'the client script goes out compressed');

    loads = new Map();
    await page.reload();
    const warm = await settle();
    const warmBytes = total(warm);
    console.log(`warm load: ${warmBytes} bytes`);
    for (const l of warm) if (l.bytes > 0) console.log(`  ${l.bytes}\t${l.status}\t${new URL(l.url).pathname}${new URL(l.url).search}`);
    // A file the browser merely asks about again (304, its headers alone)
    // does not come again.
    const moved = warm.filter((l) => l.bytes > 0 && l.status !== 304).map((l) => new URL(l.url).pathname);
    assert.deepEqual(moved, ['/'], 'only the page comes again');
    assert.deepEqual(page.errors, []);
  });
});
