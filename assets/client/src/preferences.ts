// The player's stored client preferences. The server sends them at login
// (PlayerSettings) and keeps what the client sends back when the player
// changes one; a visitor's choices stay on the page.

import { type Incoming, type OutgoingFields } from './messages';

export type LobbyTab = 'ring' | 'tourney' | 'sng';

const LOBBY_TABS: readonly string[] = ['ring', 'tourney', 'sng'];

export interface Preferences {
  /** The lobby tab the player last chose. */
  readonly lobbyTab?: LobbyTab;
}

/** The preferences of a PlayerSettings message; unknown or malformed members are ignored. */
export function readPreferences(m: Incoming): Preferences {
  const settings = m.fields['Settings'];
  if (typeof settings !== 'object' || settings === null || Array.isArray(settings)) return {};
  const tab = settings['LobbyTab'];
  return typeof tab === 'string' && LOBBY_TABS.includes(tab) ? { lobbyTab: tab as LobbyTab } : {};
}

/** Saves the given preferences with the player's account. */
export function lobbyTabRequest(tab: LobbyTab): OutgoingFields {
  return { Response: 'PlayerSettings', Settings: { LobbyTab: tab } };
}
