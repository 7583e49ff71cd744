// Typed views of the console's JSON messages. The server names each message in
// "Command"; the console sends "Command" and "SessionID" with each request.

import { type Incoming, type Json, text } from '../../shared/messages';

export type { Incoming, Json } from '../../shared/messages';
export { text } from '../../shared/messages';

/** One value as display text: strings as they are, numbers written out, nested values as JSON. */
export function cell(v: Json | undefined): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  if (v === null || v === undefined) return '';
  return JSON.stringify(v);
}

/** A message text that may come as one string or as an array of lines. */
export function lines(m: Incoming, name: string): string[] {
  const v = m.fields[name];
  if (Array.isArray(v)) return v.map(cell);
  const single = text(m, name);
  return single ? single.split(/\r?\n/) : [];
}

/** An array member as texts; a missing member is empty, a single value one item. */
export function list(m: Incoming, name: string): string[] {
  const v = m.fields[name];
  if (Array.isArray(v)) return v.map(cell);
  if (v === undefined || v === null || v === '') return [];
  return [cell(v)];
}

/** "Yes" in any letter case (or a JSON true). */
export function isYes(v: Json | string | undefined): boolean {
  return v === true || (typeof v === 'string' && v.trim().toLowerCase() === 'yes');
}

/** The numbered rows of a grid load: "Values1" … "Values" + Count. */
export function numberedRows(m: Incoming, prefix = 'Values'): string[][] {
  const count = Number.parseInt(text(m, 'Count'), 10);
  const rows: string[][] = [];
  for (let n = 1; Number.isFinite(count) ? n <= count : m.fields[`${prefix}${n}`] !== undefined; n += 1) {
    rows.push(list(m, `${prefix}${n}`));
  }
  return rows;
}

/** The members of "StatusUpdate" with the labels the console shows. */
export const STATUS_FIELDS: ReadonlyArray<readonly [member: string, label: string, short: string]> = [
  ['Running', 'Game server online', 'Online'],
  ['Logins', 'Players logged in', 'Logins'],
  ['FilledSeats', 'Filled seats', 'Seats'],
  ['RunningRing', 'Ring games running', 'Ring'],
  ['RunningTrny', 'Tournaments running', 'Tourneys'],
  ['Memory', 'Memory (KB)', 'Memory'],
  ['Threads', 'Threads', 'Threads'],
  ['CPU', 'CPU (%)', 'CPU'],
  ['UpSeconds', 'Seconds online', 'Up s'],
  ['UpTime', 'Up time', 'Up'],
];

export type ServerStatus = Readonly<Record<string, string>>;

export function readStatus(m: Incoming): ServerStatus {
  const status: Record<string, string> = {};
  for (const [member] of STATUS_FIELDS) status[member] = text(m, member);
  return status;
}

/** What the operator may do with a toolbar button: its rights key's value, "ReadWrite", "ReadOnly" or "". */
export type Rights = ReadonlyMap<string, string>;

/** The toolbar rights of a login answer ("Rights"), or null from a server that sends none. */
export function readRights(m: Incoming): Rights | null {
  const v = m.fields['Rights'];
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return null;
  return new Map(Object.entries(v).map(([key, value]) => [key, cell(value)] as const));
}
