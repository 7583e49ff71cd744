// The WebSocket to the game server: the session handshake, packet numbering,
// keep-alive answers and reconnection after a lost connection.

import {
  type Incoming,
  type OutgoingFields,
  parseIncoming,
  pongRequest,
  readSession,
  reconnectRequest,
  yes,
} from './messages';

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

const RETRY_DELAYS_MS = [1000, 2000, 4000, 8000, 15000];

export function socketUrl(host: string, port: number, secure: boolean): string {
  return `${secure ? 'wss' : 'ws'}://${host}${port > 0 ? `:${port}` : ''}/`;
}

export class Connection {
  private socket: WebSocket | null = null;
  private sessionId = '';
  private reconKey = '';
  private lastPNum = 0;
  private player = '';
  private pwHash = '';
  private attempt = 0;
  private killed = false;
  private retryTimer: number | undefined;

  constructor(
    private readonly url: string,
    private readonly handshake: () => OutgoingFields,
    private readonly events: ConnectionEvents,
  ) {}

  get session(): string {
    return this.sessionId;
  }

  /** Opens the socket; also used by the Retry button after a final close. */
  start(): void {
    window.clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.killed = false;
    this.open();
  }

  /**
   * The logged-in player and the proof a reconnect needs (see
   * reconnectRequest); empty texts for a visitor.
   */
  setLogin(player: string, pwHash: string): void {
    this.player = player;
    this.pwHash = pwHash;
  }

  /** Sends one request of the established session; false when there is none. */
  send(fields: OutgoingFields): boolean {
    if (!this.sessionId || !this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.write({ ...fields, ID: this.sessionId, PNum: ++this.lastPNum });
    return true;
  }

  private open(): void {
    this.events.state({ phase: 'connecting', attempt: this.attempt });
    let socket: WebSocket;
    try {
      socket = new WebSocket(this.url);
    } catch {
      this.closed(1006);
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.events.state({ phase: 'open' });
      if (this.sessionId && this.reconKey) {
        // The packet numbers of a session keep counting across connections. The
        // server only answers a refused claim (with a final message), so the
        // session counts as back at once.
        this.write({
          ...reconnectRequest(this.reconKey, this.player, this.pwHash),
          ID: this.sessionId,
          PNum: ++this.lastPNum,
        });
        this.attempt = 0;
        this.events.state({ phase: 'ready', sessionId: this.sessionId });
      } else {
        this.lastPNum = 1;
        this.write({ ...this.handshake(), PNum: 1 });
      }
    };
    socket.onmessage = (event: MessageEvent) => {
      if (this.socket !== socket || typeof event.data !== 'string') return;
      const message = parseIncoming(event.data);
      if (message) this.receive(message);
    };
    socket.onclose = (event: CloseEvent) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.closed(event.code);
    };
  }

  private receive(message: Incoming): void {
    switch (message.command) {
      case 'Session': {
        const session = readSession(message);
        this.sessionId = session.id;
        this.reconKey = session.reconKey;
        this.attempt = 0;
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

  private closed(code: number): void {
    const retrying = !this.killed && !REFUSAL_CODES.has(code) && this.attempt < RETRY_DELAYS_MS.length;
    if (this.killed || REFUSAL_CODES.has(code)) {
      // A refused or ended session cannot be reclaimed; Retry starts a new one.
      this.sessionId = '';
      this.reconKey = '';
      this.setLogin('', '');
    }
    this.events.state({ phase: 'closed', code, retrying });
    if (retrying) {
      const delay = RETRY_DELAYS_MS[this.attempt] ?? 0;
      this.attempt += 1;
      this.retryTimer = window.setTimeout(() => this.open(), delay);
    } else {
      this.attempt = 0;
    }
  }

  private write(fields: OutgoingFields): void {
    this.socket?.send(JSON.stringify(fields));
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
