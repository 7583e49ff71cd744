// The lobby's help and support requests (site news, FAQ, player search, a
// fresh copy of the lobby lists, a table's start code) and the client's
// debug report: what an administrator's Debug request on this connection
// receives, and what the About dialog shows the player.

import { CLIENT_VERSION, type OutgoingFields } from './messages';

export const newsRequest = (): OutgoingFields => ({ Response: 'News' });
export const faqRequest = (): OutgoingFields => ({ Response: 'FAQ' });

/** Where the player is and what tables the player sits or waits at; the answer is a dialog. */
export const playerSearchRequest = (player: string): OutgoingFields => ({
  Response: 'PlayerSearch',
  Player: player,
  Table: '',
  TT: '',
});

/** The full ring game, tournament and logins lists again. */
export const refreshListsRequest = (): OutgoingFields => ({ Response: 'RefreshLists' });

/** Starts a waiting ring game whose definition has a start code; refusals come back as dialogs. */
export const startCodeRequest = (table: string, code: string): OutgoingFields => ({
  Response: 'StartCode',
  Table: table,
  Type: 'R',
  Code: code.trim(),
});

/**
 * The answer to the server's Debug request, for the console named by
 * `adminId`: the report's lines as an array, since the server takes line
 * breaks out of every text a client sends.
 */
export const debugAnswer = (adminId: string, info: readonly string[]): OutgoingFields => ({
  Response: 'Debug',
  AdminID: adminId,
  Info: info,
});

const LOG_LINES = 40;

/** The client's last few notable events (connection changes, errors), oldest first. */
export class DebugLog {
  private readonly lines: string[] = [];

  add(text: string, now = new Date()): void {
    // One event, one line: a line break would fake further entries.
    this.lines.push(`${now.toISOString().slice(11, 19)} ${text.replace(/[\r\n]+/g, ' ')}`);
    if (this.lines.length > LOG_LINES) this.lines.splice(0, this.lines.length - LOG_LINES);
  }

  entries(): readonly string[] {
    return this.lines;
  }

  /** Records uncaught errors of the page until the returned function is called. */
  watch(target: Window): () => void {
    const onError = (e: ErrorEvent) => this.add(`error: ${e.message}`);
    const onRejection = (e: PromiseRejectionEvent) => this.add(`unhandled rejection: ${String(e.reason)}`);
    target.addEventListener('error', onError);
    target.addEventListener('unhandledrejection', onRejection);
    return () => {
      target.removeEventListener('error', onError);
      target.removeEventListener('unhandledrejection', onRejection);
    };
  }
}

/** What the client knows about itself when asked. */
export interface DebugFacts {
  readonly sessionId: string;
  readonly player: string;
  readonly connection: string;
  readonly language: number;
  readonly ringGames: number;
  readonly tournaments: number;
  readonly logins: number;
  /** The open table windows: key and the player's seat there (0 when watching). */
  readonly tables: ReadonlyArray<{ readonly key: string; readonly seat: number }>;
  readonly view: string;
  readonly log: readonly string[];
}

/** The page's surroundings that the report names. */
export type DebugEnv = Pick<Window, 'location' | 'navigator' | 'innerWidth' | 'innerHeight' | 'devicePixelRatio'>;

/**
 * The debug report's lines: one "Name: value" line each, then the event log.
 * The page address is given without its query, which may hold a login.
 */
export function debugReport(facts: DebugFacts, env: DebugEnv, now = new Date()): string[] {
  const offset = -now.getTimezoneOffset();
  const zone = `UTC${offset < 0 ? '-' : '+'}${String(Math.floor(Math.abs(offset) / 60)).padStart(2, '0')}:${String(Math.abs(offset) % 60).padStart(2, '0')}`;
  const tables = facts.tables.map((t) => (t.seat > 0 ? `${t.key} (seat ${t.seat})` : t.key));
  return [
    `Client: ${CLIENT_VERSION}`,
    `Session: ${facts.sessionId || '-'}`,
    `Player: ${facts.player || '-'}`,
    `Connection: ${facts.connection}`,
    `Language: ${facts.language}`,
    `Lobby: ${facts.ringGames} ring games, ${facts.tournaments} tournaments, ${facts.logins} logins`,
    `Tables: ${tables.length > 0 ? tables.join(', ') : '-'}`,
    `View: ${facts.view}`,
    `Page: ${env.location.origin}${env.location.pathname}`,
    `Browser: ${env.navigator.userAgent}`,
    `Window: ${env.innerWidth}x${env.innerHeight} @${env.devicePixelRatio}`,
    `Time: ${now.toISOString()} (${zone})`,
    'Log:',
    ...facts.log.map((line) => `  ${line}`),
  ];
}
