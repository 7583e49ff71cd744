// The table windows the server has opened in this client. After a lost
// connection is claimed back the server asks for them again (RefreshTables):
// each is opened anew so that its table sends its whole state.

import { type Incoming, type OutgoingFields, text } from './messages';

export interface OpenTableKey {
  readonly table: string;
  /** "R" for a ring game, "T" for a tournament table. */
  readonly type: string;
}

/** Notes the window of an OpenTable message; a window already open stays once. */
export function noteOpenTable(list: readonly OpenTableKey[], m: Incoming): readonly OpenTableKey[] {
  const key = { table: text(m, 'Table'), type: text(m, 'Type') };
  if (!key.table || list.some((k) => k.table === key.table && k.type === key.type)) return list;
  return [...list, key];
}

/** The requests that open every noted window again. */
export function reopenRequests(list: readonly OpenTableKey[]): OutgoingFields[] {
  return list.map((k) => ({ Response: 'OpenTable', Table: k.table, Type: k.type, Password: '' }));
}
