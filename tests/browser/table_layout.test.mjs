// The table window's drawing, at a phone's and a desktop's size, with all ten
// seats taken: the client runs against the real server (the login is real),
// and the table's own messages are handed to the page on the same WebSocket,
// so every seat, card, bet and control of a full ten-seat hand is on screen
// at once. No two seats may overlap, every seat stays on the felt and off the
// board, and the controls stay inside the window. A second table tiles
// beside the first.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createAndLogin, launchBrowser, makeTempDir, screenshot, startServer, waitFor } from './lib/harness.mjs';

const NAMES = ['Alexandra', 'Bo', 'Amy', 'Dmitri_Long_Name', 'Eve', 'Farouk', 'Gus', 'Hanna', 'Ivo', 'Jules'];
const card = (rank, suit) => (rank - 2) * 4 + suit + 1;

/** A ten-seat table in the middle of a hand: the flop is out, Amy (seat 3) is to act. */
function tableMessages() {
  const n = NAMES.length;
  const per = (f) => Array.from({ length: n }, (_, i) => f(i));
  const table = {
    Command: 'Table',
    Table: 'Ten Max',
    Type: 'R',
    Password: 'No',
    Seats: n,
    Dealer: 1,
    Special: 0,
    Turn: 3,
    Straddle: 'No',
    RunItTwice: 'Yes',
    Game: 'NLHE',
    Avatar: per((i) => i * 6 + 1),
    AvatarCrc: per(() => ''),
    Player: NAMES,
    Title: per(() => ''),
    Level: per(() => ''),
    Custom: per(() => ''),
    RealName: per(() => ''),
    Gender: per(() => ''),
    Location: per(() => ''),
    Action: per((i) => (i === 5 ? 10 : i === 1 ? 8 : 0)),
    Chips: per((i) => 1000 + i * 137.5),
    Time: per(() => 60),
    Away: per(() => ''),
    Bet: per((i) => (i === 1 || i === 4 ? 40 : 0)),
    Twice: per(() => 'No'),
    Bounty: per(() => 0),
    Pot: [120, 0, 0, 0, 0, 0, 0, 0, 0],
    Total: 200,
    Board: [card(14, 3), card(13, 1), card(7, 2), 0, 0],
    Board2: [0, 0, 0, 0, 0],
    Closed: 'No',
  };
  for (let c = 1; c <= 7; c += 1) table[`Card${c}`] = per((i) => (c <= 2 && i !== 5 ? 53 : 0));
  const t = { Table: 'Ten Max', Type: 'R' };
  return [
    {
      Command: 'OpenTable',
      ...t,
      Game: "No Limit Hold'em",
      Limit: 'No Limit',
      Mix: '',
      Graphic: '',
      OnColor: '',
      OffColor: '',
      Beep: 'No',
      SnG: 'No',
      Straddle: 'Yes',
      Primary: 'Yes',
      CanResign: 'No',
      OnBreak: 'No',
      RebuyFee: 0,
      MinChip: 1,
    },
    table,
    { Command: 'TableBanners', ...t, Left: "No Limit Hold'em", Middle: '', Right: '10/20' },
    { Command: 'TableHeader', ...t, Hand: '1001-7' },
    { Command: 'Cards', ...t, Card1: card(12, 2), Card2: card(12, 0), Card3: 0, Card4: 0, Card5: 0, Card6: 0, Card7: 0, Seat: 3 },
    { Command: 'HotSeat', ...t, Seat: 3 },
    {
      Command: 'Buttons',
      ...t,
      Button1: 'Fold',
      Button2: 'Call',
      Button3: 'Raise',
      Button4: '',
      Preflop: 'No',
      BringIn: 0,
      Call: 40,
      MinRaise: 80,
      MaxRaise: 1274,
      IncRaise: 20,
      Multiple: 1,
      BB: 20,
      Bet: 0,
      Pot: 200,
      TimeBank: 60,
    },
    { Command: 'TimeLeft', ...t, Seat: 3, Time: 12, Beep: 'No' },
    { Command: 'Chat', ...t, Color: '#000080', Title: '', Chips: 'No', Player: 'Dealer', Text: 'Starting Hand #1001-7' },
  ];
}

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

describe('table layout', { timeout: 120000 }, () => {
  let temp;
  let server;
  let browser;
  before(async () => {
    temp = makeTempDir();
    server = await startServer(temp.path, { online: true, settings: { AllowNewAccounts: 'Yes', BalanceStarting: '1000' } });
    browser = await launchBrowser(temp.path, { viewport: { width: 1440, height: 900 } });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    temp?.cleanup();
  });

  test('ten seats fit the felt without overlapping, on a phone and on a desktop', async () => {
    const page = await browser.newPage();
    let route = null;
    await page.routeWebSocket(/.*/, (ws) => {
      ws.connectToServer();
      route = ws;
    });
    // What the page sends, to see the requests its controls make.
    const sent = [];
    page.on('websocket', (ws) => ws.on('framesent', (f) => sent.push(JSON.parse(f.payload))));
    await page.goto(server.url('/'));
    await createAndLogin(page, 'Amy');
    for (const m of tableMessages()) route.send(JSON.stringify(m));
    const table = page.getByRole('region', { name: 'Table Ten Max' });
    await table.locator('.vl-seat-plate').nth(9).waitFor();
    await table.getByRole('button', { name: /^Raise 80$/ }).waitFor();

    for (const [name, viewport] of [
      ['desktop', { width: 1440, height: 900 }],
      ['phone', { width: 360, height: 740 }],
    ]) {
      await page.setViewportSize(viewport);
      await page.waitForTimeout(300);
      await screenshot({ dir: temp.path }, page, `table-layout-${name}`);
      const felt = await table.locator('.vl-felt').boundingBox();
      const board = await table.locator('.vl-board').first().boundingBox();
      const seats = [];
      const hands = [];
      for (let i = 1; i <= 10; i += 1) {
        seats.push(await table.locator(`.vl-seat[data-seat="${i}"]`).boundingBox());
        const cards = table.locator(`.vl-seat[data-seat="${i}"] .vl-seat-cards`);
        hands.push((await cards.count()) > 0 ? await cards.boundingBox() : null);
      }
      for (let i = 0; i < seats.length; i += 1) {
        const s = seats[i];
        assert.ok(s.x >= felt.x - 1 && s.x + s.width <= felt.x + felt.width + 1, `${name}: seat ${i + 1} within the felt's width`);
        assert.ok(s.y >= felt.y - 1 && s.y + s.height <= felt.y + felt.height + 1, `${name}: seat ${i + 1} within the felt's height`);
        assert.ok(!overlaps(s, board), `${name}: seat ${i + 1} clear of the board`);
        for (let j = 0; j < seats.length; j += 1) {
          if (j === i) continue;
          assert.ok(!overlaps(s, seats[j]), `${name}: seats ${i + 1} and ${j + 1} apart`);
          if (hands[j]) assert.ok(!overlaps(s, hands[j]), `${name}: seat ${i + 1} clear of the cards of seat ${j + 1}`);
        }
      }
      // Own cards face up, everybody else's face down, the folded seat without cards.
      assert.deepEqual(await table.locator('.vl-seat-mine .vl-card').evaluateAll((els) => els.map((e) => e.dataset.card)), ['Qh', 'Qc']);
      assert.equal(await table.locator('.vl-seat[data-seat="6"] .vl-card').count(), 0);
      assert.equal(await table.locator('.vl-seat[data-seat="1"] .vl-card[data-card="back"]').count(), 2);
      // The action buttons and the slider are inside the window.
      const win = await table.boundingBox();
      for (const control of [table.getByRole('button', { name: 'Fold' }), table.getByRole('button', { name: /^Raise/ }), table.getByRole('button', { name: /^Time/ }), table.getByLabel('Bet slider')]) {
        const box = await control.boundingBox();
        assert.ok(box && box.y + box.height <= win.y + win.height + 1 && box.x >= win.x - 1 && box.x + box.width <= win.x + win.width + 1, `${name}: controls visible`);
      }
    }

    // The pot shortcuts and the all-in key set the raise: half the pot after
    // calling 40 into 200 is 40 + 120.
    await page.setViewportSize({ width: 1440, height: 900 });
    await table.getByRole('button', { name: '½' }).click();
    await table.getByRole('button', { name: 'Raise 160' }).waitFor();
    await page.keyboard.press('a');
    await table.getByRole('button', { name: 'Raise 1274' }).waitFor();
    assert.equal(await table.getByLabel('Bet amount', { exact: true }).inputValue(), '1274');

    // Another player's turn: "Call any" ticked now answers the next turn by itself.
    const t = { Table: 'Ten Max', Type: 'R' };
    route.send(JSON.stringify({ Command: 'HotSeat', ...t, Seat: 4 }));
    route.send(JSON.stringify({ Command: 'NextMove', ...t, Call: 60 }));
    await table.getByLabel('Call 60').waitFor();
    await table.getByLabel('Call any').check();
    const buttons = tableMessages().find((m) => m.Command === 'Buttons');
    route.send(JSON.stringify({ Command: 'HotSeat', ...t, Seat: 3 }));
    route.send(JSON.stringify({ ...buttons, Call: 60 }));
    await waitFor(() => sent.some((m) => m.Response === 'Button' && m.Button === 'Call' && m.Table === 'Ten Max'), 5000, 'the call');
    await table.locator('.vl-action-buttons').waitFor({ state: 'detached' });

    // A second table: its own tab, and both side by side when tiled, the lobby a tab away.
    for (const m of tableMessages()) route.send(JSON.stringify({ ...m, Table: 'Second' }));
    const tabs = page.getByRole('navigation', { name: 'Arrange Windows' });
    await tabs.getByRole('tab', { name: 'Second' }).waitFor();
    await tabs.getByLabel('Tile').check();
    const first = await table.boundingBox();
    const second = await page.getByRole('region', { name: 'Table Second' }).boundingBox();
    assert.ok(first && second && !overlaps(first, second), 'tiled tables side by side');
    await screenshot({ dir: temp.path }, page, 'table-layout-tiled');
    await tabs.getByRole('tab', { name: 'Lobby' }).click();
    await page.locator('.vl-lobby').waitFor();
    assert.equal(await table.count(), 0, 'the lobby in front');
    assert.deepEqual(page.errors, [], 'no console errors');
  });
});
