// The client shell: keeps the connection, the captions, the session and the
// login, and shows the connection state, the account dialogs and the
// server's dialogs.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  type Balance,
  LoginFlow,
  type PlayerNote,
  type Transaction,
  type TransferOrder,
  autoLogin,
  lastPlayerName,
  rememberPlayerName,
  balanceRequest,
  balanceResetRequest,
  changeAccountRequest,
  permissionsRequest,
  playerNoteRequest,
  readNotes,
  readTransactions,
  readTransfer,
  suspendRequest,
  ticketsRequest,
  transactionsRequest,
  transferRequest,
  logoutQuestion,
  logoutRequest,
  newAccountRequest,
  readBalance,
  readLoginResult,
  resendValCodeRequest,
  resetPasswordRequest,
  safeLink,
} from './account';
import { AccountArea, type AccountTab } from './account_area';
import { AccountBar, AccountDialog, LoginDialog } from './account_view';
import { Connection, type ConnectionState, REFUSAL_CODES, computerId, socketUrl } from './connection';
import { Button, ConfirmDialog, DialogWindow, MessageDialog, TextLines } from './dialogs';
import {
  type ChatLine,
  EMPTY_GAMES,
  EMPTY_LOGINS,
  type GameList,
  type Logins,
  appendChat,
  applyGameList,
  applyLogins,
  bigBlindOf,
  readChatLine,
  rowId,
} from './lobby';
import { AboutDialog, LobbyTools, PlayerSearchDialog, StartCodeDialog } from './lobby_menus';
import { Lobby } from './lobby_view';
import {
  AddOnDialog,
  ChopDialog,
  NO_TOURNEY_TABLE,
  ResignDialog,
  TOURNEY_TABLE_COMMANDS,
  type TourneyTableInfo,
  TourneyHeaderButtons,
  TourneyStrip,
  chopRequest,
  chopSelectRequest,
  endBreakRequest,
  leftTables,
  reduceTourneyTable,
  resignRequest,
  seatedHere,
  tourneyChipsRequest,
} from './tourney_table';
import {
  type RegisterOffer,
  RegisterDialog,
  readRegisterOffer,
  registerDialogRequest,
  startNowRequest,
  tourneyRegisterRequest,
  tourneyUnregisterRequest,
} from './tourney';
import {
  type Incoming,
  type OutgoingFields,
  type ServerDialog,
  type SessionInfo,
  readDialog,
  readLanguage,
  readSession,
  sessionRequest,
  text,
  yes,
} from './messages';
import { type PageParams, isYes } from './params';
import { type LobbyTab, lobbyTabRequest, readPreferences } from './preferences';
import { play, soundFor } from './sounds';
import {
  DebugLog,
  debugAnswer,
  debugReport,
  faqRequest,
  newsRequest,
  playerSearchRequest,
  refreshListsRequest,
  startCodeRequest,
} from './support';
import { type OpenTableKey, noteOpenTable, reopenRequests } from './tables';
import { type TableState, mySeat } from './table_model';
import { closeTableRequest, gameSelectedRequest, openTableRequest, registerRequest, requestSeat, tableInfoRequest, unregisterRequest } from './table_requests';
import { PasswordDialog, TableWindow } from './table_view';
import {
  type LobbyDetails,
  NO_DETAILS,
  NO_WINDOWS,
  type Windows,
  applyToDetails,
  applyToWindows,
  closeWindow,
  isTableMessage,
  messageKey,
  readTableKeys,
  updateWindow,
} from './table_windows';
import { applyColors, applyFontFamily } from './theme';

export interface AppProps {
  params: PageParams;
  root: HTMLElement;
}

interface QueuedDialog extends ServerDialog {
  readonly key: number;
  /** A login error's link to the operator's page, offered by the OK button. */
  readonly link?: string;
}

type LoginState =
  | { readonly stage: 'out' }
  /** A login (or its salt) is on its way. */
  | { readonly stage: 'pending' }
  | { readonly stage: 'in'; readonly player: string };

type AccountWindow =
  | { readonly kind: 'none' }
  | { readonly kind: 'login'; readonly name: string; readonly valCode: boolean }
  | { readonly kind: 'create' };

export function App({ params, root }: AppProps) {
  const [state, setState] = useState<ConnectionState>({ phase: 'connecting', attempt: 0 });
  const [session, setSession] = useState<SessionInfo | null>(null);
  const [captions, setCaptions] = useState<ReadonlyMap<string, string>>(new Map());
  const [dialogs, setDialogs] = useState<readonly QueuedDialog[]>([]);
  const [lastWord, setLastWord] = useState('');
  // The close code of the last lost connection, kept while retrying.
  const [lastClose, setLastClose] = useState<number | null>(null);
  const [ringGames, setRingGames] = useState<GameList>(EMPTY_GAMES);
  const [tournaments, setTournaments] = useState<GameList>(EMPTY_GAMES);
  const [logins, setLogins] = useState<Logins>(EMPTY_LOGINS);
  const [chat, setChat] = useState<readonly ChatLine[]>([]);
  const [login, setLogin] = useState<LoginState>({ stage: 'out' });
  const [accountWindow, setAccountWindow] = useState<AccountWindow>({ kind: 'none' });
  const [balance, setBalance] = useState<Balance | null>(null);
  const [logoutText, setLogoutText] = useState<string | null>(null);
  const [lobbyTab, setLobbyTab] = useState<LobbyTab>('ring');
  // The account area: its tab, the player a note is about, and what the server sent for it.
  const [area, setArea] = useState<{ readonly tab: AccountTab; readonly noteSubject: string } | null>(null);
  const [transactions, setTransactions] = useState<readonly Transaction[] | null>(null);
  const [notes, setNotes] = useState<ReadonlyMap<string, PlayerNote>>(new Map());
  const [transfer, setTransfer] = useState<(TransferOrder & { readonly message: string }) | null>(null);
  // The days of the last transaction list asked for, to refresh it.
  const historyDays = useRef(0);
  const loggedIn = useRef(false);
  loggedIn.current = login.stage === 'in';
  // Read by the message handler, which outlives renders.
  const openTables = useRef<readonly OpenTableKey[]>([]);
  // The table windows; the handler reduces into the ref and renders from the state.
  const [windows, setWindowsState] = useState<Windows>(NO_WINDOWS);
  const windowsRef = useRef<Windows>(NO_WINDOWS);
  const setWindows = (next: Windows) => {
    windowsRef.current = next;
    setWindowsState(next);
  };
  // What is shown: the lobby or one table window; tiled shows every table side by side.
  const [view, setView] = useState<string>('lobby');
  const [tiled, setTiled] = useState(false);
  const [details, setDetails] = useState<LobbyDetails>(NO_DETAILS);
  const [sitting, setSitting] = useState<ReadonlySet<string>>(new Set());
  const [waiting, setWaiting] = useState<ReadonlySet<string>>(new Set());
  // The registration dialog's values while it is open.
  const [registerOffer, setRegisterOffer] = useState<RegisterOffer | null>(null);
  // Tournament tables' level clocks and boxes, by window key.
  const [tourneyTables, setTourneyTables] = useState<ReadonlyMap<string, TourneyTableInfo>>(new Map());
  const [clock, setClock] = useState(Date.now());
  // Passwords typed per table key, and the request a password refusal asks to repeat.
  const passwords = useRef(new Map<string, string>());
  const [passwordAsk, setPasswordAsk] = useState<{ key: string; table: string; type: string; local: boolean } | null>(null);
  const lastSeatRequest = useRef(new Map<string, number>());
  // Tables opened from the lobby's "Take a seat": the first free seat is asked for once the table is drawn.
  const sitOnOpen = useRef(new Set<string>());
  const playerRef = useRef('');
  const dialogKey = useRef(0);
  // The message handler outlives renders; it reads the newest values here.
  const captionsRef = useRef(captions);
  captionsRef.current = captions;
  const sessionRef = useRef(session);
  sessionRef.current = session;
  const flow = useRef(new LoginFlow()).current;
  // The page's own login is tried once, in the first session only.
  const autoLoginDone = useRef(false);
  // The name of the account being created, for the login dialog that follows.
  const newAccountName = useRef('');
  // The new account's password, kept only until the server accepts the
  // account, so the player is logged straight in with what he just typed.
  const newAccountPassword = useRef('');
  // The lobby's search, start code and About dialogs.
  const [searching, setSearching] = useState(false);
  const [startCodeFor, setStartCodeFor] = useState<string | null>(null);
  const [aboutOpen, setAboutOpen] = useState(false);
  // What support sees of this client; the report is built from the newest render.
  const debugLog = useRef(new DebugLog()).current;
  const languageRef = useRef(0);
  const reportRef = useRef<() => string[]>(() => []);

  // After a logout the operator's logout page, when there is one, else a new session.
  const logout = (conn: Connection) => {
    const link = safeLink(params.text('logoutLink'));
    conn.logout(link ? () => window.location.assign(link) : undefined);
  };

  const pushDialog = (dialog: ServerDialog & { link?: string }) =>
    setDialogs((list) => [...list, { ...dialog, key: ++dialogKey.current }]);

  const caption = (key: string, fallback: string): string => captions.get(key) ?? fallback;

  const connection = useMemo(() => {
    const url = socketUrl(window.location.hostname, params.packetPort, params.useSSL);
    const pc = computerId();
    const conn: Connection = new Connection(url, () => sessionRequest(params.language, params.sitePassword, pc), {
      state: (next) => {
        debugLog.add(
          next.phase === 'connecting'
            ? `connecting (attempt ${next.attempt})`
            : next.phase === 'closed'
              ? `closed ${next.code}${next.retrying ? ', retrying' : ''}`
              : next.phase === 'ready'
                ? `ready ${next.sessionId}`
                : next.phase,
        );
        if (next.phase === 'connecting' && next.attempt === 0) {
          setLastWord('');
          setLastClose(null);
        }
        if (next.phase === 'closed') setLastClose(next.code);
        if (next.phase === 'ready') setLastClose(null);
        setState(next);
      },
      message: (m: Incoming) => {
        switch (m.command) {
          case 'Language': {
            const language = readLanguage(m);
            languageRef.current = language.language;
            // The built-in language is English; the operator's own carry no
            // code, so the page names none rather than a wrong one.
            if (language.language === 0) document.documentElement.lang = 'en';
            else document.documentElement.removeAttribute('lang');
            applyFontFamily(root, language.fontFamily);
            setCaptions(language.captions);
            break;
          }
          case 'Session': {
            const info = readSession(m);
            applyColors(root, info.colors);
            setSession(info);
            // A new session starts from empty lists; the server sends them afresh.
            setRingGames(EMPTY_GAMES);
            setTournaments(EMPTY_GAMES);
            setLogins(EMPTY_LOGINS);
            setChat([]);
            // A new session has nobody logged in.
            flow.cancel();
            setLogin({ stage: 'out' });
            playerRef.current = '';
            setBalance(null);
            setLogoutText(null);
            setArea(null);
            setTransactions(null);
            setNotes(new Map());
            setTransfer(null);
            historyDays.current = 0;
            // A new session has no table windows.
            openTables.current = [];
            setWindows(NO_WINDOWS);
            setView('lobby');
            setDetails(NO_DETAILS);
            setSitting(new Set());
            setWaiting(new Set());
            setStartCodeFor(null);
            if (!autoLoginDone.current) {
              autoLoginDone.current = true;
              const auto = autoLogin((name) => params.text(name));
              if (auto) {
                const request =
                  auto.kind === 'key'
                    ? flow.withSessionKey(auto.player, auto.key)
                    : flow.begin({ player: auto.player, password: auto.password, valCode: '' });
                if (conn.send(request)) setLogin({ stage: 'pending' });
              }
            }
            break;
          }
          case 'LoginSalt': {
            const request = flow.salt(m);
            if (request) conn.send(request);
            break;
          }
          case 'Login': {
            const result = readLoginResult(m);
            if (result.ok) {
              conn.setLogin(result.player, flow.seed);
              playerRef.current = result.player;
              rememberPlayerName(result.player);
              setLogin({ stage: 'in', player: result.player });
              setAccountWindow({ kind: 'none' });
              conn.send(balanceRequest());
            } else {
              flow.cancel();
              setLogin((l) => (l.stage === 'in' ? l : { stage: 'out' }));
              const link = result.redirect ? safeLink(params.text('loginErrorLink')) : '';
              pushDialog({ title: '', text: result.text, table: '', type: '', disconnect: false, link });
            }
            break;
          }
          case 'ValidateAccount': {
            // The new account was accepted. Log the player straight in with
            // what he just typed, unless the site wants the code it mails
            // first: then the login form asks for that code.
            const info = sessionRef.current;
            const valCode = !!info && (info.validateEmails || info.passwordRecovery);
            const password = newAccountPassword.current;
            newAccountPassword.current = '';
            if (info && !info.validateEmails && password) {
              setAccountWindow((w) => (w.kind === 'create' ? { kind: 'none' } : w));
              if (conn.send(flow.begin({ player: newAccountName.current, password, valCode: '' })))
                setLogin({ stage: 'pending' });
              break;
            }
            setAccountWindow((w) => (w.kind === 'create' ? { kind: 'login', name: newAccountName.current, valCode } : w));
            break;
          }
          case 'Balance':
            setBalance(readBalance(m));
            break;
          case 'Transfer':
            setTransfer(readTransfer(m));
            break;
          case 'Transactions':
            setTransactions(readTransactions(m));
            break;
          case 'PlayerNotes':
            setNotes(readNotes(m));
            break;
          case 'PlayerSettings': {
            const preferences = readPreferences(m);
            if (preferences.lobbyTab) setLobbyTab(preferences.lobbyTab);
            break;
          }
          case 'News':
            pushDialog({
              title: captionsRef.current.get('NewsTitle') ?? 'Site News',
              text: text(m, 'Text'),
              table: '',
              type: '',
              disconnect: false,
            });
            break;
          case 'FAQ':
            pushDialog({
              title: captionsRef.current.get('FAQTitle') ?? 'FAQ',
              text: text(m, 'Text'),
              table: '',
              type: '',
              disconnect: false,
            });
            break;
          case 'Debug':
            // An administrator asked for this client's state from the console.
            debugLog.add('debug report asked for');
            conn.send(debugAnswer(text(m, 'AdminID'), reportRef.current()));
            break;
          case 'TablesSitting':
            setSitting(readTableKeys(m));
            // A seat taken or left moved chips between the account and the table.
            if (loggedIn.current) conn.send(balanceRequest());
            break;
          case 'TablesWaiting':
            setWaiting(readTableKeys(m));
            break;
          case 'BadPassword': {
            const table = text(m, 'Table');
            const type = text(m, 'Type') || 'R';
            setPasswordAsk({ key: `${type}${table}`, table, type, local: yes(m, 'Local') });
            break;
          }
          case 'RefreshTables':
            for (const request of reopenRequests(openTables.current)) conn.send(request);
            break;
          case 'LogoutRequest': {
            const question = logoutQuestion(m);
            if (question === null) logout(conn);
            else setLogoutText(question);
            break;
          }
          case 'RingGameLobby':
            setRingGames((list) => applyGameList(list, m));
            break;
          case 'TournamentLobby':
            setTournaments((list) => applyGameList(list, m));
            break;
          case 'RegisterRequest':
            setRegisterOffer(readRegisterOffer(m));
            break;
          case 'Logins':
            setLogins((list) => applyLogins(list, m));
            break;
          case 'LobbyChat': {
            const line = readChatLine(m, (key, fallback) => captionsRef.current.get(key) ?? fallback);
            setChat((lines) => appendChat(lines, line));
            break;
          }
          case 'Message': {
            const dialog = readDialog(m);
            // A refusal in a table window names its table: the title says which.
            if (!dialog.disconnect && dialog.table && windowsRef.current.states.has(`${dialog.type || 'R'}${dialog.table}`)) {
              pushDialog({ ...dialog, title: `${dialog.title || captionsRef.current.get('DialogMessage') || 'Message'} - ${dialog.table}` });
              break;
            }
            if (dialog.disconnect) setLastWord(dialog.text);
            else pushDialog(dialog);
            // Chips may have moved (a transfer in or out, a chip request): the
            // balance and an open history are asked for again.
            if (!dialog.disconnect && loggedIn.current) {
              conn.send(balanceRequest());
              if (historyDays.current > 0) conn.send(transactionsRequest(historyDays.current));
            }
            break;
          }
        }
        if (m.command === 'OpenTable') openTables.current = noteOpenTable(openTables.current, m);
        // The tournament seated the player (its start, or a move): the window follows him there.
        if (m.command === 'OpenTable' && text(m, 'Type') === 'T' && yes(m, 'Beep')) {
          for (const old of leftTables(windowsRef.current.order, text(m, 'Table'))) {
            conn.send(closeTableRequest({ table: old.slice(1), type: 'T' }));
            openTables.current = openTables.current.filter((k) => `${k.type}${k.table}` !== old);
            setWindows(closeWindow(windowsRef.current, old));
          }
        }
        if (TOURNEY_TABLE_COMMANDS.has(m.command) && text(m, 'Table') !== '' && (m.command !== 'OpenTable' || text(m, 'Type') === 'T')) {
          const key = `T${text(m, 'Table')}`;
          setTourneyTables((all) => {
            const next = new Map(all);
            next.set(key, reduceTourneyTable(all.get(key) ?? NO_TOURNEY_TABLE, m, Date.now()));
            return next;
          });
        }
        if (m.command === 'TableInfo' || m.command === 'PlayerInfo' || m.command === 'Waiting') {
          setDetails((d) => applyToDetails(d, m));
        }
        // An entry taken or given back moved chips between the account and the tournament.
        if (m.command === 'Waiting' && text(m, 'Type') === 'T' && loggedIn.current) conn.send(balanceRequest());
        if (isTableMessage(m)) {
          const key = messageKey(m);
          const ctx = {
            player: playerRef.current,
            seed: conn.loginSeed,
            caption: (k: string, fallback: string) => captionsRef.current.get(k) ?? fallback,
            now: Date.now(),
          };
          const before = windowsRef.current;
          const next = applyToWindows(before, m, ctx);
          if (next !== before) setWindows(next);
          if (m.command === 'OpenTable' || (m.command === 'Invite' && !before.states.has(key))) {
            if (m.command === 'Invite') conn.send(openTableRequest({ table: text(m, 'Table'), type: text(m, 'Type') || 'R' }));
            setView(key);
          }
          const state = next.states.get(key);
          if (state && m.command === 'Table' && sitOnOpen.current.delete(key)) takeFreeSeat(state, key, (f) => conn.send(f));
          if (state) {
            const me = mySeat(state, playerRef.current);
            const mine = m.command === 'Buttons' || (me > 0 && Number(m.fields['Seat']) === me);
            const sound = soundFor(m, mine, ctx.caption('PlayerActionCheck', 'Check'));
            if (sound) play(sound);
          }
        }
      },
    });
    return conn;
  }, [params, root]);

  useEffect(() => connection.start(), [connection]);
  // The level clocks of the tournament tables tick each second.
  const clocks = [...tourneyTables.values()].some((t) => (t.level > 0 && !t.paused) || t.breakEndsAt > 0);
  useEffect(() => {
    if (!clocks) return undefined;
    const id = setInterval(() => setClock(Date.now()), 1000);
    return () => clearInterval(id);
  }, [clocks]);
  useEffect(() => debugLog.watch(window), [debugLog]);

  const site = session?.site || document.title;
  const topDialog = dialogs[0];
  const closeTop = () => setDialogs((list) => list.slice(1));
  const player = login.stage === 'in' ? login.player : '';
  const openLogin = (name = '') =>
    setAccountWindow({ kind: 'login', name, valCode: !!session && (session.validateEmails || session.passwordRecovery) });
  const tableRefOf = (key: string) => {
    const st = windows.states.get(key);
    return st ? { table: st.table, type: st.type } : null;
  };
  const openTable = (table: string) => {
    const key = `R${table}`;
    if (windows.states.has(key)) {
      setView(key);
      return;
    }
    connection.send(openTableRequest({ table, type: 'R' }, passwords.current.get(key) ?? ''));
  };
  /** Asks for the first free seat of an open table, unless the player sits there already. */
  function takeFreeSeat(state: TableState, key: string, send: (fields: OutgoingFields) => boolean) {
    if (mySeat(state, playerRef.current) > 0) return;
    const free = state.seats.findIndex((s) => !s.player) + 1;
    if (free === 0) return;
    lastSeatRequest.current.set(key, free);
    send(requestSeat({ table: state.table, type: state.type }, free, passwords.current.get(key) ?? ''));
  }
  const sitAt = (table: string) => {
    const key = `R${table}`;
    const open = windowsRef.current.states.get(key);
    if (open && open.seats.length > 0) {
      setView(key);
      takeFreeSeat(open, key, (f) => connection.send(f));
      return;
    }
    sitOnOpen.current.add(key);
    openTable(table);
  };
  const closeTable = (key: string) => {
    const ref = tableRefOf(key);
    if (ref) connection.send(closeTableRequest(ref));
    openTables.current = openTables.current.filter((k) => `${k.type}${k.table}` !== key);
    const next = closeWindow(windowsRef.current, key);
    setWindows(next);
    setView((v) => (v === key ? next.order[next.order.length - 1] ?? 'lobby' : v));
  };
  const updateTable = (key: string) => (change: (s: TableState) => TableState) => setWindows(updateWindow(windowsRef.current, key, change));
  const sendSeatRequest = (key: string) => (fields: Parameters<Connection['send']>[0]) => {
    if (fields['Response'] === 'RequestSeat') lastSeatRequest.current.set(key, Number(fields['Seat']));
    return connection.send(fields);
  };
  const [closeAsk, setCloseAsk] = useState<string | null>(null);
  // The tournament table (key) whose Resign button asks for confirmation.
  const [resignAsk, setResignAsk] = useState<string | null>(null);
  const lobbyVisible = view === 'lobby' || !windows.states.has(view);
  reportRef.current = () =>
    debugReport(
      {
        sessionId: session?.id ?? '',
        player,
        connection: state.phase,
        language: languageRef.current,
        ringGames: ringGames.rows.length,
        tournaments: tournaments.rows.length,
        logins: logins.total,
        tables: windows.order.map((key) => {
          const st = windows.states.get(key);
          return { key, seat: st ? mySeat(st, player) : 0 };
        }),
        view: lobbyVisible ? 'lobby' : view,
        log: debugLog.entries(),
      },
      window,
    );
  // News, FAQ and the lists go to players, and to visitors where the site lets them look on.
  const readsLobby = player !== '' || (session?.lurking ?? false);
  return (
    <div class="vl-shell">
      <main class="vl-main">
        {session ? (
          <div class="vl-desk">
            {windows.order.length > 0 && (
              <nav class="vl-window-bar" aria-label={caption('ArrangeTitle', 'Arrange Windows')}>
                <div class="vl-tabs" role="tablist">
                  <button type="button" role="tab" class="vl-tab" aria-selected={lobbyVisible} onClick={() => setView('lobby')}>
                    {caption('ArrangeLobby', 'Lobby')}
                  </button>
                  {windows.order.map((key) => {
                    const st = windows.states.get(key);
                    if (!st) return null;
                    const me = mySeat(st, player);
                    const myTurn = me > 0 && st.turn === me && st.choices !== null;
                    return (
                      <button
                        key={key}
                        type="button"
                        role="tab"
                        class={`vl-tab${myTurn ? ' vl-tab-alert' : ''}`}
                        aria-selected={!lobbyVisible && (tiled || view === key)}
                        onClick={() => setView(key)}
                      >
                        {st.table}
                      </button>
                    );
                  })}
                </div>
                {windows.order.length > 1 && (
                  <label class="vl-check vl-tile-switch">
                    <input type="checkbox" checked={tiled} onChange={(e) => setTiled((e.target as HTMLInputElement).checked)} />
                    <span>{caption('ArrangeTile', 'Tile')}</span>
                  </label>
                )}
              </nav>
            )}
            <div class={`vl-views${tiled && !lobbyVisible ? ' vl-views-tiled' : ''}`} data-count={windows.order.length}>
              {!lobbyVisible &&
                windows.order.map((key) => {
                  const st = windows.states.get(key);
                  if (!st || (!tiled && view !== key)) return null;
                  return (
                    <TableWindow
                      key={key}
                      state={st}
                      player={player}
                      caption={caption}
                      send={sendSeatRequest(key)}
                      update={updateTable(key)}
                      active={view === key}
                      password={passwords.current.get(key) ?? ''}
                      bigBlind={st.type === 'R' ? bigBlindOf(ringGames.rows.find((r) => rowId(r) === st.table)) : 0}
                      headerExtra={
                        st.type === 'T' ? (
                          <TourneyHeaderButtons
                            caption={caption}
                            info={tourneyTables.get(key) ?? NO_TOURNEY_TABLE}
                            seated={seatedHere(st.seats, mySeat(st, player), tourneyTables.get(key) ?? NO_TOURNEY_TABLE)}
                            onChips={() => connection.send(tourneyChipsRequest(st.table))}
                            onResign={() => setResignAsk(key)}
                          />
                        ) : undefined
                      }
                      extra={
                        st.type === 'T' ? (
                          <TourneyStrip
                            caption={caption}
                            info={tourneyTables.get(key) ?? NO_TOURNEY_TABLE}
                            now={Math.max(clock, Date.now())}
                            seated={mySeat(st, player) > 0}
                            onBreakBox={(checked) => {
                              connection.send(endBreakRequest(st.table, checked));
                              setTourneyTables((all) => new Map(all).set(key, { ...(all.get(key) ?? NO_TOURNEY_TABLE), breakTicked: checked }));
                            }}
                            onChopBox={(checked) => {
                              connection.send(chopRequest(st.table, checked));
                              setTourneyTables((all) => new Map(all).set(key, { ...(all.get(key) ?? NO_TOURNEY_TABLE), chopTicked: checked }));
                            }}
                          />
                        ) : undefined
                      }
                      onClose={() => (mySeat(st, player) > 0 ? setCloseAsk(key) : closeTable(key))}
                    />
                  );
                })}
              <div class="vl-view-lobby" hidden={!lobbyVisible}>
          <Lobby
            caption={caption}
            site={site}
            player={player}
            sitAndGoTab={isYes(params.raw['sitAndGoTab'])}
            lobbyChat={yes(session.message, 'LobbyChat')}
            ringGames={ringGames}
            tournaments={tournaments}
            logins={logins}
            chat={chat}
            onChat={(text) => connection.send({ Response: 'LobbyChat', Text: text })}
            tab={lobbyTab}
            onTab={(next) => {
              setLobbyTab(next);
              // Kept with the account; a visitor's choice stays on the page.
              if (player) connection.send(lobbyTabRequest(next));
            }}
            accountBar={
              <AccountBar
                caption={caption}
                session={session}
                player={player}
                balance={balance}
                busy={login.stage === 'pending'}
                onLogin={() => openLogin(params.text('loginName') || lastPlayerName())}
                onLogout={() => connection.send(logoutRequest())}
                onCreate={() => setAccountWindow({ kind: 'create' })}
                onAccount={() => {
                  connection.send(balanceRequest());
                  setArea({ tab: 'balance', noteSubject: '' });
                }}
              />
            }
            onPlayerNote={player ? (subject) => setArea({ tab: 'notes', noteSubject: subject }) : undefined}
            tools={
              <LobbyTools
                caption={caption}
                canRead={readsLobby}
                onSearch={() => setSearching(true)}
                onNews={() => connection.send(newsRequest())}
                onFAQ={() => connection.send(faqRequest())}
                onAbout={() => setAboutOpen(true)}
              />
            }
            onRefresh={readsLobby ? () => connection.send(refreshListsRequest()) : undefined}
            ring={{
              details,
              sitting,
              waiting,
              onSelect: (table) => {
                setDetails({ ...NO_DETAILS, table, type: 'R' });
                connection.send(gameSelectedRequest({ table, type: 'R' }));
                connection.send(tableInfoRequest({ table, type: 'R' }));
              },
              onOpen: openTable,
              onSit: player ? sitAt : undefined,
              onJoinWaiting: (table) => connection.send(registerRequest({ table, type: 'R' }, passwords.current.get(`R${table}`) ?? '')),
              onLeaveWaiting: (table) => connection.send(unregisterRequest({ table, type: 'R' })),
              onStartCode: player ? (table) => setStartCodeFor(table) : undefined,
            }}
            tourney={{
              details,
              onSelect: (tourney, sng) => {
                setDetails({ ...NO_DETAILS, table: tourney, type: 'T' });
                connection.send(gameSelectedRequest({ table: tourney, type: 'T' }, sng));
                connection.send(tableInfoRequest({ table: tourney, type: 'T' }));
              },
              onRegister: player ? (tourney) => connection.send(registerDialogRequest(tourney)) : undefined,
              onUnregister: player
                ? (tourney) => connection.send(tourneyUnregisterRequest(tourney, passwords.current.get(`T${tourney}`) ?? ''))
                : undefined,
              onStartNow: player ? (tourney, checked) => connection.send(startNowRequest(tourney, checked)) : undefined,
              onOpen: (tourney, number) => {
                const name = `${tourney} - Table ${number > 0 ? number : 1}`;
                const key = `T${name}`;
                if (windows.states.has(key)) setView(key);
                else connection.send(openTableRequest({ table: name, type: 'T' }));
              },
            }}
          />
              </div>
            </div>
          </div>
        ) : (
          <div class="vl-loader" aria-hidden="true" />
        )}
      </main>
      <StatusBar state={state} params={params} site={site} lastWord={lastWord} />
      {session && accountWindow.kind === 'login' && (
        <LoginDialog
          key={`login-${accountWindow.name}-${accountWindow.valCode}`}
          caption={caption}
          initialName={accountWindow.name}
          valCode={accountWindow.valCode}
          canReset={session.passwordRecovery}
          canResend={session.validateEmails}
          canCreate={session.newAccounts}
          busy={login.stage === 'pending'}
          onLogin={(attempt) => {
            if (connection.send(flow.begin(attempt))) setLogin({ stage: 'pending' });
          }}
          onReset={(name) => connection.send(resetPasswordRequest(name))}
          onResend={(name) => connection.send(resendValCodeRequest(name))}
          onCreate={() => setAccountWindow({ kind: 'create' })}
          onCancel={() => {
            flow.cancel();
            setLogin((l) => (l.stage === 'pending' ? { stage: 'out' } : l));
            setAccountWindow({ kind: 'none' });
          }}
        />
      )}
      {session && accountWindow.kind === 'create' && (
        <AccountDialog
          caption={caption}
          session={session}
          onSubmit={(form, customShown) => {
            newAccountName.current = form.player.trim();
            newAccountPassword.current = form.password;
            connection.send(newAccountRequest(form, customShown));
          }}
          onCancel={() => {
            newAccountPassword.current = '';
            setAccountWindow({ kind: 'none' });
          }}
        />
      )}
      {session && player && area && (
        <AccountArea
          caption={caption}
          session={session}
          player={player}
          balance={balance}
          transactions={transactions}
          notes={notes}
          tab={area.tab}
          noteSubject={area.noteSubject}
          onTab={(tab) => {
            setArea({ tab, noteSubject: '' });
            if (tab === 'history' && historyDays.current === 0) {
              historyDays.current = 7;
              connection.send(transactionsRequest(7));
            }
          }}
          onRequestChips={(primary) => connection.send(balanceResetRequest(primary))}
          onTransfer={(order) => connection.send(transferRequest('Confirm', order))}
          onTransactions={(days) => {
            historyDays.current = days;
            connection.send(transactionsRequest(days));
          }}
          onTickets={() => connection.send(ticketsRequest())}
          onPermissions={() => connection.send(permissionsRequest())}
          onSuspend={(d, h, mins) => connection.send(suspendRequest(d, h, mins))}
          onChange={(change) => connection.send(changeAccountRequest(change))}
          onNote={(note) => {
            if (!connection.send(playerNoteRequest(note))) return;
            // The server does not answer a note; the list here follows it.
            setNotes((all) => {
              const next = new Map(all);
              if (note.color === 0 && note.chat && note.note === '') next.delete(note.subject.toLowerCase());
              else next.set(note.subject.toLowerCase(), note);
              return next;
            });
          }}
          onClose={() => setArea(null)}
        />
      )}
      {transfer !== null && (
        <ConfirmDialog
          title={caption('TransferTitle', 'Transfer Chips')}
          text={transfer.message}
          okLabel={caption('DialogOK', 'OK')}
          cancelLabel={caption('DialogCancel', 'Cancel')}
          onOk={() => {
            connection.send(transferRequest('Finish', transfer));
            setTransfer(null);
          }}
          onCancel={() => setTransfer(null)}
        />
      )}
      {[...tourneyTables].map(([key, info]) =>
        info.chopOffer && windows.states.has(key) ? (
          <ChopDialog
            key={`chop-${key}`}
            caption={caption}
            table={key.slice(1)}
            offer={info.chopOffer}
            onAnswer={(accept) => {
              connection.send(chopSelectRequest(key.slice(1), accept));
              setTourneyTables((all) => new Map(all).set(key, { ...info, chopOffer: null }));
            }}
          />
        ) : null,
      )}
      {[...tourneyTables].map(([key, info]) =>
        info.addOn && !info.chopOffer && windows.states.has(key) ? (
          <AddOnDialog
            key={`addon-${key}`}
            caption={caption}
            table={key.slice(1)}
            offer={info.addOn}
            onAnswer={(take) => {
              if (take) connection.send(tourneyChipsRequest(key.slice(1)));
              setTourneyTables((all) => new Map(all).set(key, { ...(all.get(key) ?? info), addOn: null }));
            }}
          />
        ) : null,
      )}
      {resignAsk !== null && windows.states.has(resignAsk) && (
        <ResignDialog
          caption={caption}
          table={resignAsk.slice(1)}
          onAnswer={(resign) => {
            if (resign) connection.send(resignRequest(resignAsk.slice(1)));
            setResignAsk(null);
          }}
        />
      )}
      {session && registerOffer !== null && (
        <RegisterDialog
          caption={caption}
          offer={registerOffer}
          row={tournaments.rows.find((r) => String(r['ID'] ?? '') === registerOffer.tourney)}
          primaryMask={session.primaryMask}
          secondaryMask={session.secondaryMask}
          onRegister={(password, pay) => {
            if (password) passwords.current.set(`T${registerOffer.tourney}`, password);
            connection.send(tourneyRegisterRequest(registerOffer.tourney, password, pay));
            setRegisterOffer(null);
          }}
          onCancel={() => setRegisterOffer(null)}
        />
      )}
      {closeAsk !== null && (
        <ConfirmDialog
          title={caption('DialogConfirm', 'Confirm')}
          text={caption('MessageConfirmLeave', 'Are you sure you want to leave this table?')}
          okLabel={caption('DialogOK', 'OK')}
          cancelLabel={caption('DialogCancel', 'Cancel')}
          onOk={() => {
            closeTable(closeAsk);
            setCloseAsk(null);
          }}
          onCancel={() => setCloseAsk(null)}
        />
      )}
      {passwordAsk !== null && (
        <PasswordDialog
          caption={caption}
          table={passwordAsk.table}
          onOk={(password) => {
            const ask = passwordAsk;
            setPasswordAsk(null);
            passwords.current.set(ask.key, password);
            const ref = { table: ask.table, type: ask.type };
            const seat = lastSeatRequest.current.get(ask.key) ?? 0;
            if (ask.local && seat > 0) connection.send(requestSeat(ref, seat, password));
            else connection.send(openTableRequest(ref, password));
          }}
          onCancel={() => setPasswordAsk(null)}
        />
      )}
      {session && searching && (
        <PlayerSearchDialog
          caption={caption}
          onSearch={(name) => {
            setSearching(false);
            connection.send(playerSearchRequest(name));
          }}
          onCancel={() => setSearching(false)}
        />
      )}
      {session && player && startCodeFor !== null && (
        <StartCodeDialog
          caption={caption}
          table={startCodeFor}
          onStart={(code) => {
            setStartCodeFor(null);
            connection.send(startCodeRequest(startCodeFor, code));
          }}
          onCancel={() => setStartCodeFor(null)}
        />
      )}
      {session && aboutOpen && (
        <AboutDialog caption={caption} site={site} report={reportRef.current().join('\n')} onClose={() => setAboutOpen(false)} />
      )}
      {logoutText !== null && (
        <ConfirmDialog
          title={caption('DialogConfirm', 'Confirm')}
          text={logoutText}
          okLabel={caption('DialogOK', 'OK')}
          cancelLabel={caption('DialogCancel', 'Cancel')}
          onOk={() => {
            setLogoutText(null);
            logout(connection);
          }}
          onCancel={() => setLogoutText(null)}
        />
      )}
      {state.phase !== 'ready' && (
        <ConnectionDialog
          state={state}
          lastClose={lastClose}
          params={params}
          lastWord={lastWord}
          title={caption('ConnectTitle', 'Connection')}
          retryLabel={caption('ConnectRetry', 'Retry')}
          onRetry={() => connection.start()}
        />
      )}
      {state.phase === 'ready' && topDialog && topDialog.link ? (
        <ConfirmDialog
          key={topDialog.key}
          title={caption('DialogMessage', 'Message')}
          text={topDialog.text}
          okLabel={caption('DialogOK', 'OK')}
          cancelLabel={caption('DialogCancel', 'Cancel')}
          onOk={() => {
            const link = topDialog.link ?? '';
            closeTop();
            window.location.assign(link);
          }}
          onCancel={closeTop}
        />
      ) : (
        state.phase === 'ready' &&
        topDialog && (
          <MessageDialog
            key={topDialog.key}
            title={topDialog.title || caption('DialogMessage', 'Message')}
            text={topDialog.text}
            okLabel={caption('DialogOK', 'OK')}
            onClose={closeTop}
          />
        )
      )}
    </div>
  );
}

/** The text for a closed connection: the server's last message, its refusal, or the generic error. */
function closeText(params: PageParams, code: number, lastWord: string): string {
  // The server's last message explains the close; the code stays for support.
  if (lastWord) return `${lastWord} (${code})`;
  if (REFUSAL_CODES.has(code)) {
    const fallback: Record<number, string> = {
      4000: 'Same-origin policy violation',
      4001: 'Exceeded Max Websocket Connections',
      4002: 'Exceeded Max Websocket Connections per IP',
      4003: 'Exceeded Max Sessions',
    };
    return `${params.text(`connectError${code}`, fallback[code] ?? '')} (${code})`;
  }
  return `${params.text('connectError', 'Websocket Connection Error')} (${code})`;
}

interface ConnectionViewProps {
  state: ConnectionState;
  params: PageParams;
  lastWord: string;
}

function ConnectionDialog(
  props: ConnectionViewProps & { lastClose: number | null; title: string; retryLabel: string; onRetry: () => void },
) {
  const { state, params, lastWord, lastClose, title, retryLabel, onRetry } = props;
  const connecting = params.text('connectMsg', 'Connecting ...');
  if (state.phase === 'closed') {
    return (
      <DialogWindow
        title={title}
        role="alertdialog"
        footer={state.retrying ? undefined : <Button label={retryLabel} onClick={onRetry} autoFocus />}
      >
        <p class="vl-connect-error">
          <TextLines text={closeText(params, state.code, lastWord)} />
        </p>
        {state.retrying && (
          <p class="vl-connect-progress">
            <span class="vl-spinner" aria-hidden="true" />
            {connecting}
          </p>
        )}
      </DialogWindow>
    );
  }
  return (
    <DialogWindow title={title}>
      {lastClose !== null && (
        <p class="vl-connect-error">
          <TextLines text={closeText(params, lastClose, lastWord)} />
        </p>
      )}
      <p class="vl-connect-progress">
        <span class="vl-spinner" aria-hidden="true" />
        {connecting}
      </p>
    </DialogWindow>
  );
}

function StatusBar({ state, params, site, lastWord }: ConnectionViewProps & { site: string }) {
  let label: string;
  let tone: string;
  switch (state.phase) {
    case 'ready':
      label = site;
      tone = 'ok';
      break;
    case 'closed':
      label = closeText(params, state.code, lastWord);
      tone = 'error';
      break;
    default:
      label = params.text('connectMsg', 'Connecting ...');
      tone = 'busy';
  }
  return (
    <footer class="vl-status" data-state={state.phase}>
      <span class={`vs-dot vs-dot-${tone}`} aria-hidden="true" />
      <span class="vl-status-text">
        <TextLines text={label} />
      </span>
      {state.phase === 'ready' && <span class="vl-status-session">{state.sessionId}</span>}
    </footer>
  );
}
