// The live lists of player connections and of admin consoles, with message,
// terminate (after confirmation), debug, player search and blacklisting of
// the selected connections.

import { Button, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { Grid, type LiveRows, columnsOf, useLiveRows, useSelection } from '../grid';
import { useConsole, useListen, useLoad } from '../hooks';
import { type Incoming, type Json, list, numberedRows, text } from '../messages';

/** A grid loaded by `init` ("Headers", "Numbers", "Values" + n) and kept live by `update`. */
function useHeaderGrid(init: string, update: string, idHeader: string, valuesOf: (m: Incoming) => Json | undefined): LiveRows {
  const con = useConsole();
  const grid = useLiveRows();
  useListen({
    [init]: (m) => {
      const headers = list(m, 'Headers');
      const at = Math.max(0, headers.indexOf(idHeader));
      grid.load(columnsOf(headers, list(m, 'Numbers')), numberedRows(m).map((row) => [row[at] ?? '', row] as const));
    },
    [update]: (m) => grid.update(text(m, 'Action'), text(m, 'ID'), valuesOf(m)),
  });
  useLoad(() => con.send(init));
  return grid;
}

function messageForm(dialogs: ReturnType<typeof useDialogs>, con: ReturnType<typeof useConsole>, command: string, ids: readonly string[]) {
  openForm(dialogs, con, {
    title: ids.length === 1 ? `Message to ${ids[0]}` : `Message to ${ids.length} connections`,
    fields: [{ key: 'Message', label: 'Message', kind: 'memo' }],
    submit: 'Send',
    async onSubmit(values) {
      if (!(values['Message'] ?? '').trim()) return ['Write a message'];
      const { notes } = await con.call(command, { Message: values['Message'] ?? '', Connections: [...ids] });
      if (notes.length > 0) dialogs.notify('Message', notes);
      return null;
    },
  });
}

async function terminate(dialogs: ReturnType<typeof useDialogs>, con: ReturnType<typeof useConsole>, command: string, ids: readonly string[]) {
  const what = ids.length === 1 ? `connection ${ids[0]}` : `${ids.length} connections`;
  if (!(await dialogs.confirm('Terminate', `End ${what}?`, 'Terminate'))) return;
  const { notes } = await con.call(command, { Connections: [...ids] });
  if (notes.length > 0) dialogs.notify('Terminate', notes);
}

export function ConnectionsScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const grid = useHeaderGrid('ConnectionsInit', 'ConnectionsUpdate', 'SessionID', (m) => m.fields['Values']);
  const selection = useSelection(grid.rows);
  const { ids } = selection;

  useListen({
    ConnectionsDebug: (m) => dialogs.notify(`Debug of ${text(m, 'ID')}`, text(m, 'Info').split(/\r?\n/)),
  });

  const search = () =>
    openForm(dialogs, con, {
      title: 'Player search',
      fields: [{ key: 'Player', label: 'Player name' }],
      submit: 'Search',
      async onSubmit(values) {
        const { notes } = await con.call('ConnectionsSearch', { Player: values['Player'] ?? '' });
        dialogs.notify(`Search: ${values['Player'] ?? ''}`, notes.length > 0 ? notes : ['Nothing found']);
        return null;
      },
    });
  const blacklist = () =>
    openForm(dialogs, con, {
      title: 'Blacklist the selected connections',
      intro: ['Each connection gets an entry with the details ticked below.'],
      fields: [
        { key: 'Player', label: 'Player name', kind: 'check', value: 'Yes' },
        { key: 'IP', label: 'IP address', kind: 'check', value: 'Yes' },
        { key: 'PC', label: 'PC identifier', kind: 'check', value: 'Yes' },
        { key: 'Match', label: 'Match', kind: 'pick', pick: ['Any', 'All'], value: 'Any' },
        { key: 'Note', label: 'Note' },
      ],
      submit: 'Blacklist',
      async onSubmit(values) {
        const { notes } = await con.call('BlacklistAction', { Action: 'AddConnections', IDs: ids, ...values });
        return notes;
      },
    });

  return (
    <div class="va-screen">
      <Grid
        label="Connections"
        source={grid}
        selection={selection}
        tools={
          <>
            <Button label="Message…" onClick={() => messageForm(dialogs, con, 'ConnectionsMessage', ids)} disabled={ids.length === 0} />
            <Button label="Terminate" onClick={() => void terminate(dialogs, con, 'ConnectionsTerminate', ids)} disabled={ids.length === 0} />
            <Button label="Debug" onClick={() => con.send('ConnectionsDebug', { Connection: ids[0] ?? '' })} disabled={ids.length !== 1} />
            <Button label="Blacklist…" onClick={blacklist} disabled={ids.length === 0} />
            <Button label="Search…" onClick={search} />
          </>
        }
      />
    </div>
  );
}

/** The members of "AdminConnectionsUpdate" by rights key, in column order. */
const ADMIN_KEYS: ReadonlyArray<readonly [key: string, header: string]> = [
  ['aconnID', 'SessionID'],
  ['aconnAdmin', 'Admin'],
  ['aconnIP', 'IP'],
  ['aconnProxy', 'Proxy'],
  ['aconnCreated', 'Connect'],
  ['aconnLoggedIn', 'Login'],
  ['aconnLastAction', 'LastAct'],
];

function adminValues(m: Incoming): Json | undefined {
  const values = m.fields['Values'];
  if (values !== undefined) return values;
  const row: Record<string, Json> = {};
  for (const [key, header] of ADMIN_KEYS) {
    const v = m.fields[key] ?? m.fields[header];
    if (v !== undefined) row[header] = v;
  }
  return row;
}

export function AdminConnectionsScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const grid = useHeaderGrid('AdminConnectionsInit', 'AdminConnectionsUpdate', 'SessionID', adminValues);
  const selection = useSelection(grid.rows);
  const { ids } = selection;
  return (
    <div class="va-screen">
      <Grid
        label="Admin connections"
        source={grid}
        selection={selection}
        tools={
          <>
            <Button label="Message…" onClick={() => messageForm(dialogs, con, 'AdminConnectionsMessage', ids)} disabled={ids.length === 0} />
            <Button label="Terminate" onClick={() => void terminate(dialogs, con, 'AdminConnectionsTerminate', ids)} disabled={ids.length === 0} />
          </>
        }
      />
    </div>
  );
}
