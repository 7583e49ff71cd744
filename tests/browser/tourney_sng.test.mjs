// A six-player sit-and-go on the real server: three players register from
// the lobby in their own browsers (the Sit & Go tab, the information
// window, the buy-in confirmation with fee and balance) and three scripted
// WebSocket players fill it. It starts when full, the tournament table
// opens in each browser, the browsers call or check every turn until they
// are out or have won, and each sees its finishing place (and its prize
// when paid). The balances each browser shows at the end are the server's
// books, and no chip appeared or vanished: the six accounts and the house's
// tournament and fee accounts hold what the six started with.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { execSql, launchBrowser, makeTempDir, queryRows, screenshot, startServer, waitFor } from './lib/harness.mjs';
import { closeTablePlayers, newTablePlayer } from './lib/table.mjs';
import { startScriptedPlayers } from './lib/ws_players.mjs';

const TOURNEY = 'Six';
const DEFINITION = {
  GameID: TOURNEY,
  AutoStart: 'Yes',
  BuyIn: '100',
  EntryFee: '10',
  MaxEntrants: '6',
  Seats: '6',
  StartFull: 'Yes',
  // Two big blinds each: the field busts within a few hands.
  StartingChips: '200',
  Blinds: '50/100/0, 100/200/0, 200/400/0, 400/800/0',
  LevelDuration: '2',
  TurnClock: '5',
  ResetSeconds: '3600',
  Payout: '2-6, 65.00, 35.00',
};
const BROWSERS = ['Amy', 'Bob', 'Cat'];
const SCRIPTED = ['Dan', 'Eve', 'Fay'];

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

const FINISH = /finishes tournament in place #(\d+)(?: and wins ([\d.]+))?/;

describe('a sit-and-go from the lobby to the last hand', { timeout: 290000 }, () => {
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
  const shot = (p, name) => screenshot({ dir: temp.path }, p.page, name);
  const balanceOf = (name) => Number(queryRows(path.join(server.dataFolder, 'Accounts.db'), `SELECT Balance FROM Players WHERE Player = '${name}'`)[0]);
  const house = (name) => Number(queryRows(path.join(server.dataFolder, 'Accounts.db'), `SELECT Value FROM House WHERE Name = '${name}'`)[0] ?? 0);

  test('three browsers and three scripted players play it out and are paid what the books say', async () => {
    for (const [i, name] of BROWSERS.entries()) {
      players.push(await newTablePlayer(temp.path, server, name, i === 2 ? { width: 390, height: 844 } : { width: 1440, height: 900 }));
    }

    // Each browser registers from the Sit & Go tab through the buy-in confirmation.
    for (const [i, p] of players.entries()) {
      const lobby = p.page.locator('.vl-lobby');
      await lobby.getByRole('tab', { name: "Sit & Go's" }).click();
      await lobby.getByRole('row', { name: new RegExp(`^${TOURNEY}`) }).click();
      const info = lobby.locator('.vl-tourney-info');
      await info.locator('.vl-info-lines').getByText(/Starting chips/i).waitFor();
      if (i === 0) await shot(p, 'tourney-lobby-desktop');
      if (i === 2) await shot(p, 'tourney-lobby-phone');
      await info.getByRole('button', { name: 'Register', exact: true }).click();
      const dialog = p.page.getByRole('dialog', { name: `Tournament buy-in - ${TOURNEY}` });
      await dialog.locator('.vl-register-total dd').getByText('110').waitFor();
      await dialog.getByText('1000', { exact: true }).waitFor();
      if (i === 0) await shot(p, 'tourney-register-dialog');
      await dialog.getByRole('button', { name: 'Register' }).click();
      // Registered: in the waiting list, Unregister offered, the buy-in and fee taken.
      await info.getByRole('table', { name: 'Waiting' }).getByText(p.name, { exact: true }).waitFor();
      await info.getByRole('button', { name: 'Unregister' }).waitFor();
      await p.page.locator('.vl-balance-primary').getByText('890', { exact: true }).waitFor({ state: 'attached' });
    }
    assert.equal(balanceOf('Amy'), 890);
    // Unregistering gives back what was paid; registering again takes it again.
    {
      const p = players[1];
      const info = p.page.locator('.vl-tourney-info');
      await info.getByRole('button', { name: 'Unregister' }).click();
      await p.page.locator('.vl-balance-primary').getByText('1000', { exact: true }).waitFor({ state: 'attached' });
      await info.getByRole('button', { name: 'Register', exact: true }).click();
      await p.page.getByRole('dialog', { name: `Tournament buy-in - ${TOURNEY}` }).getByRole('button', { name: 'Register' }).click();
      await p.page.locator('.vl-balance-primary').getByText('890', { exact: true }).waitFor({ state: 'attached' });
    }

    // The scripted players fill it; it starts and each browser's tournament table opens.
    scriptBrowser = await launchBrowser(temp.path);
    const scriptPage = await scriptBrowser.newPage();
    await scriptPage.goto(server.url('/robots.txt'));
    const scripted = await startScriptedPlayers(scriptPage, server, SCRIPTED, TOURNEY);
    for (const p of players) await p.page.getByRole('region', { name: `Table ${TOURNEY} - Table 1` }).waitFor({ timeout: 30000 });
    // The level, its clock and blinds stand above the table.
    await players[0].page.locator('.vl-tourney-strip').getByText(/^Level 1: [12]:\d\d remaining$/).waitFor();
    await players[0].page.locator('.vl-level-blinds').getByText('50/100 \u2192 100/200').waitFor();
    await shot(players[0], 'tourney-table-desktop');
    await shot(players[2], 'tourney-table-phone');

    // Every browser calls or checks each turn and reads each message it is shown.
    const seen = new Map(players.map((p) => [p.name, []]));
    const done = (p) => seen.get(p.name).some((t) => FINISH.test(t) && (!/#[12]\b/.test(t) || / and wins /.test(t)));
    await waitFor(
      async () => {
        for (const p of players) {
          const message = p.page.getByRole('dialog', { name: /^Message/ });
          if (await message.isVisible()) {
            seen.get(p.name).push(await message.innerText());
            if (FINISH.test(seen.get(p.name).at(-1))) await shot(p, `tourney-finish-${p.name}`);
            await message.getByRole('button', { name: 'OK' }).click();
            continue;
          }
          const act = p.page.locator('.vl-act-call').first();
          if (await act.isVisible()) await act.click().catch(() => {});
        }
        const bots = await scripted.state();
        return players.every(done) && SCRIPTED.every((n) => bots[n].notices.some((t) => FINISH.test(t)));
      },
      240000,
      'every player to finish',
    );

    // Places 1..6 once each; the paid places are told their prizes.
    const bots = await scripted.state();
    const finals = new Map();
    for (const p of players) finals.set(p.name, seen.get(p.name).map((t) => FINISH.exec(t)).filter(Boolean));
    for (const n of SCRIPTED) finals.set(n, bots[n].notices.map((t) => FINISH.exec(t)).filter(Boolean));
    const placeOf = new Map([...finals].map(([n, ms]) => [n, Number(ms[0][1])]));
    assert.deepEqual([...placeOf.values()].sort(), [1, 2, 3, 4, 5, 6]);
    const prizeOf = (n) => Number(finals.get(n).find((m) => m[2])?.[2] ?? 0);
    const prizes = { 1: 390, 2: 210 };
    for (const [n, place] of placeOf) assert.equal(prizeOf(n), prizes[place] ?? 0, `${n} in place ${place}`);

    // The books: each account paid 110 and got its prize; the house keeps the fees.
    await waitFor(() => house('TourneyAccount') === 0, 10000, 'the prize pool to be paid out');
    let total = house('EntryFeeAccount');
    for (const n of [...BROWSERS, ...SCRIPTED]) {
      assert.equal(balanceOf(n), 890 + prizeOf(n), n);
      total += balanceOf(n);
    }
    assert.equal(total, 6000);
    assert.equal(house('EntryFeeAccount'), 60);
    // What each browser shows is its account's balance.
    for (const p of players) {
      await p.page.locator('.vl-balance-primary').getByText(String(balanceOf(p.name)), { exact: true }).waitFor({ state: 'attached' });
    }
    for (const p of players) assert.deepEqual(p.page.errors, []);
  });
});
