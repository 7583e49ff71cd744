// Typed views of the JSON messages exchanged with the server. Every incoming
// message is one object whose "Command" names it; outgoing ones carry
// "Response", and the connection adds "ID" and "PNum".

import { type Incoming, type OutgoingFields, text } from '../../shared/messages';

export { type Incoming, type Json, type OutgoingFields, text } from '../../shared/messages';

export const CLIENT_VERSION = '7.31';

export function yes(m: Incoming, name: string): boolean {
  return text(m, name).toLowerCase() === 'yes';
}

export function int(m: Incoming, name: string, fallback = 0): number {
  const n = Number.parseInt(text(m, name), 10);
  return Number.isFinite(n) ? n : fallback;
}

// ---- Session -------------------------------------------------------------

/** Session-message members that hold colours, and the style variable each sets. */
export const SESSION_COLORS: ReadonlyArray<readonly [string, string]> = [
  ['BackgroundColor', '--vl-background'],
  ['WindowColor', '--vl-window'],
  ['WindowTextColor', '--vl-window-text'],
  ['ButtonColor', '--vl-button'],
  ['ButtonBorderColor', '--vl-button-border'],
  ['ButtonTextColor', '--vl-button-text'],
  ['ButtonDisabledColor', '--vl-button-disabled'],
  ['ListColor', '--vl-list'],
  ['ListTextColor', '--vl-list-text'],
  ['ListDisabledColor', '--vl-list-disabled'],
];

export interface SessionInfo {
  readonly id: string;
  readonly reconKey: string;
  readonly site: string;
  readonly email: string;
  readonly web: string;
  readonly audioCrc: string;
  readonly imageCrc: string;
  readonly avatars: number;
  readonly lurking: boolean;
  /** What the account dialogs offer. */
  readonly newAccounts: boolean;
  readonly passwordRecovery: boolean;
  readonly validateEmails: boolean;
  readonly realNameEnable: boolean;
  readonly locationEnable: boolean;
  readonly genderEnable: boolean;
  /** Currency masks ("%1%" stands for the amount) and whether there is a second currency. */
  readonly primaryMask: string;
  readonly secondaryMask: string;
  readonly secondary: boolean;
  readonly colors: ReadonlyArray<readonly [string, string]>;
  readonly message: Incoming;
}

export function readSession(m: Incoming): SessionInfo {
  return {
    id: text(m, 'ID'),
    reconKey: text(m, 'ReconKey'),
    site: text(m, 'Site'),
    email: text(m, 'Email'),
    web: text(m, 'Web'),
    audioCrc: text(m, 'AudioCrc'),
    imageCrc: text(m, 'ImageCrc'),
    avatars: int(m, 'Avatars', 64),
    lurking: yes(m, 'Lurking'),
    newAccounts: yes(m, 'NewAccounts'),
    passwordRecovery: yes(m, 'PasswordRecovery'),
    validateEmails: yes(m, 'ValidateEmails'),
    realNameEnable: yes(m, 'RealNameEnable'),
    locationEnable: yes(m, 'LocationEnable'),
    genderEnable: yes(m, 'GenderEnable'),
    primaryMask: text(m, 'PrimaryMask'),
    secondaryMask: text(m, 'SecondaryMask'),
    secondary: yes(m, 'Secondary'),
    colors: SESSION_COLORS.flatMap(([member, variable]) => {
      const value = text(m, member);
      return isCssColor(value) ? [[variable, value] as const] : [];
    }),
    message: m,
  };
}

// Colours come from the operator's settings; only plain colour values may
// reach the style sheet.
export function isCssColor(value: string): boolean {
  return /^#[0-9a-fA-F]{3,8}$/.test(value) || /^[a-zA-Z]{3,20}$/.test(value) ||
    /^(rgb|rgba|hsl|hsla)\([0-9.,%\s]+\)$/.test(value);
}

// ---- Language ------------------------------------------------------------

const LANGUAGE_HEADER = new Set(['Command', 'Language', 'Languages', 'FontFamily']);

export interface LanguageInfo {
  readonly language: number;
  readonly languages: number;
  readonly fontFamily: string;
  readonly captions: ReadonlyMap<string, string>;
}

export function readLanguage(m: Incoming): LanguageInfo {
  const captions = new Map<string, string>();
  for (const [key, value] of Object.entries(m.fields)) {
    if (!LANGUAGE_HEADER.has(key) && typeof value === 'string') captions.set(key, value);
  }
  return {
    language: int(m, 'Language'),
    languages: int(m, 'Languages'),
    fontFamily: text(m, 'FontFamily'),
    captions,
  };
}

// ---- Message (a dialog, or the last word before the server disconnects) ----

export interface ServerDialog {
  readonly title: string;
  readonly text: string;
  readonly table: string;
  readonly type: string;
  readonly disconnect: boolean;
}

export function readDialog(m: Incoming): ServerDialog {
  return {
    title: text(m, 'Title'),
    text: text(m, 'Text'),
    table: text(m, 'Table'),
    type: text(m, 'Type'),
    disconnect: yes(m, 'Disconnect'),
  };
}

// ---- Outgoing ------------------------------------------------------------

export function sessionRequest(language: number, sitePassword: string, pc: string): OutgoingFields {
  return { Response: 'Session', Language: language, SitePassword: sitePassword, PC: pc, Version: CLIENT_VERSION };
}

/**
 * Reclaims a session after a lost connection. A visitor who has not logged in
 * needs only the key; a player also proves the login with `pwHash`, the
 * upper-case hex SHA-256 of the login's seed followed by the session ID.
 */
export function reconnectRequest(reconKey: string, player = '', pwHash = ''): OutgoingFields {
  const fields: OutgoingFields = { Response: 'Reconnect', ReconKey: reconKey, Player: player };
  if (player) fields['PWHash'] = pwHash;
  return fields;
}

export function pongRequest(): OutgoingFields {
  return { Response: 'Pong' };
}
