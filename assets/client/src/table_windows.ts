// The table windows open in this client and the lobby's view of the game
// selected there: table messages are routed to the window their Table and Type
// name; the lobby keeps the selected game's information, players and waiting
// list.

import { type Incoming, type Json, text } from './messages';
import { type TableState, type ViewerContext, TABLE_COMMANDS, emptyTable, num, reduceTable, tableKey } from './table_model';

export interface Windows {
  /** Window keys in the order they were opened. */
  readonly order: readonly string[];
  readonly states: ReadonlyMap<string, TableState>;
}

export const NO_WINDOWS: Windows = { order: [], states: new Map() };

export interface LobbyDetails {
  readonly table: string;
  readonly type: string;
  readonly infoLines: readonly string[];
  readonly players: readonly DetailsPlayer[];
  /** Whether the players list has come (an empty list is a list too). */
  readonly listed: boolean;
  readonly waiting: readonly string[];
  /** A tournament's late registration is open. */
  readonly lateReg?: boolean;
}

/** A player of the selected game's list; a tournament's also has its table and rank. */
export interface DetailsPlayer {
  readonly player: string;
  readonly chips: number;
  /** A tournament's table number, "" for a player out. */
  readonly table?: string;
  /** A tournament's standing, or the finishing place of a player out. */
  readonly rank?: string;
  /** "Finished" or "Removed" for a tournament player out. */
  readonly out?: string;
}

export const NO_DETAILS: LobbyDetails = { table: '', type: '', infoLines: [], players: [], listed: false, waiting: [] };

const strings = (v: Json | undefined): string[] => (Array.isArray(v) ? v.map((x) => (typeof x === 'string' ? x : String(x ?? ''))) : []);

/** Whether a message belongs to a table window (and, for TableInfo, to the table rather than the lobby). */
export function isTableMessage(m: Incoming): boolean {
  if (!TABLE_COMMANDS.has(m.command) || text(m, 'Table') === '') return false;
  return !(m.command === 'TableInfo' && text(m, 'Target').toLowerCase() === 'lobby');
}

/** The window key a table message is for; a missing type is a ring game's. */
export function messageKey(m: Incoming): string {
  return tableKey(text(m, 'Type') || 'R', text(m, 'Table'));
}

/**
 * Routes a table message. OpenTable opens its window (or refreshes one that is
 * open); an invitation opens one too, so the buy-in can be answered. Other
 * messages for windows that are not open are dropped.
 */
export function applyToWindows(w: Windows, m: Incoming, ctx: ViewerContext): Windows {
  const key = messageKey(m);
  let state = w.states.get(key);
  let order = w.order;
  if (!state) {
    if (m.command !== 'OpenTable' && m.command !== 'Invite') return w;
    state = emptyTable(text(m, 'Table'), text(m, 'Type') || 'R');
    order = [...order, key];
  }
  const next = reduceTable(state, m, ctx);
  if (next === state && order === w.order) return w;
  const states = new Map(w.states);
  states.set(key, next);
  return { order, states };
}

export function closeWindow(w: Windows, key: string): Windows {
  if (!w.states.has(key)) return w;
  const states = new Map(w.states);
  states.delete(key);
  return { order: w.order.filter((k) => k !== key), states };
}

export function updateWindow(w: Windows, key: string, change: (s: TableState) => TableState): Windows {
  const s = w.states.get(key);
  if (!s) return w;
  const states = new Map(w.states);
  states.set(key, change(s));
  return { ...w, states };
}

/** Applies the lobby's messages about the selected game (information, players, waiting list). */
export function applyToDetails(d: LobbyDetails, m: Incoming): LobbyDetails {
  const type = text(m, 'Type') || 'R';
  // A tournament's information comes as its first table's; the lobby keeps it by the tournament's name.
  const table = type === 'T' && m.command === 'TableInfo' ? text(m, 'Table').replace(/ - Table \d+$/, '') : text(m, 'Table');
  const same = table === d.table && type === d.type;
  switch (m.command) {
    case 'TableInfo':
      if (text(m, 'Target').toLowerCase() !== 'lobby') return d;
      return { ...(same ? d : { ...NO_DETAILS, table, type }), infoLines: strings(m.fields['Line']) };
    case 'PlayerInfo': {
      if (!same) return d;
      const raw = Array.isArray(m.fields['Chips']) ? (m.fields['Chips'] as Json[]) : [];
      const tables = strings(m.fields['TNum']);
      const ranks = strings(m.fields['Rank']);
      const tourney = type !== 'R';
      return {
        ...d,
        listed: true,
        players: strings(m.fields['Player']).map((player, i) => {
          const c = raw[i];
          // A tournament lists its players out with a word in place of chips.
          const out = typeof c === 'string' && c !== '' && !/^-?[\d.,]+$/.test(c) ? c : '';
          const entry: DetailsPlayer = { player, chips: out ? 0 : num(c ?? 0) };
          return tourney ? { ...entry, table: tables[i] ?? '', rank: ranks[i] ?? '', out } : entry;
        }),
      };
    }
    case 'Waiting':
      return same ? { ...d, waiting: strings(m.fields['Wait']), lateReg: text(m, 'LateReg').toLowerCase() === 'yes' } : d;
    default:
      return d;
  }
}

/** The table keys of a TablesSitting or TablesWaiting message. */
export function readTableKeys(m: Incoming): ReadonlySet<string> {
  const v = m.fields['Tables'];
  if (Array.isArray(v)) return new Set(strings(v));
  // A text of quoted keys separated by commas is read the same way.
  return new Set(
    text(m, 'Tables')
      .split(',')
      .map((k) => k.trim().replace(/^"|"$/g, ''))
      .filter(Boolean),
  );
}
