// The WebSocket both apps keep to the server: one socket at a time, stale
// sockets' events ignored, and new attempts after a lost connection with
// growing delays.

import { type Incoming, type OutgoingFields, parseIncoming } from './messages';

export const RETRY_DELAYS_MS: readonly number[] = [1000, 2000, 4000, 8000, 15000];

export function socketUrl(host: string, port: number, secure: boolean, path = '/'): string {
  return `${secure ? 'wss' : 'ws'}://${host}${port > 0 ? `:${port}` : ''}${path}`;
}

export interface SocketHooks {
  /** A socket is being opened; `attempt` counts retries after a lost connection. */
  connecting(attempt: number): void;
  open(): void;
  message(message: Incoming): void;
  /** The socket closed with `code`; `retrying` tells whether a new attempt is scheduled. */
  closed(code: number, retrying: boolean): void;
  /** Whether a close with `code` may be retried at all (default: always). */
  mayRetry?(code: number): boolean;
}

export class RetryingSocket {
  private socket: WebSocket | null = null;
  private attempt = 0;
  private retryTimer: number | undefined;

  constructor(
    private readonly url: string,
    private readonly hooks: SocketHooks,
  ) {}

  get isOpen(): boolean {
    return this.socket !== null && this.socket.readyState === WebSocket.OPEN;
  }

  /** Opens a socket now, with a fresh count of retries. */
  start(): void {
    window.clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.attempt = 0;
    this.open();
  }

  /** Drops the current socket without telling the hooks, and starts afresh. */
  restart(): void {
    const old = this.socket;
    this.socket = null;
    old?.close();
    this.start();
  }

  /** The connection counts as established: the next loss starts the retries anew. */
  established(): void {
    this.attempt = 0;
  }

  send(fields: OutgoingFields): boolean {
    if (!this.isOpen) return false;
    this.socket?.send(JSON.stringify(fields));
    return true;
  }

  private open(): void {
    this.hooks.connecting(this.attempt);
    let socket: WebSocket;
    try {
      socket = new WebSocket(this.url);
    } catch {
      this.closed(1006);
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket === socket) this.hooks.open();
    };
    socket.onmessage = (event: MessageEvent) => {
      if (this.socket !== socket || typeof event.data !== 'string') return;
      const message = parseIncoming(event.data);
      if (message) this.hooks.message(message);
    };
    socket.onclose = (event: CloseEvent) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.closed(event.code);
    };
  }

  private closed(code: number): void {
    const allowed = this.hooks.mayRetry ? this.hooks.mayRetry(code) : true;
    const retrying = allowed && this.attempt < RETRY_DELAYS_MS.length;
    this.hooks.closed(code, retrying);
    if (retrying) {
      const delay = RETRY_DELAYS_MS[this.attempt] ?? 0;
      this.attempt += 1;
      this.retryTimer = window.setTimeout(() => this.open(), delay);
    } else {
      this.attempt = 0;
    }
  }
}
