// The lobby's live lists in each browser engine against the real server: the ring game
// list sorted by its headings and narrowed by game family, limit and
// currency, and the logins list following another player's login and
// logout.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { engine, launchEngine } from './lib/driver.mjs';
import { createAndLogin, execSql, makeTempDir, startServer, waitFor } from './lib/harness.mjs';

const GAMES = [
  { GameID: 'Alpha', GameType: "No Limit Hold'em", SmallBlind: '1', BigBlind: '2' },
  { GameID: 'Bravo', GameType: 'Limit Omaha', SmallBet: '4', BigBet: '8', PrimaryCurrency: 'No' },
  { GameID: 'Charlie', GameType: 'Pot Limit Omaha', SmallBlind: '5', BigBlind: '10', BuyInMin: '200', BuyInMax: '1000', BuyInDef: '500' },
];

describe(`lobby lists in ${engine}`, { timeout: 120000 }, () => {
  let temp;
  let server;
  const browsers = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServer(temp.path, {
      online: true,
      settings: { AllowNewAccounts: 'Yes', AllowDupeIPs: 'Yes', AllowDupePCs: 'Yes' },
    });
    await server.stop();
    for (const g of GAMES) {
      const quoted = JSON.stringify({ Seats: '6', AutoStart: 'Yes', ...g }).replaceAll("'", "''");
      execSql(path.join(server.dataFolder, 'RingGames.db'), `INSERT INTO Games VALUES ('${g.GameID}', '${quoted}');`);
    }
    await server.start();
  });
  after(async () => {
    for (const b of browsers) await b.close();
    await server?.stop();
    temp?.cleanup();
  });

  const open = async () => {
    const browser = await launchEngine(temp.path);
    browsers.push(browser);
    const page = await browser.newPage();
    await page.goto(server.url('/'));
    return page;
  };
  const tableNames = async (page) =>
    (await page.locator('.vl-games tbody tr').allInnerTexts()).map((t) => t.split('\t')[0].trim());

  test('the ring game list sorts by its headings and filters by family, limit and currency', async () => {
    const page = await open();
    await waitFor(async () => (await tableNames(page)).length === 3, 10000, 'three ring games listed');
    assert.deepEqual(await tableNames(page), ['Alpha', 'Bravo', 'Charlie']);

    const stakes = page.locator('.vl-games thead').getByRole('button', { name: 'Stakes' });
    await stakes.click();
    assert.deepEqual(await tableNames(page), ['Alpha', 'Bravo', 'Charlie']);
    await stakes.click();
    assert.deepEqual(await tableNames(page), ['Charlie', 'Bravo', 'Alpha']);
    assert.equal(await page.locator('.vl-games th[aria-sort="descending"]').count(), 1);
    // A fixed-limit game shows its bets; a table shows seats taken of all.
    const bravo = page.locator('.vl-games tbody tr', { hasText: 'Bravo' });
    assert.match(await bravo.innerText(), /4\/8/);
    assert.match(await bravo.innerText(), /0\/6/);

    await page.getByLabel('Game family').selectOption('omaha');
    assert.deepEqual(await tableNames(page), ['Charlie', 'Bravo']);
    await page.getByLabel('Limit').selectOption('pot');
    assert.deepEqual(await tableNames(page), ['Charlie']);
    await page.getByLabel('Limit').selectOption('');
    await page.getByLabel('Currency').selectOption('secondary');
    assert.deepEqual(await tableNames(page), ['Bravo']);
    await page.getByLabel('Game family').selectOption('holdem');
    assert.deepEqual(await tableNames(page), []);
    assert.deepEqual(await page.errors(), [], 'no console errors');
  });

  test("another player's login and logout reach the logins list", async () => {
    const watcher = await open();
    await createAndLogin(watcher, 'Wendy');
    const logins = watcher.locator('.vl-logins tbody');
    await logins.getByText('Wendy', { exact: true }).waitFor({ timeout: 5000 });

    const other = await open();
    await createAndLogin(other, 'Oscar');
    await logins.getByText('Oscar', { exact: true }).waitFor({ timeout: 3000 });
    assert.equal((await watcher.locator('.vl-logins .vl-count').innerText()).trim(), '2');

    // Oscar logs out (answering the question when one is asked): gone from
    // Wendy's list within two seconds.
    await other.locator('.vl-lobby-head').getByRole('button', { name: 'Logout' }).click();
    const confirm = other.getByRole('dialog', { name: 'Confirm' });
    if (await confirm.isVisible().catch(() => false)) await confirm.getByRole('button', { name: 'OK' }).click();
    await waitFor(async () => (await logins.getByText('Oscar', { exact: true }).count()) === 0, 2500, 'Oscar gone from the list');
    assert.equal((await watcher.locator('.vl-logins .vl-count').innerText()).trim(), '1');
    assert.deepEqual(await watcher.errors(), [], 'no console errors');
  });
});
