// The client on a phone at 390x844 with a pixel ratio of 3, against the
// real server: Chromium with real mobile emulation (touch, the page's own
// viewport tag), Firefox made a phone by its profile's preferences and BiDi's
// viewport override (VL_ENGINE=firefox), or WebKit's port for phones
// (VL_ENGINE=webkit). The page must see a phone: touch handlers, a coarse
// pointer without hover, the pixel ratio, and taps that arrive as touches. A phone
// player and a desktop player (1440x900) open the same heads-up ring table
// from the lobby and buy in; the phone plays the whole
// hand by taps, and at each of its turns every action button is at least
// 44x44 CSS px and on the screen. The chat lives in a drawer on the phone:
// it opens over the table, sends a line the desktop player reads, and
// closes again. Screenshots of the lobby, the buy-in dialog, the table
// mid-hand and at the showdown and the account area are taken in both
// browsers. The desktop player is always Chromium.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { makeTempDir, screenshot, waitFor } from './lib/harness.mjs';
import { engine } from './lib/driver.mjs';
import { ringRowInLobby } from './lib/lobby.mjs';
import { closeTablePlayers, newEnginePlayer, newTablePlayer, startServerWithGames } from './lib/table.mjs';

const TABLE = 'Pocket';
const GAME = {
  GameID: TABLE,
  GameType: "No Limit Hold'em",
  Seats: '6',
  SmallBlind: '1',
  BigBlind: '2',
  BuyInMin: '40',
  BuyInMax: '200',
  BuyInDef: '100',
  RakePercent: '0',
  RakeCap: '0',
  TurnClock: '30',
  StartMin: '2',
  AutoStart: 'Yes',
};
const PHONE = { width: 390, height: 844 };
// WPE's WebDriver misplaces pointers at any other ratio, and its touch pointer reaches the page as a mouse (see the README).
const RATIO = engine === 'webkit' ? 1 : 3;
const TAPS_ARE_TOUCHES = engine !== 'webkit';
const MIN_TARGET = 44;

const tableOf = (p) => p.page.getByRole('region', { name: `Table ${TABLE}` });
// The phone's frames are read from its page; the desktop's come as they arrive.
const framesOf = async (p) => (p.sync ? p.sync() : p.frames);
const hotSeats = async (p) => (await framesOf(p)).filter((m) => m.Command === 'HotSeat' && m.Table === TABLE).length;
const awarded = async (p) => (await framesOf(p)).some((m) => m.Command === 'PotAward' && m.Table === TABLE);
const errorsOf = async (p) => (typeof p.page.errors === 'function' ? p.page.errors() : p.page.errors);

/** Every action button of the phone's table: at least 44x44 and on the screen. */
async function assertThumbSized(p) {
  const buttons = tableOf(p).locator('.vl-action-buttons button');
  const count = await buttons.count();
  assert.ok(count >= 2, 'action buttons shown');
  for (let i = 0; i < count; i += 1) {
    const box = await buttons.nth(i).boundingBox();
    const label = await buttons.nth(i).innerText();
    assert.ok(box, `${label}: laid out`);
    assert.ok(box.width >= MIN_TARGET && box.height >= MIN_TARGET, `${label}: ${box.width}x${box.height} is a thumb's size`);
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= PHONE.width + 0.5 && box.y + box.height <= PHONE.height + 0.5, `${label}: on the screen`);
  }
}

describe('the client on a phone', { timeout: 240000 }, () => {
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
  const shot = (p, name) => screenshot({ dir: temp.path }, p.page, name);

  test('the page lays out at the device width, and a hand is played by taps', async () => {
    const phone = await newEnginePlayer(temp.path, server, 'Amy', PHONE, { phone: { deviceScaleFactor: RATIO } });
    players.push(phone);
    // A phone to the page, and every tap from here on noted as the page receives it.
    const presents = await phone.page.evaluate(() => {
      window.__taps = [];
      for (const type of ['pointerdown', 'touchstart']) addEventListener(type, (e) => window.__taps.push(type === 'touchstart' ? 'touchstart' : e.pointerType), true);
      return { touch: 'ontouchstart' in window, coarse: matchMedia('(pointer: coarse)').matches, hover: matchMedia('(any-hover: hover)').matches, ratio: devicePixelRatio };
    });
    assert.deepEqual(presents, { touch: true, coarse: true, hover: false, ratio: RATIO }, 'the page sees a phone');
    const desk = await newTablePlayer(temp.path, server, 'Bob');
    players.push(desk);
    const both = [
      [phone, 'phone'],
      [desk, 'desktop'],
    ];

    // The page's own viewport: no 960-px page shrunk onto the phone, no sideways scrolling.
    assert.deepEqual(await phone.page.evaluate(() => [window.innerWidth, document.documentElement.scrollWidth]), [PHONE.width, PHONE.width]);

    // The lobby's rows are readable: text of a regular size, rows tall enough to tap.
    const row = await ringRowInLobby(phone.page, phone.route, GAME);
    await ringRowInLobby(desk.page, desk.route, GAME);
    for (const [p, name] of both) await shot(p, `phone-lobby-${name}`);
    const rowBox = await row.boundingBox();
    assert.ok(rowBox.height >= 36 && rowBox.x >= 0 && rowBox.x + rowBox.width <= PHONE.width + 0.5, `lobby row ${JSON.stringify(rowBox)}`);
    const rowFont = await row.locator('td').first().evaluate((td) => parseFloat(getComputedStyle(td).fontSize));
    assert.ok(rowFont >= 13, `lobby text ${rowFont}px`);
    // The filters show the whole of their choice beside the arrow.
    const clipped = await phone.page.locator('.vl-lobby .vl-filters select').evaluateAll((els) =>
      els
        .filter((s) => {
          const st = getComputedStyle(s);
          const ctx = document.createElement('canvas').getContext('2d');
          ctx.font = `${st.fontWeight} ${st.fontSize} ${st.fontFamily}`;
          return ctx.measureText(s.selectedOptions[0].text).width > s.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight);
        })
        .map((s) => s.selectedOptions[0].text),
    );
    assert.deepEqual(clipped, [], 'filters cut short');
    // The account bar's buttons stay inside the lobby's frame.
    const lobbyBox = await phone.page.locator('.vl-lobby').boundingBox();
    for (const name of ['Account', 'Logout']) {
      const b = await phone.page.locator('.vl-account-bar').getByRole('button', { name }).boundingBox();
      assert.ok(b.x + b.width <= lobbyBox.x + lobbyBox.width + 0.5, `${name} ${JSON.stringify(b)} inside the lobby ${JSON.stringify(lobbyBox)}`);
    }

    // From the lobby to a seat: tapped on the phone, clicked on the desktop.
    for (const [i, [p, name]] of both.entries()) {
      const press = (locator) => (p === phone ? locator.tap() : locator.click());
      const lobby = p.page.locator('.vl-lobby');
      await press(lobby.getByRole('row', { name: new RegExp(`^${TABLE}`) }));
      await press(lobby.getByRole('button', { name: 'Observe' }));
      await press(tableOf(p).getByRole('button', { name: `Seat ${i + 1}` }));
      const buyIn = p.page.getByRole('dialog', { name: `Buy-In - ${TABLE}` });
      await buyIn.getByText('1000', { exact: true }).waitFor();
      const dialogBox = await buyIn.boundingBox();
      const size = p.page.viewportSize();
      assert.ok(dialogBox.x >= 0 && dialogBox.x + dialogBox.width <= size.width + 0.5, `${name}: the buy-in dialog fits the screen`);
      await shot(p, `phone-buy-in-${name}`);
      await buyIn.getByLabel('Buy-In', { exact: true }).fill('100');
      await press(buyIn.getByRole('button', { name: 'OK' }));
      await tableOf(p).locator(`.vl-seat-mine[data-seat="${i + 1}"]`).waitFor();
    }

    // The felt takes the phone's whole width (inside the window's frame) and most of its height.
    const felt = await tableOf(phone).locator('.vl-felt').boundingBox();
    assert.ok(felt.width >= PHONE.width - 30 && felt.height >= PHONE.height / 2, `felt ${felt.width}x${felt.height}`);

    // The hand: the phone taps, the desktop clicks; check or call down to the end.
    let phoneTurns = 0;
    for (;;) {
      const next = await waitFor(async () => {
        if (await awarded(phone)) return 'done';
        for (const [p] of both) if (await tableOf(p).locator('.vl-action-buttons').isVisible()) return p;
        return null;
      }, 30000, 'the next action');
      if (next === 'done') break;
      const t = tableOf(next);
      const turns = await hotSeats(phone);
      const check = t.getByRole('button', { name: 'Check', exact: true });
      const move = (await check.isVisible()) ? check : t.getByRole('button', { name: /^Call \d/ });
      if (next === phone) {
        await assertThumbSized(phone);
        phoneTurns += 1;
        if (phoneTurns === 1) {
          // The slider and the amount are big enough for a finger.
          for (const control of [t.getByLabel('Bet slider'), t.getByLabel('Bet amount', { exact: true })]) {
            const box = await control.boundingBox();
            assert.ok(box.height >= 32 && box.x >= 0 && box.x + box.width <= PHONE.width + 0.5, `bet control ${JSON.stringify(box)}`);
          }
          for (const [p, name] of both) await shot(p, `phone-table-mid-hand-${name}`);
        }
        await move.tap();
      } else {
        await move.click();
      }
      // The next turn (possibly the same player's on the next street) or the end.
      await waitFor(async () => (await awarded(phone)) || (await hotSeats(phone)) > turns, 10000, 'the move to be taken');
    }
    assert.ok(phoneTurns >= 2, `the phone acted ${phoneTurns} times`);
    await tableOf(phone).locator('.vl-award-line').first().waitFor();
    for (const [p, name] of both) await shot(p, `phone-table-showdown-${name}`);

    // Chat: in a drawer on the phone, opened over the table and closed again.
    const pt = tableOf(phone);
    const chatBox = pt.getByRole('textbox', { name: 'Chat' });
    assert.equal(await chatBox.isVisible(), false, 'the chat is tucked away on the phone');
    // A line from another player marks the drawer's handle until the drawer is opened.
    const fromBob = tableOf(desk).getByRole('textbox', { name: 'Chat' });
    await fromBob.fill('nice hand');
    await fromBob.press('Enter');
    await pt.getByRole('button', { name: 'Chat and more, new chat' }).waitFor();
    await pt.getByRole('button', { name: 'Chat and more' }).tap();
    await chatBox.waitFor();
    await pt.locator('.vl-chat-line', { hasText: 'Bob:' }).getByText('nice hand').waitFor();
    const drawer = await pt.locator('.vl-table-side').boundingBox();
    assert.ok(drawer.x >= 0 && drawer.x + drawer.width <= PHONE.width + 0.5 && drawer.y + drawer.height <= PHONE.height + 0.5, 'the drawer on the screen');
    // Every tab of the drawer in sight, none cut off at its edge.
    const tabsCut = await pt.locator('.vl-table-side .vl-table-tabs').evaluate((strip) => {
      const r = strip.getBoundingClientRect();
      return Array.from(strip.querySelectorAll('.vl-tab'))
        .filter((t) => t.getBoundingClientRect().left < r.left - 0.5 || t.getBoundingClientRect().right > r.right + 0.5)
        .map((t) => t.textContent);
    });
    assert.deepEqual(tabsCut, [], 'drawer tabs cut off');
    await shot(phone, 'phone-table-chat-drawer');
    await chatBox.tap();
    await chatBox.fill('hello from my phone');
    await chatBox.press('Enter');
    await tableOf(desk).locator('.vl-chat-line', { hasText: 'Amy:' }).getByText('hello from my phone').waitFor();
    await pt.getByRole('button', { name: 'Close chat and more' }).tap();
    await chatBox.waitFor({ state: 'hidden' });
    assert.equal(await pt.locator('.vl-drawer-toggle[data-unread]').count(), 0, 'lines read with the drawer open are not new');
    // The desktop keeps its chat column beside the felt.
    assert.equal(await tableOf(desk).getByRole('textbox', { name: 'Chat' }).isVisible(), true);
    assert.equal(await tableOf(desk).getByRole('button', { name: 'Chat and more' }).isVisible(), false);

    // The taps so far reached the page as a finger's: touch pointers and touch events.
    const taps = await phone.page.evaluate(() => window.__taps);
    assert.ok(taps.filter((t) => t !== 'touchstart').length >= 8, `taps seen ${JSON.stringify(taps)}`);
    if (TAPS_ARE_TOUCHES) {
      assert.deepEqual([...new Set(taps)].sort(), ['touch', 'touchstart'], `taps seen ${JSON.stringify(taps)}`);
    }

    // The account area.
    for (const [p, name] of both) {
      await p.page.getByRole('navigation', { name: 'Arrange Windows' }).getByRole('tab', { name: 'Lobby' }).click();
      const open = p.page.locator('.vl-account-bar').getByRole('button', { name: 'Account' });
      await (p === phone ? open.tap() : open.click());
      const area = p.page.getByRole('dialog', { name: 'Account' });
      await area.locator('tr[data-currency="primary"] .vl-available').waitFor();
      const box = await area.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= p.page.viewportSize().width + 0.5, `${name}: the account area fits the screen`);
      // The suspension's controls lie inside its frame, not laid out far below it.
      const frame = await area.locator('.vl-suspend').boundingBox();
      const suspend = await area.getByRole('button', { name: 'Suspend account' }).boundingBox();
      assert.ok(suspend.y >= frame.y && suspend.y + suspend.height <= frame.y + frame.height + 0.5, `${name}: suspension ${JSON.stringify(suspend)} in ${JSON.stringify(frame)}`);
      // The balances with their button in sight, not scrolled sideways.
      const balances = await area.locator('.vl-balances-wrap').boundingBox();
      const request = await area.getByRole('button', { name: 'Request chips' }).boundingBox();
      assert.ok(request.x >= balances.x && request.x + request.width <= balances.x + balances.width + 0.5, `${name}: request chips ${JSON.stringify(request)} in ${JSON.stringify(balances)}`);
      await shot(p, `phone-account-${name}`);
    }
    for (const p of players) assert.deepEqual(await errorsOf(p), [], `${p.name}: no console errors`);
  });
});
