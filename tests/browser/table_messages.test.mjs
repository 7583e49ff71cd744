// The table window's answer to the messages that change it outside the
// betting: a stud table's streets put each seat's card in its place, the
// seat picking a dealer's choice game is marked, the table's graphic is the
// image the server names, and a cleared window forgets the viewer's cards,
// buy-in dialog and sit-out state. The login is real; the table's messages
// are handed to the page on its own WebSocket.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createAndLogin, launchBrowser, makeTempDir, startServer } from './lib/harness.mjs';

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
});
