// The lobby's selected ring game in Chromium against the real server: the
// filters sit above the list, the game's information reads as labels and
// values, a 6+ hold'em game shows its ante as its stakes, "Take a seat" opens
// the table with the buy-in for a free seat (its countdown starting at the
// offer's seconds, its amount counted in big blinds), and the selected row
// counts the players its list shows the moment one sits down. Screenshots of
// the lobby at 1440x900 and 390x844.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { makeTempDir, screenshot, waitFor } from './lib/harness.mjs';
import { closeTablePlayers, newTablePlayer, startServerWithGames } from './lib/table.mjs';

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
    StartMin: '3',
    AutoStart: 'Yes',
  },
  { GameID: 'Sixer', GameType: "No Limit 6+Hold'em", Seats: '6', Ante: '5', BuyInMin: '100', BuyInMax: '500', BuyInDef: '200', AutoStart: 'Yes' },
];

describe('lobby selection', { timeout: 180000 }, () => {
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
  const shot = (p, name) => screenshot({ dir: temp.path }, p.page, name);
  const rowOf = (p, table) => p.page.locator('.vl-games tbody tr', { hasText: table });
  const cells = async (p, table) => (await rowOf(p, table).innerText()).split('\t').map((c) => c.trim());

  test('the selected game: its layout, its stakes, Take a seat and the players it counts', async () => {
    const amy = await newTablePlayer(temp.path, server, 'Amy');
    const bob = await newTablePlayer(temp.path, server, 'Bob');
    players.push(amy, bob);
    const lobby = amy.page.locator('.vl-lobby');

    // 6+ hold'em has no blinds: its ante is its stake.
    await rowOf(amy, 'Sixer').waitFor();
    assert.equal((await cells(amy, 'Sixer'))[2], 'Ante 5');
    assert.equal((await cells(amy, 'Alpha'))[2], '1/2');

    // The filters are a line above the list, not columns beside it.
    const filter = await lobby.getByLabel('Game family').boundingBox();
    const list = await lobby.locator('.vl-games .vl-list').boundingBox();
    assert.ok(filter.height < 50, `filter ${filter.height}px tall`);
    assert.ok(filter.y + filter.height <= list.y + 1, 'the filters sit above the list');

    // The selected game's information: labels and values in the page's font, every line reachable.
    await rowOf(amy, 'Alpha').click();
    const info = lobby.locator('.vl-ring-info .vl-info-pairs');
    await info.locator('dt', { hasText: 'Turn clock' }).waitFor();
    assert.equal(await info.locator('.vl-info-pair', { hasText: 'Seats' }).locator('dd').innerText(), '6');
    assert.doesNotMatch(await info.evaluate((e) => getComputedStyle(e).fontFamily), /mono/i);
    // Bob watches the same selection.
    await rowOf(bob, 'Alpha').click();
    const bobList = bob.page.locator('.vl-ring-info table[aria-label="Players"] tbody');
    await bob.page.locator('.vl-ring-info .vl-info-pairs dt', { hasText: 'Turn clock' }).waitFor();
    // A list newer than the row (rows go out at most once a second) gives the row its count at once.
    bob.route.send(JSON.stringify({ Command: 'PlayerInfo', Table: 'Alpha', Type: 'R', Count: 1, Player: ['Zed'], Chips: [80], Net: [''] }));
    await bobList.getByText('Zed', { exact: true }).waitFor();
    assert.equal((await cells(bob, 'Alpha'))[4], '1/6');
    await shot(amy, 'lobby-selection-desktop');
    await amy.page.setViewportSize({ width: 390, height: 844 });
    await lobby.getByRole('button', { name: 'Take a seat' }).waitFor();
    await shot(amy, 'lobby-selection-phone');
    await amy.page.setViewportSize({ width: 1440, height: 900 });

    // Take a seat: the table opens and the buy-in for a free seat follows.
    await lobby.getByRole('button', { name: 'Take a seat' }).click();
    const buyIn = amy.page.getByRole('dialog', { name: 'Buy-In - Alpha' });
    await buyIn.waitFor();
    const invite = amy.frames.find((m) => m.Command === 'Invite' && m.Table === 'Alpha');
    assert.ok(invite, 'the server offered a seat');
    // The countdown starts at the offer's seconds, never above them.
    const seconds = Number((await buyIn.getByRole('timer').innerText()).match(/\d+/)[0]);
    assert.ok(seconds <= invite.Timer && seconds >= invite.Timer - 2, `${seconds} of ${invite.Timer} seconds`);
    // The amount box is the buy-in's, counted in big blinds as it changes.
    assert.equal(await buyIn.getByText('Other', { exact: true }).count(), 0);
    await buyIn.getByLabel('Buy-In', { exact: true }).fill('100');
    await buyIn.getByText('= 50 BB').waitFor();
    await buyIn.getByLabel('Buy-In', { exact: true }).fill('45');
    await buyIn.getByText('= 22.5 BB').waitFor();
    await buyIn.getByRole('button', { name: 'OK' }).click();
    await amy.page.getByRole('region', { name: 'Table Alpha' }).locator('.vl-seat-mine').waitFor();

    // Bob's selected row counts what his list shows, the moment it shows it.
    await bobList.getByText('Amy', { exact: true }).waitFor();
    const [names, row] = await Promise.all([bobList.locator('tr').count(), cells(bob, 'Alpha')]);
    assert.equal(row[4], `${names}/6`);
    await waitFor(async () => (await cells(bob, 'Alpha'))[4] === '1/6', 3000, "the row's count");
    for (const p of players) assert.deepEqual(p.page.errors, [], `${p.name}: no console errors`);
  });
});
