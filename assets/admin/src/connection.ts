// The console's WebSocket. Its path starts with /admin, which is how the
// server tells a console from a player client.

import { type Incoming, type OutgoingFields, parseIncoming } from './messages';

export type ConnectionState =
  | { readonly phase: 'connecting'; readonly attempt: number }
  | { readonly phase: 'open' }
  /** Closed with `code`; `retrying` tells whether a new attempt is scheduled. */
  | { readonly phase: 'closed'; readonly code: number; readonly retrying: boolean };

export interface ConnectionEvents {
  state(state: ConnectionState): void;
  message(message: Incoming): void;
}

const RETRY_DELAYS_MS = [1000, 2000, 4000, 8000, 15000];

export function socketUrl(host: string, port: number, secure: boolean): string {
  return `${secure ? 'wss' : 'ws'}://${host}${port > 0 ? `:${port}` : ''}/admin`;
}

export class AdminConnection {
  private socket: WebSocket | null = null;
  private attempt = 0;
  private retryTimer: number | undefined;
  /** The session ID the server gave this console; empty before login. */
  sessionId = '';

  constructor(
    private readonly url: string,
    private readonly events: ConnectionEvents,
  ) {}

  start(): void {
    window.clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.attempt = 0;
    this.open();
  }

  /** Drops the connection on purpose and starts a fresh one. */
  restart(): void {
    const old = this.socket;
    this.socket = null;
    old?.close();
    this.sessionId = '';
    this.start();
  }

  send(command: string, fields: OutgoingFields = {}): boolean {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.socket.send(JSON.stringify({ Command: command, SessionID: this.sessionId, ...fields }));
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
      this.attempt = 0;
      // A new connection is a new session on the server.
      this.sessionId = '';
      this.events.state({ phase: 'open' });
    };
    socket.onmessage = (event: MessageEvent) => {
      if (this.socket !== socket || typeof event.data !== 'string') return;
      const message = parseIncoming(event.data);
      if (message) this.events.message(message);
    };
    socket.onclose = (event: CloseEvent) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.closed(event.code);
    };
  }

  private closed(code: number): void {
    const retrying = this.attempt < RETRY_DELAYS_MS.length;
    this.events.state({ phase: 'closed', code, retrying });
    if (retrying) {
      const delay = RETRY_DELAYS_MS[this.attempt] ?? 0;
      this.attempt += 1;
      this.retryTimer = window.setTimeout(() => this.open(), delay);
    }
  }
}
