// The player client checked with axe-core in Chromium against the real
// server: the lobby, the account area, the buy-in dialog and a table in the
// middle of a hand show no serious or critical accessibility violation.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { axeScriptPath, makeTempDir } from './lib/harness.mjs';
import { closeTablePlayers, newTablePlayer, seatCards, startServerWithGames } from './lib/table.mjs';

const GAMES = [
  {
    GameID: 'Alpha',
    GameType: "No Limit Hold'em",
    Seats: '6',
    SmallBlind: '1',
    BigBlind: '2',
    BuyInMin: '40',
    BuyInMax: '200',
    BuyInDef: '100',
    StartMin: '2',
    AutoStart: 'Yes',
  },
];

/** The serious and critical violations on the page, one line each. */
async function violations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: fs.readFileSync(axeScriptPath(), 'utf8') });
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}): ${n.target.join(' ')}: ${n.failureSummary.split('\n')[1]?.trim() ?? ''}`));
  });
  return found;
}

describe('accessibility', { timeout: 180000 }, () => {
  let temp;
  let server;
  const players = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServerWithGames(temp.path, GAMES, { AllowNewAccounts: 'Yes', BalanceStarting: '1000', AllowDupeIPs: 'Yes', AllowDupePCs: 'Yes' });
  });
  after(async () => {
    await closeTablePlayers(temp.path, players);
    await server?.stop();
    temp?.cleanup();
  });

  test('the lobby, the account area, the buy-in and a table mid-hand have no serious violation', async () => {
    const amy = await newTablePlayer(temp.path, server, 'Amy');
    const bob = await newTablePlayer(temp.path, server, 'Bob');
    players.push(amy, bob);
    const page = amy.page;
    const lobby = page.locator('.vl-lobby');
    await lobby.locator('.vl-games tbody tr', { hasText: 'Alpha' }).click();
    await lobby.getByRole('button', { name: 'Take a seat' }).waitFor();
    assert.deepEqual(await violations(page), [], 'the lobby');

    await page.locator('.vl-account-bar').getByRole('button', { name: 'Account' }).click();
    const area = page.getByRole('dialog', { name: 'Account' });
    await area.locator('tr[data-currency="primary"] .vl-available').getByText('1000', { exact: true }).waitFor();
    assert.deepEqual(await violations(page), [], 'the account area');
    await area.getByRole('button', { name: 'Close' }).click();
    await area.waitFor({ state: 'detached' });

    // Both take a seat; the buy-in is checked on the way.
    for (const p of [amy, bob]) {
      const l = p.page.locator('.vl-lobby');
      await l.locator('.vl-games tbody tr', { hasText: 'Alpha' }).click();
      await l.getByRole('button', { name: 'Take a seat' }).click();
      const buyIn = p.page.getByRole('dialog', { name: 'Buy-In - Alpha' });
      await buyIn.waitFor();
      if (p === amy) assert.deepEqual(await violations(p.page), [], 'the buy-in dialog');
      await buyIn.getByRole('button', { name: 'OK' }).click();
      await p.page.getByRole('region', { name: 'Table Alpha' }).locator('.vl-seat-mine').waitFor();
    }
    // Dealt in: the table in the middle of a hand.
    const table = page.getByRole('region', { name: 'Table Alpha' });
    await table.locator('.vl-seat-mine .vl-card').first().waitFor({ timeout: 30000 });
    assert.ok(Object.values(await seatCards(table)).filter((cards) => cards.length === 2).length >= 2, 'two seats dealt in');
    assert.deepEqual(await violations(page), [], 'the table mid-hand');
    assert.deepEqual(page.errors, []);
  });
});
