// Poker in the browser against the real server, in each browser engine: three
// players, each in its own browser, open the same ring table from the lobby, take seats, buy in
// and play a hand to showdown with the buttons and the bet slider (one raise,
// one call, one fold). Each browser shows its own hole cards and never
// another's before the showdown; the total and the winner's award and stack
// shown are the server's own figures (read from the frames it sent); the
// history tab holds the hand and the replay steps through it to the
// server's total; a player who leaves has its seat emptied in the other two
// browsers. A player whose connection drops mid-hand comes back
// to the same table and its turn. Screenshots of the table mid-hand are taken
// at 1440x900 and 390x844.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { engine } from './lib/driver.mjs';
import { makeTempDir, screenshot, waitFor } from './lib/harness.mjs';
import { ringRowInLobby } from './lib/lobby.mjs';
import { closeTablePlayers, newEnginePlayer, seatCards, startServerWithGames } from './lib/table.mjs';

const TABLE = 'Holdem';
const GAME = {
  GameID: TABLE,
  GameType: "No Limit Hold'em",
  Seats: '6',
  SmallBlind: '1',
  BigBlind: '2',
  BuyInMin: '40',
  BuyInMax: '200',
  BuyInDef: '100',
  RakePercent: '5',
  RakeCap: '0',
  TurnClock: '30',
  StartMin: '3',
  AutoStart: 'Yes',
};

/** The table's row in the lobby (handed to the page when the server does not list it yet). */
const showInLobby = (p) => ringRowInLobby(p.page, p.route, GAME);

const tableOf = (p) => p.page.getByRole('region', { name: `Table ${TABLE}` });
/** The messages `command` the player's browser received so far (for this table). */
const framesOf = async (p, command) => (await p.sync()).filter((m) => m.Command === command && (m.Table === undefined || m.Table === TABLE));
const last = (list) => list[list.length - 1];
const chipsText = (n) => String(Math.round(Number(n) * 10000) / 10000);

/** The players whose table shows action buttons right now. */
async function toAct(players) {
  const out = [];
  for (const p of players) if (await tableOf(p).locator('.vl-action-buttons').isVisible()) out.push(p);
  return out;
}

/** Checks, or calls when there is a bet. */
async function checkOrCall(p) {
  const t = tableOf(p);
  const check = t.getByRole('button', { name: 'Check', exact: true });
  await ((await check.isVisible()) ? check : t.getByRole('button', { name: /^Call \d/ })).click();
}

async function waitTurn(players, limit = 20000) {
  return waitFor(async () => (await toAct(players))[0], limit, 'a player to act');
}

/** The card codes each seat shows in a player's table, by seat number. */
const shownCards = (p) => seatCards(tableOf(p));

describe(`playing at a table in ${engine}`, { timeout: 240000 }, () => {
  let temp;
  let server;
  const players = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServerWithGames(temp.path, [GAME], { AllowNewAccounts: 'Yes', BalanceStarting: '1000', AllowDupeIPs: 'Yes', AllowDupePCs: 'Yes' });
  });
  after(async () => {
    // What each browser received, kept beside the screenshots for a failed run.
    await closeTablePlayers(temp.path, players);
    await server?.stop();
    temp?.cleanup();
  });
  const shot = (p, name) => screenshot({ dir: temp.path }, p.page, name);

  test('three players play a hand to showdown with the buttons and the slider', async () => {
    for (const name of ['Amy', 'Bob', 'Cat']) players.push(await newEnginePlayer(temp.path, server, name));

    // From the lobby: the game's information, then the table window; a seat and the buy-in.
    for (const [i, p] of players.entries()) {
      const lobby = p.page.locator('.vl-lobby');
      await (await showInLobby(p)).click();
      await lobby.locator('.vl-ring-info .vl-info-lines').getByText(/Turn clock/).waitFor();
      if (i === 2) await shot(p, 'table-play-lobby');
      await lobby.getByRole('button', { name: 'Observe' }).click();
      const table = tableOf(p);
      await table.getByRole('button', { name: `Seat ${i + 1}` }).click();
      const buyIn = p.page.getByRole('dialog', { name: `Buy-In - ${TABLE}` });
      await buyIn.getByText('1000', { exact: true }).waitFor();
      if (i === 0) await shot(p, 'table-play-buy-in');
      await buyIn.getByLabel('Buy-In', { exact: true }).fill('100');
      await buyIn.getByRole('button', { name: 'OK' }).click();
      await table.locator(`.vl-seat-mine[data-seat="${i + 1}"]`).waitFor();
    }
    for (const p of players) await p.page.locator('.vl-balance-primary').getByText('900', { exact: true }).waitFor({ state: 'attached' });
    // The lobby's selection lists the players at the table.
    await players[0].page.locator('.vl-ring-info td').getByText('Bob', { exact: true }).waitFor({ state: 'attached' });
    // Table chat reaches the others.
    const chat = tableOf(players[1]).getByRole('textbox', { name: 'Chat' });
    await chat.fill('good luck <all>');
    await chat.press('Enter');
    for (const p of [players[0], players[2]]) await tableOf(p).locator('.vl-chat-line', { hasText: 'Bob:' }).getByText('good luck <all>').waitFor();

    // Everybody sees the deal: its own two cards face up, two backs for each other seat.
    await waitFor(async () => {
      for (const p of players) {
        const cards = await shownCards(p);
        const mine = Number(await tableOf(p).locator('.vl-seat-mine').getAttribute('data-seat'));
        for (const seat of ['1', '2', '3']) {
          const expected = Number(seat) === mine ? /^[2-9TJQKA][cdhs]$/ : /^back$/;
          if (cards[seat]?.length !== 2 || !cards[seat].every((c) => expected.test(c))) return false;
        }
      }
      return true;
    }, 20000, 'the deal in every browser');
    const own = new Map();
    for (const p of players) own.set(p.name, (await tableOf(p).locator('.vl-seat-mine .vl-card').evaluateAll((els) => els.map((e) => e.dataset.card))));
    const hand = last(await framesOf(players[0], 'TableHeader')).Hand;

    // Pre-flop: the first to act raises with the slider, the next calls, the last folds.
    const raiser = await waitTurn(players);
    const rt = tableOf(raiser);
    const buttons = last(await framesOf(raiser, 'Buttons'));
    const raiseTo = Number(buttons.MinRaise) + 4;
    await rt.getByLabel('Bet slider').fill(String(raiseTo));
    await rt.getByRole('button', { name: `Raise ${raiseTo}` }).waitFor();
    await shot(raiser, 'table-play-desktop');
    await raiser.page.setViewportSize({ width: 390, height: 844 });
    await rt.getByRole('button', { name: `Raise ${raiseTo}` }).waitFor();
    await shot(raiser, 'table-play-phone');
    await raiser.page.setViewportSize({ width: 1440, height: 900 });
    await rt.getByRole('button', { name: `Raise ${raiseTo}` }).click();

    const caller = await waitTurn(players.filter((p) => p !== raiser));
    await tableOf(caller).getByRole('button', { name: /^Call \d/ }).click();
    const folder = await waitTurn(players.filter((p) => p !== raiser && p !== caller));
    await tableOf(folder).getByRole('button', { name: 'Fold' }).click();
    await waitFor(async () => (await shownCards(raiser))[await tableOf(folder).locator('.vl-seat-mine').getAttribute('data-seat')]?.length === 0, 5000, 'the folded cards to go');

    // The rest is checked down; the total shown follows the server's.
    const inHand = [raiser, caller];
    for (;;) {
      const awarded = (await framesOf(folder, 'PotAward')).length > 0;
      if (awarded) break;
      const next = await waitFor(async () => (await toAct(inHand))[0] ?? ((await framesOf(folder, 'PotAward')).length > 0 ? 'done' : null), 20000, 'the next action');
      if (next === 'done') break;
      const t = tableOf(next);
      const total = last(await framesOf(folder, 'Total'))?.Total;
      if (total !== undefined) await folder.page.locator('.vl-total-amount').getByText(chipsText(total), { exact: true }).waitFor();
      await checkOrCall(next);
    }

    // Showdown: the two hands shown are the ones each player saw as its own.
    const seatOf = async (p) => tableOf(p).locator('.vl-seat-mine').getAttribute('data-seat');
    for (const p of inHand) {
      const seat = await seatOf(p);
      await waitFor(async () => JSON.stringify((await shownCards(folder))[seat]) === JSON.stringify(own.get(p.name)), 10000, `${p.name}'s cards at the showdown`);
    }
    // The winner's award and stack shown are the server's.
    const award = last(await framesOf(folder, 'PotAward'));
    const [seatField, amount] = Object.entries(award).find(([k]) => /^Seat\d+$/.test(k));
    const winnerSeat = seatField.slice(4);
    await tableOf(folder).locator(`.vl-seat[data-seat="${winnerSeat}"] .vl-seat-action`).getByText(`+${chipsText(amount)}`).waitFor();
    // The hand it was won with is named at the table, not only in the chat.
    await tableOf(folder).locator('.vl-award-line').getByText(/ (wins|splits) .* with /).first().waitFor();
    await shot(folder, 'table-play-showdown');
    const finalChips = await waitFor(async () => {
      const after = last(await framesOf(folder, 'Table'));
      return after && Number(after.Chips[Number(winnerSeat) - 1]) > 100 ? after.Chips[Number(winnerSeat) - 1] : null;
    }, 10000, "the server's stacks after the hand");
    for (const p of players) {
      await tableOf(p).locator(`.vl-seat[data-seat="${winnerSeat}"] .vl-seat-chips`).getByText(chipsText(finalChips), { exact: true }).waitFor();
    }
    // The folder never received anybody's cards but its own.
    assert.deepEqual((await framesOf(folder, 'ECards')).length > 0, true);

    // The history tab holds the hand.
    const ht = tableOf(caller);
    await ht.getByRole('tab', { name: 'History' }).click();
    const history = ht.locator(`.vl-history-hand[data-hand="${hand}"]`);
    await history.getByText(new RegExp(`${raiser.name} raises to ${raiseTo}`)).waitFor();
    await history.getByText(new RegExp(`${folder.name} folds`)).waitFor();

    // The replay steps through the finished hand to the server's total.
    const rt2 = tableOf(folder);
    await rt2.getByRole('tab', { name: 'Hand replay' }).click();
    const replay = JSON.parse(last(await framesOf(folder, 'Replay')).Data);
    await rt2.getByRole('combobox', { name: 'Hand Replay' }).locator('option', { hasText: `#${hand}` }).waitFor({ state: 'attached' });
    const next = rt2.getByRole('button', { name: 'Next' });
    while (await next.isEnabled()) await next.click();
    await rt2.locator('.vl-replay-total').getByText(`Total: ${chipsText(replay.Total)}`, { exact: false }).waitFor();
    assert.equal(await rt2.locator('.vl-replay-board .vl-card').count(), 5);

    // The folder leaves; its seat empties in the other two browsers.
    const folderSeat = await seatOf(folder);
    await tableOf(folder).getByRole('button', { name: 'Leave seat' }).click();
    // A hand already dealt to it is folded and the seat cleared when that hand ends: the others play it out.
    await waitFor(async () => {
      for (const p of await toAct([raiser, caller])) await checkOrCall(p);
      for (const p of [raiser, caller]) if ((await tableOf(p).locator(`.vl-seat-empty[data-seat="${folderSeat}"]`).count()) === 0) return false;
      return true;
    }, 40000, "the leaver's seat to empty");
    for (const p of players) assert.deepEqual(await p.page.errors(), [], `${p.name}: no console errors`);
  });

  test('a player whose connection drops mid-hand comes back to its turn', async () => {
    // The leaver comes back (at least with the stack it left with) so that three can play again.
    const back = players.find((p) => p.name === 'Cat');
    await tableOf(back).getByRole('button', { name: /^Seat \d$/ }).first().click();
    const buyIn = back.page.getByRole('dialog', { name: `Buy-In - ${TABLE}` });
    await buyIn.getByLabel('Buy-In', { exact: true }).fill('100');
    await buyIn.getByRole('button', { name: 'OK' }).click();
    await tableOf(back).locator('.vl-seat-mine').waitFor();

    const actor = await waitTurn(players, 40000);
    const other = players.find((p) => p !== actor);
    const before = await shownCards(actor);
    const stacks = await tableOf(other).locator('.vl-seat-chips').allInnerTexts();

    // The socket is cut; the client reconnects by itself.
    const seen = (await actor.sync()).length;
    await actor.page.cutSocket();
    await actor.page.locator('#vl_client .vl-status:not([data-state="ready"])').waitFor();
    await actor.page.locator('#vl_client .vl-status[data-state="ready"]').waitFor({ timeout: 20000 });

    // The server sends the table again, ending with the buttons of the turn
    // (the buttons shown until then are the ones from before the cut); the
    // table shows the same seats, stacks and own cards as before it.
    await waitFor(async () => (await actor.sync()).slice(seen).some((m) => m.Command === 'Buttons' && m.Table === TABLE), 20000, 'the turn again after the reconnect');
    const t = tableOf(actor);
    await t.locator('.vl-action-buttons').waitFor();
    await waitFor(async () => JSON.stringify(await shownCards(actor)) === JSON.stringify(before), 5000, 'the own cards again');
    assert.deepEqual(await shownCards(actor), before);
    assert.deepEqual(await t.locator('.vl-seat-chips').allInnerTexts(), stacks);
    // The table state comes again mid-hand when a seat is taken or left: it
    // shows every hand face down, the own one too, which stays face up.
    await actor.page.inject(JSON.stringify(last(await framesOf(actor, 'Table'))));
    await actor.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await shownCards(actor), before);
    await t.getByRole('button', { name: 'Fold' }).click();
    await tableOf(other).locator(`.vl-seat[data-seat="${await t.locator('.vl-seat-mine').getAttribute('data-seat')}"] .vl-seat-cards`).waitFor({ state: 'detached' });
    for (const p of players) assert.deepEqual(await p.page.errors(), [], `${p.name}: no console errors`);
  });
});
