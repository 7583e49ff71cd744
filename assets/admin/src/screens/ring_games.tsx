// Ring games: the live grid, the property dialog for add, clone and edit,
// delete, import and export, the table actions (online, offline now or after
// the hand, pause, resume, start), table chat, and the players and waiting
// list of one table with unseat and unregister.

import { useState } from 'preact/hooks';
import { Button, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { Grid, useSelection } from '../grid';
import { TextTable } from '../widgets';
import { useConsole, useListen } from '../hooks';
import { list, text } from '../messages';
import { openPropertyEditor } from '../properties';
import { type Family, FileButtons, chooseColumns, deleteRows, useFamilyGrid } from './family';

const RING: Family = { name: 'RingGames', idColumn: 'Name', updateId: 'GameID', rowsMember: 'Tables', noun: 'ring game' };

const ACTIONS: ReadonlyArray<readonly [action: string, label: string, ask?: string]> = [
  ['Online', 'Online'],
  ['OfflineNow', 'Offline now', 'Take the selected tables offline now? Hands in progress are stopped.'],
  ['OfflineAfter', 'Offline after hand'],
  ['PauseNow', 'Pause now'],
  ['PauseAfter', 'Pause after hand'],
  ['Resume', 'Resume'],
  ['Start', 'Start'],
];

interface Seats {
  readonly players: ReadonlyArray<readonly [name: string, chips: string, net: string]>;
  readonly waiting: readonly string[];
}

export function RingGamesScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const grid = useFamilyGrid(RING);
  const selection = useSelection(grid.rows);
  const { ids } = selection;
  const [view, setView] = useState<string | null>(null);
  const [seats, setSeats] = useState<Seats>({ players: [], waiting: [] });

  useListen({
    RingGamesPlaying: (m) => {
      if (text(m, 'Table') !== view) return;
      const chips = list(m, 'Chips');
      const nets = list(m, 'Nets');
      setSeats((s) => ({ ...s, players: list(m, 'Players').map((p, i) => [p, chips[i] ?? '', nets[i] ?? ''] as const) }));
    },
    RingGamesWaiting: (m) => {
      if (text(m, 'Table') === view) setSeats((s) => ({ ...s, waiting: list(m, 'Players') }));
    },
  });

  const act = async (action: string, ask?: string) => {
    if (ids.length === 0) return;
    if (ask && !(await dialogs.confirm('Ring games', ask, 'Yes'))) return;
    const { notes } = await con.call('RingGamesAction', { Action: action, Tables: ids });
    if (notes.length > 0) dialogs.notify(`Ring games: ${action}`, notes);
  };
  const edit = (action: 'Add' | 'Clone' | 'Edit', rows: readonly string[]) => void openPropertyEditor(dialogs, con, RING, action, rows);
  const message = () =>
    openForm(dialogs, con, {
      title: 'Message to the selected tables',
      fields: [{ key: 'Message', label: 'Chat message', kind: 'memo' }],
      submit: 'Send',
      async onSubmit(values) {
        const { notes } = await con.call('RingGamesMessage', { Tables: ids, Message: values['Message'] ?? '' });
        if (notes.length > 0) dialogs.notify('Table message', notes);
        return null;
      },
    });
  const openView = async (table: string | undefined) => {
    if (!table) return;
    if (view && view !== table) con.send('RingGamesView', { Table: view, Action: 'Close' });
    setSeats({ players: [], waiting: [] });
    setView(table);
    const { notes } = await con.call('RingGamesView', { Table: table, Action: 'Open' }, ['RingGamesPlaying']);
    if (notes.length > 0) {
      setView(null);
      dialogs.notify('View', notes);
    }
  };
  const closeView = () => {
    if (view) con.send('RingGamesView', { Table: view, Action: 'Close' });
    setView(null);
  };
  const remove = async (command: string, player: string, what: string) => {
    if (!view || !(await dialogs.confirm('Ring game', `${what} ${player} at ${view}?`, 'Yes'))) return;
    const { notes } = await con.call(command, { Table: view, Player: player });
    if (notes.length > 0) dialogs.notify('Ring game', notes);
  };

  const one = ids.length === 1;
  // Only the buttons the operator's rights let him use are shown.
  const may = (key: string, use: 'read' | 'write') => con.may(key, use);
  const viewWrite = may('ringViewButton', 'write');
  return (
    <div class="va-screen">
      <Grid
        label="Ring games"
        source={grid}
        selection={selection}
        onOpen={may('ringEditButton', 'read') ? (id) => edit('Edit', [id]) : undefined}
        tools={
          <>
            {may('ringAddButton', 'write') && <Button label="Add…" onClick={() => edit('Add', [])} />}
            {may('ringCloneButton', 'write') && <Button label="Clone…" onClick={() => edit('Clone', ids)} disabled={!one} />}
            {may('ringEditButton', 'read') && <Button label="Edit…" onClick={() => edit('Edit', ids)} disabled={ids.length === 0} />}
            {may('ringDeleteButton', 'write') && (
              <Button label="Delete" onClick={() => void deleteRows(dialogs, con, RING, ids)} disabled={ids.length === 0} />
            )}
            {may('ringActionButton', 'write') && (
              <>
                <span class="va-sep" />
                {ACTIONS.map(([action, label, ask]) => (
                  <Button key={action} label={label} onClick={() => void act(action, ask)} disabled={ids.length === 0} />
                ))}
              </>
            )}
            <span class="va-sep" />
            {may('ringMessageButton', 'write') && <Button label="Message…" onClick={message} disabled={ids.length === 0} />}
            {may('ringViewButton', 'read') && <Button label="Players" onClick={() => void openView(ids[0])} disabled={!one} />}
            <FileButtons family={RING} rights="ring" plural="ring games" ids={ids} />
            <Button label="Columns…" onClick={() => chooseColumns(dialogs, con, RING, grid)} />
          </>
        }
      />
      {view && (
        <section class="va-card va-wide va-seats" aria-label={`Players of ${view}`}>
          <h2>
            {view}: {seats.players.length} seated, {seats.waiting.length} waiting
            <Button label="Close" onClick={closeView} />
          </h2>
          <div class="va-cards">
            <TextTable
              label="Seated players"
              headers={['Player', 'Chips', 'Net']}
              rows={seats.players}
              numeric={[1, 2]}
              action={viewWrite ? (r) => <Button label="Unseat" onClick={() => void remove('RingGamesUnseat', r[0] ?? '', 'Unseat')} /> : undefined}
            />
            <TextTable
              label="Waiting list"
              headers={['Waiting']}
              rows={seats.waiting.map((p) => [p])}
              action={
                viewWrite ? (r) => <Button label="Unregister" onClick={() => void remove('RingGamesUnregister', r[0] ?? '', 'Remove from the waiting list:')} /> : undefined
              }
            />
          </div>
        </section>
      )}
    </div>
  );
}
