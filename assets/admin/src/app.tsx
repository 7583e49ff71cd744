// The console shell: connection state, the administrator's login and the
// server status panel.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { loginHash, makeVerifier } from '../../shared/hash';
import { AdminConnection, type ConnectionState, socketUrl } from './connection';
import { Button, MessageDialog, Panel } from './dialogs';
import { type Incoming, type ServerStatus, lines, readStatus, text } from './messages';
import type { AdminParams } from './params';

type Auth =
  | { readonly stage: 'out' }
  /** Waiting for the salt or for the verdict on the password proof. */
  | { readonly stage: 'pending'; readonly user: string }
  | { readonly stage: 'in'; readonly user: string };

interface Notice {
  readonly key: number;
  readonly title: string;
  readonly lines: readonly string[];
}

export function App({ params }: { params: AdminParams }) {
  const [state, setState] = useState<ConnectionState>({ phase: 'connecting', attempt: 0 });
  const [auth, setAuth] = useState<Auth>({ stage: 'out' });
  const [status, setStatus] = useState<ServerStatus | null>(null);
  const [notices, setNotices] = useState<readonly Notice[]>([]);
  const noticeKey = useRef(0);
  // Held only between the login request and the server's answer.
  const password = useRef<string | null>(null);
  // The verifier handed over at the last login; proves the console on reconnect.
  const verifier = useRef({ user: '', pending: '', current: '' });

  const notify = (title: string, body: readonly string[]) =>
    setNotices((list) => [...list, { key: ++noticeKey.current, title, lines: body }]);

  const connection = useMemo(() => {
    const url = socketUrl(window.location.hostname, params.wsPort, params.useSSL);
    const conn: AdminConnection = new AdminConnection(url, {
      state: (next) => {
        setState(next);
        if (next.phase === 'closed') {
          password.current = null;
          setAuth((a) => (a.stage === 'in' ? a : { stage: 'out' }));
        }
        if (next.phase === 'open') {
          const v = verifier.current;
          if (v.current) {
            // Back after a lost connection: claim the login again.
            conn.send('AdminReconnect', { UserName: v.user, Hash: v.current });
          }
          setAuth({ stage: 'out' });
        }
      },
      message: (m: Incoming) => handle(conn, m),
    });
    return conn;
  }, [params]);

  function handle(conn: AdminConnection, m: Incoming): void {
    switch (m.command) {
      case 'AdminLoginSalt': {
        const pw = password.current;
        if (pw === null) break; // no login of ours is waiting for it
        password.current = null;
        const user = text(m, 'UserName');
        const salt = text(m, 'Salt');
        conn.sessionId = text(m, 'SessionID');
        const next = makeVerifier(pw);
        const hash = loginHash(pw, salt);
        verifier.current = { user, pending: next, current: '' };
        conn.send('AdminLogin', { UserName: user, Hash: hash, NextHash: next });
        setAuth({ stage: 'pending', user });
        break;
      }
      case 'AdminLogin': {
        const user = text(m, 'UserName');
        verifier.current = { user, pending: '', current: verifier.current.pending };
        setAuth({ stage: 'in', user });
        conn.send('StatusUpdate');
        break;
      }
      case 'AdminReconnect': {
        conn.sessionId = text(m, 'SessionID');
        const user = text(m, 'UserName');
        setAuth({ stage: 'in', user });
        conn.send('StatusUpdate');
        break;
      }
      case 'StatusUpdate':
        setStatus(readStatus(m));
        break;
      case 'AdminMessage':
        password.current = null;
        setAuth((a) => (a.stage === 'pending' ? { stage: 'out' } : a));
        notify('Message', lines(m, 'Message'));
        break;
      case 'AdminLogout':
        verifier.current = { user: '', pending: '', current: '' };
        conn.sessionId = '';
        setAuth({ stage: 'out' });
        setStatus(null);
        notify('Logged out', lines(m, 'Message'));
        break;
    }
  }

  useEffect(() => connection.start(), [connection]);

  const login = (user: string, pw: string) => {
    password.current = pw;
    if (connection.send('AdminLoginRequest', { UserName: user })) setAuth({ stage: 'pending', user });
  };
  const logout = () => {
    verifier.current = { user: '', pending: '', current: '' };
    setAuth({ stage: 'out' });
    setStatus(null);
    connection.restart();
  };

  const notice = notices[0];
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
            <Button label="Log out" onClick={logout} />
          </>
        )}
      </header>
      <main class="va-main">
        {auth.stage === 'in' ? (
          <StatusPanel status={status} online={state.phase === 'open'} onRefresh={() => connection.send('StatusUpdate')} />
        ) : (
          <LoginPanel state={state} busy={auth.stage === 'pending'} onLogin={login} onRetry={() => connection.start()} />
        )}
      </main>
      {notice && (
        <MessageDialog
          key={notice.key}
          title={notice.title}
          lines={notice.lines}
          onClose={() => setNotices((list) => list.slice(1))}
        />
      )}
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

function LoginPanel(props: {
  state: ConnectionState;
  busy: boolean;
  onLogin: (user: string, password: string) => void;
  onRetry: () => void;
}) {
  const [user, setUser] = useState('Administrator');
  const [pw, setPw] = useState('');
  const open = props.state.phase === 'open';
  const stopped = props.state.phase === 'closed' && !props.state.retrying;
  const submit = (event: Event) => {
    event.preventDefault();
    if (open && !props.busy && user.trim()) props.onLogin(user.trim(), pw);
    setPw('');
  };
  return (
    <Panel
      title="Admin Login"
      class="va-login"
      footer={
        stopped ? (
          <Button label="Retry" onClick={props.onRetry} />
        ) : open ? undefined : (
          <span class="va-hint">{describe(props.state).label}</span>
        )
      }
    >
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
          <Button label={props.busy ? 'Logging in…' : 'Log in'} type="submit" disabled={!open || props.busy} />
        </div>
      </form>
    </Panel>
  );
}

function StatusPanel({ status, online, onRefresh }: { status: ServerStatus | null; online: boolean; onRefresh: () => void }) {
  return (
    <Panel title="Server Status" class="va-status" footer={<Button label="Refresh" onClick={onRefresh} disabled={!online} />}>
      {status ? (
        <table class="va-grid">
          <tbody>
            {status.map(([label, value]) => (
              <tr key={label}>
                <th scope="row">{label}</th>
                <td>{value}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        <p class="va-hint">Waiting for the server's status…</p>
      )}
    </Panel>
  );
}
