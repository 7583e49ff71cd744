// Status: the figures of the last "StatusUpdate", the server's version and
// session, its threads, and vacuuming of the database files.

import { useState } from 'preact/hooks';
import { Button, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { TextTable } from '../widgets';
import { useConsoleState, useListen, useLoad } from '../hooks';
import { STATUS_FIELDS, list, text } from '../messages';

export const DATABASES = [
  'Accounts.db',
  'AdminData.db',
  'Blacklist.db',
  'EMailLists.db',
  'Language.db',
  'PlayerData.db',
  'RingGames.db',
  'System.db',
  'Tournaments.db',
] as const;

export function StatusScreen() {
  const con = useConsoleState();
  const dialogs = useDialogs();
  const [info, setInfo] = useState<Record<string, string>>({});
  const [threads, setThreads] = useState<ReadonlyArray<[string, string]> | null>(null);
  useListen({
    ServerInfo: (m) => setInfo({ Version: text(m, 'Version'), SessionID: text(m, 'SessionID'), LogMax: text(m, 'LogMax') }),
    SystemThreads: (m) => {
      const names = list(m, 'Name');
      setThreads(list(m, 'ID').map((id, i) => [id, names[i] ?? ''] as [string, string]));
    },
  });
  useLoad(() => con.send('ServerInfo'));

  const vacuum = () =>
    openForm(dialogs, con, {
      title: 'Vacuum databases',
      intro: ['Compacts the chosen database files. Large files may take a while.'],
      fields: DATABASES.map((db) => ({ key: db, label: db, kind: 'check' as const, value: 'No' })),
      submit: 'Vacuum',
      async onSubmit(values) {
        const chosen = DATABASES.filter((db) => values[db] === 'Yes');
        if (chosen.length === 0) return ['Choose at least one database'];
        const { notes } = await con.call('VacuumDatabases', { Databases: chosen });
        dialogs.notify('Vacuum databases', notes.length > 0 ? notes : ['Done']);
        return null;
      },
    });

  const status = con.status;
  return (
    <div class="va-screen va-status-screen">
      <div class="va-cards">
        <section class="va-card" aria-label="Server status">
          <h2>Server status</h2>
          <table class="va-grid va-kv">
            <tbody>
              {STATUS_FIELDS.map(([member, label]) => (
                <tr key={member} data-figure={member}>
                  <th scope="row">{label}</th>
                  <td>{status ? status[member] : '…'}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <div class="va-actions">
            <Button label="Refresh" onClick={() => con.send('StatusUpdate')} />
          </div>
        </section>
        <section class="va-card" aria-label="Server information">
          <h2>Server</h2>
          <table class="va-grid va-kv">
            <tbody>
              <tr>
                <th scope="row">Version</th>
                <td>{info['Version'] ?? ''}</td>
              </tr>
              <tr>
                <th scope="row">Console session</th>
                <td>{info['SessionID'] ?? ''}</td>
              </tr>
              <tr>
                <th scope="row">Log lines kept</th>
                <td>{info['LogMax'] ?? ''}</td>
              </tr>
            </tbody>
          </table>
          <div class="va-actions">
            <Button label="Threads" onClick={() => con.send('SystemThreads')} />
            <Button label="Vacuum databases…" onClick={vacuum} />
          </div>
        </section>
      </div>
      {threads && (
        <section class="va-card va-wide" aria-label="Threads">
          <h2>Threads ({threads.length})</h2>
          <div class="va-scrollbox">
            <TextTable label="Threads" headers={['ID', 'Name']} rows={threads} numeric={[0]} />
          </div>
        </section>
      )}
    </div>
  );
}
