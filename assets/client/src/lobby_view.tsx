// The lobby window: the game lists on their tabs with the selected game's
// summary, the players logged in, and the lobby chat. Every caption comes
// from the Language message; names, locations and chat lines are players'
// texts and are only ever shown as text.

import { readableOn } from './theme';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ChatLine, GameList, LobbyRow, Logins, RingFilter, RingSort, RingSortKey, TourneyFilter, TourneySort } from './lobby';
import { NO_RING_FILTER, NO_TOURNEY_FILTER, countdownText, isRunning, ringRows, startTimeOf, tourneyRows } from './lobby';
import { rowId } from './lobby';
import type { Json } from './messages';
import type { LobbyTab } from './preferences';
import { formatChips } from './table_model';
import type { LobbyDetails } from './table_windows';

/** The ring game tab's actions on the selected game, and what the server said about it. */
export interface RingActions {
  readonly details: LobbyDetails;
  /** Table keys ("R" + name) where the player sits or waits. */
  readonly sitting: ReadonlySet<string>;
  readonly waiting: ReadonlySet<string>;
  onSelect(table: string): void;
  onOpen(table: string): void;
  /** Opens the table and asks for its first free seat (logged-in players only). */
  onSit?: ((table: string) => void) | undefined;
  onJoinWaiting(table: string): void;
  onLeaveWaiting(table: string): void;
  /** Asks for the start code of a waiting game that has one (logged-in players only). */
  onStartCode?: ((table: string) => void) | undefined;
}

export type Caption = (key: string, fallback: string) => string;

/** The tournament tabs' actions on the selected tournament or sit-and-go. */
export interface TourneyActions {
  readonly details: LobbyDetails;
  onSelect(tourney: string, sng: boolean): void;
  /** Asks for the registration dialog's values (logged-in players only). */
  onRegister?: ((tourney: string) => void) | undefined;
  onUnregister?: ((tourney: string) => void) | undefined;
  onStartNow?: ((tourney: string, checked: boolean) => void) | undefined;
  /** Opens a table of the tournament by its number. */
  onOpen(tourney: string, table: number): void;
}

type TabId = LobbyTab;

interface Column {
  readonly caption: [string, string];
  readonly value: (row: LobbyRow, caption: Caption) => string;
  readonly numeric?: boolean;
  /** What the column sorts by when its heading is clicked (ring games). */
  readonly sort?: RingSortKey;
  /** A figure left out on a phone, where the row must fit the screen's width. */
  readonly wide?: boolean;
  /** What the column sorts by on the tournament tabs. */
  readonly tsort?: TourneySort['key'];
}

/** A column's cell class: numbers right-aligned, the figures a phone drops marked. */
function columnClass(c: Column): string | undefined {
  const names = [c.numeric ? 'vl-num' : '', c.wide ? 'vl-col-wide' : ''].filter(Boolean).join(' ');
  return names || undefined;
}

function cell(v: Json | undefined): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return '';
}

const col = (row: LobbyRow, name: string) => cell(row[name]);
const pair = (a: string, b: string, sep: string) => (a && b ? `${a}${sep}${b}` : a || b);

/**
 * The stakes of a ring game row: blinds or bets, with the ante after them
 * when there is one. 6+ hold'em has no blinds (the server sends 0/0): its
 * ante is its stake.
 */
export function stakesText(row: LobbyRow, caption: Caption): string {
  const lo = col(row, 'StakesLo');
  const hi = col(row, 'StakesHi');
  const ante = col(row, 'Ante');
  const hasAnte = ante !== '' && Number(ante) > 0;
  const blinds = Number(lo) > 0 || Number(hi) > 0;
  if (!blinds && hasAnte) return `${caption('PlayerActionAnte', 'Ante')} ${ante}`;
  return hasAnte ? `${pair(lo, hi, '/')}/${ante}` : pair(lo, hi, '/');
}

const RING_COLUMNS: readonly Column[] = [
  { caption: ['LobbyColumnRingID', 'Table'], value: (r) => col(r, 'ID'), sort: 'ID' },
  { caption: ['LobbyColumnRingGame', 'Game'], value: (r) => col(r, 'Game'), sort: 'Game' },
  { caption: ['LobbyColumnRingStakes', 'Stakes'], value: stakesText, sort: 'Stakes' },
  { caption: ['LobbyColumnRingBuyIn', 'Buy-in'], value: (r) => pair(col(r, 'BuyinMin'), col(r, 'BuyinMax'), ' - '), sort: 'Buyin' },
  // Seats taken of the table's seats.
  { caption: ['LobbyColumnRingPlay', 'Plrs'], value: (r) => `${col(r, 'Players')}/${col(r, 'Seats')}`, numeric: true, sort: 'Seats' },
  { caption: ['LobbyColumnRingAvgPot', 'Avg Pot'], value: (r) => col(r, 'AvgPot'), numeric: true, sort: 'AvgPot', wide: true },
  { caption: ['LobbyColumnRingHands', 'Hands/h'], value: (r) => col(r, 'HandsHour'), numeric: true, sort: 'HandsHour', wide: true },
  { caption: ['LobbyColumnRingWait', 'Wait'], value: (r) => col(r, 'Waiting'), numeric: true, sort: 'Waiting', wide: true },
];

/**
 * A tournament's status: its start time in the player's own clock with the
 * time left, or the server's status text.
 */
export function startsText(row: LobbyRow, now: number): string {
  const at = startTimeOf(row);
  if (col(row, 'Starts') !== 'Time' || at === null) {
    // The start rules' texts begin with a mark ("@ starts when full") that sorts them; it is not shown.
    const status = col(row, 'Starts').replace(/^@\s*/, '');
    return status.charAt(0).toUpperCase() + status.slice(1);
  }
  const when = new Date(at);
  const hm = `${String(when.getHours()).padStart(2, '0')}:${String(when.getMinutes()).padStart(2, '0')}`;
  const day = new Date(now).toDateString() === when.toDateString() ? '' : `${when.getMonth() + 1}/${when.getDate()} `;
  const left = countdownText(at, now);
  return left ? `${day}${hm} (${left})` : `${day}${hm}`;
}

/** Buy-in and fee, with the rebuy, re-entry and ticket marks of the row. */
export function tourneyBuyinText(row: LobbyRow): string {
  return pair(col(row, 'Buyin'), col(row, 'EntryFee'), ' + ') + col(row, 'Rebuy') + col(row, 'Reentry') + col(row, 'Ticket');
}

const TOURNEY_COLUMNS: readonly Column[] = [
  { caption: ['LobbyColumnTrnyID', 'Tournament'], value: (r) => col(r, 'ID'), tsort: 'ID' },
  { caption: ['LobbyColumnTrnyGame', 'Game'], value: (r) => col(r, 'Game'), tsort: 'Game' },
  { caption: ['LobbyColumnTrnyBuyIn', 'Buy-in'], value: tourneyBuyinText, tsort: 'Buyin' },
  { caption: ['LobbyColumnTrnyTS', 'T/S'], value: (r) => col(r, 'TS'), numeric: true, wide: true, tsort: 'TS' },
  // Entrants of the most allowed.
  { caption: ['LobbyColumnTrnyReg', 'Reg'], value: (r) => pair(col(r, 'Reg'), col(r, 'Max'), '/'), numeric: true, tsort: 'Reg' },
  { caption: ['LobbyColumnTrnyStarts', 'Starts'], value: (r) => startsText(r, Date.now()), tsort: 'Starts' },
];

const SNG_COLUMNS: readonly Column[] = [
  { caption: ['LobbyColumnSnGID', 'Sit & Go'], value: (r) => col(r, 'ID'), tsort: 'ID' },
  ...TOURNEY_COLUMNS.slice(1),
];

const isSnG = (row: LobbyRow) => col(row, 'SnG').toLowerCase() === 'yes';

/**
 * The ring rows with the selected table's seat count taken from its players
 * list: that list comes the moment a player sits down or leaves, the row
 * update up to a second later, and the two are shown side by side.
 */
export function withListedPlayers(rows: readonly LobbyRow[], details: LobbyDetails | undefined): readonly LobbyRow[] {
  if (!details || !details.listed || details.type !== 'R') return rows;
  return rows.map((r) => (rowId(r) === details.table ? { ...r, Players: details.players.length } : r));
}

export interface LobbyProps {
  caption: Caption;
  site: string;
  player: string;
  sitAndGoTab: boolean;
  lobbyChat: boolean;
  ringGames: GameList;
  tournaments: GameList;
  logins: Logins;
  chat: readonly ChatLine[];
  onChat: (text: string) => void;
  /** The tab shown, and the player's choice of another. */
  tab: LobbyTab;
  onTab: (tab: LobbyTab) => void;
  /** The account area of the header: the player, the balance and the login buttons. */
  accountBar?: ComponentChildren;
  /** The header's search button and help menu. */
  tools?: ComponentChildren;
  /** Asks the server for every list afresh. */
  onRefresh?: (() => void) | undefined;
  /** Opens the private note on a player of the logins list (logged-in players only). */
  onPlayerNote?: ((player: string) => void) | undefined;
  ring?: RingActions;
  tourney?: TourneyActions;
}

/** Renders again every second while `on`, for the start countdowns. */
function useSecondTick(on: boolean) {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!on) return undefined;
    const id = setInterval(() => setTick((n) => n + 1), 1000);
    return () => clearInterval(id);
  }, [on]);
}

export function Lobby(props: LobbyProps) {
  const { caption, site, player, sitAndGoTab, tab } = props;
  const [selected, setSelected] = useState<Record<TabId, string>>({ ring: '', tourney: '', sng: '' });
  const [ringFilter, setRingFilter] = useState<RingFilter>(NO_RING_FILTER);
  const [ringSort, setRingSort] = useState<RingSort | null>(null);
  const [tourneyFilter, setTourneyFilter] = useState<TourneyFilter>(NO_TOURNEY_FILTER);
  const [tourneySort, setTourneySort] = useState<TourneySort | null>(null);

  const tabs: { id: TabId; label: string }[] = [
    { id: 'ring', label: caption('LobbyCaptionRingGames', 'Ring Games') },
    { id: 'tourney', label: caption('LobbyCaptionTournaments', 'Tournaments') },
  ];
  if (sitAndGoTab) tabs.push({ id: 'sng', label: caption('LobbyCaptionSitnGos', "Sit & Go's") });
  const current = tabs.some((t) => t.id === tab) ? tab : 'ring';

  let rows: readonly LobbyRow[];
  let columns: readonly Column[];
  let none: string;
  if (current === 'ring') {
    rows = ringRows(withListedPlayers(props.ringGames.rows, props.ring?.details), ringFilter, ringSort);
    columns = RING_COLUMNS;
    none = caption('LobbyCaptionNoRingGame', 'No ring game selected');
  } else if (current === 'sng') {
    rows = tourneyRows(props.tournaments.rows.filter(isSnG), tourneyFilter, tourneySort);
    columns = SNG_COLUMNS;
    none = caption('LobbyCaptionNoSitnGo', 'No sit & go selected');
  } else {
    rows = tourneyRows(sitAndGoTab ? props.tournaments.rows.filter((r) => !isSnG(r)) : props.tournaments.rows, tourneyFilter, tourneySort);
    columns = TOURNEY_COLUMNS;
    none = caption('LobbyCaptionNoTournament', 'No tournament selected');
  }
  const chosen = rows.find((r) => rowId(r) === selected[current]);
  useSecondTick(current !== 'ring' && rows.some((r) => col(r, 'Starts') === 'Time'));
  const title = player
    ? caption('LobbyCaptionTitleLogged', 'Lobby - logged in as %1%').replace('%1%', player)
    : caption('LobbyCaptionTitle', 'Lobby');

  return (
    <div class="vl-lobby">
      <header class="vl-lobby-head">
        <h1 class="vl-lobby-title">{title}</h1>
        <span class="vl-lobby-site">{site}</span>
        {props.tools}
        {props.accountBar}
      </header>
      <div class="vl-lobby-body">
        <section class="vl-games" aria-label={caption('ArrangeLobby', 'Lobby')}>
          <div class="vl-games-bar">
            <div class="vl-tabs" role="tablist">
              {tabs.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  role="tab"
                  class="vl-tab"
                  aria-selected={t.id === current}
                  onClick={() => t.id !== current && props.onTab(t.id)}
                >
                  {t.label}
                </button>
              ))}
            </div>
            {props.onRefresh && (
              // The lobby has no refresh caption of its own; the table menu's is the same word.
              <button type="button" class="vl-button vl-refresh" onClick={props.onRefresh}>
                {caption('TableMenuRefresh', 'Refresh')}
              </button>
            )}
          </div>
          <div class="vl-tab-panel" role="tabpanel" aria-label={tabs.find((t) => t.id === current)?.label}>
            {current === 'ring' ? (
              <RingFilters caption={caption} filter={ringFilter} onFilter={setRingFilter} />
            ) : (
              <TourneyFilters caption={caption} filter={tourneyFilter} onFilter={setTourneyFilter} />
            )}
            <GameTable
              sort={current === 'ring' ? ringSort : null}
              onSort={current === 'ring' ? setRingSort : undefined}
              tsort={current === 'ring' ? undefined : tourneySort}
              onTsort={current === 'ring' ? undefined : setTourneySort}
              columns={columns}
              rows={rows}
              caption={caption}
              selected={selected[current]}
              onSelect={(id) => {
                setSelected({ ...selected, [current]: id });
                if (current === 'ring') props.ring?.onSelect(id);
                else props.tourney?.onSelect(id, current === 'sng');
              }}
              onOpen={
                current === 'ring' && props.ring ? props.ring.onOpen : props.tourney ? (id) => props.tourney?.onOpen(id, 0) : undefined
              }
            />
          </div>
          <div class="vl-game-info">
            {chosen && current === 'ring' && props.ring ? (
              <RingGameInfo caption={caption} row={chosen} columns={columns} ring={props.ring} player={player} />
            ) : chosen && props.tourney ? (
              <TourneyGameInfo caption={caption} row={chosen} columns={columns} tourney={props.tourney} player={player} />
            ) : chosen ? (
              <dl>
                {columns.map((c) => (
                  <div key={c.caption[0]} class="vl-game-info-row">
                    <dt>{caption(c.caption[0], c.caption[1])}</dt>
                    <dd>{c.value(chosen, caption)}</dd>
                  </div>
                ))}
              </dl>
            ) : (
              <p class="vl-empty">{none}</p>
            )}
          </div>
        </section>
        <aside class="vl-side">
          <LoginsPanel caption={caption} logins={props.logins} onPlayerNote={props.onPlayerNote} />
          <ChatPanel
            caption={caption}
            lines={props.chat}
            canChat={props.lobbyChat && player !== ''}
            onChat={props.onChat}
          />
        </aside>
      </div>
    </div>
  );
}

function RingGameInfo({
  caption,
  row,
  columns,
  ring,
  player,
}: {
  caption: Caption;
  row: LobbyRow;
  columns: readonly Column[];
  ring: RingActions;
  player: string;
}) {
  const id = rowId(row);
  const key = `R${id}`;
  const d = ring.details.table === id ? ring.details : null;
  const waiting = ring.waiting.has(key);
  const seated = ring.sitting.has(key);
  const seats = Number(col(row, 'Seats')) || 0;
  // The row already counts what the selection's list shows (withListedPlayers).
  const taken = Number(col(row, 'Players')) || 0;
  const canSit = player !== '' && !seated && ring.onSit !== undefined && taken < seats;
  return (
    <div class="vl-ring-info" aria-label={`${id} information`}>
      <div class="vl-ring-info-actions">
        {canSit && (
          <button type="button" class="vl-button vl-button-main" onClick={() => ring.onSit?.(id)}>
            {caption('LobbyButtonRingSit', 'Take a seat')}
          </button>
        )}
        <button type="button" class="vl-button" onClick={() => ring.onOpen(id)}>
          {seated ? caption('LobbyButtonRingOpen', 'Open table') : caption('LobbyButtonRingObserve', 'Observe')}
        </button>
        {player && !seated && (
          <button type="button" class="vl-button" onClick={() => (waiting ? ring.onLeaveWaiting(id) : ring.onJoinWaiting(id))}>
            {waiting ? caption('LobbyButtonRingUnjoin', 'Unjoin Waiting List') : caption('LobbyButtonRingJoin', 'Join Waiting List')}
          </button>
        )}
        {player && ring.onStartCode && col(row, 'StartCode').toLowerCase() === 'yes' && (
          <button type="button" class="vl-button" onClick={() => ring.onStartCode?.(id)}>
            {caption('LobbyMenuOptionsStart', 'Start code')}
          </button>
        )}
      </div>
      <InfoOrColumns lines={d?.infoLines ?? []} columns={columns} row={row} caption={caption} />
      {d && (
        <div class="vl-ring-info-lists">
          <table class="vl-grid" aria-label={caption('LobbyCaptionPlayers', 'Players')}>
            <thead>
              <tr>
                <th scope="col">{caption('LobbyColumnRingPlayer', 'Player')}</th>
                <th scope="col" class="vl-num">
                  {caption('LobbyColumnRingChips', 'Chips')}
                </th>
              </tr>
            </thead>
            <tbody>
              {d.players.map((p) => (
                <tr key={p.player}>
                  <td>{p.player}</td>
                  <td class="vl-num">{formatChips(p.chips)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <table class="vl-grid" aria-label={caption('LobbyColumnRingWaiting', 'Waiting')}>
            <thead>
              <tr>
                <th scope="col">{caption('LobbyColumnRingWaiting', 'Waiting')}</th>
              </tr>
            </thead>
            <tbody>
              {d.waiting.map((w) => (
                <tr key={w}>
                  <td>{w}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

/** The waiting list's name without the Start Now mark (" *"). */
const waitName = (w: string) => w.replace(/ \*$/, '');

/**
 * The selected tournament: what the player can do (register, unregister,
 * start now, open the table), its information lines, its players with
 * chips, table and rank, and its waiting list.
 */
function TourneyGameInfo({
  caption,
  row,
  columns,
  tourney,
  player,
}: {
  caption: Caption;
  row: LobbyRow;
  columns: readonly Column[];
  tourney: TourneyActions;
  player: string;
}) {
  const id = rowId(row);
  const d = tourney.details.table === id && tourney.details.type === 'T' ? tourney.details : null;
  const me = player.toLowerCase();
  const waitEntry = d?.waiting.find((w) => waitName(w).toLowerCase() === me);
  const listed = d?.players.find((p) => p.player.toLowerCase() === me);
  const running = isRunning(row);
  const playing = !!listed && !listed.out && running;
  const registered = !!waitEntry || playing;
  const preReg = col(row, 'PreReg').toLowerCase() === 'yes';
  const lateReg = running && !!d?.lateReg;
  // A player out may enter again while late registration lasts; the server counts the re-entries.
  const canRegister = player !== '' && !registered && !preReg && (!running || lateReg) && tourney.onRegister !== undefined;
  const startMin = Number(col(row, 'StartMin')) || 0;
  const myTable = playing ? Number(listed?.table ?? 0) : 0;
  return (
    <div class="vl-ring-info vl-tourney-info" aria-label={`${id} information`}>
      <div class="vl-ring-info-actions">
        {canRegister && (
          <button type="button" class="vl-button vl-button-main" onClick={() => tourney.onRegister?.(id)}>
            {running ? caption('LobbyButtonTrnyRegLate', 'Late Register') : caption('LobbyButtonTrnyRegister', 'Register')}
          </button>
        )}
        {registered && !running && tourney.onUnregister && (
          <button type="button" class="vl-button" onClick={() => tourney.onUnregister?.(id)}>
            {caption('LobbyButtonTrnyUnregister', 'Unregister')}
          </button>
        )}
        {registered && !running && startMin > 0 && tourney.onStartNow && (
          <label class="vl-check">
            <input
              type="checkbox"
              checked={!!waitEntry?.endsWith(' *')}
              onChange={(e) => tourney.onStartNow?.(id, (e.target as HTMLInputElement).checked)}
            />
            {caption('LobbyCaptionStartNow', 'Start Now')}
          </label>
        )}
        {running && (
          <button type="button" class={myTable > 0 ? 'vl-button vl-button-main' : 'vl-button'} onClick={() => tourney.onOpen(id, myTable)}>
            {myTable > 0 ? caption('LobbyButtonRingOpen', 'Open table') : caption('LobbyButtonTrnyObserve', 'Observe')}
          </button>
        )}
      </div>
      <InfoOrColumns lines={d?.infoLines ?? []} columns={columns} row={row} caption={caption} />
      {d && (
        <div class="vl-ring-info-lists">
          <table class="vl-grid" aria-label={caption('LobbyButtonTrnyPlayers', 'Players')}>
            <thead>
              <tr>
                <th scope="col" class="vl-num">
                  {caption('LobbyColumnTrnyRank', 'Rank')}
                </th>
                <th scope="col">{caption('LobbyColumnTrnyPlayer', 'Player')}</th>
                <th scope="col" class="vl-num">
                  {caption('LobbyColumnTrnyChips', 'Chips')}
                </th>
                <th scope="col" class="vl-num">
                  {caption('LobbyColumnTrnyTable', 'Table')}
                </th>
              </tr>
            </thead>
            <tbody>
              {d.players.map((p) => (
                <tr key={p.player} class={p.out ? 'vl-out' : undefined}>
                  <td class="vl-num">{p.rank}</td>
                  <td>{p.player}</td>
                  <td class="vl-num">{p.out || formatChips(p.chips)}</td>
                  <td class="vl-num">
                    {p.table && !p.out ? (
                      <button type="button" class="vl-link" onClick={() => tourney.onOpen(id, Number(p.table))}>
                        {p.table}
                      </button>
                    ) : (
                      p.table
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <table class="vl-grid" aria-label={caption('LobbyColumnTrnyWaiting', 'Waiting')}>
            <thead>
              <tr>
                <th scope="col">{caption('LobbyColumnTrnyWaiting', 'Waiting')}</th>
              </tr>
            </thead>
            <tbody>
              {d.waiting.map((w) => (
                <tr key={w}>
                  <td>{w}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

/**
 * One line of a table's information window: the server aligns its values in
 * a column with blanks (two at least); a line that starts with blanks
 * belongs to the heading above it.
 */
export function infoPair(line: string): { label: string; value: string; sub: boolean } {
  const sub = /^\s/.test(line);
  const trimmed = line.trim();
  const gap = /\s{2,}/.exec(trimmed);
  if (!gap) return { label: trimmed, value: '', sub };
  return { label: trimmed.slice(0, gap.index), value: trimmed.slice(gap.index + gap[0].length), sub };
}

/** The selected game's information window, or its row's columns until the window has come. */
function InfoOrColumns({ lines, columns, row, caption }: { lines: readonly string[]; columns: readonly Column[]; row: LobbyRow; caption: Caption }) {
  if (lines.length > 0) return <InfoLines lines={lines} />;
  return (
    <dl>
      {columns.map((c) => (
        <div key={c.caption[0]} class="vl-game-info-row">
          <dt>{caption(c.caption[0], c.caption[1])}</dt>
          <dd>{c.value(row, caption)}</dd>
        </div>
      ))}
    </dl>
  );
}

/** A table's information lines as labels and values, in the page's own font. */
export function InfoLines({ lines }: { lines: readonly string[] }) {
  return (
    <dl class="vl-info-lines vl-info-pairs">
      {lines.map((line, i) => {
        const { label, value, sub } = infoPair(line);
        return (
          <div key={i} class={`vl-info-pair${sub ? ' vl-info-sub' : ''}${value === '' ? ' vl-info-head' : ''}`}>
            <dt>{label}</dt>
            {value !== '' && <dd>{value}</dd>}
          </div>
        );
      })}
    </dl>
  );
}

interface GameTableProps {
  columns: readonly Column[];
  rows: readonly LobbyRow[];
  caption: Caption;
  selected: string;
  onSelect: (id: string) => void;
  onOpen?: ((id: string) => void) | undefined;
  sort?: RingSort | null;
  onSort?: ((sort: RingSort | null) => void) | undefined;
  tsort?: TourneySort | null | undefined;
  onTsort?: ((sort: TourneySort | null) => void) | undefined;
}

/** The next sort after a click on a column: ascending, descending, then the server's order. */
function nextSort<K extends string>(sort: { key: K; descending: boolean } | null, key: K): { key: K; descending: boolean } | null {
  if (!sort || sort.key !== key) return { key, descending: false };
  return sort.descending ? null : { key, descending: true };
}

function GameTable({ columns, rows, caption, selected, onSelect, onOpen, sort, onSort, tsort, onTsort }: GameTableProps) {
  return (
    <div class="vl-list">
      <table class="vl-grid">
        <thead>
          <tr>
            {columns.map((c) => {
              const label = caption(c.caption[0], c.caption[1]);
              const key = onSort ? c.sort : onTsort ? c.tsort : undefined;
              const now = onSort ? sort : tsort;
              const order = !key ? undefined : now?.key === key ? (now.descending ? 'descending' : 'ascending') : 'none';
              const click = () => {
                if (onSort && c.sort) onSort(nextSort(sort ?? null, c.sort));
                else if (onTsort && c.tsort) onTsort(nextSort(tsort ?? null, c.tsort));
              };
              return (
                <th key={c.caption[0]} class={columnClass(c)} scope="col" aria-sort={order}>
                  {key ? (
                    <button type="button" class="vl-sort" onClick={click}>
                      {label}
                      {order === 'ascending' ? ' \u25b2' : order === 'descending' ? ' \u25bc' : ''}
                    </button>
                  ) : (
                    label
                  )}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const id = rowId(row);
            return (
              <tr
                key={id}
                aria-selected={id === selected}
                title={onOpen ? caption('LobbyHintOpen', 'Double-click to open the table') : undefined}
                onClick={() => onSelect(id)}
                onDblClick={onOpen ? () => onOpen(id) : undefined}
              >
                {columns.map((c) => (
                  <td key={c.caption[0]} class={columnClass(c)}>
                    {c.value(row, caption)}
                  </td>
                ))}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

const FAMILIES: readonly [RingFilter['family'], string, string][] = [
  ['', 'LobbyFilterAllGames', 'All games'],
  ['holdem', 'LobbyFilterHoldem', "Hold'em"],
  ['omaha', 'LobbyFilterOmaha', 'Omaha'],
  ['courchevel', 'LobbyFilterCourchevel', 'Courchevel'],
  ['stud', 'LobbyFilterStud', 'Stud & Razz'],
  ['mixed', 'LobbyFilterMixed', 'Mixed'],
];
const LIMITS: readonly [RingFilter['limit'], string, string][] = [
  ['', 'LobbyFilterAllLimits', 'All limits'],
  ['fixed', 'LobbyFilterFixed', 'Limit'],
  ['pot', 'LobbyFilterPot', 'Pot limit'],
  ['no', 'LobbyFilterNo', 'No limit'],
  ['cap', 'LobbyFilterCap', 'Cap limit'],
];
const CURRENCIES: readonly [RingFilter['currency'], string, string][] = [
  ['', 'LobbyFilterAllCurrencies', 'Both currencies'],
  ['primary', 'LobbyFilterPrimary', 'Primary'],
  ['secondary', 'LobbyFilterSecondary', 'Secondary'],
];

/** One filter of a list: a drop-down of captioned values for one field. */
function FilterSelect<F, K extends keyof F>(props: {
  caption: Caption;
  filter: F;
  onFilter: (f: F) => void;
  name: K;
  label: [string, string];
  choices: readonly [F[K], string, string][];
}) {
  const { caption, filter, name, label } = props;
  return (
    <select
      class="vl-input vl-filter"
      aria-label={caption(label[0], label[1])}
      value={String(filter[name])}
      onChange={(e) => props.onFilter({ ...filter, [name]: (e.target as HTMLSelectElement).value as F[K] })}
    >
      {props.choices.map(([value, key, fallback]) => (
        <option key={String(value)} value={String(value)}>
          {caption(key, fallback)}
        </option>
      ))}
    </select>
  );
}

/** The ring game tab's filters: game family, betting structure and currency. */
function RingFilters(props: { caption: Caption; filter: RingFilter; onFilter: (f: RingFilter) => void }) {
  return (
    <div class="vl-filters">
      <FilterSelect {...props} name="family" label={['LobbyFilterGame', 'Game family']} choices={FAMILIES} />
      <FilterSelect {...props} name="limit" label={['LobbyFilterLimit', 'Limit']} choices={LIMITS} />
      <FilterSelect {...props} name="currency" label={['LobbyFilterCurrency', 'Currency']} choices={CURRENCIES} />
    </div>
  );
}

const TOURNEY_STATUS: readonly [TourneyFilter['status'], string, string][] = [
  ['', 'LobbyFilterAllStatus', 'Any status'],
  ['open', 'LobbyFilterNotStarted', 'Not started'],
  ['running', 'LobbyFilterRunning', 'Running'],
];

/** The tournament tabs' filters: game family, currency and whether it has started. */
function TourneyFilters(props: { caption: Caption; filter: TourneyFilter; onFilter: (f: TourneyFilter) => void }) {
  return (
    <div class="vl-filters">
      <FilterSelect {...props} name="family" label={['LobbyFilterGame', 'Game family']} choices={FAMILIES} />
      <FilterSelect {...props} name="currency" label={['LobbyFilterCurrency', 'Currency']} choices={CURRENCIES} />
      <FilterSelect {...props} name="status" label={['LobbyFilterStatus', 'Status']} choices={TOURNEY_STATUS} />
    </div>
  );
}

function LoginsPanel({
  caption,
  logins,
  onPlayerNote,
}: {
  caption: Caption;
  logins: Logins;
  onPlayerNote?: ((player: string) => void) | undefined;
}) {
  return (
    <section class="vl-panel vl-logins" aria-label={caption('LobbyCaptionLogins', 'Logins')}>
      <h2 class="vl-panel-title">
        {caption('LobbyCaptionLogins', 'Logins')}
        <span class="vl-count">{logins.total}</span>
      </h2>
      <div class="vl-list">
        <table class="vl-grid">
          <thead>
            <tr>
              <th scope="col">{caption('LobbyColumnLoginsPlayer', 'Player')}</th>
              <th scope="col">{caption('LobbyColumnLoginsLocation', 'Location')}</th>
              <th scope="col">{caption('LobbyColumnLoginsTime', 'Time')}</th>
              {onPlayerNote && <th scope="col">{caption('NoteNote', 'Note')}</th>}
            </tr>
          </thead>
          <tbody>
            {logins.entries.map((e) => (
              <tr key={e.player} title={e.realName || undefined}>
                <td>{e.player}</td>
                <td>{e.location}</td>
                <td>{e.login.slice(11, 16)}</td>
                {onPlayerNote && (
                  <td>
                    <button
                      type="button"
                      class="vl-link"
                      aria-label={`${caption('NoteEdit', 'Edit')} ${caption('NoteNote', 'Note')}: ${e.player}`}
                      onClick={() => onPlayerNote(e.player)}
                    >
                      {caption('NoteEdit', 'Edit')}
                    </button>
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

interface ChatPanelProps {
  caption: Caption;
  lines: readonly ChatLine[];
  canChat: boolean;
  onChat: (text: string) => void;
}

function ChatPanel({ caption, lines, canChat, onChat }: ChatPanelProps) {
  const log = useStickToBottom(lines);
  return (
    <section class="vl-panel vl-chat" aria-label={caption('LobbyCaptionChat', 'Lobby Chat')}>
      <h2 class="vl-panel-title">{caption('LobbyCaptionChat', 'Lobby Chat')}</h2>
      <div class="vl-chat-lines" role="log" ref={log}>
        {lines.map((line) => (
          <p key={line.key} class="vl-chat-line">
            <span class="vl-chat-player" style={colorStyle(line.color)}>
              {line.title ? `${line.player} (${line.title})` : line.player}:
            </span>{' '}
            <span class="vl-chat-text">{line.text}</span>
          </p>
        ))}
      </div>
      <ChatInput label={caption('LobbyCaptionChat', 'Lobby Chat')} canChat={canChat} onChat={onChat} />
    </section>
  );
}

/** A scrolling box that follows its newest line; `dep` changes when lines arrive. */
export function useStickToBottom<T>(dep: T) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [dep]);
  return ref;
}

/** The line a chat is typed into; Enter sends the trimmed text (250 characters at most). */
export function ChatInput({
  label,
  placeholder,
  canChat,
  onChat,
}: {
  label: string;
  placeholder?: string;
  canChat: boolean;
  onChat: (text: string) => void;
}) {
  const [draft, setDraft] = useState('');
  return (
    <form
      class="vl-chat-form"
      onSubmit={(event) => {
        event.preventDefault();
        const text = draft.trim();
        if (!text || !canChat) return;
        onChat(text);
        setDraft('');
      }}
    >
      <input
        class="vl-input"
        type="text"
        maxLength={250}
        value={draft}
        disabled={!canChat}
        placeholder={placeholder}
        aria-label={label}
        onInput={(e) => setDraft((e.target as HTMLInputElement).value)}
      />
    </form>
  );
}

/** Chat colours come from settings and accounts; only plain colours are used. */
export function colorStyle(color: string): { color: string } | undefined {
  if (!/^#[0-9a-fA-F]{3,8}$/.test(color)) return undefined;
  // Names sit on the list background; a colour too faint on it is adjusted.
  const root = document.getElementById('vl_client');
  const background = root ? getComputedStyle(root).getPropertyValue('--vl-list') : '';
  return { color: readableOn(color, background) };
}
