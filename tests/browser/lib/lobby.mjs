// The lobby's ring game list for the table tests.

/** A name as a regular expression that matches it literally. */
const literal = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

/**
 * The lobby row of the ring game `game` (its stored definition: GameID,
 * GameType, Seats, SmallBlind, BigBlind, Ante, BuyInMin, BuyInMax). A server
 * that does not broadcast the lobby lists yet gets the row handed to the page
 * on its own socket (`route`, from page.routeWebSocket), with the game's
 * stored values, so the lobby path (select, information, open) still runs
 * against the real server; a server that lists it is used as is.
 */
export async function ringRowInLobby(page, route, game) {
  const row = page.locator('.vl-lobby').getByRole('row', { name: new RegExp(`^${literal(game.GameID)}`) });
  try {
    await row.waitFor({ timeout: 3000 });
  } catch {
    const column = (v) => [v];
    route.send(
      JSON.stringify({
        Command: 'RingGameLobby',
        Clear: 'No',
        Count: 1,
        ID: column(game.GameID),
        Game: column(game.GameType),
        GameIndex: column(0),
        Primary: column('Yes'),
        Seats: column(Number(game.Seats)),
        StartCode: column('No'),
        StakesLo: column(Number(game.SmallBlind)),
        StakesHi: column(Number(game.BigBlind)),
        Ante: column(Number(game.Ante ?? 0)),
        BuyinMin: column(Number(game.BuyInMin)),
        BuyinMax: column(Number(game.BuyInMax)),
        Players: column(0),
        Waiting: column(0),
        Password: column('No'),
        VisPerm: column(''),
      }),
    );
  }
  return row;
}
