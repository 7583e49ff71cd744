// The console's side of one admin session: the connection, the operator's
// login (salt exchange, the next verifier, reconnect with it after a lost
// connection), the routing of server messages to the screens that listen for
// them, and request calls that collect the server's answer.
//
// Everything runs on the page's one thread; listeners are plain callbacks.
// A call is answered by the messages the server sends up to the answer of a
// fence request sent right after it ("ServerInfo"): the server handles one
// console's commands in order, so any "AdminMessage" before the fence is the
// call's outcome. Listeners see every message, answered calls included.

import { loginHash, makeVerifier } from '../../shared/hash';
import type { OutgoingFields } from '../../shared/messages';
import { AdminConnection, type ConnectionState, socketUrl } from './connection';
import { type Incoming, type Rights, type ServerStatus, lines, readRights, readStatus, text } from './messages';
import type { AdminParams } from './params';

export type Auth =
  | { readonly stage: 'out' }
  /** Waiting for the salt or for the verdict on the password proof. */
  | { readonly stage: 'pending'; readonly user: string }
  | { readonly stage: 'in'; readonly user: string };

/** What a call brought back: the named answer, if any, and the message lines. */
export interface CallResult {
  readonly reply: Incoming | null;
  readonly notes: readonly string[];
}

export interface Notice {
  readonly title: string;
  readonly lines: readonly string[];
}

type Handler = (m: Incoming) => void;

interface PendingCall {
  readonly until: readonly string[];
  reply: Incoming | null;
  notes: string[];
  resolve(result: CallResult): void;
  timer: number;
}

const FENCE = 'ServerInfo';
const CALL_LIMIT_MS = 15000;
/** A reconnect the server leaves unanswered was refused (it only logs a mismatch). */
const RECONNECT_LIMIT_MS = 8000;

export class AdminConsole {
  readonly conn: AdminConnection;
  state: ConnectionState = { phase: 'connecting', attempt: 0 };
  auth: Auth = { stage: 'out' };
  status: ServerStatus | null = null;
  /** The operator's toolbar rights from the login; null shows every button (a server that sends none). */
  rights: Rights | null = null;
  /** Counts logins and reconnects; screens reload their data when it changes. */
  generation = 0;

  private readonly handlers = new Map<string, Set<Handler>>();
  private readonly watchers = new Set<() => void>();
  private readonly noticeHooks = new Set<(notice: Notice) => void>();
  private calls: PendingCall[] = [];
  private reconnectTimer: number | undefined;
  // Held only between the login request and the server's salt.
  private password: string | null = null;
  // What proves the console on a reconnect: the one-time key the server
  // handed out with the last login or reconnect ("ReconKey"), or, from a
  // server that hands out none, the verifier sent at the last login.
  private verifier = { user: '', pending: '', current: '' };

  constructor(
    readonly params: AdminParams,
    host = window.location.hostname,
  ) {
    this.conn = new AdminConnection(socketUrl(host, params.wsPort, params.useSSL), {
      state: (next) => this.connectionState(next),
      message: (m) => this.receive(m),
    });
  }

  start(): void {
    this.conn.start();
  }

  /** Calls `watcher` after every change of state, auth, status or generation. */
  watch(watcher: () => void): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  }

  /** Messages nobody's call was waiting for, and logouts by the server. */
  onNotice(hook: (notice: Notice) => void): () => void {
    this.noticeHooks.add(hook);
    return () => this.noticeHooks.delete(hook);
  }

  /** Listens for server messages by command name until the returned function is called. */
  listen(map: Readonly<Record<string, Handler>>): () => void {
    const added: Array<[string, Handler]> = Object.entries(map);
    for (const [command, handler] of added) {
      let set = this.handlers.get(command);
      if (!set) this.handlers.set(command, (set = new Set()));
      set.add(handler);
    }
    return () => {
      for (const [command, handler] of added) this.handlers.get(command)?.delete(handler);
    };
  }

  send(command: string, fields: OutgoingFields = {}): boolean {
    return this.conn.send(command, fields);
  }

  /**
   * Sends a command and resolves with its outcome: the first message named in
   * `until` and every "AdminMessage" line up to the fence's answer.
   */
  call(command: string, fields: OutgoingFields = {}, until: readonly string[] = []): Promise<CallResult> {
    return new Promise((resolve) => {
      if (!this.send(command, fields) || !this.send(FENCE)) {
        resolve({ reply: null, notes: ['Not connected to the server'] });
        return;
      }
      const call: PendingCall = {
        until,
        reply: null,
        notes: [],
        resolve,
        timer: window.setTimeout(() => this.finish(call, 'No answer from the server'), CALL_LIMIT_MS),
      };
      this.calls.push(call);
    });
  }

  login(user: string, password: string): void {
    this.password = password;
    if (this.send('AdminLoginRequest', { UserName: user })) this.setAuth({ stage: 'pending', user });
  }

  /** Forgets the login and starts a fresh, anonymous connection. */
  logout(): void {
    this.verifier = { user: '', pending: '', current: '' };
    this.status = null;
    this.setAuth({ stage: 'out' });
    this.conn.restart();
  }

  /** Whether the operator may use the toolbar button of the rights key: to look (read) or to change (write). */
  may(key: string, use: 'read' | 'write'): boolean {
    if (this.rights === null) return true;
    const right = this.rights.get(key) ?? '';
    return use === 'read' ? right === 'ReadOnly' || right === 'ReadWrite' : right === 'ReadWrite';
  }

  private finish(call: PendingCall, failure?: string): void {
    window.clearTimeout(call.timer);
    this.calls = this.calls.filter((c) => c !== call);
    call.resolve({ reply: call.reply, notes: failure ? [...call.notes, failure] : call.notes });
  }

  private changed(): void {
    for (const watcher of [...this.watchers]) watcher();
  }

  private setAuth(auth: Auth): void {
    this.auth = auth;
    if (auth.stage === 'in') this.generation += 1;
    this.changed();
  }

  private notice(title: string, body: readonly string[]): void {
    for (const hook of [...this.noticeHooks]) hook({ title, lines: body });
  }

  private connectionState(next: ConnectionState): void {
    this.state = next;
    if (next.phase === 'closed') {
      this.password = null;
      for (const call of [...this.calls]) this.finish(call, 'The connection to the server was lost');
      if (this.auth.stage === 'pending') this.auth = { stage: 'out' };
    }
    if (next.phase === 'open') {
      const v = this.verifier;
      // Back after a lost connection: claim the login again with the verifier.
      if (v.current && this.send('AdminReconnect', { UserName: v.user, Hash: v.current })) {
        window.clearTimeout(this.reconnectTimer);
        this.reconnectTimer = window.setTimeout(() => this.reconnectRefused(), RECONNECT_LIMIT_MS);
      }
      if (this.auth.stage === 'pending') this.auth = { stage: 'out' };
    }
    this.changed();
  }

  private reconnectRefused(): void {
    if (this.auth.stage !== 'in' || this.conn.sessionId !== '') return;
    this.verifier = { user: '', pending: '', current: '' };
    this.status = null;
    this.setAuth({ stage: 'out' });
    this.notice('Logged out', ['The server did not take the console back after the lost connection. Please log in again.']);
  }

  private receive(m: Incoming): void {
    const consumed = this.session(m);
    const call = this.calls[0];
    let answered = false;
    if (call) {
      if (m.command === 'AdminMessage') {
        call.notes.push(...lines(m, 'Message'));
        answered = true;
      } else if (call.reply === null && call.until.includes(m.command)) {
        call.reply = m;
      } else if (m.command === FENCE) {
        this.finish(call);
      }
    }
    if (!answered && !consumed && m.command === 'AdminMessage') this.notice('Message', lines(m, 'Message'));
    const set = this.handlers.get(m.command);
    if (set) for (const handler of [...set]) handler(m);
  }

  /** The session's own messages; true when the message was a login answer. */
  private session(m: Incoming): boolean {
    switch (m.command) {
      case 'AdminLoginSalt': {
        const pw = this.password;
        if (pw === null) return true; // no login of ours is waiting for it
        this.password = null;
        const user = text(m, 'UserName');
        this.conn.sessionId = text(m, 'SessionID');
        const next = makeVerifier(pw);
        this.verifier = { user, pending: next, current: '' };
        this.send('AdminLogin', { UserName: user, Hash: loginHash(pw, text(m, 'Salt')), NextHash: next });
        this.setAuth({ stage: 'pending', user });
        return true;
      }
      case 'AdminLogin': {
        const user = text(m, 'UserName');
        this.rights = readRights(m);
        this.verifier = { user, pending: '', current: text(m, 'ReconKey') || this.verifier.pending };
        this.setAuth({ stage: 'in', user });
        this.send('StatusUpdate');
        return true;
      }
      case 'AdminReconnect':
        window.clearTimeout(this.reconnectTimer);
        this.conn.sessionId = text(m, 'SessionID');
        // Each key works once; the answer brings the next.
        if (text(m, 'ReconKey')) this.verifier = { ...this.verifier, current: text(m, 'ReconKey') };
        this.rights = readRights(m);
        this.setAuth({ stage: 'in', user: text(m, 'UserName') });
        this.send('StatusUpdate');
        return true;
      case 'StatusUpdate':
        this.status = readStatus(m);
        this.changed();
        return false;
      case 'AdminMessage':
        if (this.auth.stage !== 'pending') return false;
        // A refused login: the message says why.
        this.password = null;
        this.setAuth({ stage: 'out' });
        this.notice('Login', lines(m, 'Message'));
        return true;
      case 'AdminLogout':
        this.verifier = { user: '', pending: '', current: '' };
        this.conn.sessionId = '';
        this.status = null;
        this.setAuth({ stage: 'out' });
        this.notice('Logged out', lines(m, 'Message'));
        return true;
      default:
        return false;
    }
  }
}
