// The console's WebSocket. Its path starts with /admin, which is how the
// server tells a console from a player client.

import type { Incoming, OutgoingFields } from '../../shared/messages';
import { RetryingSocket, socketUrl as sharedSocketUrl } from '../../shared/socket';

export type ConnectionState =
  | { readonly phase: 'connecting'; readonly attempt: number }
  | { readonly phase: 'open' }
  /** Closed with `code`; `retrying` tells whether a new attempt is scheduled. */
  | { readonly phase: 'closed'; readonly code: number; readonly retrying: boolean };

export interface ConnectionEvents {
  state(state: ConnectionState): void;
  message(message: Incoming): void;
}

export function socketUrl(host: string, port: number, secure: boolean): string {
  return sharedSocketUrl(host, port, secure, '/admin');
}

export class AdminConnection {
  private readonly socket: RetryingSocket;
  /** The session ID the server gave this console; empty before login. */
  sessionId = '';

  constructor(url: string, events: ConnectionEvents) {
    this.socket = new RetryingSocket(url, {
      connecting: (attempt) => events.state({ phase: 'connecting', attempt }),
      open: () => {
        this.socket.established();
        // A new connection is a new session on the server.
        this.sessionId = '';
        events.state({ phase: 'open' });
      },
      message: (m) => events.message(m),
      closed: (code, retrying) => events.state({ phase: 'closed', code, retrying }),
    });
  }

  start(): void {
    this.socket.start();
  }

  /** Drops the connection on purpose and starts a fresh one. */
  restart(): void {
    this.sessionId = '';
    this.socket.restart();
  }

  send(command: string, fields: OutgoingFields = {}): boolean {
    return this.socket.send({ Command: command, SessionID: this.sessionId, ...fields });
  }
}
