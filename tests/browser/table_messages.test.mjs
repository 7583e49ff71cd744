// The table window's answer to the messages that change it outside the
// betting: a stud table's streets put each seat's card in its place, the
// seat picking a dealer's choice game is marked, the table's graphic is the
// image the server names, and a cleared window forgets the viewer's cards,
// buy-in dialog and sit-out state. The login is real; the table's messages
// are handed to the page on its own WebSocket.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createAndLogin, launchBrowser, makeTempDir, screenshot, startServer, waitFor } from './lib/harness.mjs';

const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1]) + 1;
const t = { Table: 'Stud Room', Type: 'R' };

/** A three-seat stud table between hands, Amy in seat 1. */
function openTable() {
  const players = ['Amy', 'Bo', 'Cy'];
  const per = (f) => players.map((_, i) => f(i));
  const table = {
    Command: 'Table',
    ...t,
    Password: 'No',
    Seats: 3,
    Dealer: 0,
    Special: 0,
    Turn: 0,
    Straddle: 'No',
    RunItTwice: 'No',
    Game: 'stud',
    Avatar: per((i) => i + 1),
    AvatarCrc: per(() => ''),
    Player: players,
    Title: per(() => ''),
    Level: per(() => ''),
    Custom: per(() => ''),
    RealName: per(() => ''),
    Gender: per(() => ''),
    Location: per(() => ''),
    Action: per(() => 0),
    Chips: per(() => 500),
    Time: per(() => 60),
    Away: per(() => ''),
    Bet: per(() => 0),
    Twice: per(() => 'No'),
    Bounty: per(() => 0),
    Pot: [0, 0, 0, 0, 0, 0, 0, 0, 0],
    Total: 0,
    Board: [0, 0, 0, 0, 0],
    Board2: [0, 0, 0, 0, 0],
  };
  for (let c = 1; c <= 7; c += 1) table[`Card${c}`] = per(() => 0);
  return [
    {
      Command: 'OpenTable',
      ...t,
      Game: 'Limit Stud',
      Limit: 'Limit',
      Mix: '',
      Graphic: 'Table0A1B2C3D',
      OnColor: '',
      OffColor: '',
      Beep: 'No',
      SnG: 'No',
      Straddle: 'No',
      Primary: 'Yes',
      CanResign: 'No',
      OnBreak: 'No',
      RebuyFee: 0,
      MinChip: 1,
    },
    table,
    { Command: 'TableHeader', ...t, Hand: '55-1' },
  ];
}

const street = (n, cards) => ({ Command: 'Street', ...t, Street: n, Cards: [...cards, 0, 0, 0, 0, 0, 0, 0, 0].slice(0, 8) });

/** A three-seat hold'em table between hands with `players` seated, as a table window opens. */
function holdemTable(tr, players) {
  const per = (f) => players.map((_, i) => f(i));
  const table = {
    Command: 'Table',
    ...tr,
    Password: 'No',
    Seats: players.length,
    Dealer: 1,
    Special: 0,
    Turn: 0,
    Straddle: 'No',
    RunItTwice: 'No',
    Game: 'NLHE',
    Avatar: per((i) => i + 1),
    AvatarCrc: per(() => ''),
    Player: players,
    Title: per(() => ''),
    Level: per(() => ''),
    Custom: per(() => ''),
    RealName: per(() => ''),
    Gender: per(() => ''),
    Location: per(() => ''),
    Action: per(() => 0),
    Chips: per(() => 200),
    Time: per(() => 60),
    Away: per(() => ''),
    Bet: per(() => 0),
    Twice: per(() => 'No'),
    Bounty: per(() => 0),
    Pot: [0, 0, 0, 0, 0, 0, 0, 0, 0],
    Total: 0,
    Board: [0, 0, 0, 0, 0],
    Board2: [0, 0, 0, 0, 0],
  };
  for (let c = 1; c <= 7; c += 1) table[`Card${c}`] = per(() => 0);
  const open = { Command: 'OpenTable', ...tr, Game: "NL Hold'em", Limit: 'No Limit', Mix: '', Graphic: '', OnColor: '', OffColor: '' };
  return [{ ...open, Beep: 'No', SnG: 'No', Straddle: 'No', Primary: 'Yes', CanResign: 'No', OnBreak: 'No', RebuyFee: 0, MinChip: 1 }, table];
}

describe('table messages', { timeout: 120000 }, () => {
  let temp;
  let server;
  let browser;
  before(async () => {
    temp = makeTempDir();
    server = await startServer(temp.path, { online: true, settings: { AllowNewAccounts: 'Yes' } });
    browser = await launchBrowser(temp.path, { viewport: { width: 1440, height: 900 } });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    temp?.cleanup();
  });

  test('streets, the chooser, the graphic and a cleared window', async () => {
    const page = await browser.newPage();
    let route = null;
    await page.routeWebSocket(/.*/, (ws) => {
      ws.connectToServer();
      route = ws;
    });
    await page.goto(server.url('/'));
    await createAndLogin(page, 'Amy');
    const send = (m) => route.send(JSON.stringify(m));
    for (const m of openTable()) send(m);
    const table = page.getByRole('region', { name: 'Table Stud Room' });
    await table.locator('.vl-seat-plate').nth(2).waitFor();
    const felt = table.locator('.vl-felt');
    const cardsOf = (seat) => table.locator(`.vl-seat[data-seat="${seat}"] .vl-card`).evaluateAll((els) => els.map((e) => e.dataset.card));

    // The graphic is the image the server names, and follows a change.
    assert.match(await felt.evaluate((e) => e.style.backgroundImage), /Image\?Name=Table0A1B2C3D/);
    send({ Command: 'TableImage', ...t, Graphic: 'TableFFFF0000' });
    await page.waitForFunction(() => document.querySelector('.vl-felt')?.style.backgroundImage.includes('TableFFFF0000'));

    // Third street deals two down cards and one up; later streets add theirs in place.
    send({ Command: 'Deal', ...t, Seats: '1,2,3' });
    send(street(3, [card('Kd'), card('3s'), card('9h')]));
    send(street(4, [card('Ac'), card('4h'), card('2d')]));
    send(street(5, [0, card('7c'), card('Jd')]));
    await table.locator('.vl-seat[data-seat="3"] .vl-card[data-card="Jd"]').waitFor();
    assert.deepEqual(await cardsOf(2), ['back', 'back', '3s', '4h', '7c']);
    assert.deepEqual(await cardsOf(1), ['back', 'back', 'Kd', 'Ac']);
    send(street(6, [0, card('8s'), card('Qd')]));
    send(street(7, [0, 53, 53]));
    await table.locator('.vl-seat[data-seat="2"] .vl-card').nth(6).waitFor();
    assert.deepEqual(await cardsOf(2), ['back', 'back', '3s', '4h', '7c', '8s', 'back']);

    // The seat picking the game carries the mark, and only it.
    send({ Command: 'SpecialSeat', ...t, Seat: 2 });
    await table.locator('.vl-seat[data-seat="2"]').getByLabel("Player's Choice").waitFor();
    assert.equal(await table.locator('.vl-seat-chooser').count(), 1);
    send({ Command: 'SpecialSeat', ...t, Seat: 0 });
    await table.locator('.vl-seat-chooser').waitFor({ state: 'detached' });

    // Sitting out with a buy-in dialog open; a cleared window drops them and every card.
    send({ Command: 'SitOut', ...t, Show: 'Yes' });
    send({ Command: 'Invite', ...t, Timer: 30, MinBuyIn: 40, MaxBuyIn: 200, DefBuyIn: 100, Balance: 1000, Primary: 'Yes', Rathole: 'No' });
    const dialog = page.getByRole('dialog', { name: 'Buy-In - Stud Room' });
    await dialog.waitFor();
    await table.getByRole('button', { name: 'Ready' }).waitFor();
    send({ Command: 'Clear', ...t });
    await dialog.waitFor({ state: 'detached' });
    await table.getByRole('button', { name: 'Ready' }).waitFor({ state: 'detached' });
    assert.equal(await table.locator('.vl-seat .vl-card').count(), 0);
    await page.close();
  });

  test('a hand told at the table: whole names, the rake, the chips moving, the award and its hand', async () => {
    // A computer of its own: one browser profile logs in one player.
    const own = await launchBrowser(temp.path, { viewport: { width: 1440, height: 900 } });
    const page = await own.newPage();
    let route = null;
    await page.routeWebSocket(/.*/, (ws) => {
      ws.connectToServer();
      route = ws;
    });
    await page.goto(server.url('/'));
    await createAndLogin(page, 'Ann');
    const send = (m) => route.send(JSON.stringify(m));
    const tr = { Table: 'Hold Room', Type: 'R' };
    // The lobby lists the table: its big blind counts the buy-in.
    const column = (v) => [v];
    send({ Command: 'RingGameLobby', Clear: 'No', Count: 1, ID: column('Hold Room'), Game: column("NL Hold'em"), GameIndex: column(2), Primary: column('Yes'),
      Seats: column(3), StartCode: column('No'), StakesLo: column(1), StakesHi: column(2), Ante: column(0), BuyinMin: column(40), BuyinMax: column(200),
      Players: column(3), Waiting: column(0), Password: column('No'), VisPerm: column('') });
    for (const m of holdemTable(tr, ['Newcomer', 'Bo', 'Cy'])) send(m);
    send({ Command: 'TableHeader', ...tr, Hand: '7-1' });
    const table = page.getByRole('region', { name: 'Table Hold Room' });
    const name = table.locator('.vl-seat[data-seat="1"] .vl-seat-name');
    const wholeName = () => name.evaluate((e) => e.scrollWidth <= e.clientWidth && e.textContent === 'Newcomer');
    await name.waitFor();
    assert.ok(await wholeName(), 'the seat plate shows the whole name');
    await page.setViewportSize({ width: 390, height: 844 });
    await waitFor(wholeName, 3000, 'the whole name on a phone');
    await page.setViewportSize({ width: 1440, height: 900 });

    // Bets gathered into the pot slide there; the rake taken is said beside the total.
    send({ Command: 'Bet', ...tr, Bet: 10, Seat: 1 });
    send({ Command: 'Bet', ...tr, Bet: 10, Seat: 2 });
    send({ Command: 'Total', ...tr, Total: 20 });
    await table.locator('.vl-bet[data-seat="2"]').waitFor();
    send({ Command: 'BetCollection', ...tr, Pot: 1, Seat1: 10, Seat2: 10 });
    await table.locator('.vl-chip-flight[data-kind="collect"]').first().waitFor({ state: 'attached' });
    await table.locator('.vl-chip-flight').first().waitFor({ state: 'detached' });
    send({ Command: 'PotRake', ...tr, Pot: 1, Value: 19, Total: 19, Rake: 1 });
    send({ Command: 'Total', ...tr, Total: 19 });
    await table.locator('.vl-total .vl-rake-amount').getByText('1', { exact: true }).waitFor();
    assert.equal(await table.locator('.vl-total-amount').innerText(), '19');

    // The award: chips to the winner, the dealer's words under the board, no total left behind.
    const dealerSays = (text) => send({ Command: 'Chat', ...tr, Color: '#000080', Title: '', Chips: 'No', Player: 'Dealer', Text: text });
    send({ Command: 'Chat', ...tr, Color: '', Title: '', Chips: 'No', Player: 'Bo', Text: 'nice hand' });
    dealerSays('Newcomer shows [Ah Ad] (a Pair of Aces)');
    dealerSays('Newcomer wins Pot (19.00) with a Pair of Aces');
    send({ Command: 'PotAward', ...tr, Pot: 1, Board: 1, Seat1: 19 });
    await table.locator('.vl-chip-flight[data-kind="award"]').waitFor({ state: 'attached' });
    await table.locator('.vl-award-line').getByText('Newcomer wins Pot (19.00) with a Pair of Aces', { exact: true }).waitFor();
    assert.equal(await table.locator('.vl-award-line').count(), 1);
    assert.equal(await table.locator('.vl-total').count(), 0, 'no total after the award');
    await screenshot({ dir: temp.path }, page, 'table-messages-award');
    await page.setViewportSize({ width: 390, height: 844 });
    await table.locator('.vl-award-line').waitFor();
    await screenshot({ dir: temp.path }, page, 'table-messages-award-phone');
    await page.setViewportSize({ width: 1440, height: 900 });

    // The dealer's lines can be hidden from the chat; the players' stay.
    const chat = table.locator('.vl-table-chat .vl-chat-lines');
    await chat.getByText('with a Pair of Aces').waitFor();
    await table.getByLabel('Dealer lines').uncheck();
    await chat.getByText('with a Pair of Aces').waitFor({ state: 'detached' });
    await chat.getByText('nice hand').waitFor();
    await table.getByLabel('Dealer lines').check();
    await chat.getByText('with a Pair of Aces').waitFor();

    // A new hand takes the award away.
    send({ Command: 'TableHeader', ...tr, Hand: '7-2' });
    await table.locator('.vl-award-line').waitFor({ state: 'detached' });

    // A buy-in offered a while after the window opened counts down from its own seconds.
    send({ Command: 'Invite', ...tr, Timer: 30, MinBuyIn: 40, MaxBuyIn: 200, DefBuyIn: 100, Balance: 1000, Primary: 'Yes', Rathole: 'No' });
    const dialog = page.getByRole('dialog', { name: 'Buy-In - Hold Room' });
    await dialog.getByRole('timer').getByText(/You have (30|29) seconds to buy in/).waitFor();
    await dialog.getByText('= 50 BB').waitFor();
    assert.deepEqual(page.errors, [], 'no console errors');
    await own.close();
  });
});
