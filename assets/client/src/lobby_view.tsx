// The lobby window: the game lists on their tabs with the selected game's
// summary, the players logged in, and the lobby chat. Every caption comes
// from the Language message; names, locations and chat lines are players'
// texts and are only ever shown as text.

import { readableOn } from './theme';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ChatLine, GameList, LobbyRow, Logins, RingFilter, RingSort, RingSortKey } from './lobby';
import { NO_RING_FILTER, ringRows } from './lobby';
import { rowId } from './lobby';
import type { Json } from './messages';
import type { LobbyTab } from './preferences';
import { formatChips } from './table_model';
import type { LobbyDetails } from './table_windows';

/** The ring game tab's actions on the selected game, and what the server said about it. */
export interface RingActions {
  readonly details: LobbyDetails;
  /** Table keys ("R" + name) where the player sits or waits. */
  readonly sitting: ReadonlySet<string>;
  readonly waiting: ReadonlySet<string>;
  onSelect(table: string): void;
  onOpen(table: string): void;
  /** Opens the table and asks for its first free seat (logged-in players only). */
  onSit?: ((table: string) => void) | undefined;
  onJoinWaiting(table: string): void;
  onLeaveWaiting(table: string): void;
  /** Asks for the start code of a waiting game that has one (logged-in players only). */
  onStartCode?: ((table: string) => void) | undefined;
}

export type Caption = (key: string, fallback: string) => string;

type TabId = LobbyTab;

interface Column {
  readonly caption: [string, string];
  readonly value: (row: LobbyRow, caption: Caption) => string;
  readonly numeric?: boolean;
  /** What the column sorts by when its heading is clicked (ring games). */
  readonly sort?: RingSortKey;
  /** A figure left out on a phone, where the row must fit the screen's width. */
  readonly wide?: boolean;
}

/** A column's cell class: numbers right-aligned, the figures a phone drops marked. */
function columnClass(c: Column): string | undefined {
  const names = [c.numeric ? 'vl-num' : '', c.wide ? 'vl-col-wide' : ''].filter(Boolean).join(' ');
  return names || undefined;
}

function cell(v: Json | undefined): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return '';
}

const col = (row: LobbyRow, name: string) => cell(row[name]);
const pair = (a: string, b: string, sep: string) => (a && b ? `${a}${sep}${b}` : a || b);

/**
 * The stakes of a ring game row: blinds or bets, with the ante after them
 * when there is one. 6+ hold'em has no blinds (the server sends 0/0): its
 * ante is its stake.
 */
export function stakesText(row: LobbyRow, caption: Caption): string {
  const lo = col(row, 'StakesLo');
  const hi = col(row, 'StakesHi');
  const ante = col(row, 'Ante');
  const hasAnte = ante !== '' && Number(ante) > 0;
  const blinds = Number(lo) > 0 || Number(hi) > 0;
  if (!blinds && hasAnte) return `${caption('PlayerActionAnte', 'Ante')} ${ante}`;
  return hasAnte ? `${pair(lo, hi, '/')}/${ante}` : pair(lo, hi, '/');
}

const RING_COLUMNS: readonly Column[] = [
  { caption: ['LobbyColumnRingID', 'Table'], value: (r) => col(r, 'ID'), sort: 'ID' },
  { caption: ['LobbyColumnRingGame', 'Game'], value: (r) => col(r, 'Game'), sort: 'Game' },
  { caption: ['LobbyColumnRingStakes', 'Stakes'], value: stakesText, sort: 'Stakes' },
  { caption: ['LobbyColumnRingBuyIn', 'Buy-in'], value: (r) => pair(col(r, 'BuyinMin'), col(r, 'BuyinMax'), ' - '), sort: 'Buyin' },
  // Seats taken of the table's seats.
  { caption: ['LobbyColumnRingPlay', 'Plrs'], value: (r) => `${col(r, 'Players')}/${col(r, 'Seats')}`, numeric: true, sort: 'Seats' },
  { caption: ['LobbyColumnRingAvgPot', 'Avg Pot'], value: (r) => col(r, 'AvgPot'), numeric: true, sort: 'AvgPot', wide: true },
  { caption: ['LobbyColumnRingHands', 'Hands/h'], value: (r) => col(r, 'HandsHour'), numeric: true, sort: 'HandsHour', wide: true },
  { caption: ['LobbyColumnRingWait', 'Wait'], value: (r) => col(r, 'Waiting'), numeric: true, sort: 'Waiting', wide: true },
];

const TOURNEY_COLUMNS: readonly Column[] = [
  { caption: ['LobbyColumnTrnyID', 'Tournament'], value: (r) => col(r, 'ID') },
  { caption: ['LobbyColumnTrnyGame', 'Game'], value: (r) => col(r, 'Game') },
  { caption: ['LobbyColumnTrnyBuyIn', 'Buy-in'], value: (r) => pair(col(r, 'Buyin'), col(r, 'EntryFee'), ' + ') },
  { caption: ['LobbyColumnTrnyTS', 'T/S'], value: (r) => col(r, 'TS'), wide: true },
  { caption: ['LobbyColumnTrnyReg', 'Reg'], value: (r) => col(r, 'Reg'), numeric: true },
  { caption: ['LobbyColumnTrnyStarts', 'Starts'], value: (r) => col(r, 'Starts') },
];

const SNG_COLUMNS: readonly Column[] = [
  { caption: ['LobbyColumnSnGID', 'Sit & Go'], value: (r) => col(r, 'ID') },
  ...TOURNEY_COLUMNS.slice(1, 5),
];

const isSnG = (row: LobbyRow) => col(row, 'SnG').toLowerCase() === 'yes';

/**
 * The ring rows with the selected table's seat count taken from its players
 * list: that list comes the moment a player sits down or leaves, the row
 * update up to a second later, and the two are shown side by side.
 */
export function withListedPlayers(rows: readonly LobbyRow[], details: LobbyDetails | undefined): readonly LobbyRow[] {
  if (!details || !details.listed || details.type !== 'R') return rows;
  return rows.map((r) => (rowId(r) === details.table ? { ...r, Players: details.players.length } : r));
}

export interface LobbyProps {
  caption: Caption;
  site: string;
  player: string;
  sitAndGoTab: boolean;
  lobbyChat: boolean;
  ringGames: GameList;
  tournaments: GameList;
  logins: Logins;
  chat: readonly ChatLine[];
  onChat: (text: string) => void;
  /** The tab shown, and the player's choice of another. */
  tab: LobbyTab;
  onTab: (tab: LobbyTab) => void;
  /** The account area of the header: the player, the balance and the login buttons. */
  accountBar?: ComponentChildren;
  /** The header's search button and help menu. */
  tools?: ComponentChildren;
  /** Asks the server for every list afresh. */
  onRefresh?: (() => void) | undefined;
  /** Opens the private note on a player of the logins list (logged-in players only). */
  onPlayerNote?: ((player: string) => void) | undefined;
  ring?: RingActions;
}

export function Lobby(props: LobbyProps) {
  const { caption, site, player, sitAndGoTab, tab } = props;
  const [selected, setSelected] = useState<Record<TabId, string>>({ ring: '', tourney: '', sng: '' });
  const [ringFilter, setRingFilter] = useState<RingFilter>(NO_RING_FILTER);
  const [ringSort, setRingSort] = useState<RingSort | null>(null);

  const tabs: { id: TabId; label: string }[] = [
    { id: 'ring', label: caption('LobbyCaptionRingGames', 'Ring Games') },
    { id: 'tourney', label: caption('LobbyCaptionTournaments', 'Tournaments') },
  ];
  if (sitAndGoTab) tabs.push({ id: 'sng', label: caption('LobbyCaptionSitnGos', "Sit & Go's") });
  const current = tabs.some((t) => t.id === tab) ? tab : 'ring';

  let rows: readonly LobbyRow[];
  let columns: readonly Column[];
  let none: string;
  if (current === 'ring') {
    rows = ringRows(withListedPlayers(props.ringGames.rows, props.ring?.details), ringFilter, ringSort);
    columns = RING_COLUMNS;
    none = caption('LobbyCaptionNoRingGame', 'No ring game selected');
  } else if (current === 'sng') {
    rows = props.tournaments.rows.filter(isSnG);
    columns = SNG_COLUMNS;
    none = caption('LobbyCaptionNoSitnGo', 'No sit & go selected');
  } else {
    rows = sitAndGoTab ? props.tournaments.rows.filter((r) => !isSnG(r)) : props.tournaments.rows;
    columns = TOURNEY_COLUMNS;
    none = caption('LobbyCaptionNoTournament', 'No tournament selected');
  }
  const chosen = rows.find((r) => rowId(r) === selected[current]);
  const title = player
    ? caption('LobbyCaptionTitleLogged', 'Lobby - logged in as %1%').replace('%1%', player)
    : caption('LobbyCaptionTitle', 'Lobby');

  return (
    <div class="vl-lobby">
      <header class="vl-lobby-head">
        <h1 class="vl-lobby-title">{title}</h1>
        <span class="vl-lobby-site">{site}</span>
        {props.tools}
        {props.accountBar}
      </header>
      <div class="vl-lobby-body">
        <section class="vl-games" aria-label={caption('ArrangeLobby', 'Lobby')}>
          <div class="vl-games-bar">
            <div class="vl-tabs" role="tablist">
              {tabs.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  role="tab"
                  class="vl-tab"
                  aria-selected={t.id === current}
                  onClick={() => t.id !== current && props.onTab(t.id)}
                >
                  {t.label}
                </button>
              ))}
            </div>
            {props.onRefresh && (
              // The lobby has no refresh caption of its own; the table menu's is the same word.
              <button type="button" class="vl-button vl-refresh" onClick={props.onRefresh}>
                {caption('TableMenuRefresh', 'Refresh')}
              </button>
            )}
          </div>
          <div class="vl-tab-panel" role="tabpanel" aria-label={tabs.find((t) => t.id === current)?.label}>
            {current === 'ring' && <RingFilters caption={caption} filter={ringFilter} onFilter={setRingFilter} />}
            <GameTable
              sort={current === 'ring' ? ringSort : null}
              onSort={current === 'ring' ? setRingSort : undefined}
              columns={columns}
              rows={rows}
              caption={caption}
              selected={selected[current]}
              onSelect={(id) => {
                setSelected({ ...selected, [current]: id });
                if (current === 'ring') props.ring?.onSelect(id);
              }}
              onOpen={current === 'ring' && props.ring ? props.ring.onOpen : undefined}
            />
          </div>
          <div class="vl-game-info">
            {chosen && current === 'ring' && props.ring ? (
              <RingGameInfo caption={caption} row={chosen} columns={columns} ring={props.ring} player={player} />
            ) : chosen ? (
              <dl>
                {columns.map((c) => (
                  <div key={c.caption[0]} class="vl-game-info-row">
                    <dt>{caption(c.caption[0], c.caption[1])}</dt>
                    <dd>{c.value(chosen, caption)}</dd>
                  </div>
                ))}
              </dl>
            ) : (
              <p class="vl-empty">{none}</p>
            )}
          </div>
        </section>
        <aside class="vl-side">
          <LoginsPanel caption={caption} logins={props.logins} onPlayerNote={props.onPlayerNote} />
          <ChatPanel
            caption={caption}
            lines={props.chat}
            canChat={props.lobbyChat && player !== ''}
            onChat={props.onChat}
          />
        </aside>
      </div>
    </div>
  );
}

function RingGameInfo({
  caption,
  row,
  columns,
  ring,
  player,
}: {
  caption: Caption;
  row: LobbyRow;
  columns: readonly Column[];
  ring: RingActions;
  player: string;
}) {
  const id = rowId(row);
  const key = `R${id}`;
  const d = ring.details.table === id ? ring.details : null;
  const waiting = ring.waiting.has(key);
  const seated = ring.sitting.has(key);
  const seats = Number(col(row, 'Seats')) || 0;
  // The row already counts what the selection's list shows (withListedPlayers).
  const taken = Number(col(row, 'Players')) || 0;
  const canSit = player !== '' && !seated && ring.onSit !== undefined && taken < seats;
  return (
    <div class="vl-ring-info" aria-label={`${id} information`}>
      <div class="vl-ring-info-actions">
        {canSit && (
          <button type="button" class="vl-button vl-button-main" onClick={() => ring.onSit?.(id)}>
            {caption('LobbyButtonRingSit', 'Take a seat')}
          </button>
        )}
        <button type="button" class="vl-button" onClick={() => ring.onOpen(id)}>
          {seated ? caption('LobbyButtonRingOpen', 'Open table') : caption('LobbyButtonRingObserve', 'Observe')}
        </button>
        {player && !seated && (
          <button type="button" class="vl-button" onClick={() => (waiting ? ring.onLeaveWaiting(id) : ring.onJoinWaiting(id))}>
            {waiting ? caption('LobbyButtonRingUnjoin', 'Unjoin Waiting List') : caption('LobbyButtonRingJoin', 'Join Waiting List')}
          </button>
        )}
        {player && ring.onStartCode && col(row, 'StartCode').toLowerCase() === 'yes' && (
          <button type="button" class="vl-button" onClick={() => ring.onStartCode?.(id)}>
            {caption('LobbyMenuOptionsStart', 'Start code')}
          </button>
        )}
      </div>
      {d && d.infoLines.length > 0 ? (
        <InfoLines lines={d.infoLines} />
      ) : (
        <dl>
          {columns.map((c) => (
            <div key={c.caption[0]} class="vl-game-info-row">
              <dt>{caption(c.caption[0], c.caption[1])}</dt>
              <dd>{c.value(row, caption)}</dd>
            </div>
          ))}
        </dl>
      )}
      {d && (
        <div class="vl-ring-info-lists">
          <table class="vl-grid" aria-label={caption('LobbyCaptionPlayers', 'Players')}>
            <thead>
              <tr>
                <th scope="col">{caption('LobbyColumnRingPlayer', 'Player')}</th>
                <th scope="col" class="vl-num">
                  {caption('LobbyColumnRingChips', 'Chips')}
                </th>
              </tr>
            </thead>
            <tbody>
              {d.players.map((p) => (
                <tr key={p.player}>
                  <td>{p.player}</td>
                  <td class="vl-num">{formatChips(p.chips)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <table class="vl-grid" aria-label={caption('LobbyColumnRingWaiting', 'Waiting')}>
            <thead>
              <tr>
                <th scope="col">{caption('LobbyColumnRingWaiting', 'Waiting')}</th>
              </tr>
            </thead>
            <tbody>
              {d.waiting.map((w) => (
                <tr key={w}>
                  <td>{w}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

/**
 * One line of a table's information window: the server aligns its values in
 * a column with blanks (two at least); a line that starts with blanks
 * belongs to the heading above it.
 */
export function infoPair(line: string): { label: string; value: string; sub: boolean } {
  const sub = /^\s/.test(line);
  const trimmed = line.trim();
  const gap = /\s{2,}/.exec(trimmed);
  if (!gap) return { label: trimmed, value: '', sub };
  return { label: trimmed.slice(0, gap.index), value: trimmed.slice(gap.index + gap[0].length), sub };
}

/** A table's information lines as labels and values, in the page's own font. */
export function InfoLines({ lines }: { lines: readonly string[] }) {
  return (
    <dl class="vl-info-lines vl-info-pairs">
      {lines.map((line, i) => {
        const { label, value, sub } = infoPair(line);
        return (
          <div key={i} class={`vl-info-pair${sub ? ' vl-info-sub' : ''}${value === '' ? ' vl-info-head' : ''}`}>
            <dt>{label}</dt>
            {value !== '' && <dd>{value}</dd>}
          </div>
        );
      })}
    </dl>
  );
}

interface GameTableProps {
  columns: readonly Column[];
  rows: readonly LobbyRow[];
  caption: Caption;
  selected: string;
  onSelect: (id: string) => void;
  onOpen?: ((id: string) => void) | undefined;
  sort?: RingSort | null;
  onSort?: ((sort: RingSort | null) => void) | undefined;
}

/** The next sort after a click on a column: ascending, descending, then the server's order. */
function nextSort(sort: RingSort | null, key: RingSortKey): RingSort | null {
  if (!sort || sort.key !== key) return { key, descending: false };
  return sort.descending ? null : { key, descending: true };
}

function GameTable({ columns, rows, caption, selected, onSelect, onOpen, sort, onSort }: GameTableProps) {
  return (
    <div class="vl-list">
      <table class="vl-grid">
        <thead>
          <tr>
            {columns.map((c) => {
              const label = caption(c.caption[0], c.caption[1]);
              const key = onSort ? c.sort : undefined;
              const order = !key ? undefined : sort?.key === key ? (sort.descending ? 'descending' : 'ascending') : 'none';
              return (
                <th key={c.caption[0]} class={columnClass(c)} scope="col" aria-sort={order}>
                  {key && onSort ? (
                    <button type="button" class="vl-sort" onClick={() => onSort(nextSort(sort ?? null, key))}>
                      {label}
                      {order === 'ascending' ? ' \u25b2' : order === 'descending' ? ' \u25bc' : ''}
                    </button>
                  ) : (
                    label
                  )}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const id = rowId(row);
            return (
              <tr
                key={id}
                aria-selected={id === selected}
                title={onOpen ? caption('LobbyHintOpen', 'Double-click to open the table') : undefined}
                onClick={() => onSelect(id)}
                onDblClick={onOpen ? () => onOpen(id) : undefined}
              >
                {columns.map((c) => (
                  <td key={c.caption[0]} class={columnClass(c)}>
                    {c.value(row, caption)}
                  </td>
                ))}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

const FAMILIES: readonly [RingFilter['family'], string, string][] = [
  ['', 'LobbyFilterAllGames', 'All games'],
  ['holdem', 'LobbyFilterHoldem', "Hold'em"],
  ['omaha', 'LobbyFilterOmaha', 'Omaha'],
  ['courchevel', 'LobbyFilterCourchevel', 'Courchevel'],
  ['stud', 'LobbyFilterStud', 'Stud & Razz'],
  ['mixed', 'LobbyFilterMixed', 'Mixed'],
];
const LIMITS: readonly [RingFilter['limit'], string, string][] = [
  ['', 'LobbyFilterAllLimits', 'All limits'],
  ['fixed', 'LobbyFilterFixed', 'Limit'],
  ['pot', 'LobbyFilterPot', 'Pot limit'],
  ['no', 'LobbyFilterNo', 'No limit'],
  ['cap', 'LobbyFilterCap', 'Cap limit'],
];
const CURRENCIES: readonly [RingFilter['currency'], string, string][] = [
  ['', 'LobbyFilterAllCurrencies', 'Both currencies'],
  ['primary', 'LobbyFilterPrimary', 'Primary'],
  ['secondary', 'LobbyFilterSecondary', 'Secondary'],
];

/** The ring game tab's filters: game family, betting structure and currency. */
function RingFilters({
  caption,
  filter,
  onFilter,
}: {
  caption: Caption;
  filter: RingFilter;
  onFilter: (f: RingFilter) => void;
}) {
  const select = <K extends keyof RingFilter>(
    name: K,
    label: [string, string],
    choices: readonly [RingFilter[K], string, string][],
  ) => (
    <select
      class="vl-input vl-filter"
      aria-label={caption(label[0], label[1])}
      value={filter[name]}
      onChange={(e) => onFilter({ ...filter, [name]: (e.target as HTMLSelectElement).value as RingFilter[K] })}
    >
      {choices.map(([value, key, fallback]) => (
        <option key={value} value={value}>
          {caption(key, fallback)}
        </option>
      ))}
    </select>
  );
  return (
    <div class="vl-filters">
      {select('family', ['LobbyFilterGame', 'Game family'], FAMILIES)}
      {select('limit', ['LobbyFilterLimit', 'Limit'], LIMITS)}
      {select('currency', ['LobbyFilterCurrency', 'Currency'], CURRENCIES)}
    </div>
  );
}

function LoginsPanel({
  caption,
  logins,
  onPlayerNote,
}: {
  caption: Caption;
  logins: Logins;
  onPlayerNote?: ((player: string) => void) | undefined;
}) {
  return (
    <section class="vl-panel vl-logins" aria-label={caption('LobbyCaptionLogins', 'Logins')}>
      <h2 class="vl-panel-title">
        {caption('LobbyCaptionLogins', 'Logins')}
        <span class="vl-count">{logins.total}</span>
      </h2>
      <div class="vl-list">
        <table class="vl-grid">
          <thead>
            <tr>
              <th scope="col">{caption('LobbyColumnLoginsPlayer', 'Player')}</th>
              <th scope="col">{caption('LobbyColumnLoginsLocation', 'Location')}</th>
              <th scope="col">{caption('LobbyColumnLoginsTime', 'Time')}</th>
              {onPlayerNote && <th scope="col">{caption('NoteNote', 'Note')}</th>}
            </tr>
          </thead>
          <tbody>
            {logins.entries.map((e) => (
              <tr key={e.player} title={e.realName || undefined}>
                <td>{e.player}</td>
                <td>{e.location}</td>
                <td>{e.login.slice(11, 16)}</td>
                {onPlayerNote && (
                  <td>
                    <button
                      type="button"
                      class="vl-link"
                      aria-label={`${caption('NoteEdit', 'Edit')} ${caption('NoteNote', 'Note')}: ${e.player}`}
                      onClick={() => onPlayerNote(e.player)}
                    >
                      {caption('NoteEdit', 'Edit')}
                    </button>
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

interface ChatPanelProps {
  caption: Caption;
  lines: readonly ChatLine[];
  canChat: boolean;
  onChat: (text: string) => void;
}

function ChatPanel({ caption, lines, canChat, onChat }: ChatPanelProps) {
  const log = useStickToBottom(lines);
  return (
    <section class="vl-panel vl-chat" aria-label={caption('LobbyCaptionChat', 'Lobby Chat')}>
      <h2 class="vl-panel-title">{caption('LobbyCaptionChat', 'Lobby Chat')}</h2>
      <div class="vl-chat-lines" role="log" ref={log}>
        {lines.map((line) => (
          <p key={line.key} class="vl-chat-line">
            <span class="vl-chat-player" style={colorStyle(line.color)}>
              {line.title ? `${line.player} (${line.title})` : line.player}:
            </span>{' '}
            <span class="vl-chat-text">{line.text}</span>
          </p>
        ))}
      </div>
      <ChatInput label={caption('LobbyCaptionChat', 'Lobby Chat')} canChat={canChat} onChat={onChat} />
    </section>
  );
}

/** A scrolling box that follows its newest line; `dep` changes when lines arrive. */
export function useStickToBottom<T>(dep: T) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [dep]);
  return ref;
}

/** The line a chat is typed into; Enter sends the trimmed text (250 characters at most). */
export function ChatInput({
  label,
  placeholder,
  canChat,
  onChat,
}: {
  label: string;
  placeholder?: string;
  canChat: boolean;
  onChat: (text: string) => void;
}) {
  const [draft, setDraft] = useState('');
  return (
    <form
      class="vl-chat-form"
      onSubmit={(event) => {
        event.preventDefault();
        const text = draft.trim();
        if (!text || !canChat) return;
        onChat(text);
        setDraft('');
      }}
    >
      <input
        class="vl-input"
        type="text"
        maxLength={250}
        value={draft}
        disabled={!canChat}
        placeholder={placeholder}
        aria-label={label}
        onInput={(e) => setDraft((e.target as HTMLInputElement).value)}
      />
    </form>
  );
}

/** Chat colours come from settings and accounts; only plain colours are used. */
export function colorStyle(color: string): { color: string } | undefined {
  if (!/^#[0-9a-fA-F]{3,8}$/.test(color)) return undefined;
  // Names sit on the list background; a colour too faint on it is adjusted.
  const root = document.getElementById('vl_client');
  const background = root ? getComputedStyle(root).getPropertyValue('--vl-list') : '';
  return { color: readableOn(color, background) };
}
