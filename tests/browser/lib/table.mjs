// A player at a ring table for the table tests: its own Chromium with the
// client logged in, the frames the server sent it, and its routed socket.

import fs from 'node:fs';
import path from 'node:path';
import { createAndLogin, execSql, launchBrowser, startServer } from './harness.mjs';
import { launchEngine } from './driver.mjs';

/**
 * Opens the client in a browser of its own and logs `name` in (a new
 * account). `frames` collects every message the page receives; `route` is
 * the page's socket as the test sees it (a test may cut it or hand the page
 * a message), `serverSide` the same socket's server end.
 */
export async function newTablePlayer(dir, server, name, viewport = { width: 1440, height: 900 }) {
  const browser = await launchBrowser(dir, { viewport });
  const page = await browser.newPage();
  const player = { name, browser, page, frames: [], route: null, serverSide: null };
  await page.routeWebSocket(/.*/, (ws) => {
    player.route = ws;
    player.serverSide = ws.connectToServer();
  });
  page.on('websocket', (ws) =>
    ws.on('framereceived', (f) => {
      try {
        player.frames.push(JSON.parse(f.payload));
      } catch {
        // Not a message of ours.
      }
    }),
  );
  await page.goto(server.url('/'));
  await createAndLogin(page, name);
  return player;
}

/** The cards each seat of a table window shows (card text, or "back"), by seat number. */
export async function seatCards(table) {
  return table
    .locator('.vl-seat')
    .evaluateAll((els) =>
      Object.fromEntries(els.map((e) => [e.dataset.seat, Array.from(e.querySelectorAll('.vl-card'), (c) => c.dataset.card)])),
    );
}

/**
 * Starts the server online with the ring `games` stored (each a definition
 * with its GameID): they are written while the server is down, then it
 * comes back with them.
 */
export async function startServerWithGames(dir, games, settings) {
  const server = await startServer(dir, { online: true, settings });
  await server.stop();
  for (const game of games) {
    const quoted = JSON.stringify(game).replaceAll("'", "''");
    execSql(path.join(server.dataFolder, 'RingGames.db'), `INSERT INTO Games VALUES ('${game.GameID}', '${quoted}');`);
  }
  await server.start();
  return server;
}

/** Keeps what each player's browser received beside the test's other files, then closes the browsers. */
export async function closeTablePlayers(dir, players) {
  for (const p of players) if (p.sync) await p.sync().catch(() => {});
  for (const p of players) fs.writeFileSync(path.join(dir, `frames-${p.name}.json`), p.frames.map((f) => JSON.stringify(f)).join('\n'));
  for (const p of players) await p.browser.close();
}

/**
 * newTablePlayer() in the browser engine VL_ENGINE (lib/driver.mjs): the
 * frames are read from the page by `await player.sync()`, which appends the
 * new ones to `frames`; `route.send` hands the page a message. With `phone`
 * the browser is a phone of the viewport's size (see launchEngine).
 */
export async function newEnginePlayer(dir, server, name, viewport = { width: 1440, height: 900 }, { phone = null } = {}) {
  const browser = await launchEngine(dir, { viewport, phone });
  const page = await browser.newPage();
  const player = { name, browser, page, frames: [] };
  player.route = { send: (text) => page.inject(text) };
  player.sync = async () => {
    player.frames.push(...(await page.newFrames()));
    return player.frames;
  };
  await page.goto(server.url('/'));
  await createAndLogin(page, name);
  return player;
}
