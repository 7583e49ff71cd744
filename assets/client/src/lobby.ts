// The lobby's three live lists and its chat, as the server sends them:
// game lists as column arrays (a full list, or an update of some rows), the
// logins as a full list or as increments, and chat lines one by one.

import { type Incoming, type Json, text } from './messages';

/** One row of a game list: each column's value by column name. */
export type LobbyRow = Readonly<Record<string, Json>>;

export interface GameList {
  /** Rows in the server's order, keyed by the "ID" column. */
  readonly rows: readonly LobbyRow[];
}

export const EMPTY_GAMES: GameList = { rows: [] };

const HEADER = new Set(['Command', 'Clear', 'Count']);

function rowsOf(m: Incoming): LobbyRow[] {
  const count = Number(m.fields['Count'] ?? 0);
  const columns = Object.entries(m.fields).filter(
    (entry): entry is [string, Json[]] => !HEADER.has(entry[0]) && Array.isArray(entry[1]),
  );
  const rows: LobbyRow[] = [];
  for (let i = 0; i < count; i += 1) {
    const row: Record<string, Json> = {};
    for (const [name, values] of columns) row[name] = values[i] ?? '';
    rows.push(row);
  }
  return rows;
}

export function rowId(row: LobbyRow): string {
  const id = row['ID'];
  return typeof id === 'string' ? id : String(id ?? '');
}

/** Applies a RingGameLobby or TournamentLobby message. */
export function applyGameList(list: GameList, m: Incoming): GameList {
  const rows = rowsOf(m);
  if (text(m, 'Clear').toLowerCase() === 'yes') return { rows };
  const next = [...list.rows];
  for (const row of rows) {
    const at = next.findIndex((r) => rowId(r) === rowId(row));
    if (at >= 0) next[at] = row;
    else next.push(row);
  }
  return { rows: next };
}

// ---- Logins -----------------------------------------------------------------

export interface LoginEntry {
  readonly player: string;
  readonly realName: string;
  readonly location: string;
  /** UTC time text "YYYY-MM-DD HH:MM:SS". */
  readonly login: string;
}

export interface Logins {
  readonly entries: readonly LoginEntry[];
  readonly total: number;
}

export const EMPTY_LOGINS: Logins = { entries: [], total: 0 };

function strings(m: Incoming, name: string): string[] {
  const v = m.fields[name];
  return Array.isArray(v) ? v.map((x) => (typeof x === 'string' ? x : String(x ?? ''))) : [];
}

/** Applies a Logins message: the full list ("Clear" "Yes") or an increment. */
export function applyLogins(logins: Logins, m: Incoming): Logins {
  const players = strings(m, 'Player');
  const realNames = strings(m, 'RealName');
  const locations = strings(m, 'Location');
  const times = strings(m, 'Login');
  const added = players.map((player, i) => ({
    player,
    realName: realNames[i] ?? '',
    location: locations[i] ?? '',
    login: times[i] ?? '',
  }));
  const total = Number(m.fields['Total'] ?? 0);
  if (text(m, 'Clear').toLowerCase() === 'yes') return { entries: added, total };
  const removed = new Set(strings(m, 'Remove').map((p) => p.toLowerCase()));
  const kept = logins.entries.filter((e) => !removed.has(e.player.toLowerCase()));
  return { entries: [...kept, ...added], total };
}

// ---- Chat -------------------------------------------------------------------

export interface ChatLine {
  readonly key: number;
  readonly player: string;
  readonly title: string;
  readonly text: string;
  readonly color: string;
}

export const CHAT_LINES_KEPT = 200;

let chatKey = 0;

/**
 * A LobbyChat message as a line. "*Admin*" and "*System*" speak under the
 * reserved names of the captions.
 */
export function readChatLine(m: Incoming, caption: (key: string, fallback: string) => string): ChatLine {
  let player = text(m, 'Player');
  if (player === '*Admin*') player = caption('ReservedAdmin', 'Administrator');
  else if (player === '*System*') player = caption('ReservedSystem', 'System');
  chatKey += 1;
  return { key: chatKey, player, title: text(m, 'Title'), text: text(m, 'Text'), color: text(m, 'Color') };
}

export function appendChat(lines: readonly ChatLine[], line: ChatLine): readonly ChatLine[] {
  const next = [...lines, line];
  return next.length > CHAT_LINES_KEPT ? next.slice(next.length - CHAT_LINES_KEPT) : next;
}

// ---- Ring game list: families, limits, filters and sorting -------------------

export type GameFamily = 'holdem' | 'omaha' | 'courchevel' | 'stud' | 'mixed';
export type GameLimit = 'fixed' | 'pot' | 'no' | 'cap';

const LIMIT_ORDER: readonly GameLimit[] = ['fixed', 'pot', 'no', 'cap'];

/** The family of a game by its index in the server's game name list. */
export function gameFamily(index: number): GameFamily | '' {
  if (index >= 0 && index <= 6) return 'holdem';
  if (index >= 7 && index <= 30) return 'omaha';
  if (index >= 31 && index <= 38) return 'courchevel';
  if (index >= 39 && index <= 41) return 'stud';
  if (index === 42 || index === 43) return 'mixed';
  return '';
}

/** The betting structure of a game by its index; '' for a mixed rotation. */
export function gameLimit(index: number): GameLimit | '' {
  if (index >= 0 && index <= 3) return LIMIT_ORDER[index] ?? '';
  if (index >= 4 && index <= 6) return LIMIT_ORDER[index - 3] ?? '';
  if (index >= 7 && index <= 38) return LIMIT_ORDER[(index - 7) % 4] ?? '';
  if (index >= 39 && index <= 41) return 'fixed';
  return '';
}

export interface RingFilter {
  readonly family: GameFamily | '';
  readonly limit: GameLimit | '';
  /** 'primary', 'secondary' or '' for both currencies. */
  readonly currency: 'primary' | 'secondary' | '';
}

export const NO_RING_FILTER: RingFilter = { family: '', limit: '', currency: '' };

function num(row: LobbyRow, name: string): number {
  const v = Number(row[name] ?? 0);
  return Number.isFinite(v) ? v : 0;
}

export function matchesRingFilter(row: LobbyRow, f: RingFilter): boolean {
  const index = num(row, 'GameIndex');
  if (f.family && gameFamily(index) !== f.family) return false;
  if (f.limit && gameLimit(index) !== f.limit) return false;
  if (f.currency) {
    const primary = String(row['Primary'] ?? '').toLowerCase() === 'yes';
    if (primary !== (f.currency === 'primary')) return false;
  }
  return true;
}

export type RingSortKey = 'ID' | 'Game' | 'Stakes' | 'Seats' | 'AvgPot' | 'HandsHour' | 'Waiting' | 'Buyin';

export interface RingSort {
  readonly key: RingSortKey;
  readonly descending: boolean;
}

/** The value a column sorts by: numbers for figures, texts otherwise. */
export function ringSortValue(row: LobbyRow, key: RingSortKey): number | string {
  switch (key) {
    case 'ID':
    case 'Game':
      return String(row[key] ?? '').toLowerCase();
    case 'Stakes':
      return num(row, 'StakesHi') * 1e6 + num(row, 'StakesLo');
    case 'Seats':
      // Fuller tables first when descending; the table size breaks ties.
      return num(row, 'Players') * 1000 + num(row, 'Seats');
    case 'Buyin':
      return num(row, 'BuyinMax');
    default:
      return num(row, key);
  }
}

/** The rows that pass the filter, sorted; ties keep the server's order. */
export function ringRows(rows: readonly LobbyRow[], f: RingFilter, sort: RingSort | null): LobbyRow[] {
  const kept = rows.filter((r) => matchesRingFilter(r, f));
  if (!sort) return kept;
  const dir = sort.descending ? -1 : 1;
  return kept
    .map((row, i) => ({ row, i, v: ringSortValue(row, sort.key) }))
    .sort((a, b) => (a.v < b.v ? -dir : a.v > b.v ? dir : a.i - b.i))
    .map((x) => x.row);
}

/**
 * The big blind of a ring game row, what a buy-in is counted in: the big
 * blind of a blinds game, the small bet of a fixed-limit one (its big blind).
 * 0 when the row is missing or the game has no blinds (6+ hold'em, stud,
 * a mixed rotation).
 */
export function bigBlindOf(row: LobbyRow | undefined): number {
  if (!row) return 0;
  const index = num(row, 'GameIndex');
  const family = gameFamily(index);
  if (family === 'mixed' || family === 'stud' || family === '') return 0;
  return gameLimit(index) === 'fixed' ? num(row, 'StakesLo') : num(row, 'StakesHi');
}

// ---- Tournament and sit-and-go lists ------------------------------------------

export interface TourneyFilter {
  readonly family: GameFamily | '';
  readonly currency: 'primary' | 'secondary' | '';
  /** 'open': taking entries (registering or late registration); 'running': under way. */
  readonly status: 'open' | 'running' | '';
}

export const NO_TOURNEY_FILTER: TourneyFilter = { family: '', currency: '', status: '' };

const isYes = (row: LobbyRow, name: string) => String(row[name] ?? '').toLowerCase() === 'yes';

/**
 * The start time of a tournament row in milliseconds since the epoch; null
 * when it has none ("No"). The server writes it in UTC as "YYYY-MM-DD HH:MM".
 */
export function startTimeOf(row: LobbyRow): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})/.exec(String(row['StartTime'] ?? ''));
  if (!m) return null;
  const [, y, mo, d, h, mi] = m.map(Number) as [number, number, number, number, number, number];
  return Date.UTC(y, mo - 1, d, h, mi);
}

/** Whether a row is past its start (playing, on a break, or waiting for the tables). */
export const isRunning = (row: LobbyRow) => isYes(row, 'Running');

export function matchesTourneyFilter(row: LobbyRow, f: TourneyFilter): boolean {
  if (f.family && gameFamily(num(row, 'GameIndex')) !== f.family) return false;
  if (f.currency && isYes(row, 'Primary') !== (f.currency === 'primary')) return false;
  if (f.status === 'running' && !isRunning(row)) return false;
  if (f.status === 'open' && isRunning(row)) return false;
  return true;
}

export type TourneySortKey = 'ID' | 'Game' | 'Buyin' | 'TS' | 'Reg' | 'Starts';

export interface TourneySort {
  readonly key: TourneySortKey;
  readonly descending: boolean;
}

export function tourneySortValue(row: LobbyRow, key: TourneySortKey): number | string {
  switch (key) {
    case 'ID':
    case 'Game':
      return String(row[key] ?? '').toLowerCase();
    case 'Buyin':
      return num(row, 'Buyin') + num(row, 'EntryFee');
    case 'Starts': {
      // Timed starts first, soonest first; then the server's sort key of the status.
      const at = startTimeOf(row);
      return at !== null && !isRunning(row)
        ? `0${String(at).padStart(16, '0')}`
        : `1${String(row['StartsSort'] ?? row['Starts'] ?? '').toLowerCase()}`;
    }
    default:
      return num(row, key);
  }
}

/** The tournament rows that pass the filter, sorted; ties keep the server's order. */
export function tourneyRows(rows: readonly LobbyRow[], f: TourneyFilter, sort: TourneySort | null): LobbyRow[] {
  const kept = rows.filter((r) => matchesTourneyFilter(r, f));
  if (!sort) return kept;
  const dir = sort.descending ? -1 : 1;
  return kept
    .map((row, i) => ({ row, i, v: tourneySortValue(row, sort.key) }))
    .sort((a, b) => (a.v < b.v ? -dir : a.v > b.v ? dir : a.i - b.i))
    .map((x) => x.row);
}

/** "1:02:03", "4:05" or "0:09" until `at`; "" once it has come. */
export function countdownText(at: number, now: number): string {
  const left = Math.ceil((at - now) / 1000);
  if (left <= 0) return '';
  const h = Math.floor(left / 3600);
  const m = Math.floor((left % 3600) / 60);
  const s = left % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}
