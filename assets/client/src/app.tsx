// The client shell: keeps the connection, the captions and the session, and
// shows the connection state and the server's dialogs.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Connection, type ConnectionState, REFUSAL_CODES, computerId, socketUrl } from './connection';
import { Button, DialogWindow, MessageDialog, TextLines } from './dialogs';
import {
  type ChatLine,
  EMPTY_GAMES,
  EMPTY_LOGINS,
  type GameList,
  type Logins,
  appendChat,
  applyGameList,
  applyLogins,
  readChatLine,
} from './lobby';
import { Lobby } from './lobby_view';
import {
  type Incoming,
  type ServerDialog,
  type SessionInfo,
  readDialog,
  readLanguage,
  readSession,
  sessionRequest,
  yes,
} from './messages';
import { type PageParams, isYes } from './params';
import { applyColors, applyFontFamily } from './theme';

export interface AppProps {
  params: PageParams;
  root: HTMLElement;
}

interface QueuedDialog extends ServerDialog {
  readonly key: number;
}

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
  const dialogKey = useRef(0);
  // The message handler outlives renders; it reads the newest captions here.
  const captionsRef = useRef(captions);
  captionsRef.current = captions;

  const caption = (key: string, fallback: string): string => captions.get(key) ?? fallback;

  const connection = useMemo(() => {
    const url = socketUrl(window.location.hostname, params.packetPort, params.useSSL);
    const pc = computerId();
    return new Connection(url, () => sessionRequest(params.language, params.sitePassword, pc), {
      state: (next) => {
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
            break;
          }
          case 'RingGameLobby':
            setRingGames((list) => applyGameList(list, m));
            break;
          case 'TournamentLobby':
            setTournaments((list) => applyGameList(list, m));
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
            if (dialog.disconnect) setLastWord(dialog.text);
            else setDialogs((list) => [...list, { ...dialog, key: ++dialogKey.current }]);
            break;
          }
        }
      },
    });
  }, [params, root]);

  useEffect(() => connection.start(), [connection]);

  const site = session?.site || document.title;
  const topDialog = dialogs[0];
  return (
    <div class="vl-shell">
      <main class="vl-main">
        {session ? (
          <Lobby
            caption={caption}
            site={site}
            player=""
            sitAndGoTab={isYes(params.raw['sitAndGoTab'])}
            lobbyChat={yes(session.message, 'LobbyChat')}
            ringGames={ringGames}
            tournaments={tournaments}
            logins={logins}
            chat={chat}
            onChat={(text) => connection.send({ Response: 'LobbyChat', Text: text })}
          />
        ) : (
          <div class="vl-loader" aria-hidden="true" />
        )}
      </main>
      <StatusBar state={state} params={params} site={site} lastWord={lastWord} />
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
      {state.phase === 'ready' && topDialog && (
        <MessageDialog
          key={topDialog.key}
          title={topDialog.title || caption('DialogMessage', 'Message')}
          text={topDialog.text}
          okLabel={caption('DialogOK', 'OK')}
          onClose={() => setDialogs((list) => list.slice(1))}
        />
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
      <span class={`vl-status-dot vl-status-${tone}`} aria-hidden="true" />
      <span class="vl-status-text">
        <TextLines text={label} />
      </span>
      {state.phase === 'ready' && <span class="vl-status-session">{state.sessionId}</span>}
    </footer>
  );
}
