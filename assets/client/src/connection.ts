// The WebSocket to the game server: the session handshake, packet numbering,
// keep-alive answers, reconnection after a lost connection and a fresh
// session after a logout.

import { hashText } from '../../shared/hash';
import { RetryingSocket } from '../../shared/socket';
import { type Incoming, type OutgoingFields, pongRequest, readSession, reconnectRequest, yes } from './messages';

export { socketUrl } from '../../shared/socket';

export type ConnectionState =
  /** Opening a socket; `attempt` counts retries after a lost connection. */
  | { readonly phase: 'connecting'; readonly attempt: number }
  /** Socket open, waiting for the server to answer the handshake. */
  | { readonly phase: 'open' }
  /** The session is established. */
  | { readonly phase: 'ready'; readonly sessionId: string }
  /** Socket closed with `code`; `retrying` tells whether a new attempt is scheduled. */
  | { readonly phase: 'closed'; readonly code: number; readonly retrying: boolean };

export interface ConnectionEvents {
  state(state: ConnectionState): void;
  message(message: Incoming): void;
}

/** Close codes the server sends when it refuses a connection; retrying would not help. */
export const REFUSAL_CODES: ReadonlySet<number> = new Set([4000, 4001, 4002, 4003]);

/** How long a logout may take the server before the client drops the socket itself. */
const LOGOUT_WAIT_MS = 5000;

/** The proof of a login that a reconnect carries: H(seed + session ID). */
export function reconnectProof(seed: string, sessionId: string): string {
  return hashText(seed + sessionId);
}

export class Connection {
  private readonly socket: RetryingSocket;
  private sessionId = '';
  private reconKey = '';
  private lastPNum = 0;
  private player = '';
  private seed = '';
  private killed = false;
  // Set once Logout is sent: the server ends the session and closes the socket.
  private ending = false;
  private endTimer: number | undefined;
  // What follows the logout instead of a new session, if anything.
  private afterLogout: (() => void) | undefined;

  constructor(
    url: string,
    private readonly handshake: () => OutgoingFields,
    private readonly events: ConnectionEvents,
  ) {
    this.socket = new RetryingSocket(url, {
      connecting: (attempt) => events.state({ phase: 'connecting', attempt }),
      open: () => this.opened(),
      message: (m) => this.receive(m),
      mayRetry: (code) => !this.killed && !this.ending && !REFUSAL_CODES.has(code),
      closed: (code, retrying) => this.closed(code, retrying),
    });
  }

  get session(): string {
    return this.sessionId;
  }

  /** The seed of the login; the table masks the player's hole cards with it. */
  get loginSeed(): string {
    return this.seed;
  }

  /** Opens the socket; also used by the Retry button after a final close. */
  start(): void {
    this.killed = false;
    this.socket.start();
  }

  /**
   * The logged-in player and the seed of the login (the stored form of the
   * password sent as NextHash, or the session key); a reconnect proves it.
   * Empty texts for a visitor.
   */
  setLogin(player: string, seed: string): void {
    this.player = player;
    this.seed = seed;
  }

  /** Sends one request of the established session; false when there is none. */
  send(fields: OutgoingFields): boolean {
    if (!this.sessionId || !this.socket.isOpen) return false;
    return this.socket.send({ ...fields, ID: this.sessionId, PNum: ++this.lastPNum });
  }

  /**
   * Sends Logout. The server removes the session and closes the socket; the
   * client then starts a new session as a visitor, or, with `then`, calls it
   * instead (to leave for the operator's page).
   */
  logout(then?: () => void): void {
    if (!this.send({ Response: 'Logout' })) return;
    this.ending = true;
    this.afterLogout = then;
    window.clearTimeout(this.endTimer);
    this.endTimer = window.setTimeout(() => {
      if (this.ending) this.loggedOut();
    }, LOGOUT_WAIT_MS);
  }

  private loggedOut(): void {
    const then = this.afterLogout;
    this.afterLogout = undefined;
    if (!then) {
      this.newSession();
      return;
    }
    window.clearTimeout(this.endTimer);
    this.ending = false;
    this.killed = true;
    this.forgetSession();
    then();
  }

  private forgetSession(): void {
    this.sessionId = '';
    this.reconKey = '';
    this.setLogin('', '');
  }

  private newSession(): void {
    window.clearTimeout(this.endTimer);
    this.ending = false;
    this.forgetSession();
    this.killed = false;
    this.socket.restart();
  }

  private opened(): void {
    this.events.state({ phase: 'open' });
    if (this.sessionId && this.reconKey) {
      // The packet numbers of a session keep counting across connections. The
      // server only answers a refused claim (with a final message), so the
      // session counts as back at once.
      const proof = this.player ? reconnectProof(this.seed, this.sessionId) : '';
      this.socket.send({
        ...reconnectRequest(this.reconKey, this.player, proof),
        ID: this.sessionId,
        PNum: ++this.lastPNum,
      });
      this.socket.established();
      this.events.state({ phase: 'ready', sessionId: this.sessionId });
    } else {
      this.lastPNum = 1;
      this.socket.send({ ...this.handshake(), PNum: 1 });
    }
  }

  private receive(message: Incoming): void {
    switch (message.command) {
      case 'Session': {
        const session = readSession(message);
        this.sessionId = session.id;
        this.reconKey = session.reconKey;
        this.socket.established();
        this.events.state({ phase: 'ready', sessionId: session.id });
        break;
      }
      case 'Ping':
        if (yes(message, 'Pong')) this.send(pongRequest());
        break;
      case 'Message':
        // The server's last word before it drops the connection: no retry.
        if (yes(message, 'Disconnect')) this.killed = true;
        break;
    }
    this.events.message(message);
  }

  private closed(code: number, retrying: boolean): void {
    if (this.ending) {
      // The logout ended the session on purpose.
      this.loggedOut();
      return;
    }
    if (this.killed || REFUSAL_CODES.has(code)) {
      // A refused or ended session cannot be reclaimed; Retry starts a new one.
      this.forgetSession();
    }
    this.events.state({ phase: 'closed', code, retrying });
  }
}

/** A stable identifier of this browser, sent as the computer id in the handshake. */
export function computerId(): string {
  const key = 'vl.pc';
  try {
    const stored = window.localStorage.getItem(key);
    if (stored && /^[0-9A-F]{16}$/.test(stored)) return stored;
  } catch {
    // Storage can be disabled; a per-page id still works.
  }
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  const id = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('').toUpperCase();
  try {
    window.localStorage.setItem(key, id);
  } catch {
    // See above.
  }
  return id;
}
