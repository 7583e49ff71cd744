// The player client's shell in Chromium against the real server: the
// handshake, the lobby frame in the captions the server sent, and an
// automatic reconnect of the same session after the server drops the
// connection.
//
// The server runs with VELLORAN_TEST_CLOCK set, which lets a second socket
// ask it to drop the page's connection (a test-only control, dropFromServer).

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { dropFromServer, openSite, screenshot, waitFor } from './lib/harness.mjs';

process.env.VELLORAN_TEST_CLOCK = '1';

const STATUS = '#vl_client .vl-status';

describe('client shell', () => {
  let site;
  before(async () => {
    site = await openSite({ server: { online: true, settings: { SitAndGoTab: 'Yes' } } });
  });
  after(async () => {
    await site?.close();
  });

  test('completes the handshake, shows the lobby and reconnects by itself', async () => {
    const page = await site.browser.newPage();
    await page.goto(site.server.url('/'));
    await page.locator(`${STATUS}[data-state="ready"]`).waitFor();
    const id = (await page.locator(`${STATUS} .vl-status-session`).innerText()).trim();
    assert.match(id, /^[0-9A-F]{8}$/);
    const pc = await page.evaluate(() => window.localStorage.getItem('vl.pc'));
    assert.match(pc, /^[0-9A-F]{16}$/);
    await waitFor(
      () => site.server.eventLog().includes(`Connection ${id} accepted from IP 127.0.0.1, PC ${pc}`),
      5000,
      'the accepted handshake in the event log',
    );

    // The lobby frame, in the captions of the Language message.
    const lobby = page.locator('#vl_client .vl-lobby');
    await lobby.getByRole('heading', { name: 'Lobby', exact: true }).waitFor();
    for (const name of ['Ring Games', 'Tournaments', "Sit & Go's"]) await lobby.getByRole('tab', { name }).waitFor();
    await lobby.getByRole('heading', { name: /^Logins/ }).waitFor();
    await lobby.getByRole('heading', { name: 'Lobby Chat' }).waitFor();
    for (const column of ['Table', 'Game', 'Stakes', 'Plrs']) await lobby.getByRole('columnheader', { name: column }).waitFor();
    await lobby.getByText('No ring game selected').waitFor();
    assert.ok(await lobby.getByRole('textbox', { name: 'Lobby Chat' }).isDisabled(), 'a visitor cannot chat');

    const tournaments = lobby.getByRole('tab', { name: 'Tournaments' });
    await tournaments.click();
    assert.equal(await tournaments.getAttribute('aria-selected'), 'true');
    await lobby.getByText('No tournament selected').waitFor();
    await lobby.getByRole('columnheader', { name: 'Starts' }).waitFor();
    const box = await lobby.boundingBox();
    assert.ok(box && box.width > 600 && box.height > 400, 'the lobby fills the page');
    await screenshot(site, page, 'client-lobby');

    // The server drops the connection; the client claims its session back.
    await dropFromServer(page, site.server.wsPort, id);
    await waitFor(
      () => site.server.eventLog().includes(`IP 127.0.0.1 disconnects session ${id}, PC ${pc}`),
      5000,
      'the drop in the event log',
    );
    await waitFor(
      () => site.server.eventLog().includes(`IP 127.0.0.1 reconnects session ${id}`),
      15000,
      'the reconnect in the event log',
    );
    await page.locator(`${STATUS}[data-state="ready"]`).waitFor();
    assert.equal((await page.locator(`${STATUS} .vl-status-session`).innerText()).trim(), id);
    await lobby.getByRole('tab', { name: 'Ring Games' }).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0, 'no connection dialog once back');
    // The reconnect carried the next packet number, so nothing was refused.
    assert.doesNotMatch(site.server.errorLog(), /Out of sequence|Invalid reconnect/);
    assert.deepEqual(page.errors, [], 'no console errors');
    await screenshot(site, page, 'client-reconnected');
  });
});
