// Typed views of the console's JSON messages. The server names each message in
// "Command"; the console sends "Command" and "SessionID" with each request.

export type Json = string | number | boolean | null | Json[] | { [key: string]: Json };

export interface Incoming {
  readonly command: string;
  readonly fields: Readonly<Record<string, Json>>;
}

export type OutgoingFields = Record<string, string | number>;

export function parseIncoming(text: string): Incoming | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const fields = value as Record<string, Json>;
  const command = fields['Command'];
  return typeof command === 'string' ? { command, fields } : null;
}

export function text(m: Incoming, name: string): string {
  const v = m.fields[name];
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return '';
}

/** A message text that may come as one string or as an array of lines. */
export function lines(m: Incoming, name: string): string[] {
  const v = m.fields[name];
  if (Array.isArray(v)) return v.map((line) => (typeof line === 'string' ? line : JSON.stringify(line)));
  const single = text(m, name);
  return single ? single.split(/\r?\n/) : [];
}

/** The members of "StatusUpdate" in the order the status panel shows them. */
export const STATUS_FIELDS: ReadonlyArray<readonly [string, string]> = [
  ['Running', 'Game server online'],
  ['Logins', 'Players logged in'],
  ['FilledSeats', 'Filled seats'],
  ['RunningRing', 'Ring games running'],
  ['RunningTrny', 'Tournaments running'],
  ['Memory', 'Memory'],
  ['Threads', 'Threads'],
  ['CPU', 'CPU'],
  ['UpTime', 'Up time'],
];

export type ServerStatus = ReadonlyArray<readonly [label: string, value: string]>;

export function readStatus(m: Incoming): ServerStatus {
  return STATUS_FIELDS.map(([member, label]) => [label, text(m, member)] as const);
}
