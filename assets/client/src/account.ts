// The account side of the protocol: logging in with a salted password proof
// or a session key, creating an account, password resets and validation
// codes, logging out, and the balance. The password itself never leaves
// this module; the server sees only hashes.

import { loginHash, makeVerifier } from '../../shared/hash';
import { type Incoming, type OutgoingFields, text, yes } from './messages';

// ---- Login ----------------------------------------------------------------

export interface LoginAttempt {
  readonly player: string;
  readonly password: string;
  readonly valCode: string;
}

export type LoginResult =
  | { readonly ok: true; readonly player: string }
  | { readonly ok: false; readonly text: string; readonly redirect: boolean };

/**
 * One login at a time: LoginRequest, the salt, then Login with the proof and
 * the next stored form. Remembers the seed the server keeps for reconnects.
 */
export class LoginFlow {
  private attempt: LoginAttempt | null = null;
  private sentSeed = '';

  /** The LoginRequest that asks for the salt. */
  begin(attempt: LoginAttempt): OutgoingFields {
    this.attempt = attempt;
    this.sentSeed = '';
    return { Response: 'LoginRequest', Player: attempt.player };
  }

  /**
   * The Login for a LoginSalt message, or null when no login is waiting for
   * it. The next stored form is made with a fresh salt; the server keeps it as
   * the reconnect seed.
   */
  salt(m: Incoming): OutgoingFields | null {
    const attempt = this.attempt;
    if (!attempt) return null;
    this.attempt = null;
    const next = makeVerifier(attempt.password);
    this.sentSeed = next;
    return {
      Response: 'Login',
      Player: attempt.player,
      Hash: loginHash(attempt.password, text(m, 'Salt')),
      NextHash: next,
      ValCode: attempt.valCode,
    };
  }

  /** A login with a one-time key from the operator's site; the key is the seed. */
  withSessionKey(player: string, key: string, valCode = ''): OutgoingFields {
    this.attempt = null;
    this.sentSeed = key;
    return { Response: 'Login', Player: player, SessionKey: key, ValCode: valCode };
  }

  /** The seed of the last login sent: what a reconnect must prove. */
  get seed(): string {
    return this.sentSeed;
  }

  /** Forgets a login in progress (its answer was an error, or the session ended). */
  cancel(): void {
    this.attempt = null;
  }
}

const LAST_PLAYER_KEY = 'vl.lastPlayer';

/** The name of the last player who logged in from this browser ('' when none). */
export function lastPlayerName(): string {
  try {
    return window.localStorage.getItem(LAST_PLAYER_KEY) ?? '';
  } catch {
    return '';
  }
}

/** Remembers the name that just logged in, for the next login form. */
export function rememberPlayerName(player: string): void {
  try {
    window.localStorage.setItem(LAST_PLAYER_KEY, player);
  } catch {
    // Storage may be disabled; the form then starts empty.
  }
}

export function readLoginResult(m: Incoming): LoginResult {
  if (text(m, 'Status') === 'Ok') return { ok: true, player: text(m, 'Player') };
  return { ok: false, text: text(m, 'Text'), redirect: yes(m, 'Redirect') };
}

// ---- New account ----------------------------------------------------------

export type Gender = 'Male' | 'Female' | 'Unspecified';

export interface AccountForm {
  readonly player: string;
  readonly realName: string;
  readonly location: string;
  readonly email: string;
  readonly avatar: number;
  readonly gender: Gender;
  /** Custom fields 1 to 5; only those with a caption are sent. */
  readonly custom: readonly string[];
  readonly password: string;
}

/**
 * The NewAccount request. The password goes as its stored form; a blank
 * password goes as an empty hash, which the server refuses in the player's
 * language.
 */
export function newAccountRequest(form: AccountForm, customShown: readonly boolean[]): OutgoingFields {
  const fields: OutgoingFields = {
    Response: 'NewAccount',
    Player: form.player.trim(),
    RealName: form.realName.trim(),
    Hash: form.password === '' ? '' : makeVerifier(form.password),
    Location: form.location.trim(),
    Email: form.email.trim(),
    Avatar: form.avatar,
    Gender: form.gender,
  };
  for (let i = 0; i < 5; i += 1) {
    if (customShown[i]) fields[`Custom${i + 1}`] = (form.custom[i] ?? '').trim();
  }
  return fields;
}

export function resetPasswordRequest(player: string): OutgoingFields {
  return { Response: 'ResetPassword', Player: player.trim() };
}

export function resendValCodeRequest(player: string): OutgoingFields {
  return { Response: 'ResendValCode', Player: player.trim() };
}

// ---- Logout ---------------------------------------------------------------

export function logoutRequest(): OutgoingFields {
  return { Response: 'LogoutRequest' };
}

/** The LogoutRequest answer: null when nothing holds the player, else the text to confirm. */
export function logoutQuestion(m: Incoming): string | null {
  const message = text(m, 'Message');
  return message === 'Ok' ? null : message;
}

// ---- Balance --------------------------------------------------------------

export function balanceRequest(): OutgoingFields {
  return { Response: 'Balance' };
}

export interface Balance {
  readonly available: string;
  readonly available2: string;
  readonly inPlay: string;
  readonly inPlay2: string;
  readonly total: string;
  readonly total2: string;
}

export function readBalance(m: Incoming): Balance {
  const a = (name: string) => amountText(m.fields[name]);
  return {
    available: a('Available'),
    available2: a('Available2'),
    inPlay: a('InPlay'),
    inPlay2: a('InPlay2'),
    total: a('Total'),
    total2: a('Total2'),
  };
}

// ---- Chip requests and transfers ---------------------------------------------

const yesNo = (b: boolean) => (b ? 'Yes' : 'No');

export function balanceResetRequest(primary: boolean): OutgoingFields {
  return { Response: 'BalanceReset', Primary: yesNo(primary) };
}

export interface TransferOrder {
  readonly recipient: string;
  /** As typed; the server reads it strictly and answers a bad one with its own text. */
  readonly amount: string;
  readonly primary: boolean;
}

/** Confirm asks the server for the text to confirm; Finish moves the chips. */
export function transferRequest(action: 'Confirm' | 'Finish', order: TransferOrder): OutgoingFields {
  return {
    Response: 'Transfer',
    Action: action,
    Primary: yesNo(order.primary),
    Amount: order.amount.trim(),
    Recipient: order.recipient.trim(),
  };
}

/** The server's Transfer answer: the order as it understood it and the text to confirm. */
export function readTransfer(m: Incoming): TransferOrder & { readonly message: string } {
  return {
    recipient: text(m, 'Recipient'),
    amount: amountText(m.fields['Amount']),
    primary: text(m, 'Primary').toLowerCase() !== 'no',
    message: text(m, 'Message'),
  };
}

// ---- Transactions -------------------------------------------------------------

export interface Transaction {
  readonly date: string;
  readonly currency: string;
  readonly change: string;
  readonly balance: string;
  readonly source: string;
}

export function transactionsRequest(days: number): OutgoingFields {
  return { Response: 'Transactions', Days: Math.max(1, Math.floor(days)) };
}

/** The rows of a Transactions message, newest first. */
export function readTransactions(m: Incoming): Transaction[] {
  const list = (name: string): unknown[] => {
    const v = m.fields[name];
    return Array.isArray(v) ? v : [];
  };
  const dates = list('Date');
  const currencies = list('Currency');
  const changes = list('Change');
  const balances = list('Balance');
  const sources = list('Source');
  const rows: Transaction[] = [];
  for (let i = 0; i < dates.length; i += 1) {
    rows.push({
      date: amountText(dates[i]),
      currency: amountText(currencies[i]),
      change: amountText(changes[i]),
      balance: amountText(balances[i]),
      source: amountText(sources[i]),
    });
  }
  return rows.reverse();
}

/** One page of rows (pages count from 0) and how many pages there are. */
export function page<T>(rows: readonly T[], index: number, size: number): { rows: T[]; pages: number; index: number } {
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const at = Math.min(Math.max(0, index), pages - 1);
  return { rows: rows.slice(at * size, at * size + size), pages, index: at };
}

// ---- Own account ------------------------------------------------------------------

export function ticketsRequest(): OutgoingFields {
  return { Response: 'Tickets' };
}

export function permissionsRequest(): OutgoingFields {
  return { Response: 'Permissions' };
}

/** Minutes of self-suspension; 0 cancels one. */
export function suspendRequest(days: number, hours: number, minutes: number): OutgoingFields {
  const whole = (n: number) => (Number.isFinite(n) && n > 0 ? Math.floor(n) : 0);
  return { Response: 'Suspend', Minutes: whole(days) * 1440 + whole(hours) * 60 + whole(minutes) };
}

export interface AccountChange {
  readonly realName: string;
  readonly location: string;
  readonly email: string;
  /** Empty keeps the password. */
  readonly password: string;
  readonly avatar: number;
  readonly gender: Gender;
}

export function changeAccountRequest(change: AccountChange): OutgoingFields {
  return {
    Response: 'ChangeAccount',
    RealName: change.realName.trim(),
    Location: change.location.trim(),
    Email: change.email.trim(),
    Hash: change.password === '' ? '' : makeVerifier(change.password),
    Avatar: change.avatar,
    Gender: change.gender,
  };
}

// ---- Notes ----------------------------------------------------------------------

export interface PlayerNote {
  readonly subject: string;
  /** 0 (none) to 10. */
  readonly color: number;
  readonly chat: boolean;
  readonly note: string;
}

export function playerNoteRequest(note: PlayerNote): OutgoingFields {
  return {
    Response: 'PlayerNote',
    Subject: note.subject,
    Color: Math.min(10, Math.max(0, Math.floor(note.color))),
    Chat: yesNo(note.chat),
    Note: note.note.slice(0, 250),
  };
}

/** The PlayerNotes message: the player's notes by subject (the labels row left out). */
export function readNotes(m: Incoming): Map<string, PlayerNote> {
  const list = (name: string): unknown[] => {
    const v = m.fields[name];
    return Array.isArray(v) ? v : [];
  };
  const subjects = list('Subject');
  const colors = list('Color');
  const chats = list('Chat');
  const notes = list('Note');
  const out = new Map<string, PlayerNote>();
  subjects.forEach((s, i) => {
    const subject = amountText(s);
    if (subject === '' || subject === '*labels*') return;
    out.set(subject.toLowerCase(), {
      subject,
      color: Number.parseInt(amountText(colors[i]), 10) || 0,
      chat: amountText(chats[i]).toLowerCase() !== 'no',
      note: amountText(notes[i]),
    });
  });
  return out;
}

// Amounts come as JSON numbers; they are written as the server writes them:
// no thousands separators, two decimals only when there is a fraction.
function amountText(value: unknown): string {
  if (typeof value === 'number' && Number.isFinite(value)) {
    return Number.isInteger(value) ? String(value) : value.toFixed(2);
  }
  return typeof value === 'string' ? value : '';
}

/** An amount in a currency mask: "%1%" stands for the amount; a mask without it is just the amount. */
export function formatCurrency(mask: string, amount: string): string {
  return mask.includes('%1%') ? mask.split('%1%').join(amount) : amount;
}

// ---- Page parameters --------------------------------------------------------

export type AutoLogin =
  | { readonly kind: 'password'; readonly player: string; readonly password: string }
  | { readonly kind: 'key'; readonly player: string; readonly key: string };

/**
 * The login the page asks for: LoginName with SessionKey (the operator's site
 * logged the player in) or with LoginPassword.
 */
export function autoLogin(param: (name: string) => string): AutoLogin | null {
  const player = param('loginName').trim();
  if (!player) return null;
  const key = param('sessionKey');
  if (key) return { kind: 'key', player, key };
  const password = param('loginPassword');
  if (password) return { kind: 'password', player, password };
  return null;
}

/**
 * The operator's login-error link, when it is a web address; anything else
 * (a script URL, say) is not followed.
 */
export function safeLink(link: string): string {
  const trimmed = link.trim();
  if (!trimmed) return '';
  try {
    const url = new URL(trimmed, window.location.href);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
  } catch {
    return '';
  }
}
