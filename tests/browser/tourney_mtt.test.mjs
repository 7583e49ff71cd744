// A multi-table tournament on the real server: three players register from
// the lobby in their own browsers and seventeen scripted WebSocket players
// fill it, so it starts on three tables. The scripted players push all in
// every hand and bust each other; the browsers fold until the final table,
// which makes the tables break under them: each browser's window must follow
// its player to his new table and draw it. Then everyone pushes, the places
// and prizes are checked against the books, and a fourth browser watches the
// tournament's row in the lobby change as it runs.
//
// Then a three-player final table agrees an ICM chop: each browser ticks the
// chop box, sees each player's stack and share, accepts, and is paid that
// share exactly.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { execSql, launchBrowser, makeTempDir, queryRows, screenshot, startServer, waitFor } from './lib/harness.mjs';
import { closeTablePlayers, newTablePlayer } from './lib/table.mjs';
import { startScriptedPlayers } from './lib/ws_players.mjs';

const SETTINGS = { AllowNewAccounts: 'Yes', BalanceStarting: '1000', AllowDupeIPs: 'Yes', AllowDupePCs: 'Yes' };

async function startServerWithTourney(dir, definition) {
  const server = await startServer(dir, { online: true, settings: SETTINGS });
  await server.stop();
  const quoted = JSON.stringify(definition).replaceAll("'", "''");
  execSql(path.join(server.dataFolder, 'Tournaments.db'), `INSERT INTO Games VALUES ('${definition.GameID}', '${quoted}');`);
  await server.start();
  return server;
}

const FINISH = /finishes tournament in place #(\d+)(?: and wins ([\d.]+))?/;
const amount = (s) => Number(String(s).replace(/,/g, ''));
const cents = (x) => Math.round(x * 100);

/** Registers a browser player from the Tournaments tab through the buy-in confirmation. */
async function registerFromLobby(p, tourney) {
  const lobby = p.page.locator('.vl-lobby');
  await lobby.getByRole('tab', { name: 'Tournaments' }).click();
  await lobby.getByRole('row', { name: new RegExp(`^${tourney}`) }).click();
  const info = lobby.locator('.vl-tourney-info');
  await info.getByRole('button', { name: 'Register', exact: true }).click();
  await p.page.getByRole('dialog', { name: `Tournament buy-in - ${tourney}` }).getByRole('button', { name: 'Register' }).click();
  // Registered: the buy-in and fee taken (the last entrant starts it at once, so no Unregister to wait for).
  await p.page.locator('.vl-balance-primary').getByText('890', { exact: true }).waitFor({ state: 'attached' });
}

/** The tournament table windows a browser has open (its window bar's tabs): their table names. */
const tourneyWindows = (p, tourney) =>
  p.page
    .locator('.vl-window-bar [role="tab"]')
    .allTextContents()
    .then((names) => names.map((n) => n.trim()).filter((n) => n.startsWith(`${tourney} - Table `)));

/** The players and chips a table window draws, by seat. */
const seatsDrawn = (region) =>
  region.locator('.vl-seat:not(.vl-seat-empty)').evaluateAll((els) =>
    els.map((e) => ({
      seat: Number(e.dataset.seat),
      player: e.querySelector('.vl-seat-name')?.textContent ?? '',
      chips: e.querySelector('.vl-seat-chips')?.textContent ?? '',
    })),
  );

describe('a multi-table tournament follows its players from table to table', { timeout: 290000 }, () => {
  const TOURNEY = 'Multi';
  const DEFINITION = {
    GameID: TOURNEY,
    AutoStart: 'Yes',
    BuyIn: '100',
    EntryFee: '10',
    MaxEntrants: '20',
    Seats: '9',
    StartFull: 'Yes',
    StartingChips: '1000',
    Blinds: '10/20/0, 50/100/0, 100/200/0, 200/400/0, 400/800/0',
    LevelDuration: '2',
    // Long enough for three browsers polled in turn on a busy machine: a
    // missed turn sits the player out until he clicks Ready.
    TurnClock: '15',
    ResetSeconds: '3600',
    Payout: '2-20, 50.00, 30.00, 20.00',
  };
  const BROWSERS = ['Amy', 'Bob', 'Cat'];
  const SCRIPTED = ['Dan', 'Eve', 'Fay', 'Gil', 'Hal', 'Ivy', 'Jon', 'Kim', 'Lou', 'Max', 'Ned', 'Oli', 'Pam', 'Quin', 'Ray', 'Sue', 'Tom'];
  let temp;
  let server;
  let scriptBrowser;
  let watcher;
  const players = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServerWithTourney(temp.path, DEFINITION);
  });
  after(async () => {
    await closeTablePlayers(temp.path, [...players, ...(watcher ? [watcher] : [])]);
    await scriptBrowser?.close();
    await server?.stop();
    temp?.cleanup();
  });
  const shot = (p, name) => screenshot({ dir: temp.path }, p.page, name);
  const accounts = () => path.join(server.dataFolder, 'Accounts.db');
  const balanceOf = (name) => Number(queryRows(accounts(), `SELECT Balance FROM Players WHERE Player = '${name}'`)[0]);
  const house = (name) => Number(queryRows(accounts(), `SELECT Value FROM House WHERE Name = '${name}'`)[0] ?? 0);

  test('twenty entrants on three tables play down to one, the browsers moved as tables break', async () => {
    watcher = await newTablePlayer(temp.path, server, 'Zed');
    for (const name of BROWSERS) players.push(await newTablePlayer(temp.path, server, name));

    // The watcher keeps the tournament's row in view; its status is read as it changes.
    const lobby = watcher.page.locator('.vl-lobby');
    await lobby.getByRole('tab', { name: 'Tournaments' }).click();
    const row = lobby.getByRole('row', { name: new RegExp(`^${TOURNEY}`) });
    await row.getByText('Starts when full').waitFor();
    const statuses = new Set();
    const noteStatus = async () => {
      const t = await row.innerText().catch(() => '');
      const m = /(Starts when full|Starting: \d+|\*?Playing: \d+\/20|Completed\/Resetting)/.exec(t);
      if (m) statuses.add(m[1]);
      return m?.[1] ?? '';
    };

    // The browsers register first: the entrants are dealt round the tables in
    // order, so each browser starts at a table of its own.
    for (const p of players) await registerFromLobby(p, TOURNEY);
    await row.getByRole('cell', { name: '3/20', exact: true }).waitFor();
    await noteStatus();
    await shot(watcher, 'mtt-lobby-registering');

    scriptBrowser = await launchBrowser(temp.path);
    const scriptPage = await scriptBrowser.newPage();
    await scriptPage.goto(server.url('/robots.txt'));
    const scripted = await startScriptedPlayers(scriptPage, server, SCRIPTED, TOURNEY);

    // It starts: each browser's window opens by itself at its own table, with the seats drawn.
    for (const [i, p] of players.entries()) {
      const region = p.page.getByRole('region', { name: `Table ${TOURNEY} - Table ${i + 1}` });
      await region.waitFor({ timeout: 30000 });
      await waitFor(async () => (await seatsDrawn(region)).length >= 6, 10000, `${p.name}'s table to be drawn`);
      const seats = await seatsDrawn(region);
      assert.ok(seats.length <= 9, `${p.name} sees ${seats.length} seats`);
      const mine = seats.find((s) => s.player === p.name);
      assert.ok(mine, `${p.name} is drawn at his table`);
      await p.page.locator('.vl-tourney-strip').getByText(/^Level 1: [12]:\d\d remaining$/).waitFor();
      await p.page.locator('.vl-level-blinds').getByText('10/20 \u2192 50/100').waitFor();
      // The hand is numbered like any hand, and the seat offers none of a ring game's ways to add chips or leave.
      await region.locator('.vl-table-hand').getByText(/^Hand #\d+-\d+$/).waitFor();
      await region.getByRole('checkbox', { name: 'Sit out next hand' }).waitFor();
      for (const ring of ['Add chips', 'Leave seat']) assert.equal(await region.getByRole('button', { name: ring }).count(), 0, ring);
      assert.equal(await region.getByRole('checkbox', { name: 'Sit out next big blind' }).count(), 0);
    }
    await shot(players[0], 'mtt-start-table-1');
    await shot(players[1], 'mtt-start-table-2');
    await noteStatus();
    await shot(watcher, 'mtt-lobby-playing');

    // Every browser folds (or checks) until the final table; a move is seen as
    // the window's table changing, with the old window gone and the new one drawn.
    const at = new Map(players.map((p, i) => [p.name, `${TOURNEY} - Table ${i + 1}`]));
    const moves = [];
    const seen = new Map(players.map((p) => [p.name, []]));
    let finalTable = '';
    const readMessages = async (p) => {
      const message = p.page.getByRole('dialog', { name: /^Message/ });
      if (!(await message.isVisible())) return false;
      seen.get(p.name).push(await message.innerText());
      if (FINISH.test(seen.get(p.name).at(-1))) await shot(p, `mtt-finish-${p.name}`);
      await message.getByRole('button', { name: 'OK' }).click();
      return true;
    };
    const out = (p) => seen.get(p.name).some((t) => FINISH.test(t));
    await waitFor(
      async () => {
        for (const p of players) {
          if ((await readMessages(p)) || out(p)) continue;
          const open = await tourneyWindows(p, TOURNEY);
          if (open.length === 1 && open[0] !== at.get(p.name)) {
            // A move: the old window has closed and the new one draws him in his seat.
            const region = p.page.getByRole('region', { name: `Table ${open[0]}` });
            await region.locator('.vl-seat-mine').waitFor();
            const seats = await seatsDrawn(region);
            assert.ok(seats.some((s) => s.player === p.name && amount(s.chips) > 0), `${p.name} drawn with chips at ${open[0]}`);
            moves.push({ player: p.name, from: at.get(p.name), to: open[0], seats: seats.length });
            if (moves.length <= 2) await shot(p, `mtt-moved-${moves.length}-${p.name}`);
            at.set(p.name, open[0]);
          }
          assert.ok(open.length <= 1, `${p.name} has windows ${open.join(', ')}`);
          // A turn missed on a busy machine sits him out: he comes back as a player would.
          const ready = p.page.getByRole('button', { name: 'Ready', exact: true });
          if (await ready.isVisible()) await ready.click().catch(() => {});
          const check = p.page.getByRole('button', { name: 'Check', exact: true });
          const fold = p.page.locator('.vl-act-fold');
          if (await check.isVisible()) await check.click().catch(() => {});
          else if (await fold.isVisible()) await fold.click().catch(() => {});
        }
        const status = await noteStatus();
        const remaining = Number(/Playing: (\d+)/.exec(status)?.[1] ?? 99);
        if (remaining > 9) return false;
        // Those left sit at one table: every browser still in is there, drawn with all of them.
        const inPlay = players.filter((p) => !out(p));
        const tables = new Set(inPlay.map((p) => at.get(p.name)));
        if (tables.size !== 1) return false;
        const region = inPlay[0].page.getByRole('region', { name: `Table ${[...tables][0]}` });
        if ((await seatsDrawn(region)).length !== remaining) return false;
        finalTable = [...tables][0];
        await shot(inPlay[0], 'mtt-final-table');
        return true;
      },
      120000,
      'the final table',
    );
    // The three started apart and the final table is one of theirs: two moved to it.
    assert.ok(moves.length >= 2, JSON.stringify(moves));
    for (const m of moves) assert.notEqual(m.from, m.to);

    // Now the browsers push all in too, until each is out or has won.
    const bots = () => scripted.state();
    await waitFor(
      async () => {
        // The browsers act side by side, as their players would.
        await Promise.all(
          players.map(async (p) => {
            // A paid place hears twice: when he goes out and, at the end, his prize.
            if ((await readMessages(p)) || out(p)) return;
            const ready = p.page.getByRole('button', { name: 'Ready', exact: true });
            if (await ready.isVisible()) await ready.click().catch(() => {});
            const push = p.page.locator('.vl-act-raise').last();
            const call = p.page.locator('.vl-act-call').first();
            if (await push.isVisible()) await push.click().catch(() => {});
            else if (await call.isVisible()) await call.click().catch(() => {});
          }),
        );
        await noteStatus();
        const b = await bots();
        return players.every((p) => seen.get(p.name).some((t) => FINISH.test(t) && (!/#[123]\b/.test(t) || / and wins /.test(t)))) &&
          SCRIPTED.every((n) => b[n].notices.some((t) => FINISH.test(t)));
      },
      120000,
      'every player to finish',
    );
    await row.getByText('Completed/Resetting').waitFor();
    await noteStatus();
    await shot(watcher, 'mtt-lobby-finished');
    // Registering, then playing with fewer and fewer left, then done.
    const seenStatuses = [...statuses];
    assert.ok(seenStatuses.includes('Starts when full'), seenStatuses.join(' | '));
    const playing = seenStatuses.filter((s) => /Playing/.test(s)).map((s) => Number(/(\d+)\//.exec(s)[1]));
    assert.ok(playing.length >= 2 && Math.max(...playing) > Math.min(...playing), seenStatuses.join(' | '));
    assert.ok(seenStatuses.includes('Completed/Resetting'));

    // Places 1..20 once each; the paid places are told their prizes.
    const b = await bots();
    const finals = new Map();
    for (const p of players) finals.set(p.name, seen.get(p.name).map((t) => FINISH.exec(t)).filter(Boolean));
    for (const n of SCRIPTED) finals.set(n, b[n].notices.map((t) => FINISH.exec(t)).filter(Boolean));
    const placeOf = new Map([...finals].map(([n, ms]) => [n, Number(ms[0][1])]));
    assert.deepEqual([...placeOf.values()].sort((x, y) => x - y), Array.from({ length: 20 }, (_, i) => i + 1));
    const prizeOf = (n) => Number(finals.get(n).find((m) => m[2])?.[2] ?? 0);
    const prizes = { 1: 1000, 2: 600, 3: 400 };
    for (const [n, place] of placeOf) assert.equal(prizeOf(n), prizes[place] ?? 0, `${n} in place ${place}`);

    // The books: each account paid 110 and got its prize; the house keeps the fees.
    await waitFor(() => house('TourneyAccount') === 0, 10000, 'the prize pool to be paid out');
    let total = house('EntryFeeAccount');
    for (const n of [...BROWSERS, ...SCRIPTED]) {
      assert.equal(balanceOf(n), 890 + prizeOf(n), n);
      total += balanceOf(n);
    }
    assert.equal(total, 20000);
    assert.equal(house('EntryFeeAccount'), 200);
    assert.equal(balanceOf('Zed'), 1000);
    for (const p of players) {
      await p.page.locator('.vl-balance-primary').getByText(String(balanceOf(p.name)), { exact: true }).waitFor({ state: 'attached' });
    }
    assert.ok(finalTable);
    for (const p of [...players, watcher]) assert.deepEqual(p.page.errors, []);
  });
});

/**
 * The ICM shares of `stacks` over `payouts` (first place first), in cents:
 * each player's chance of each place by the chips' share of what is left;
 * every player but the chip leader is rounded to the cent, half to even,
 * and the leader gets the rest.
 */
function icmShares(stacks, payouts) {
  const equity = stacks.map(() => 0);
  const walk = (left, place, chance) => {
    if (place >= payouts.length || left.length === 0) return;
    const total = left.reduce((s, i) => s + stacks[i], 0);
    for (const i of left) {
      const p = (chance * stacks[i]) / total;
      equity[i] += p * payouts[place];
      walk(
        left.filter((j) => j !== i),
        place + 1,
        p,
      );
    }
  };
  walk(
    stacks.map((_, i) => i),
    0,
    1,
  );
  const halfEven = (x) => {
    const f = Math.floor(x);
    const d = x - f;
    if (Math.abs(d - 0.5) < 1e-9) return f % 2 === 0 ? f : f + 1;
    return Math.round(x);
  };
  const leader = stacks.indexOf(Math.max(...stacks));
  const shares = equity.map((e) => halfEven(e * 100));
  shares[leader] = cents(payouts.reduce((s, x) => s + x, 0)) - shares.reduce((s, x, i) => (i === leader ? s : s + x), 0);
  return shares;
}

describe('an ICM chop at a final table of three', { timeout: 200000 }, () => {
  const TOURNEY = 'Chop';
  const DEFINITION = {
    GameID: TOURNEY,
    AutoStart: 'Yes',
    BuyIn: '100',
    EntryFee: '10',
    MaxEntrants: '3',
    Seats: '9',
    StartFull: 'Yes',
    StartingChips: '1000',
    Blinds: '10/20/0, 20/40/0',
    LevelDuration: '10',
    TurnClock: '10',
    ResetSeconds: '3600',
    PlayerChopMax: '3',
    Payout: '2-3, 50.00, 30.00, 20.00',
  };
  const BROWSERS = ['Ann', 'Ben', 'Cyd'];
  let temp;
  let server;
  const players = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServerWithTourney(temp.path, DEFINITION);
  });
  after(async () => {
    await closeTablePlayers(temp.path, players);
    await server?.stop();
    temp?.cleanup();
  });
  const shot = (p, name) => screenshot({ dir: temp.path }, p.page, name);
  const accounts = () => path.join(server.dataFolder, 'Accounts.db');
  const balanceOf = (name) => Number(queryRows(accounts(), `SELECT Balance FROM Players WHERE Player = '${name}'`)[0]);
  const house = (name) => Number(queryRows(accounts(), `SELECT Value FROM House WHERE Name = '${name}'`)[0] ?? 0);

  test('all three tick the box, see the offer with stacks and shares, accept and are paid their shares', async () => {
    for (const name of BROWSERS) players.push(await newTablePlayer(temp.path, server, name, { width: 1280, height: 800 }));
    for (const p of players) await registerFromLobby(p, TOURNEY);
    const table = `${TOURNEY} - Table 1`;
    for (const p of players) await p.page.getByRole('region', { name: `Table ${table}` }).waitFor({ timeout: 30000 });
    const chopBox = (p) => p.page.locator('.vl-tourney-strip').getByRole('checkbox', { name: /^ICM Chop \(\d\/3\)$/ });
    for (const p of players) await chopBox(p).waitFor();
    await shot(players[0], 'chop-box');

    // The browsers fold round until a hand has moved chips, then each ticks
    // the box; the offer comes between hands, once all three have.
    const dialog = (p) => p.page.getByRole('dialog', { name: `ICM Chop - ${table}` });
    const ticked = new Set();
    await waitFor(
      async () => {
        for (const p of players) {
          if (await dialog(p).isVisible()) continue;
          // A turn missed on a busy machine sits him out: he comes back as a player would.
          const ready = p.page.getByRole('button', { name: 'Ready', exact: true });
          if (await ready.isVisible()) await ready.click().catch(() => {});
          const check = p.page.getByRole('button', { name: 'Check', exact: true });
          const fold = p.page.locator('.vl-act-fold');
          if (await check.isVisible()) await check.click().catch(() => {});
          else if (await fold.isVisible()) await fold.click().catch(() => {});
          if (ticked.has(p.name)) continue;
          const chips = (await seatsDrawn(p.page.getByRole('region', { name: `Table ${table}` }))).map((s) => amount(s.chips));
          if (chips.length === 3 && chips.some((c) => c !== 1000)) {
            await chopBox(p).check();
            ticked.add(p.name);
          }
        }
        return (await Promise.all(players.map((p) => dialog(p).isVisible()))).every(Boolean);
      },
      90000,
      'the chop offer',
    );
    // Every box shows the count of those who ticked.
    await players[0].page.locator('.vl-tourney-strip').getByText('ICM Chop (3/3)').waitFor();

    // Each sees the same offer: every player's stack and share, and the prizes it replaces.
    const offers = [];
    for (const p of players) {
      const rows = await dialog(p)
        .getByRole('table', { name: 'Chop' })
        .locator('tbody tr')
        .evaluateAll((trs) => trs.map((tr) => Array.from(tr.querySelectorAll('td'), (td) => td.textContent)));
      const payouts = await dialog(p)
        .getByRole('table', { name: 'Payout' })
        .locator('tbody tr td:last-child')
        .allTextContents();
      offers.push({ rows, payouts });
    }
    await shot(players[0], 'chop-offer');
    for (const o of offers) assert.deepEqual(o, offers[0]);
    const { rows, payouts } = offers[0];
    assert.deepEqual(rows.map((r) => r[0]).sort(), [...BROWSERS].sort());
    assert.deepEqual(payouts.map(amount), [150, 90, 60]);
    const stacks = rows.map((r) => amount(r[1]));
    assert.equal(stacks.reduce((s, x) => s + x, 0), 3000);
    const expected = icmShares(stacks, [150, 90, 60]);
    assert.deepEqual(
      rows.map((r) => cents(amount(r[2]))),
      expected,
    );
    // The stacks each browser's table draws are the offer's.
    const drawn = await seatsDrawn(players[0].page.getByRole('region', { name: `Table ${table}` }));
    for (const r of rows) assert.equal(amount(drawn.find((s) => s.player === r[0]).chips), amount(r[1]), r[0]);

    for (const p of players) await dialog(p).getByRole('button', { name: 'Accept' }).click();
    const shareOf = new Map(rows.map((r, i) => [r[0], expected[i]]));
    // Each is told his place (by chips) and his share.
    for (const [i, r] of rows.entries()) {
      const p = players.find((q) => q.name === r[0]);
      const message = p.page.getByRole('dialog', { name: /^Message/ });
      await message.getByText(`${r[0]} finishes tournament in place #${i + 1} and wins ${r[2]}`).waitFor();
      if (i === 2) await shot(p, 'chop-paid');
      await message.getByRole('button', { name: 'OK' }).click();
    }
    await waitFor(() => house('TourneyAccount') === 0, 20000, 'the chop to be paid');
    let total = house('EntryFeeAccount');
    for (const n of BROWSERS) {
      assert.equal(cents(balanceOf(n)), 89000 + shareOf.get(n), n);
      total += balanceOf(n);
    }
    assert.equal(cents(total), 300000);
    for (const p of players) {
      await p.page.locator('.vl-balance-primary').getByText(String(balanceOf(p.name)), { exact: true }).waitFor({ state: 'attached' });
    }
    for (const p of players) assert.deepEqual(p.page.errors, []);
  });
});
