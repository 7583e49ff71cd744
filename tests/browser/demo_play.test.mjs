// The demo in the browser: a server with the starter tables (seeded by the
// binary's own --seed-tables) and bot players at the hold'em table, one seat
// left free as the demo leaves it. A newcomer creates an account, finds the
// table in the lobby, opens it, takes the free seat, buys in and plays a
// hand through to its end against the bots (checking or calling whatever
// they do); the stack shown afterwards is the server's.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { binary, createAndLogin, launchBrowser, makeTempDir, queryRows, screenshot, startServer, waitFor } from './lib/harness.mjs';
import { ringRowInLobby } from './lib/lobby.mjs';

const TABLE = "Hold'em 1/2";
const SEATS = 6;

describe('the demo', { timeout: 240000 }, () => {
  let temp;
  let server;
  let bots;
  let botLines = '';
  let browser;
  let frames = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServer(temp.path, { online: true, settings: { AllowNewAccounts: 'Yes', BalanceStarting: '1000' } });
    await server.stop();
    execFileSync(binary, ['--registry', server.registryPath, '--seed-tables']);
    await server.start();
    const botsBinary = process.env.VL_BOTS;
    assert.ok(botsBinary, 'VL_BOTS is not set');
    bots = spawn(botsBinary, ['--port', String(server.wsPort), '--bots', String(SEATS - 1), '--free', '1', '--think-ms', '300',
      '--report-secs', '1', '--table', `${TABLE}=${SEATS}`]);
    bots.stdout.on('data', (d) => (botLines += d));
    bots.stderr.on('data', (d) => (botLines += d));
    await waitFor(() => new RegExp(`seated ${SEATS - 1},`).test(botLines), 60000, 'the bots to sit down');
  });
  after(async () => {
    fs.writeFileSync(path.join(temp.path, 'bots.txt'), botLines);
    fs.writeFileSync(path.join(temp.path, 'frames.json'), frames.map((f) => JSON.stringify(f)).join('\n'));
    bots?.kill('SIGTERM');
    await browser?.close();
    await server?.stop();
    temp?.cleanup();
  });

  test('a newcomer sits down with the bots and plays a hand to its end', async () => {
    browser = await launchBrowser(temp.path, { viewport: { width: 1440, height: 900 } });
    const page = await browser.newPage();
    let route = null;
    await page.routeWebSocket(/.*/, (ws) => {
      route = ws;
      ws.connectToServer();
    });
    page.on('websocket', (ws) =>
      ws.on('framereceived', (f) => {
        try {
          frames.push(JSON.parse(f.payload));
        } catch {
          // Not a message of ours.
        }
      }),
    );
    await page.goto(server.url('/'));
    await createAndLogin(page, 'Newcomer');

    // The seeded table, as stored, in the lobby.
    const [settings] = queryRows(path.join(server.dataFolder, 'RingGames.db'), `SELECT Settings FROM Games WHERE GameID = '${TABLE.replace("'", "''")}'`);
    const lobby = page.locator('.vl-lobby');
    await (await ringRowInLobby(page, route, JSON.parse(settings))).click();
    await lobby.getByRole('button', { name: 'Observe' }).click();
    const table = page.getByRole('region', { name: `Table ${TABLE}` });
    await table.locator('.vl-seat-cards').first().waitFor({ timeout: 30000 });

    // The free seat, and the buy-in.
    await table.getByRole('button', { name: `Seat ${SEATS}` }).click();
    const buyIn = page.getByRole('dialog', { name: `Buy-In - ${TABLE}` });
    await buyIn.getByLabel('Buy-In', { exact: true }).fill('100');
    await buyIn.getByRole('button', { name: 'OK' }).click();
    await table.locator(`.vl-seat-mine[data-seat="${SEATS}"]`).waitFor();

    // Seated into a hand in progress, the newcomer waits for the big blind
    // and is offered to post it now instead; he takes it (should the blind
    // reach him first, the offer is gone and the hand below deals him in
    // just the same).
    const postNow = table.getByRole('button', { name: 'Post big blind now' });
    await postNow.waitFor({ timeout: 15000 });
    await screenshot({ dir: temp.path }, page, 'demo-post-now');
    await postNow.click({ timeout: 2000 }).catch(() => {});

    // Dealt in: its own two cards face up.
    const mine = table.locator('.vl-seat-mine .vl-card');
    await waitFor(async () => {
      const cards = await mine.evaluateAll((els) => els.map((e) => e.dataset.card));
      return cards.length === 2 && cards.every((c) => /^[2-9TJQKA][cdhs]$/.test(c));
    }, 90000, 'a hand dealt to the newcomer');
    const dealtAt = frames.length;
    const ended = () => frames.slice(dealtAt).some((m) => m.Command === 'PotAward' && m.Table === TABLE);

    // Check or call to the end of the hand, whatever the bots do.
    await waitFor(async () => {
      if (ended()) return true;
      if (await table.locator('.vl-action-buttons').isVisible()) {
        const check = table.getByRole('button', { name: 'Check', exact: true });
        const call = table.getByRole('button', { name: /^Call \d/ });
        if (await check.isVisible()) await check.click();
        else if (await call.isVisible()) await call.click();
        else return false;
      }
      return false;
    }, 120000, 'the hand to end');
    await screenshot({ dir: temp.path }, page, 'demo-hand-end');

    // The stack shown is the server's latest: the bots may already be in the
    // next hand, where the newcomer's blind moves it after the last "Table".
    const shown = table.locator(`.vl-seat[data-seat="${SEATS}"] .vl-seat-chips`);
    const latestStack = () => {
      let chips;
      for (const m of frames.slice(dealtAt)) {
        if (m.Table !== TABLE) continue;
        if (m.Command === 'Table' && Array.isArray(m.Chips)) chips = m.Chips[SEATS - 1];
        else if (m.Command === 'ActionChips' && Number(m.Seat) === SEATS) chips = m.Chips;
      }
      return chips === undefined ? undefined : String(Math.round(Number(chips) * 10000) / 10000);
    };
    await waitFor(async () => {
      const chips = latestStack();
      return chips !== undefined && (await shown.innerText()).trim() === chips;
    }, 20000, "the server's stack shown after the hand");
    assert.deepEqual(page.errors, [], 'no console errors');
    assert.doesNotMatch(botLines, /errors [1-9]/, 'the bots saw no errors');
  });
});
