// A player at a ring table for the table tests: its own Chromium with the
// client logged in, the frames the server sent it, and its routed socket.

import { createAndLogin, launchBrowser } from './harness.mjs';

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
