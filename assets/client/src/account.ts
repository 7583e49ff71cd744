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
}

export function readBalance(m: Incoming): Balance {
  return { available: amountText(m.fields['Available']), available2: amountText(m.fields['Available2']) };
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
