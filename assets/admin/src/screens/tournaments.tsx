// Tournaments: the live grid, the property dialog for add, clone and edit
// (several at once), delete, import and export, the actions (online,
// offline now or after the run, start, pause, resume, the waiting lists
// saved to a file and loaded again), chat to a
// tournament's tables, and the live view of one tournament: its players
// with chips, table and rank, and its waiting list, with registration and
// unregistration from the console and the removal of no-shows.

import { useState } from 'preact/hooks';
import { Button, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { Grid, useSelection } from '../grid';
import { TextTable } from '../widgets';
import { useConsole, useListen } from '../hooks';
import { list, text } from '../messages';
import { openPropertyEditor } from '../properties';
import { type Family, FileButtons, chooseColumns, deleteRows, fileCommand, useFamilyGrid } from './family';

const TRNY: Family = { name: 'Tournaments', idColumn: 'Name', updateId: 'GameID', rowsMember: 'Tables', noun: 'tournament' };

const ACTIONS: ReadonlyArray<readonly [action: string, label: string, ask?: string]> = [
  ['Online', 'Online'],
  ['OfflineNow', 'Offline now', 'Take the selected tournaments offline now? A run in play is stopped and its prize pool paid out.'],
  ['OfflineAfter', 'Offline after run'],
  ['Start', 'Start'],
  ['PauseNow', 'Pause now'],
  ['PauseAfter', 'Pause after hand'],
  ['Resume', 'Resume'],
];

interface Entrants {
  readonly players: ReadonlyArray<readonly [name: string, chips: string, table: string, rank: string]>;
  readonly waiting: readonly string[];
}

/** Names typed one a line or separated by commas. */
function names(typed: string): string[] {
  return typed
    .split(/[\n,]/)
    .map((n) => n.trim())
    .filter((n) => n.length > 0);
}

export function TournamentsScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const grid = useFamilyGrid(TRNY);
  const selection = useSelection(grid.rows);
  const { ids } = selection;
  const [view, setView] = useState<string | null>(null);
  const [entrants, setEntrants] = useState<Entrants>({ players: [], waiting: [] });

  useListen({
    TournamentsPlaying: (m) => {
      if (text(m, 'Table') !== view) return;
      const chips = list(m, 'Chips');
      const tables = list(m, 'Tables');
      const ranks = list(m, 'Ranks');
      setEntrants((s) => ({
        ...s,
        players: list(m, 'Players').map((p, i) => [p, chips[i] ?? '', tables[i] ?? '', ranks[i] ?? ''] as const),
      }));
    },
    TournamentsWaiting: (m) => {
      if (text(m, 'Table') === view) setEntrants((s) => ({ ...s, waiting: list(m, 'Players') }));
    },
  });

  const act = async (action: string, ask?: string) => {
    if (ids.length === 0) return;
    if (ask && !(await dialogs.confirm('Tournaments', ask, 'Yes'))) return;
    const { notes } = await con.call('TournamentsAction', { Action: action, Tables: ids });
    if (notes.length > 0) dialogs.notify(`Tournaments: ${action}`, notes);
  };
  const edit = (action: 'Add' | 'Clone' | 'Edit', rows: readonly string[]) => void openPropertyEditor(dialogs, con, TRNY, action, rows);
  const message = () =>
    openForm(dialogs, con, {
      title: 'Message to the tables of the selected tournaments',
      fields: [{ key: 'Message', label: 'Chat message', kind: 'memo' }],
      submit: 'Send',
      async onSubmit(values) {
        const { notes } = await con.call('TournamentsMessage', { Tables: ids, Message: values['Message'] ?? '' });
        if (notes.length > 0) dialogs.notify('Tournament message', notes);
        return null;
      },
    });
  const register = (tourney: string) =>
    openForm(dialogs, con, {
      title: `Register players for ${tourney}`,
      fields: [{ key: 'Accounts', label: 'Player accounts (one a line)', kind: 'memo' }],
      submit: 'Register',
      async onSubmit(values) {
        const accounts = names(values['Accounts'] ?? '');
        if (accounts.length === 0) return ['Name at least one player'];
        const { notes } = await con.call('TournamentsRegister', { Tournament: tourney, Accounts: accounts });
        if (notes.length > 0) dialogs.notify('Register', notes);
        return null;
      },
    });
  const openView = async (tourney: string | undefined) => {
    if (!tourney) return;
    if (view && view !== tourney) con.send('TournamentsView', { Table: view, Action: 'Close' });
    setEntrants({ players: [], waiting: [] });
    setView(tourney);
    const { notes } = await con.call('TournamentsView', { Table: tourney, Action: 'Open' }, ['TournamentsPlaying']);
    if (notes.length > 0) {
      setView(null);
      dialogs.notify('View', notes);
    }
  };
  const closeView = () => {
    if (view) con.send('TournamentsView', { Table: view, Action: 'Close' });
    setView(null);
  };
  const unregister = async (player: string) => {
    if (!view || !(await dialogs.confirm('Tournament', `Unregister ${player} from ${view}? The entry is refunded.`, 'Yes'))) return;
    const { notes } = await con.call('TournamentsUnregister', { Table: view, Players: [player] });
    if (notes.length > 0) dialogs.notify('Tournament', notes);
  };
  const removeNoShows = async () => {
    if (!view || !(await dialogs.confirm('Tournament', `Remove the players of ${view} who never showed up?`, 'Yes'))) return;
    const { notes } = await con.call('TournamentsRemoveNoShows', { Table: view });
    if (notes.length > 0) dialogs.notify('Tournament', notes);
  };

  const one = ids.length === 1;
  // Only the buttons the operator's rights let him use are shown.
  const may = (key: string, use: 'read' | 'write') => con.may(key, use);
  const viewWrite = may('trnyViewButton', 'write');
  const acting = may('trnyActionButton', 'write');
  return (
    <div class="va-screen">
      <Grid
        label="Tournaments"
        source={grid}
        selection={selection}
        onOpen={may('trnyEditButton', 'read') ? (id) => edit('Edit', [id]) : undefined}
        tools={
          <>
            {may('trnyAddButton', 'write') && <Button label="Add…" onClick={() => edit('Add', [])} />}
            {may('trnyCloneButton', 'write') && <Button label="Clone…" onClick={() => edit('Clone', ids)} disabled={!one} />}
            {may('trnyEditButton', 'read') && <Button label="Edit…" onClick={() => edit('Edit', ids)} disabled={ids.length === 0} />}
            {may('trnyDeleteButton', 'write') && (
              <Button label="Delete" onClick={() => void deleteRows(dialogs, con, TRNY, ids)} disabled={ids.length === 0} />
            )}
            {acting && (
              <>
                <span class="va-sep" />
                {ACTIONS.map(([action, label, ask]) => (
                  <Button key={action} label={label} onClick={() => void act(action, ask)} disabled={ids.length === 0} />
                ))}
              </>
            )}
            <span class="va-sep" />
            {may('trnyMessageButton', 'write') && <Button label="Message…" onClick={message} disabled={ids.length === 0} />}
            {may('trnyViewButton', 'read') && <Button label="Players" onClick={() => void openView(ids[0])} disabled={!one} />}
            {may('acctChipsRegister', 'write') && <Button label="Register…" onClick={() => register(ids[0] ?? '')} disabled={!one} />}
            <FileButtons family={TRNY} rights="trny" plural="tournaments" ids={ids} />
            {acting && (
              <>
                <Button
                  label="Save registrations…"
                  onClick={() =>
                    fileCommand(dialogs, con, { title: 'Save registrations', command: 'TournamentsAction', write: true, fields: { Action: 'SaveRegs', Tables: ids } })
                  }
                  disabled={ids.length === 0}
                />
                <Button
                  label="Load registrations…"
                  onClick={() => fileCommand(dialogs, con, { title: 'Load registrations', command: 'TournamentsAction', write: false, fields: { Action: 'LoadRegs' } })}
                />
              </>
            )}
            <Button label="Columns…" onClick={() => chooseColumns(dialogs, con, TRNY, grid)} />
          </>
        }
      />
      {view && (
        <section class="va-card va-wide va-seats" aria-label={`Players of ${view}`}>
          <h2>
            {view}: {entrants.players.length} playing, {entrants.waiting.length} registered
            {viewWrite && <Button label="Remove no-shows" onClick={() => void removeNoShows()} disabled={entrants.players.length === 0} />}
            <Button label="Close" onClick={closeView} />
          </h2>
          <div class="va-cards">
            <TextTable label="Players" headers={['Player', 'Chips', 'Table', 'Rank']} rows={entrants.players} numeric={[1, 2, 3]} />
            <TextTable
              label="Registered"
              headers={['Registered']}
              rows={entrants.waiting.map((p) => [p])}
              action={viewWrite ? (r) => <Button label="Unregister" onClick={() => void unregister(r[0] ?? '')} /> : undefined}
            />
          </div>
        </section>
      )}
    </div>
  );
}
