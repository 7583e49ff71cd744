// The lobby's help and support tools in Chromium against the real server:
// the start code that starts a waiting private table, the Help menu's site
// news and FAQ, the player search, the Refresh button that brings back the
// lists the server holds, and the client's debug report as the console's
// Debug request receives it and as About shows it. Every text shown is the
// server's or what a player typed, and shows as text, never as markup.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { adminLogin, adminVerifier, dialog, gridRow, openScreen } from './lib/admin.mjs';
import { createAndLogin, execSql, launchBrowser, makeTempDir, screenshot, startServer, waitFor } from './lib/harness.mjs';

const PASSWORD = 'Support desk 9';
const PRIVATE = {
  GameID: 'Private',
  GameType: "No Limit Hold'em",
  Seats: '6',
  SmallBlind: '1',
  BigBlind: '2',
  BuyInMin: '40',
  BuyInMax: '200',
  BuyInDef: '100',
  StartMin: '3',
  StartCode: '4242',
  AutoStart: 'Yes',
};
const OPEN = { ...PRIVATE, GameID: 'Open', StartCode: '0' };

describe('lobby help and support', { timeout: 240000 }, () => {
  let temp;
  let server;
  const browsers = [];
  const players = new Map();
  before(async () => {
    temp = makeTempDir();
    server = await startServer(temp.path, {
      online: true,
      settings: {
        AllowNewAccounts: 'Yes',
        BalanceStarting: '1000',
        AllowDupeIPs: 'Yes',
        AllowDupePCs: 'Yes',
        SiteNews: 'Tables <b>open</b> at 8 & close at midnight',
        // Asked for from the menu only, not shown at login.
        SiteNewsShow: 'No',
        SiteFAQ: 'Q: How do I sit?\nA: Pick a seat <i>now</i>',
      },
      registry: { AdminHash: adminVerifier(PASSWORD) },
    });
    await server.stop();
    for (const game of [PRIVATE, OPEN]) {
      const quoted = JSON.stringify(game).replaceAll("'", "''");
      execSql(path.join(server.dataFolder, 'RingGames.db'), `INSERT INTO Games VALUES ('${game.GameID}', '${quoted}');`);
    }
    await server.start();
  });
  after(async () => {
    for (const b of browsers) await b.close();
    await server?.stop();
    temp?.cleanup();
  });

  /** A page of the client in a browser of its own; `sent` collects the requests it sends. */
  async function openClient() {
    const browser = await launchBrowser(temp.path);
    browsers.push(browser);
    const page = await browser.newPage();
    const client = { page, sent: [], route: null };
    await page.routeWebSocket(/.*/, (ws) => {
      client.route = ws;
      ws.connectToServer();
    });
    page.on('websocket', (ws) =>
      ws.on('framesent', (f) => {
        try {
          client.sent.push(JSON.parse(f.payload));
        } catch {
          // Not a message of ours.
        }
      }),
    );
    await page.goto(server.url('/'));
    await page.locator('#vl_client .vl-status[data-state="ready"]').waitFor();
    return client;
  }
  async function player(name) {
    if (!players.has(name)) {
      const client = await openClient();
      await createAndLogin(client.page, name);
      players.set(name, client);
    }
    return players.get(name);
  }
  const lobbyOf = (page) => page.locator('.vl-lobby');
  const gameRow = (page, id) => lobbyOf(page).locator('.vl-games tbody tr', { hasText: id }).first();
  const tableOf = (page, id) => page.getByRole('region', { name: `Table ${id}` });
  /** Chooses an item of the lobby's Help menu. */
  async function help(page, item) {
    await lobbyOf(page).getByRole('button', { name: 'Help' }).click();
    await page.getByRole('menu', { name: 'Help' }).getByRole('menuitem', { name: item }).click();
  }
  /** The server's dialog with this title: its text, once it is closed with OK. */
  async function dialogText(page, title) {
    const box = page.getByRole('dialog', { name: title });
    await box.waitFor();
    // A closing <br> may or may not end in a line break of its own.
    const shown = (await box.locator('.vl-message-text').innerText()).trimEnd();
    await box.getByRole('button', { name: 'OK' }).click();
    await box.waitFor({ state: 'detached' });
    return shown;
  }

  test('a waiting private table starts with its start code', async () => {
    const amy = await player('Amy');
    const bob = await player('Bob');
    // Two seated of the three the table waits for.
    for (const [seat, p] of [amy, bob].entries()) {
      await gameRow(p.page, 'Private').click();
      await lobbyOf(p.page).getByRole('button', { name: 'Observe' }).click();
      await tableOf(p.page, 'Private').getByRole('button', { name: `Seat ${seat + 1}` }).click();
      const buyIn = p.page.getByRole('dialog', { name: 'Buy-In - Private' });
      await buyIn.getByLabel('Buy-In', { exact: true }).fill('100');
      await buyIn.getByRole('button', { name: 'OK' }).click();
      await tableOf(p.page, 'Private').locator(`.vl-seat-mine[data-seat="${seat + 1}"]`).waitFor();
      await p.page.getByRole('tab', { name: 'Lobby', exact: true }).click();
    }
    const page = amy.page;
    const lobby = lobbyOf(page);
    // A game without a start code offers none.
    await gameRow(page, 'Open').click();
    await lobby.locator('.vl-ring-info').getByRole('button', { name: 'Observe' }).waitFor();
    assert.equal(await lobby.getByRole('button', { name: 'Start code' }).count(), 0);

    await gameRow(page, 'Private').click();
    const ask = page.getByRole('dialog', { name: 'Start Code - Private' });
    await lobby.getByRole('button', { name: 'Start code' }).click();
    await ask.getByLabel('Start Code', { exact: true }).fill('1111');
    await ask.getByRole('button', { name: 'OK' }).click();
    assert.equal(await dialogText(page, 'Message'), 'Start Code is incorrect.');
    assert.equal(amy.sent.filter((m) => m.Response === 'StartCode').at(-1).Code, '1111');
    await screenshot({ dir: temp.path }, page, 'lobby-start-code');

    await lobby.getByRole('button', { name: 'Start code' }).click();
    await ask.getByLabel('Start Code', { exact: true }).fill(' 4242 ');
    await ask.getByRole('button', { name: 'OK' }).click();
    await ask.waitFor({ state: 'detached' });
    // The hand is dealt to both although a third player never came.
    for (const p of [amy, bob]) {
      await p.page.getByRole('tab', { name: 'Private', exact: true }).click();
      await waitFor(async () => (await tableOf(p.page, 'Private').locator('.vl-seat-mine .vl-card').count()) === 2, 20000, 'the deal');
    }
    await page.getByRole('tab', { name: 'Lobby', exact: true }).click();
    // Started, the table no longer waits for a code.
    await lobby.getByRole('button', { name: 'Start code' }).click();
    await ask.getByLabel('Start Code', { exact: true }).fill('4242');
    await ask.getByRole('button', { name: 'OK' }).click();
    assert.equal(await dialogText(page, 'Message'), 'Ring table is not in waiting mode.');
    assert.deepEqual(page.errors, []);
  });

  test("the Help menu shows the site's news and FAQ with the server's captions, markup only where the server wrote it", async () => {
    const { page } = await player('Amy');
    await help(page, 'Site news');
    const news = page.getByRole('dialog', { name: 'Site News' });
    await news.locator('b', { hasText: 'open' }).waitFor();
    assert.equal(await dialogText(page, 'Site News'), 'Tables open at 8 & close at midnight');

    await lobbyOf(page).getByRole('button', { name: 'Help' }).click();
    await screenshot({ dir: temp.path }, page, 'lobby-help-menu');
    await page.getByRole('menu', { name: 'Help' }).getByRole('menuitem', { name: 'FAQ' }).click();
    const faq = page.getByRole('dialog', { name: 'FAQ' });
    await faq.waitFor();
    // The operator's line break is kept; any other tag is shown as typed.
    assert.equal(await faq.locator('i').count(), 0);
    assert.equal(await dialogText(page, 'FAQ'), 'Q: How do I sit?\nA: Pick a seat <i>now</i>');

    // A visitor of a site that lets visitors look on reads them too.
    const visitor = await openClient();
    await help(visitor.page, 'FAQ');
    assert.equal(await dialogText(visitor.page, 'FAQ'), 'Q: How do I sit?\nA: Pick a seat <i>now</i>');
    const asked = players.get('Amy').sent.filter((m) => m.Response === 'News' || m.Response === 'FAQ');
    assert.deepEqual(asked.map((m) => m.Response), ['News', 'FAQ']);
  });

  test('the player search says where a player sits and shows a typed name as text', async () => {
    const { page } = await player('Cat');
    const search = async (name) => {
      await lobbyOf(page).getByRole('button', { name: 'Search' }).click();
      const ask = page.getByRole('dialog', { name: 'Player Search' });
      await ask.getByLabel('Player name').fill(name);
      await ask.getByRole('button', { name: 'Search' }).click();
      // The answer comes in a dialog of the same title.
      await ask.getByLabel('Player name').waitFor({ state: 'detached' });
    };
    await search('bob');
    const found = page.getByRole('dialog', { name: 'Player Search' });
    await found.locator('b', { hasText: 'bob is logged in' }).waitFor();
    assert.equal(await dialogText(page, 'Player Search'), 'bob is logged in\n\nRing Games\nSeated at Private\n\nTournaments\n(none)');

    await search('<img src=x>');
    const odd = page.getByRole('dialog', { name: 'Player Search' });
    await odd.getByText('<img src=x> is not logged in').waitFor();
    assert.equal(await odd.locator('img').count(), 0);
    await dialogText(page, 'Player Search');
    assert.deepEqual(page.errors, []);
  });

  test('Refresh brings back the lists the server holds', async () => {
    const cat = await player('Cat');
    const { page } = cat;
    await gameRow(page, 'Open').waitFor();
    // A row the server never listed, as a lost update would leave one.
    cat.route.send(JSON.stringify({ Command: 'RingGameLobby', Clear: 'No', Count: 1, ID: ['Ghost'], Game: ["No Limit Hold'em"] }));
    await gameRow(page, 'Ghost').waitFor();
    await lobbyOf(page).getByRole('button', { name: 'Refresh' }).click();
    await gameRow(page, 'Ghost').waitFor({ state: 'detached' });
    const names = async () => (await lobbyOf(page).locator('.vl-games tbody tr').allInnerTexts()).map((t) => t.split('\t')[0].trim());
    assert.deepEqual((await names()).sort(), ['Open', 'Private']);
    await lobbyOf(page).locator('.vl-logins').getByRole('cell', { name: 'Amy', exact: true }).waitFor();
    assert.equal(cat.sent.filter((m) => m.Response === 'RefreshLists').length, 1);
  });

  test("the console's Debug request gets the client's report, which About shows the player", async () => {
    const amy = await player('Amy');
    const id = (await amy.page.locator('#vl_client .vl-status .vl-status-session').innerText()).trim();

    const consoleBrowser = await launchBrowser(temp.path);
    browsers.push(consoleBrowser);
    const desk = await consoleBrowser.newPage();
    await adminLogin(desk, server, PASSWORD);
    const pane = await openScreen(desk, 'Connections');
    await gridRow(pane, id).click();
    await pane.getByRole('button', { name: 'Debug' }).click();
    const report = dialog(desk, `Debug of ${id}`);
    await report.getByText(`Session: ${id}`, { exact: true }).waitFor();
    for (const line of ['Client: 7.31', 'Player: Amy', 'Connection: ready', 'Tables: RPrivate (seat 1)', 'View: lobby']) {
      await report.getByText(line, { exact: true }).waitFor();
    }
    // The report's log ends with the request itself.
    await report.getByText(/\d\d:\d\d:\d\d debug report asked for/).waitFor();
    await screenshot({ dir: temp.path }, desk, 'lobby-debug-console');

    await help(amy.page, 'About');
    const about = amy.page.getByRole('dialog', { name: 'About' });
    const shown = await about.getByLabel('Debug report').innerText();
    assert.match(shown, new RegExp(`^Session: ${id}$`, 'm'));
    assert.match(shown, /^Player: Amy$/m);
    assert.match(shown, /^ +\d\d:\d\d:\d\d debug report asked for$/m);
    await screenshot({ dir: temp.path }, amy.page, 'lobby-about');
    await about.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(amy.page.errors, []);
    assert.deepEqual(desk.errors, []);
  });
});
