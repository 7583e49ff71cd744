// Seven-card stud in the browser: two players, each in its own Chromium,
// play a hand to seventh street with the buttons. At every street each
// browser shows its own down cards face up and the other player's down cards
// (first, second and seventh) as backs, with the up cards face up on both
// sides; no frame either browser receives before the showdown carries the
// other player's down cards.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { makeTempDir, waitFor } from './lib/harness.mjs';
import { ringRowInLobby } from './lib/lobby.mjs';
import { closeTablePlayers, newTablePlayer, seatCards, startServerWithGames } from './lib/table.mjs';

const TABLE = 'Stud';
const GAME = {
  GameID: TABLE,
  GameType: 'Limit Stud',
  Seats: '6',
  SmallBet: '2',
  BigBet: '4',
  Ante: '1',
  BringIn: '1',
  BuyInMin: '40',
  BuyInMax: '200',
  BuyInDef: '100',
  RakePercent: '0',
  TurnClock: '30',
  StartMin: '2',
  AutoStart: 'Yes',
};

const tableOf = (p) => p.page.getByRole('region', { name: `Table ${TABLE}` });
const shownCards = (p) => seatCards(tableOf(p));

const FACE = /^[2-9TJQKA][cdhs]$/;
const isDown = (i) => i < 2 || i === 6;

describe('stud cards', { timeout: 240000 }, () => {
  let temp;
  let server;
  const players = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServerWithGames(temp.path, [GAME], { AllowNewAccounts: 'Yes', BalanceStarting: '1000', AllowDupeIPs: 'Yes', AllowDupePCs: 'Yes' });
  });
  after(async () => {
    await closeTablePlayers(temp.path, players);
    await server?.stop();
    temp?.cleanup();
  });

  test('each player sees its own down cards and only the other player\'s up cards', async () => {
    for (const name of ['Amy', 'Bob']) players.push(await newTablePlayer(temp.path, server, name));
    for (const [i, p] of players.entries()) {
      await (await ringRowInLobby(p.page, p.route, GAME)).click();
      await p.page.locator('.vl-lobby').getByRole('button', { name: 'Observe' }).click();
      const table = tableOf(p);
      await table.getByRole('button', { name: `Seat ${i + 1}` }).click();
      const buyIn = p.page.getByRole('dialog', { name: `Buy-In - ${TABLE}` });
      await buyIn.getByLabel('Buy-In', { exact: true }).fill('100');
      await buyIn.getByRole('button', { name: 'OK' }).click();
      await table.locator(`.vl-seat-mine[data-seat="${i + 1}"]`).waitFor();
    }

    // Each view is checked at every street until both seats hold seven cards.
    const checkView = async (p) => {
      const cards = await shownCards(p);
      const mine = await tableOf(p).locator('.vl-seat-mine').getAttribute('data-seat');
      for (const seat of ['1', '2']) {
        for (const [i, c] of (cards[seat] ?? []).entries()) {
          if (seat === mine) assert.match(c, FACE, `${p.name}'s own card ${i + 1}`);
          else if (isDown(i)) assert.equal(c, 'back', `${p.name} sees seat ${seat}'s down card ${i + 1}`);
          else assert.match(c, FACE, `${p.name} sees seat ${seat}'s up card ${i + 1}`);
        }
      }
      return Math.min(cards['1']?.length ?? 0, cards['2']?.length ?? 0);
    };
    await waitFor(async () => {
      const counts = [await checkView(players[0]), await checkView(players[1])];
      for (const p of players) {
        const act = tableOf(p).locator('.vl-action-buttons').getByRole('button', { name: /^(Check|Call|Bring In)/ });
        if (!(await act.first().isVisible())) continue;
        if (counts.every((n) => n === 7)) return true;
        // The click is taken once the buttons go, or once the same player is
        // asked again (the next street may open with it at once).
        const asked = p.frames.filter((m) => m.Command === 'Buttons').length;
        await act.first().click();
        await waitFor(
          async () =>
            !(await tableOf(p).locator('.vl-action-buttons').isVisible()) ||
            p.frames.filter((m) => m.Command === 'Buttons').length > asked,
          15000,
          `${p.name}'s click to be taken`,
        );
      }
      return false;
    }, 120000, 'seventh street with a decision pending');

    // Seventh street, before the last decision: the frames agree with the screens.
    for (const [i, p] of players.entries()) {
      const other = String(2 - i);
      for (const f of p.frames.filter((m) => m.Command === 'Cards' && String(m.Seat) === other))
        for (const k of [1, 2, 7]) assert.ok([0, 53].includes(Number(f[`Card${k}`])), `${p.name} got seat ${other}'s Card${k} = ${f[`Card${k}`]}`);
    }
  });
});
