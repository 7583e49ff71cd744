// The console shell: connection state and login, then the operator's tool — a
// toolbar with start/stop, the lobby message and the status figures, and one
// tab per screen. A screen is mounted when its tab is first opened and stays
// mounted (hidden) afterwards, so its grid keeps following the server's
// updates while another tab is in front.

import type { FunctionComponent } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { AdminConsole } from './console';
import type { ConnectionState } from './connection';
import { Button, DialogHost, Panel, useDialogs } from './dialogs';
import { openForm } from './forms';
import { ConsoleContext, useConsole, useConsoleState } from './hooks';
import { STATUS_FIELDS, isYes } from './messages';
import type { AdminParams } from './params';
import { AccountsScreen } from './screens/accounts';
import { AdminConnectionsScreen, ConnectionsScreen } from './screens/connections';
import { BlacklistScreen, EMailListsScreen } from './screens/lists';
import { LanguagesScreen } from './screens/languages';
import { ErrorLogScreen, EventLogScreen } from './screens/logs';
import { RightsScreen } from './screens/rights';
import { RingGamesScreen } from './screens/ring_games';
import { SettingsScreen } from './screens/settings';
import { StatusScreen } from './screens/status';
import { TournamentsScreen } from './screens/tournaments';

interface Tab {
  readonly id: string;
  readonly label: string;
  readonly screen: FunctionComponent;
}

export const TABS: readonly Tab[] = [
  { id: 'status', label: 'Status', screen: StatusScreen },
  { id: 'settings', label: 'Settings', screen: SettingsScreen },
  { id: 'accounts', label: 'Accounts', screen: AccountsScreen },
  { id: 'ring', label: 'Ring Games', screen: RingGamesScreen },
  { id: 'tournaments', label: 'Tournaments', screen: TournamentsScreen },
  { id: 'connections', label: 'Connections', screen: ConnectionsScreen },
  { id: 'admins', label: 'Admin Connections', screen: AdminConnectionsScreen },
  { id: 'blacklist', label: 'Blacklist', screen: BlacklistScreen },
  { id: 'email', label: 'E-mail Lists', screen: EMailListsScreen },
  { id: 'errors', label: 'Error Log', screen: ErrorLogScreen },
  { id: 'events', label: 'Event Log', screen: EventLogScreen },
  { id: 'languages', label: 'Languages', screen: LanguagesScreen },
  { id: 'rights', label: 'Rights Profiles', screen: RightsScreen },
];

export function App({ params }: { params: AdminParams }) {
  const con = useMemo(() => new AdminConsole(params), [params]);
  useEffect(() => con.start(), [con]);
  return (
    <ConsoleContext.Provider value={con}>
      <DialogHost>
        <Shell />
      </DialogHost>
    </ConsoleContext.Provider>
  );
}

function Shell() {
  const con = useConsoleState();
  const dialogs = useDialogs();
  useEffect(() => con.onNotice((n) => dialogs.notify(n.title, n.lines)), [con]);
  const { auth, state } = con;
  return (
    <div class="va-shell">
      <header class="va-topbar">
        <img class="va-brand-logo" src="AdminImage?Name=MobileIcon" alt="" />
        <span class="va-brand">Velloran Admin</span>
        <span class="va-spacer" />
        <ConnectionBadge state={state} />
        {auth.stage === 'in' && (
          <>
            <span class="va-user">{auth.user}</span>
            <Button label="Log out" onClick={() => con.logout()} />
          </>
        )}
      </header>
      {auth.stage === 'in' ? (
        <Workspace />
      ) : (
        <main class="va-main">
          <LoginPanel state={state} busy={auth.stage === 'pending'} adminDisabled={con.params.adminDisabled} />
        </main>
      )}
    </div>
  );
}

function Workspace() {
  const [current, setCurrent] = useState('status');
  const [opened, setOpened] = useState<ReadonlySet<string>>(new Set(['status']));
  const choose = (id: string) => {
    setCurrent(id);
    setOpened((o) => (o.has(id) ? o : new Set(o).add(id)));
  };
  return (
    <>
      <Toolbar />
      <nav class="va-tabs" role="tablist" aria-label="Screens">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            id={`va-tab-${t.id}`}
            aria-selected={t.id === current}
            aria-controls={`va-pane-${t.id}`}
            class={`va-tab${t.id === current ? ' va-tab-current' : ''}`}
            onClick={() => choose(t.id)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <main class="va-work">
        {TABS.filter((t) => opened.has(t.id)).map((t) => (
          <section
            key={t.id}
            id={`va-pane-${t.id}`}
            role="tabpanel"
            aria-labelledby={`va-tab-${t.id}`}
            class="va-pane"
            hidden={t.id !== current}
          >
            <t.screen />
          </section>
        ))}
      </main>
    </>
  );
}

/** Start/stop, the lobby message and the live status figures. */
function Toolbar() {
  const con = useConsoleState();
  const dialogs = useDialogs();
  const status = con.status;
  const running = status ? isYes(status['Running']) : false;
  const run = async (command: string, title: string) => {
    const { notes } = await con.call(command);
    if (notes.length > 0) dialogs.notify(title, notes);
    con.send('StatusUpdate');
  };
  const stop = async () => {
    const ok = await dialogs.confirm(
      'Stop the game server',
      'Take the game server offline? Every table stops and every player is logged out.',
      'Stop',
    );
    if (ok) await run('ServerStop', 'Stop');
  };
  const lobby = () =>
    openForm(dialogs, con, {
      title: 'Lobby message',
      fields: [{ key: 'Message', label: 'Message to every player in the lobby chat', kind: 'memo' }],
      submit: 'Send',
      async onSubmit(values) {
        const { notes } = await con.call('LobbyMessage', { Message: values['Message'] ?? '' });
        if (notes.some((n) => n.startsWith('Error'))) return notes;
        if (notes.length > 0) dialogs.notify('Lobby message', notes);
        return null;
      },
    });
  return (
    <div class="va-toolbar" role="toolbar" aria-label="Server">
      {con.may('sysStartButton', 'write') && <Button label="Start" onClick={() => void run('ServerStart', 'Start')} disabled={!status || running} />}
      {con.may('sysStopButton', 'write') && <Button label="Stop" onClick={() => void stop()} disabled={!status || !running} />}
      {con.may('sysMessageButton', 'write') && <Button label="Lobby message" onClick={lobby} disabled={!running} />}
      <dl class="va-figures" aria-label="Status figures">
        {STATUS_FIELDS.filter(([member]) => member !== 'UpSeconds').map(([member, label, short]) => (
          <div key={member} class="va-figure" title={label} data-figure={member}>
            <dt>{short}</dt>
            <dd>{status ? (member === 'Running' ? (running ? 'Yes' : 'No') : status[member] || '–') : '…'}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

function describe(state: ConnectionState): { label: string; tone: string } {
  switch (state.phase) {
    case 'open':
      return { label: 'Connected', tone: 'ok' };
    case 'connecting':
      return { label: state.attempt > 0 ? `Reconnecting (attempt ${state.attempt})` : 'Connecting', tone: 'busy' };
    case 'closed':
      return {
        label: `Connection closed (code ${state.code})${state.retrying ? ', retrying' : ''}`,
        tone: 'error',
      };
  }
}

function ConnectionBadge({ state }: { state: ConnectionState }) {
  const { label, tone } = describe(state);
  return (
    <span class="va-conn" data-state={state.phase}>
      <span class={`vs-dot vs-dot-${tone}`} aria-hidden="true" />
      {label}
    </span>
  );
}

function LoginPanel(props: { state: ConnectionState; busy: boolean; adminDisabled: boolean }) {
  const con = useConsole();
  const [user, setUser] = useState('Administrator');
  const [pw, setPw] = useState('');
  const open = props.state.phase === 'open';
  const stopped = props.state.phase === 'closed' && !props.state.retrying;
  // Without a password set the Administrator cannot log in at all: say so
  // now rather than after a password was typed. Operators with accounts of
  // their own still can.
  const noAdmin = props.adminDisabled && user.trim().toLowerCase() === 'administrator';
  const submit = (event: Event) => {
    event.preventDefault();
    if (open && !props.busy && !noAdmin && user.trim()) con.login(user.trim(), pw);
    setPw('');
  };
  return (
    <Panel
      title="Admin Login"
      class="va-login"
      footer={
        stopped ? (
          <Button label="Retry" onClick={() => con.start()} />
        ) : open ? undefined : (
          <span class="va-hint">{describe(props.state).label}</span>
        )
      }
    >
      {noAdmin ? (
        <p class="va-notice" role="alert">
          The Administrator account is disabled: no administrator password is set. Set one on the server with{' '}
          <code>velloran7 --set-admin-password</code>, then reload this page.
        </p>
      ) : null}
      <form class="va-form" onSubmit={submit}>
        <label>
          <span>User name</span>
          <input
            type="text"
            name="username"
            autoComplete="username"
            value={user}
            disabled={props.busy}
            onInput={(e) => setUser(e.currentTarget.value)}
          />
        </label>
        <label>
          <span>Password</span>
          <input
            type="password"
            name="password"
            autoComplete="current-password"
            value={pw}
            disabled={props.busy}
            autoFocus
            onInput={(e) => setPw(e.currentTarget.value)}
          />
        </label>
        <div class="va-form-actions">
          <Button
            label={props.busy ? 'Logging in…' : 'Log in'}
            type="submit"
            disabled={!open || props.busy || noAdmin}
          />
        </div>
      </form>
    </Panel>
  );
}
