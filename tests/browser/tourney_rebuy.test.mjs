// A heads-up rebuy tournament on the real server: a browser player and a
// scripted one. The browser's table header offers the Chips button while
// rebuys are open (a click is a rebuy), the add-on's message box comes when
// the rebuy period ends (OK buys the add-on, and the Chips button goes with
// the one add-on taken), and the Resign button asks
// first, then puts the player out in second place. The books hold what the
// two started with.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { execSql, launchBrowser, makeTempDir, queryRows, screenshot, startServer, waitFor } from './lib/harness.mjs';
import { closeTablePlayers, newTablePlayer } from './lib/table.mjs';
import { startScriptedPlayers } from './lib/ws_players.mjs';

const TOURNEY = 'Rebuys';
const TABLE = `${TOURNEY} - Table 1`;
const DEFINITION = {
  GameID: TOURNEY,
  AutoStart: 'Yes',
  BuyIn: '100',
  EntryFee: '10',
  MaxEntrants: '2',
  Seats: '2',
  StartFull: 'Yes',
  StartingChips: '1000',
  // Small blinds: the browser, folding, is far from busting.
  Blinds: '10/20/0, 20/40/0, 40/80/0',
  LevelDuration: '1',
  TurnClock: '5',
  RebuyLevels: '1',
  MaxRebuys: '2',
  Threshold: '5000',
  RebuyCost: '100',
  RebuyFee: '10',
  AddOnChips: '3000',
  CanResign: 'Yes',
  ResetSeconds: '3600',
  Payout: '2, 100.00',
};

async function startServerWithTourney(dir) {
  const server = await startServer(dir, {
    online: true,
    settings: { AllowNewAccounts: 'Yes', BalanceStarting: '1000', AllowDupeIPs: 'Yes', AllowDupePCs: 'Yes', SitAndGoTab: 'Yes' },
  });
  await server.stop();
  const quoted = JSON.stringify(DEFINITION).replaceAll("'", "''");
  execSql(path.join(server.dataFolder, 'Tournaments.db'), `INSERT INTO Games VALUES ('${TOURNEY}', '${quoted}');`);
  await server.start();
  return server;
}

describe('rebuy, add-on and resigning at a tournament table', { timeout: 240000 }, () => {
  let temp;
  let server;
  let scriptBrowser;
  const players = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServerWithTourney(temp.path);
  });
  after(async () => {
    await closeTablePlayers(temp.path, players);
    await scriptBrowser?.close();
    await server?.stop();
    temp?.cleanup();
  });
  const balanceOf = (name) => Number(queryRows(path.join(server.dataFolder, 'Accounts.db'), `SELECT Balance FROM Players WHERE Player = '${name}'`)[0]);
  const house = (name) => Number(queryRows(path.join(server.dataFolder, 'Accounts.db'), `SELECT Value FROM House WHERE Name = '${name}'`)[0] ?? 0);

  test('the Chips button rebuys, the add-on box buys the add-on, Resign ends the run in second place', async () => {
    const amy = await newTablePlayer(temp.path, server, 'Amy');
    players.push(amy);
    const page = amy.page;
    const shot = (name) => screenshot({ dir: temp.path }, page, name);
    const lobby = page.locator('.vl-lobby');
    await lobby.getByRole('tab', { name: "Sit & Go's" }).click();
    await lobby.getByRole('row', { name: new RegExp(`^${TOURNEY}`) }).click();
    const info = lobby.locator('.vl-tourney-info');
    await info.getByRole('button', { name: 'Register', exact: true }).click();
    await page.getByRole('dialog', { name: `Tournament buy-in - ${TOURNEY}` }).getByRole('button', { name: 'Register' }).click();
    await page.locator('.vl-balance-primary').getByText('890', { exact: true }).waitFor({ state: 'attached' });

    scriptBrowser = await launchBrowser(temp.path);
    const scriptPage = await scriptBrowser.newPage();
    await scriptPage.goto(server.url('/robots.txt'));
    const scripted = await startScriptedPlayers(scriptPage, server, ['Dan'], TOURNEY);
    const table = page.getByRole('region', { name: `Table ${TABLE}` });
    await table.waitFor({ timeout: 30000 });
    const head = table.locator('.vl-table-head');

    // While rebuys are open the header offers Chips: a click is one rebuy.
    const chips = head.locator('.vl-chips-button');
    await chips.waitFor();
    await head.locator('.vl-resign-button').waitFor();
    await shot('tourney-header-chips-resign');
    await page.setViewportSize({ width: 390, height: 844 });
    await shot('tourney-header-chips-resign-phone');
    await page.setViewportSize({ width: 1440, height: 900 });
    await chips.click();
    await waitFor(() => balanceOf('Amy') === 780, 10000, 'the rebuy to be paid');

    // The period ends with the first level: the add-on's message box, in the
    // player's language, at his table; OK buys it.
    const addOn = page.getByRole('alertdialog', { name: `Message - ${TABLE}` });
    await addOn.waitFor({ timeout: 120000 });
    await addOn.getByText('3000 chip add-on now available. Click OK now or click the Chips icon on the table header.').waitFor();
    await shot('tourney-addon-dialog');
    await addOn.getByRole('button', { name: 'OK' }).click();
    await waitFor(() => balanceOf('Amy') === 670, 10000, 'the add-on to be paid');
    // His one add-on taken, the Chips button goes while the add-on's minute still runs.
    await chips.waitFor({ state: 'hidden' });
    const sinceBox = amy.frames.slice(amy.frames.findIndex((m) => m.Command === 'MessageAddon' && m.Table === TABLE));
    const closed = sinceBox.find((m) => m.Command === 'LevelTimer' && m.Table === TABLE && m.Chips === 'No');
    assert.equal(closed?.Pause, 'Yes', `the Chips button went during the add-on's minute: ${JSON.stringify(closed)}`);

    // Resigning asks first; Cancel keeps him in, OK puts him out.
    const resign = head.locator('.vl-resign-button');
    await resign.click();
    const confirm = page.getByRole('alertdialog', { name: `Resign from tournament - ${TABLE}` });
    await confirm.getByText('Are you sure you want to resign from this tournament?').waitFor();
    await shot('tourney-resign-confirm');
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await confirm.waitFor({ state: 'detached' });
    await resign.click();
    await confirm.getByRole('button', { name: 'OK' }).click();
    await table.getByText('Amy resigned from tournament').waitFor();
    // Between hands he is out at once, and told his place.
    const finish = page.getByRole('dialog', { name: /^Message/ }).getByText(/finishes tournament in place #2/);
    await finish.waitFor({ timeout: 60000 });
    await waitFor(async () => (await scripted.state()).Dan.notices.some((t) => /place #1/.test(t)), 30000, 'Dan to win');

    // The books: Amy paid the entry, a rebuy and the add-on; Dan took the whole pool.
    await waitFor(() => house('TourneyAccount') === 0, 10000, 'the prize pool to be paid out');
    assert.equal(balanceOf('Amy'), 670);
    assert.equal(balanceOf('Dan'), 890 + 400);
    assert.equal(house('EntryFeeAccount'), 40);
    assert.equal(balanceOf('Amy') + balanceOf('Dan') + house('EntryFeeAccount'), 2000);
    assert.deepEqual(page.errors, []);
  });
});
