// A table window: the felt with its seats, cards, bets, pots and board; the
// player's controls; and the tabs of chat, hand history, information, players,
// statistics and replay. Everything drawn comes from the window's TableState;
// everything the player does goes out as a table request.

import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Avatar, Card, Chips } from './cards_view';
import { Button, DialogWindow, TextLines } from './dialogs';
import { type Caption, ChatInput, InfoLines, colorStyle, useStickToBottom } from './lobby_view';
import type { OutgoingFields } from './messages';
import { ReplayViewer } from './replay_view';
import { isMuted, setMuted } from './sounds';
import { ActionBar, BuyInDialog, AddChipsDialog, MixedChoiceDialog } from './table_controls';
import { type Seat, type TableState, awardLine, describeHigh, describeLow, formatChips, handRunning, mySeat, personalMessage } from './table_model';
import { requestSeat, tableChatRequest } from './table_requests';

export interface TableWindowProps {
  state: TableState;
  player: string;
  caption: Caption;
  send: (fields: OutgoingFields) => boolean;
  /** Changes made here before the server answers (a clicked button hides the buttons). */
  update: (change: (s: TableState) => TableState) => void;
  onClose: () => void;
  /** The window the keyboard shortcuts act on. */
  active: boolean;
  /** The password typed for this table, sent with seat requests. */
  password: string;
  /** The table's big blind from the lobby list (buy-ins are counted in it); 0 when unknown. */
  bigBlind?: number;
  /** What a tournament table adds below the header (level clock, boxes). */
  extra?: ComponentChildren;
  /** What a tournament table adds to the header (its Chips and Resign buttons). */
  headerExtra?: ComponentChildren;
}

type SideTab = 'chat' | 'history' | 'info' | 'players' | 'stats' | 'replay';

/** Seat measures in em of the felt's font: plate width, plate height, card space above. */
export const SEAT_EM = { landscape: { w: 9, h: 4, above: 2 }, portrait: { w: 7.2, h: 3.9, above: 2.6 } };

/**
 * Seat centres around the felt, in per cent of the felt box: spread evenly
 * along a stadium inside the felt (kept half a seat from its edges), the
 * viewer's seat (or seat 1) at the bottom centre and the others clockwise.
 */
export function seatPositions(
  count: number,
  bottomSeat: number,
  felt: { w: number; h: number },
  seat: { w: number; h: number; above: number },
): { x: number; y: number }[] {
  const left = seat.w / 2;
  const right = felt.w - seat.w / 2;
  const top = seat.above + seat.h / 2;
  const bottom = felt.h - seat.h / 2;
  const cx = (left + right) / 2;
  const cy = (top + bottom) / 2;
  const r = Math.max(0, Math.min(right - left, bottom - top) / 2);
  const sx = Math.max(0, (right - left) / 2 - r);
  const sy = Math.max(0, (bottom - top) / 2 - r);
  // The path from the bottom centre, clockwise on screen: straight pieces and quarter arcs.
  type Piece = { len: number; at: (t: number) => [number, number] };
  const line = (x0: number, y0: number, x1: number, y1: number): Piece => ({
    len: Math.hypot(x1 - x0, y1 - y0),
    at: (t) => [x0 + (x1 - x0) * t, y0 + (y1 - y0) * t],
  });
  const arc = (ax: number, ay: number, from: number): Piece => ({
    len: (Math.PI / 2) * r,
    at: (t) => {
      const a = from + (t * Math.PI) / 2;
      return [ax + r * Math.cos(a), ay + r * Math.sin(a)];
    },
  });
  const pieces: Piece[] = [
    line(cx, bottom, cx - sx, bottom),
    arc(cx - sx, cy + sy, Math.PI / 2),
    line(left, cy + sy, left, cy - sy),
    arc(cx - sx, cy - sy, Math.PI),
    line(cx - sx, top, cx + sx, top),
    arc(cx + sx, cy - sy, (3 * Math.PI) / 2),
    line(right, cy - sy, right, cy + sy),
    arc(cx + sx, cy + sy, 0),
    line(cx + sx, bottom, cx, bottom),
  ];
  const total = pieces.reduce((a, p) => a + p.len, 0);
  const out: { x: number; y: number }[] = [];
  for (let i = 0; i < count; i += 1) {
    const step = (i - (bottomSeat - 1) + count) % count;
    let d = (step * total) / count;
    let point: [number, number] = [cx, bottom];
    for (const p of pieces) {
      if (d <= p.len || p === pieces[pieces.length - 1]) {
        point = p.at(p.len > 0 ? Math.min(1, d / p.len) : 0);
        break;
      }
      d -= p.len;
    }
    out.push({ x: (point[0] / felt.w) * 100, y: (point[1] / felt.h) * 100 });
  }
  return out;
}

function useNow(intervalMs: number, running: boolean): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (!running) return undefined;
    // A clock that starts now: the value kept from when it last ran is stale.
    setNow(Date.now());
    const id = window.setInterval(() => setNow(Date.now()), intervalMs);
    return () => window.clearInterval(id);
  }, [intervalMs, running]);
  return now;
}

export function TableWindow(props: TableWindowProps) {
  const { state, player, caption, send } = props;
  const ref = { table: state.table, type: state.type };
  const me = mySeat(state, player);
  const [tab, setTab] = useState<SideTab>('chat');
  // On a narrow window the side tabs are a drawer over the felt.
  const [drawer, setDrawer] = useState(false);
  // The last chat line seen with the drawer open: players' lines after it mark the drawer's handle.
  const [seenChat, setSeenChat] = useState(0);
  const lastChat = state.chat.length > 0 ? state.chat[state.chat.length - 1].key : 0;
  useEffect(() => {
    if (drawer) setSeenChat(lastChat);
  }, [drawer, lastChat]);
  const [portrait, setPortrait] = useState(false);
  const [feltSize, setFeltSize] = useState<{ w: number; h: number } | null>(null);
  const [addChips, setAddChips] = useState(false);
  const [muted, setMute] = useState(isMuted());
  const felt = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = felt.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => {
      const box = el.parentElement?.getBoundingClientRect();
      if (!box || box.width <= 0 || box.height <= 0) return;
      const tall = box.width < 560 || box.height > box.width * 1.1;
      setPortrait(tall);
      setFeltSize(fitFelt(box.width, box.height, tall));
    });
    observer.observe(el.parentElement ?? el);
    return () => observer.disconnect();
  }, []);

  const box = feltSize ?? { w: 800, h: 450 };
  const font = feltFont(box.w, portrait);
  const em = portrait ? SEAT_EM.portrait : SEAT_EM.landscape;
  const positions = seatPositions(state.seats.length, me || 1, box, { w: em.w * font, h: em.h * font, above: em.above * font });
  const winners = new Set(state.awards.map((a) => a.seat));
  const pot = useRef<HTMLDivElement>(null);
  const flights = useChipFlights(state, positions, felt, pot);
  const seated = me > 0;
  const canSit = !seated && player !== '' && !state.closed;
  const timerRunning = state.timer !== null || state.invitation !== null;
  const now = useNow(250, timerRunning);
  const bankTarget = state.choices && state.choices.timeBank > 0;

  const helper = state.helper
    ? [describeHigh(state.helper.hi, state.helper.sixPlus, caption), describeLow(state.helper.lo)].filter(Boolean).join('  ·  ')
    : '';
  const potTotal = state.pots.reduce((a, b) => a + b, 0);
  const dealerName = caption('ReservedDealer', 'Dealer');
  const unreadChat = !drawer && state.chat.some((c) => c.key > seenChat && c.player !== player && c.player !== dealerName && c.player !== caption('ReservedSystem', 'System'));
  const awardTexts = [...new Set(state.awards.map((a) => awardLine(state, a, dealerName)).filter(Boolean))];
  const graphic = state.graphic && !portrait ? `url("Image?Name=${encodeURIComponent(state.graphic)}")` : undefined;

  return (
    <section
      class={`vl-table${portrait ? ' vl-table-portrait' : ''}`}
      aria-label={`${caption('TableCaptionTable', 'Table')} ${state.table}`}
      data-table={state.table}
    >
      <header class="vl-table-head">
        <span class="vl-table-name">{state.table}</span>
        <span class="vl-table-banner">{state.banners.left || state.game}</span>
        <span class="vl-table-banner vl-table-stakes">{state.banners.right}</span>
        <span class="vl-table-hand">{state.hand && `${caption('TableMenuHeaderHand', 'Hand')} #${state.hand}`}</span>
        {props.headerExtra}
        <button
          type="button"
          class="vl-icon-button"
          aria-pressed={muted}
          title={muted ? 'Sound off' : 'Sound on'}
          aria-label={muted ? 'Sound off' : 'Sound on'}
          onClick={() => {
            setMuted(!muted);
            setMute(!muted);
          }}
        >
          <SpeakerIcon muted={muted} />
        </button>
        <button
          type="button"
          class="vl-icon-button vl-drawer-toggle"
          aria-expanded={drawer}
          aria-label={unreadChat ? 'Chat and more, new chat' : 'Chat and more'}
          data-unread={unreadChat ? 'yes' : undefined}
          title={caption('InfoChat', 'Chat')}
          onClick={() => setDrawer(!drawer)}
        >
          <ChatIcon />
        </button>
        <button type="button" class="vl-icon-button" aria-label={`Close ${state.table}`} title="Close" onClick={props.onClose}>
          ×
        </button>
      </header>
      {props.extra}
      <div class="vl-table-body">
        <div class="vl-felt-box">
          <div
            class="vl-felt"
            ref={felt}
            style={{
              backgroundImage: graphic,
              color: state.onColor || undefined,
              width: feltSize ? `${feltSize.w}px` : undefined,
              height: feltSize ? `${feltSize.h}px` : undefined,
              fontSize: feltSize ? `${font}px` : undefined,
            }}
            data-graphic={graphic ? 'yes' : 'no'}
          >
            {/* The middle banner tells why no hand is dealt; a running hand makes it moot. */}
            {state.banners.middle && !handRunning(state) && <div class="vl-felt-banner">{state.banners.middle}</div>}
            <div class="vl-board-area">
              <div class="vl-pot" role="group" aria-label="Pot" ref={pot}>
                {potTotal > 0 && (
                  <>
                    <span class="vl-pot-label">{caption('DealerPot', 'Pot')}</span>{' '}
                    <span class="vl-pot-amount">{formatChips(potTotal)}</span>
                  </>
                )}
                {state.pots.filter((p) => p > 0).length > 1 && (
                  <span class="vl-side-pots">
                    {state.pots.map((p, i) => (p > 0 ? <Chips key={i} amount={p} /> : null))}
                  </span>
                )}
              </div>
              <Board cards={state.board} label="Board" winMask={winMaskFor(state, 1)} />
              {state.board2.some((c) => c > 0) && <Board cards={state.board2} label="Second board" winMask={winMaskFor(state, 2)} />}
              {awardTexts.length > 0 ? (
                // The hand is decided: what was won and with what, in the dealer's words.
                <div class="vl-award-lines" aria-live="polite">
                  {awardTexts.map((t, i) => (
                    <p key={i} class="vl-award-line">
                      {t}
                    </p>
                  ))}
                </div>
              ) : (
                state.total > 0 &&
                state.awards.length === 0 && (
                  <div class="vl-total">
                    {caption('TableCaptionTotal', 'Total')}: <span class="vl-total-amount">{formatChips(state.total)}</span>
                    {state.rake > 0 && (
                      <span class="vl-rake">
                        {' · '}
                        {caption('TableCaptionRake', 'Rake')}: <span class="vl-rake-amount">{formatChips(state.rake)}</span>
                      </span>
                    )}
                  </div>
                )
              )}
            </div>
            {flights.map((f) => (
              <span
                key={f.id}
                class="vl-chip-flight"
                aria-hidden="true"
                data-kind={f.kind}
                style={{ left: `${f.from.x}%`, top: `${f.from.y}%`, '--vl-to-x': `${f.to.x}%`, '--vl-to-y': `${f.to.y}%` }}
              >
                <span class="vl-chip-pile">
                  {[0, 1, 2].map((i) => (
                    <span key={i} class="vl-chip" style={{ bottom: `${i * 3}px`, backgroundPositionX: `${((i + f.id) % 14) * (100 / 13)}%` }} />
                  ))}
                </span>
              </span>
            ))}
            {state.seats.map((seat, i) => {
              const n = i + 1;
              const pos = positions[i] ?? { x: 50, y: 50 };
              return (
                <SeatView
                  key={n}
                  n={n}
                  seat={seat}
                  pos={pos}
                  mine={n === me}
                  hot={state.turn === n}
                  dealer={state.dealer === n}
                  chooser={state.special === n}
                  dealerOffset={((em.w / 2 + 1.1) * font * 100) / box.w}
                  winner={winners.has(n)}
                  award={state.awards.filter((a) => a.seat === n).reduce((a, b) => a + b.amount, 0)}
                  winMask={state.awards.find((a) => a.seat === n)?.mask ?? ''}
                  clock={state.timer && state.timer.seat === n ? clockOf(state.timer, now) : null}
                  canSit={canSit}
                  caption={caption}
                  onSit={() => send(requestSeat(ref, n, props.password))}
                />
              );
            })}
          </div>
        </div>
        <div class="vl-table-controls">
          {helper && (
            <div class="vl-hand-helper" aria-live="polite">
              {caption('HandHelper', 'Hand')}: <span class="vl-hand-helper-text">{helper}</span>
            </div>
          )}
          {personalMessage(state, player) && <div class="vl-table-message">{personalMessage(state, player)}</div>}
          {state.capBanner && <div class="vl-table-message">{state.capBanner}</div>}
          <ActionBar
            state={state}
            me={me}
            caption={caption}
            send={send}
            update={props.update}
            active={props.active}
            timeBank={bankTarget ? state.choices?.timeBank ?? 0 : 0}
            onAddChips={() => setAddChips(true)}
          />
        </div>
        <SidePanel
          state={state}
          tab={tab}
          onTab={setTab}
          caption={caption}
          canChat={player !== '' && !state.chatSuspended}
          send={send}
          open={drawer}
          onClose={() => setDrawer(false)}
        />
      </div>
      {state.invitation && (
        <BuyInDialog
          table={state.table}
          invitation={state.invitation}
          now={now}
          bigBlind={props.bigBlind ?? 0}
          caption={caption}
          send={send}
          tableRef={ref}
          onDone={() => props.update((s) => ({ ...s, invitation: null }))}
        />
      )}
      {addChips && <AddChipsDialog caption={caption} send={send} tableRef={ref} onDone={() => setAddChips(false)} />}
      {state.mixedChoice && (
        <MixedChoiceDialog
          caption={caption}
          choice={state.mixedChoice}
          send={send}
          tableRef={ref}
          onDone={() => props.update((s) => ({ ...s, mixedChoice: null }))}
        />
      )}
    </section>
  );
}

/** Where a seat's bet sits, in per cent of the felt: between the seat and the middle of the table. */
export function betPosition(pos: { x: number; y: number }): { x: number; y: number } {
  return { x: 50 + (pos.x - 50) * 0.55, y: 50 + (pos.y - 50) * 0.52 };
}

interface ChipFlight {
  readonly id: number;
  readonly kind: 'collect' | 'award';
  readonly from: { x: number; y: number };
  readonly to: { x: number; y: number };
}

/** How long a flight lasts; the stylesheet's animation runs as long. */
const FLIGHT_MS = 450;
let flightId = 0;

/**
 * Chips in flight for the last change of the table: bets gathered into the
 * pot slide from each bet to the pot, and each award slides from the pot to
 * its winner. Only drawn: the felt shows the new amounts at once, and input
 * is never held for a flight.
 */
function useChipFlights(
  state: TableState,
  positions: readonly { x: number; y: number }[],
  felt: { current: HTMLDivElement | null },
  pot: { current: HTMLDivElement | null },
): readonly ChipFlight[] {
  const [flights, setFlights] = useState<readonly ChipFlight[]>([]);
  const before = useRef<TableState>(state);
  const timers = useRef(new Set<number>());
  useEffect(() => () => timers.current.forEach((t) => window.clearTimeout(t)), []);
  useEffect(() => {
    const prev = before.current;
    before.current = state;
    if (prev === state || prev.table !== state.table) return;
    const potAt = centreIn(pot.current, felt.current) ?? { x: 50, y: 35 };
    const added: ChipFlight[] = [];
    const potsGrew = state.pots.reduce((a, b) => a + b, 0) > prev.pots.reduce((a, b) => a + b, 0);
    if (potsGrew) {
      state.seats.forEach((s, i) => {
        const was = prev.seats[i];
        if (!was || was.player !== s.player || !(was.bet > s.bet)) return;
        flightId += 1;
        added.push({ id: flightId, kind: 'collect', from: betPosition(positions[i] ?? { x: 50, y: 50 }), to: potAt });
      });
    }
    for (const award of state.awards.slice(prev.awards.length)) {
      if (!(award.amount > 0)) continue;
      flightId += 1;
      added.push({ id: flightId, kind: 'award', from: potAt, to: positions[award.seat - 1] ?? { x: 50, y: 50 } });
    }
    if (added.length === 0) return;
    const ids = new Set(added.map((f) => f.id));
    setFlights((list) => [...list, ...added]);
    const timer = window.setTimeout(() => {
      timers.current.delete(timer);
      setFlights((list) => list.filter((f) => !ids.has(f.id)));
    }, FLIGHT_MS + 100);
    timers.current.add(timer);
  }, [state]);
  return flights;
}

/** The centre of an element in per cent of the felt's box. */
function centreIn(el: HTMLElement | null, box: HTMLElement | null): { x: number; y: number } | null {
  if (!el || !box) return null;
  const a = el.getBoundingClientRect();
  const b = box.getBoundingClientRect();
  if (b.width <= 0 || b.height <= 0 || a.width <= 0) return null;
  return { x: ((a.left + a.width / 2 - b.left) / b.width) * 100, y: ((a.top + a.height / 2 - b.top) / b.height) * 100 };
}

/** The felt's size in its box: wide and low on a landscape screen, taller on a phone. */
export function fitFelt(width: number, height: number, portrait: boolean): { w: number; h: number } {
  // A phone held upright stretches the felt down its screen, up to an oval of 0.6.
  const ratio = portrait ? Math.min(0.82, Math.max(0.6, width / Math.max(1, height))) : 1.8;
  let w = width;
  let h = w / ratio;
  if (h > height) {
    h = height;
    w = h * ratio;
  }
  return { w: Math.floor(w), h: Math.floor(h) };
}

/** The felt's font size, which every seat, card and chip measure follows. */
export function feltFont(width: number, portrait: boolean): number {
  const size = portrait ? width / 30 : width / 62;
  return Math.max(9, Math.min(portrait ? 13 : 16, size));
}

/** What the acting seat's clock shows at `now`: whole seconds left and the share of the turn left. */
function clockOf(timer: NonNullable<TableState['timer']>, now: number): { left: number; share: number; warned: boolean } {
  const left = Math.max(0, timer.seconds - (now - timer.at) / 1000);
  return { left: Math.ceil(left), share: timer.total > 0 ? Math.min(1, left / timer.total) : 0, warned: timer.warned };
}

function SpeakerIcon({ muted }: { muted: boolean }) {
  return (
    <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
      <path d="M2 6h3l4-3v10l-4-3H2z" fill="currentColor" />
      {muted ? (
        <path d="M11 5l4 6M15 5l-4 6" stroke="currentColor" stroke-width="1.5" />
      ) : (
        <path d="M11 5.5a3.5 3.5 0 0 1 0 5M12.5 3.5a6 6 0 0 1 0 9" stroke="currentColor" stroke-width="1.3" fill="none" />
      )}
    </svg>
  );
}

function ChatIcon() {
  return (
    <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
      <path d="M2 3h12v8H7l-3 3v-3H2z" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linejoin="round" />
    </svg>
  );
}

function winMaskFor(state: TableState, board: number): string {
  // The board part (first five characters) of the winners' masks, combined.
  let out = '';
  for (const a of state.awards) {
    if (a.board !== board || a.mask.length < 5) continue;
    out = [0, 1, 2, 3, 4].map((i) => (a.mask[i] === '1' || out[i] === '1' ? '1' : '0')).join('');
  }
  return out;
}

function Board({ cards, label, winMask }: { cards: readonly number[]; label: string; winMask: string }) {
  if (!cards.some((c) => c > 0)) return <div class="vl-board vl-board-empty" role="group" aria-label={label} />;
  return (
    <div class="vl-board" role="group" aria-label={label}>
      {cards.map((c, i) => (
        <Card key={i} code={c} win={winMask[i] === '1'} dim={winMask !== '' && winMask[i] !== '1'} />
      ))}
    </div>
  );
}

interface SeatViewProps {
  n: number;
  seat: Seat;
  pos: { x: number; y: number };
  mine: boolean;
  hot: boolean;
  dealer: boolean;
  /** The seat picks the game of a dealer's choice table. */
  chooser: boolean;
  /** How far beside the seat's centre the dealer button sits, in per cent of the felt's width. */
  dealerOffset: number;
  winner: boolean;
  award: number;
  winMask: string;
  clock: { left: number; share: number; warned: boolean } | null;
  canSit: boolean;
  caption: Caption;
  onSit: () => void;
}

function SeatView(p: SeatViewProps) {
  const { n, seat, pos, caption } = p;
  const betAt = betPosition(pos);
  const bet = { left: `${betAt.x}%`, top: `${betAt.y}%` };
  // The dealer button sits beside the plate, on the side towards the middle.
  const dealer = { left: `${pos.x + (pos.x <= 50.5 ? 1 : -1) * p.dealerOffset}%`, top: `${pos.y - (pos.y - 50) * 0.15}%` };
  const style = { left: `${pos.x}%`, top: `${pos.y}%` };
  if (!seat.player) {
    return (
      <div class="vl-seat vl-seat-empty" style={style} data-seat={n}>
        {p.canSit ? (
          <button type="button" class="vl-seat-sit" onClick={p.onSit} aria-label={`${caption('MouseOverSeat', 'Seat')} ${n}`}>
            {caption('MouseOverSeat', 'Seat')} {n}
          </button>
        ) : (
          <span class="vl-seat-open">{n}</span>
        )}
      </div>
    );
  }
  // A hole-card mask follows the five board characters (flop games), or the board positions (stud).
  const holeMask = p.winMask.length > 5 ? p.winMask.slice(5) : '';
  const cards = seat.cards.filter((c) => c > 0);
  const cls = [
    'vl-seat',
    p.mine ? 'vl-seat-mine' : '',
    p.hot ? 'vl-seat-hot' : '',
    p.winner ? 'vl-seat-winner' : '',
    seat.reserved ? 'vl-seat-reserved' : '',
    seat.away ? 'vl-seat-away' : '',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <>
      <div class={cls} style={style} data-seat={n} aria-label={`${caption('MouseOverSeat', 'Seat')} ${n}: ${seat.player}`}>
        {cards.length > 0 && (
          <div class={`vl-seat-cards vl-seat-cards-${Math.min(cards.length, 7)}`} aria-label={`${seat.player} cards`}>
            {seat.cards.map((c, i) =>
              c > 0 ? <Card key={i} code={c} win={holeMask[i] === '1'} dim={holeMask !== '' && holeMask[i] !== '1'} /> : null,
            )}
          </div>
        )}
        <div class="vl-seat-plate" title={[seat.title, seat.location, seat.away ? `${caption('MouseOverAway', 'Away')} ${seat.away}` : ''].filter(Boolean).join(' · ') || undefined}>
          <Avatar avatar={seat.avatar} />
          <div class="vl-seat-text">
            <span class="vl-seat-name">{seat.player}</span>
            <span class="vl-seat-chips">{seat.reserved ? '' : formatChips(seat.chips)}</span>
            <span class="vl-seat-action">{p.winner && p.award > 0 ? `+${formatChips(p.award)}` : seat.action}</span>
          </div>
          {p.chooser && (
            <span class="vl-seat-chooser" title={caption('GamePlayersChoice', "Player's Choice")} aria-label={caption('GamePlayersChoice', "Player's Choice")}>
              ★
            </span>
          )}
          {p.clock && (
            <span class="vl-seat-clock" aria-hidden="true">
              <span class="vl-seat-clock-left" style={{ width: `${p.clock.share * 100}%` }} />
            </span>
          )}
          {p.clock && (p.clock.warned || p.clock.left <= 10) && (
            <span class="vl-seat-timer" role="timer" aria-label={`${p.clock.left} seconds`}>
              {p.clock.left}
            </span>
          )}
        </div>
      </div>
      {seat.bet > 0 && (
        <div class="vl-bet" style={bet} data-seat={n}>
          <Chips amount={seat.bet} label={`${seat.player} bets`} />
        </div>
      )}
      {p.dealer && (
        <div class="vl-dealer-button" style={dealer} aria-label="Dealer button" title="Dealer">
          D
        </div>
      )}
    </>
  );
}

interface SidePanelProps {
  state: TableState;
  tab: SideTab;
  onTab: (tab: SideTab) => void;
  caption: Caption;
  canChat: boolean;
  send: (fields: OutgoingFields) => boolean;
  /** Shown as the drawer (narrow windows only; a wide one always shows the panel). */
  open: boolean;
  onClose: () => void;
}

function SidePanel({ state, tab, onTab, caption, canChat, send, open, onClose }: SidePanelProps) {
  const tabs: { id: SideTab; label: string }[] = [
    { id: 'chat', label: caption('InfoChat', 'Chat') },
    { id: 'history', label: caption('InfoHistory', 'History') },
    { id: 'info', label: caption('InfoGeneral', 'General') },
    { id: 'players', label: caption('LobbyCaptionPlayers', 'Players') },
    { id: 'stats', label: caption('InfoStats', 'Stats') },
    { id: 'replay', label: caption('TableMenuReplay', 'Hand replay') },
  ];
  return (
    <aside class={`vl-table-side${open ? ' vl-table-side-open' : ''}`}>
      <div class="vl-side-head">
        <div class="vl-tabs vl-table-tabs" role="tablist">
          {tabs.map((t) => (
            <button key={t.id} type="button" role="tab" class="vl-tab" aria-selected={t.id === tab} onClick={() => onTab(t.id)}>
              {t.label}
            </button>
          ))}
        </div>
        <button type="button" class="vl-icon-button vl-drawer-close" aria-label="Close chat and more" title="Close" onClick={onClose}>
          ×
        </button>
      </div>
      <div class="vl-table-tab" role="tabpanel" aria-label={tabs.find((t) => t.id === tab)?.label}>
        {tab === 'chat' && <TableChatView state={state} caption={caption} canChat={canChat} onChat={(t) => send(tableChatRequest(state, t))} />}
        {tab === 'history' && <HistoryView state={state} />}
        {tab === 'info' && (
          <div class="vl-table-info">
            {state.infoDesc && <p>{state.infoDesc}</p>}
            <InfoLines lines={state.infoLines} />
          </div>
        )}
        {tab === 'players' && <PlayersView state={state} caption={caption} />}
        {tab === 'stats' && <InfoLines lines={state.stats} />}
        {tab === 'replay' && <ReplayViewer state={state} caption={caption} />}
      </div>
    </aside>
  );
}

// Whether the table chats show the dealer's lines: this browser's choice, kept for every table.
const DEALER_CHOICE = 'vl.chat.dealer';
function readDealerChoice(): boolean {
  try {
    return window.localStorage.getItem(DEALER_CHOICE) !== 'hide';
  } catch {
    return true;
  }
}
function saveDealerChoice(shown: boolean) {
  try {
    window.localStorage.setItem(DEALER_CHOICE, shown ? 'show' : 'hide');
  } catch {
    // A browser that keeps nothing shows them again next time.
  }
}

function TableChatView({
  state,
  caption,
  canChat,
  onChat,
}: {
  state: TableState;
  caption: Caption;
  canChat: boolean;
  onChat: (text: string) => void;
}) {
  const [dealerShown, setDealerShown] = useState(readDealerChoice);
  const dealer = caption('ReservedDealer', 'Dealer');
  const lines = dealerShown ? state.chat : state.chat.filter((line) => line.player !== dealer);
  const log = useStickToBottom(lines);
  return (
    <div class="vl-table-chat">
      <label class="vl-chat-filter">
        <input
          type="checkbox"
          checked={dealerShown}
          onChange={(e) => {
            const shown = (e.target as HTMLInputElement).checked;
            setDealerShown(shown);
            saveDealerChoice(shown);
          }}
        />
        <span>{caption('ChatDealerLines', 'Dealer lines')}</span>
      </label>
      <div class="vl-chat-lines" role="log" ref={log}>
        {lines.map((line) => (
          <p key={line.key} class="vl-chat-line">
            {line.player && (
              <span class="vl-chat-player" style={colorStyle(line.color)}>
                {line.title ? `${line.player} (${line.title})` : line.player}:{' '}
              </span>
            )}
            <span class="vl-chat-text">
              <TextLines text={line.text} />
            </span>
          </p>
        ))}
      </div>
      <ChatInput
        label={caption('TableButtonChat', 'Chat')}
        placeholder={caption('TableCaptionChatText', 'Type chat here')}
        canChat={canChat}
        onChat={onChat}
      />
    </div>
  );
}

function HistoryView({ state }: { state: TableState }) {
  const log = useStickToBottom(state.histories);
  return (
    <div class="vl-history" role="log" ref={log}>
      {state.histories.map((h) => (
        <div key={h.hand} class="vl-history-hand" data-hand={h.hand}>
          {h.lines.map((line, i) => (
            <p key={i} class="vl-history-line">
              {line}
            </p>
          ))}
        </div>
      ))}
    </div>
  );
}

function PlayersView({ state, caption }: { state: TableState; caption: Caption }) {
  return (
    <div class="vl-table-players">
      <table class="vl-grid">
        <thead>
          <tr>
            <th scope="col">{caption('LobbyColumnLoginsPlayer', 'Player')}</th>
            <th scope="col" class="vl-num">
              {caption('MouseOverChips', 'Chips')}
            </th>
            <th scope="col" class="vl-num">
              Net
            </th>
          </tr>
        </thead>
        <tbody>
          {state.players.map((p) => (
            <tr key={p.player}>
              <td>{p.player}</td>
              <td class="vl-num">{formatChips(p.chips)}</td>
              <td class="vl-num">{p.net}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {state.waiting.length > 0 && (
        <>
          <h3 class="vl-panel-title">{caption('LobbyColumnRingWaiting', 'Waiting')}</h3>
          <ol class="vl-waiting-list">
            {state.waiting.map((w) => (
              <li key={w}>{w}</li>
            ))}
          </ol>
        </>
      )}
    </div>
  );
}

/** A password prompt for a private table or seat. */
export function PasswordDialog({
  caption,
  table,
  onOk,
  onCancel,
}: {
  caption: Caption;
  table: string;
  onOk: (password: string) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState('');
  return (
    <DialogWindow
      title={`${caption('PasswordTitle', 'Password')} - ${table}`}
      onSubmit={() => onOk(value)}
      onEscape={onCancel}
      footer={
        <>
          <Button type="submit" label={caption('DialogOK', 'OK')} />
          <Button label={caption('DialogCancel', 'Cancel')} onClick={onCancel} />
        </>
      }
    >
      <label class="vl-field">
        <span class="vl-field-label">{caption('PasswordPrompt', 'Enter the table password')}</span>
        <input class="vl-input" type="password" value={value} autoFocus onInput={(e) => setValue((e.target as HTMLInputElement).value)} />
      </label>
    </DialogWindow>
  );
}
