// What the player client does with the rest of the login sequence, in
// Chromium against the real server: the site news shown at login, the lobby
// tab kept with the account and applied at the next login on another
// computer, and the table windows opened again after a reconnect.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { dropFromServer, launchBrowser, makeTempDir, queryRows, screenshot, startServer, waitFor } from './lib/harness.mjs';

// Lets the test drop the page's connection from the server side.
process.env.VELLORAN_TEST_CLOCK = '1';

const STATUS = '#vl_client .vl-status';

async function sessionId(page) {
  await page.locator(`${STATUS}[data-state="ready"]`).waitFor();
  return (await page.locator(`${STATUS} .vl-status-session`).innerText()).trim();
}

describe('login sequence in the client', { timeout: 120000 }, () => {
  let temp;
  let server;
  const browsers = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServer(temp.path, {
      online: true,
      settings: {
        AllowNewAccounts: 'Yes',
        SiteNews: 'Welcome to <b>the</b> tables\nSecond line',
        SiteNewsShow: 'Yes',
        SitAndGoTab: 'Yes',
      },
    });
  });
  after(async () => {
    for (const b of browsers) await b.close();
    await server?.stop();
    temp?.cleanup();
  });

  /** A page on a new computer whose WebSockets pass through the test, which records what the page sends. */
  async function openRoutedClient() {
    const browser = await launchBrowser(temp.path);
    browsers.push(browser);
    const page = await browser.newPage();
    const sockets = [];
    await page.routeWebSocket(/.*/, (ws) => {
      const socket = { route: ws, sent: [] };
      sockets.push(socket);
      const upstream = ws.connectToServer();
      ws.onMessage((message) => {
        socket.sent.push(JSON.parse(message));
        upstream.send(message);
      });
      upstream.onMessage((message) => ws.send(message));
    });
    await page.goto(server.url('/'));
    await sessionId(page);
    return { page, sockets };
  }

  const settingsRow = (player) =>
    queryRows(path.join(server.dataFolder, 'PlayerData.db'), `SELECT Value FROM Settings WHERE Player = '${player}'`)[0];

  async function showsNews(page) {
    const news = page.getByRole('dialog', { name: 'Site News' });
    await news.locator('.vl-message-text').getByText('Second line').waitFor();
    await screenshot({ dir: temp.path }, page, `login-news-${browsers.length}`);
    const shown = await news.locator('.vl-message-text').innerText();
    assert.match(shown, /^Welcome to the tables\s*\nSecond line$/);
    await news.getByRole('button', { name: 'OK' }).click();
    await news.waitFor({ state: 'detached' });
  }

  test('shows the news, keeps the lobby tab with the account and reopens tables after a reconnect', async () => {
    const { page, sockets } = await openRoutedClient();
    const lobby = page.locator('#vl_client .vl-lobby');
    // A visitor's choice of tab stays on the page.
    await lobby.getByRole('tab', { name: 'Tournaments' }).click();
    assert.equal(await lobby.getByRole('tab', { name: 'Tournaments' }).getAttribute('aria-selected'), 'true');

    // A new account: where no mailed code is needed, the player is logged
    // straight in with the password he just chose.
    await page.locator('.vl-lobby-head').getByRole('button', { name: 'Create new account' }).click();
    const form = page.getByRole('dialog', { name: 'Create New Account' });
    await form.getByLabel('Player name').fill('Erin_1');
    await form.getByLabel('Email').fill('erin@example.test');
    await form.getByLabel('Select password').fill('pw');
    await form.getByLabel('Confirm password').fill('pw');
    await form.getByRole('button', { name: 'OK' }).click();
    const created = page.getByRole('dialog', { name: 'Message' });
    await created.getByText('New account has been created for Erin_1').waitFor();
    await created.getByRole('button', { name: 'OK' }).click();
    await lobby.getByRole('heading', { name: 'Lobby - logged in as Erin_1' }).waitFor();
    assert.equal(await page.getByRole('dialog', { name: 'Login' }).count(), 0, 'no second login form');

    // The news arrives with the login; its line break is a line, its markup text.
    await showsNews(page);
    await screenshot({ dir: temp.path }, page, 'login-news-dismissed');

    // Choosing a tab saves it with the account.
    await lobby.getByRole('tab', { name: "Sit & Go's" }).click();
    await waitFor(() => settingsRow('Erin_1') === '{"LobbyTab":"sng"}', 5000, 'the stored lobby tab');
    const saved = sockets[0].sent.filter((m) => m.Response === 'PlayerSettings');
    assert.deepEqual(saved.map((m) => m.Settings), [{ LobbyTab: 'sng' }], 'only the logged-in choice is sent');

    // A table window the server opened is opened again after the connection
    // is lost and claimed back.
    const first = sockets[0];
    first.route.send(JSON.stringify({ Command: 'OpenTable', Table: 'Holdem 1', Type: 'R' }));
    const id = await sessionId(page);
    await dropFromServer(page, server.wsPort, id);
    await waitFor(() => server.eventLog().includes(`Erin_1 reconnects session ${id}`), 15000, 'the reconnect');
    const reconnected = await waitFor(
      () => sockets.find((s) => s !== first && s.sent.some((m) => m.Response === 'Reconnect')),
      10000,
      'the reconnecting socket',
    );
    const reopened = await waitFor(
      () => reconnected.sent.find((m) => m.Response === 'OpenTable'),
      10000,
      'the table opened again',
    );
    assert.equal(reopened.Table, 'Holdem 1');
    assert.equal(reopened.Type, 'R');
    assert.equal(first.sent.filter((m) => m.Response === 'OpenTable').length, 0, 'not before the reconnect');
    assert.equal(reconnected.sent.filter((m) => m.Response === 'OpenTable').length, 1, 'once');

    // Another computer: the stored tab is applied at login.
    const other = await launchBrowser(temp.path);
    browsers.push(other);
    const second = await other.newPage();
    await second.goto(server.url('/?LoginName=Erin_1&LoginPassword=pw'));
    const secondLobby = second.locator('#vl_client .vl-lobby');
    await secondLobby.getByRole('heading', { name: 'Lobby - logged in as Erin_1' }).waitFor();
    await showsNews(second);
    await waitFor(
      async () => (await secondLobby.getByRole('tab', { name: "Sit & Go's" }).getAttribute('aria-selected')) === 'true',
      5000,
      'the stored tab selected',
    );
    assert.equal(await secondLobby.getByRole('tab', { name: 'Ring Games' }).getAttribute('aria-selected'), 'false');
    assert.deepEqual(page.errors, [], 'no console errors');
    assert.deepEqual(second.errors, [], 'no console errors on the second computer');
  });
});
