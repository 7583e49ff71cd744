// Typed views of the console's JSON messages. The server names each message in
// "Command"; the console sends "Command" and "SessionID" with each request.

import { type Incoming, text } from '../../shared/messages';

export type { Incoming } from '../../shared/messages';
export { text } from '../../shared/messages';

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
