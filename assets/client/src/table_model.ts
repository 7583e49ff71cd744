// One table window's state, built only from the server's table messages: a
// pure reducer (no timers, no sounds, no requests) so that the whole window
// can be redrawn from the state at any moment. The table state message sets
// everything; the hand messages after it change what they name.

import { hashText } from '../../shared/hash';
import { type Incoming, type Json, text } from './messages';

/** Card code 53: a card the viewer may not see. 0: no card. */
export const HIDDEN_CARD = 53;

export interface Seat {
  readonly player: string;
  readonly title: string;
  readonly avatar: number;
  readonly avatarCrc: string;
  readonly level: string;
  readonly realName: string;
  readonly location: string;
  /** The seat's action label (already in the viewer's language), "" for none. */
  readonly action: string;
  readonly chips: number;
  /** Time bank seconds. */
  readonly timeBank: number;
  /** While sitting out: hours:minutes away. */
  readonly away: string;
  readonly bet: number;
  readonly twice: boolean;
  /** Seven card codes; 0 none, 53 face down. */
  readonly cards: readonly number[];
  /** Reserved for a player who is buying in. */
  readonly reserved: boolean;
}

export const EMPTY_SEAT: Seat = {
  player: '',
  title: '',
  avatar: 0,
  avatarCrc: '',
  level: '',
  realName: '',
  location: '',
  action: '',
  chips: 0,
  timeBank: 0,
  away: '',
  bet: 0,
  twice: false,
  cards: [0, 0, 0, 0, 0, 0, 0],
  reserved: false,
};

/** The acting player's choices (the Buttons message). */
export interface Choices {
  readonly buttons: readonly string[];
  readonly preflop: boolean;
  readonly bringIn: number;
  readonly call: number;
  readonly minRaise: number;
  readonly maxRaise: number;
  readonly incRaise: number;
  readonly multiple: number;
  /** Outside fixed limit only; 0 otherwise. */
  readonly bb: number;
  readonly bet: number;
  readonly pot: number;
  readonly timeBank: number;
  /** Outside fixed limit the server sends BB, Bet and Pot. */
  readonly noLimitFigures: boolean;
}

export interface Invitation {
  readonly timer: number;
  readonly minBuyIn: number;
  readonly maxBuyIn: number;
  readonly defBuyIn: number;
  readonly balance: number;
  readonly primary: boolean;
  readonly rathole: boolean;
  /** Client clock (ms) when the invitation arrived, for the countdown. */
  readonly at: number;
}

export interface TableChat {
  readonly key: number;
  readonly player: string;
  readonly title: string;
  readonly text: string;
  readonly color: string;
}

export interface HandHistory {
  readonly hand: string;
  readonly lines: readonly string[];
}

export interface ReplaySeat {
  readonly seat: number;
  readonly name: string;
  readonly stack: number;
  readonly avatar: number;
  readonly cards: readonly number[];
  readonly action: string;
}

export interface ReplayRecord {
  readonly hand: string;
  readonly game: string;
  readonly board: readonly number[];
  readonly board2: readonly number[];
  readonly rabbit: readonly boolean[];
  readonly dealer: number;
  readonly pots: number;
  readonly total: number;
  readonly rake: number;
  readonly seats: readonly ReplaySeat[];
}

export interface Award {
  readonly seat: number;
  readonly amount: number;
  /** "0"/"1" per card: the cards of the winning hand; "" when not given. */
  readonly mask: string;
  readonly board: number;
}

export interface TableState {
  readonly table: string;
  readonly type: string;
  readonly game: string;
  readonly limit: string;
  readonly mix: string;
  readonly graphic: string;
  readonly onColor: string;
  readonly offColor: string;
  readonly primary: boolean;
  readonly straddleAllowed: boolean;
  readonly minChip: number;
  readonly passworded: boolean;
  readonly seats: readonly Seat[];
  readonly dealer: number;
  readonly special: number;
  readonly turn: number;
  readonly straddleLive: boolean;
  readonly runItTwice: boolean;
  readonly shortGame: string;
  readonly pots: readonly number[];
  readonly total: number;
  readonly board: readonly number[];
  readonly board2: readonly number[];
  readonly closed: boolean;
  readonly hand: string;
  readonly banners: { readonly left: string; readonly middle: string; readonly right: string };
  readonly message: string;
  /** Whether the viewer was seated when the personal message came: a seat taken or left makes it stale. */
  readonly messageSeated: boolean;
  readonly infoDesc: string;
  readonly infoLines: readonly string[];
  /** The viewer's own hole cards (unmasked) and the hand they belong to. */
  readonly myCards: readonly number[];
  readonly myHand: string;
  readonly helper: { readonly hi: number; readonly lo: number; readonly sixPlus: boolean } | null;
  readonly choices: Choices | null;
  /** The amount to call the viewer faces while another player acts (NextMove); null when unknown. */
  readonly nextCall: number | null;
  /**
   * The acting seat's clock: seconds left when it was set (at `at`, client
   * ms) out of `total`; `warned` once the table sent the warning.
   */
  readonly timer: {
    readonly seat: number;
    readonly seconds: number;
    readonly total: number;
    readonly warned: boolean;
    readonly at: number;
  } | null;
  /** The turn clock in seconds, read from the information window; 0 while unknown. */
  readonly turnClock: number;
  readonly invitation: Invitation | null;
  readonly sittingOut: boolean;
  readonly capBanner: string;
  readonly mixedChoice: { readonly games: readonly string[]; readonly select: number } | null;
  readonly runTwiceSeats: readonly number[];
  readonly chatSuspended: boolean;
  readonly chat: readonly TableChat[];
  readonly histories: readonly HandHistory[];
  readonly replays: readonly ReplayRecord[];
  readonly players: readonly { readonly player: string; readonly chips: number; readonly net: string }[];
  readonly waiting: readonly string[];
  readonly stats: readonly string[];
  readonly awards: readonly Award[];
  /** Seats that showed their cards in this hand. */
  readonly shown: readonly number[];
  /** The rake taken from this hand's pots so far (the first board's). */
  readonly rake: number;
  /** The key of the last chat line before this hand began: the hand's dealer lines come after it. */
  readonly handChatFrom: number;
}

export function emptyTable(table: string, type: string): TableState {
  return {
    table,
    type,
    game: '',
    limit: '',
    mix: '',
    graphic: '',
    onColor: '',
    offColor: '',
    primary: true,
    straddleAllowed: false,
    minChip: 1,
    passworded: false,
    seats: [],
    dealer: 0,
    special: 0,
    turn: 0,
    straddleLive: false,
    runItTwice: false,
    shortGame: '',
    pots: [],
    total: 0,
    board: [0, 0, 0, 0, 0],
    board2: [0, 0, 0, 0, 0],
    closed: false,
    hand: '',
    banners: { left: '', middle: '', right: '' },
    message: '',
    messageSeated: false,
    infoDesc: '',
    infoLines: [],
    myCards: [],
    myHand: '',
    helper: null,
    choices: null,
    nextCall: null,
    timer: null,
    turnClock: 0,
    invitation: null,
    sittingOut: false,
    capBanner: '',
    mixedChoice: null,
    runTwiceSeats: [],
    chatSuspended: false,
    chat: [],
    histories: [],
    replays: [],
    players: [],
    waiting: [],
    stats: [],
    awards: [],
    shown: [],
    rake: 0,
    handChatFrom: 0,
  };
}

/** What the reducer needs besides the message: the viewer and its login seed. */
export interface ViewerContext {
  readonly player: string;
  readonly seed: string;
  readonly caption: (key: string, fallback: string) => string;
  /** Client clock in ms. */
  readonly now: number;
}

export const TABLE_CHAT_KEPT = 200;
export const HISTORIES_KEPT = 30;
export const REPLAYS_KEPT = 10;

// ---- reading fields ----------------------------------------------------------

export function num(v: Json | undefined): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

const field = (m: Incoming, name: string): number => num(m.fields[name]);
const flag = (m: Incoming, name: string): boolean => text(m, name).toLowerCase() === 'yes';
const str = (v: Json | undefined): string =>
  typeof v === 'string' ? v : typeof v === 'number' || typeof v === 'boolean' ? String(v) : '';

function array(m: Incoming, name: string): readonly Json[] {
  const v = m.fields[name];
  return Array.isArray(v) ? v : [];
}

/** The key of a table window: the type letter followed by the table name. */
export function tableKey(type: string, table: string): string {
  return `${type}${table}`;
}

// ---- cards -------------------------------------------------------------------

const RANK_CHARS = '23456789TJQKA';
const SUIT_CHARS = 'cdhs';

export function cardRank(code: number): number {
  return Math.floor((code - 1) / 4) + 2;
}

export function cardSuit(code: number): number {
  return (code - 1) % 4;
}

export function isFace(code: number): boolean {
  return code >= 1 && code <= 52;
}

export function cardText(code: number): string {
  return isFace(code) ? `${RANK_CHARS[cardRank(code) - 2]}${SUIT_CHARS[cardSuit(code)]}` : '';
}

/** Reads a card text such as "As" or "Td"; 0 for anything else ("??"). */
export function cardFromText(t: string): number {
  const r = RANK_CHARS.indexOf(t.charAt(0).toUpperCase());
  const s = SUIT_CHARS.indexOf(t.charAt(1).toLowerCase());
  return r >= 0 && s >= 0 ? r * 4 + s + 1 : t === '??' ? HIDDEN_CARD : 0;
}

/** Cards run together ("AsKd7h"), two characters each. */
export function cardsFromRun(run: string): number[] {
  const out: number[] = [];
  for (let i = 0; i + 1 < run.length; i += 2) out.push(cardFromText(run.slice(i, i + 2)));
  return out;
}

/**
 * Unmasks the hole cards of an ECards message with the login seed: the key is
 * the SHA-256 of seed + salt, and card i was XORed with its byte i.
 */
export function unmaskCards(seed: string, salt: string, masked: readonly string[]): number[] {
  const key = hashText(seed + salt);
  return masked.map((hex, i) => {
    const value = Number.parseInt(hex, 16);
    const k = Number.parseInt(key.slice(2 * i, 2 * i + 2), 16);
    if (!Number.isFinite(value) || !Number.isFinite(k)) return 0;
    const card = value ^ k;
    return card >= 0 && card <= 52 ? card : 0;
  });
}

/** Unmasks a hand value of a HandHelper message: XOR with the first 32 bits of SHA-256(seed + salt). */
export function unmaskRank(seed: string, salt: string, masked: string): number {
  const value = Number.parseInt(masked, 16);
  if (!Number.isFinite(value)) return 0;
  const key = Number.parseInt(hashText(seed + salt).slice(0, 8), 16);
  return (value ^ key) >>> 0;
}

// ---- hand descriptions -------------------------------------------------------

const RANK_WORDS: readonly (readonly [string, string, string, string])[] = [
  ['CardsAce', 'Ace', 'CardsAces', 'Aces'], // rank 1: the low ace
  ['CardsDeuce', 'Deuce', 'CardsDeuces', 'Deuces'],
  ['CardsThree', 'Three', 'CardsThrees', 'Threes'],
  ['CardsFour', 'Four', 'CardsFours', 'Fours'],
  ['CardsFive', 'Five', 'CardsFives', 'Fives'],
  ['CardsSix', 'Six', 'CardsSixes', 'Sixes'],
  ['CardsSeven', 'Seven', 'CardsSevens', 'Sevens'],
  ['CardsEight', 'Eight', 'CardsEights', 'Eights'],
  ['CardsNine', 'Nine', 'CardsNines', 'Nines'],
  ['CardsTen', 'Ten', 'CardsTens', 'Tens'],
  ['CardsJack', 'Jack', 'CardsJacks', 'Jacks'],
  ['CardsQueen', 'Queen', 'CardsQueens', 'Queens'],
  ['CardsKing', 'King', 'CardsKings', 'Kings'],
  ['CardsAce', 'Ace', 'CardsAces', 'Aces'],
];

/** A high hand value in words, e.g. "a Pair of Aces" or "a Full House, Kings full of Fours". */
export function describeHigh(value: number, sixPlus: boolean, caption: ViewerContext['caption']): string {
  if (value <= 0) return '';
  const r = [4, 3, 2, 1, 0].map((i) => (value >> (4 * i)) & 0xf);
  let category = (value >> 20) & 0xf;
  // In 6+ hold'em a flush (7) beats a full house (6).
  if (sixPlus && (category === 6 || category === 7)) category = category === 6 ? 7 : 6;
  const word = (rank: number, plural: boolean) => {
    const w = RANK_WORDS[Math.max(0, rank - 1)] ?? RANK_WORDS[0]!;
    return plural ? caption(w[2], w[3]) : caption(w[0], w[1]);
  };
  const one = (rank: number) => word(rank, false);
  const many = (rank: number) => word(rank, true);
  const [r1 = 0, r2 = 0, r3 = 0, , r5 = 0] = r;
  switch (category) {
    case 9:
      return value === 0x9edcba
        ? caption('HandRoyalFlush', 'a Royal Flush')
        : caption('HandStraightFlushLong', 'a Straight Flush, %1% to %2%').replace('%1%', one(r5)).replace('%2%', one(r1));
    case 8:
      return caption('HandFourOfAKindLong', 'Four of a Kind, %1% +%2%').replace('%1%', many(r1)).replace('%2%', one(r5));
    case 7:
      return caption('HandFullHouseLong', 'a Full House, %1% full of %2%').replace('%1%', many(r1)).replace('%2%', many(r5));
    case 6:
      return caption('HandFlushLong', 'a Flush, %1% high +%2%').replace('%1%', one(r1)).replace('%2%', one(r2));
    case 5:
      return caption('HandStraightLong', 'a Straight, %1% to %2%').replace('%1%', one(r5)).replace('%2%', one(r1));
    case 4:
      return caption('HandThreeOfAKindLong', 'Three of a Kind, %1% +%2%').replace('%1%', many(r1)).replace('%2%', one(r[3] ?? 0));
    case 3:
      return caption('HandTwoPairLong', 'Two Pair, %1% and %2% +%3%')
        .replace('%1%', many(r1))
        .replace('%2%', many(r3))
        .replace('%3%', one(r5));
    case 2:
      return caption('HandPairShort', 'a Pair of %1%').replace('%1%', many(r1));
    default:
      return caption('HandHighCardShort', 'High Card %1%').replace('%1%', one(r1));
  }
}

/** A low value (digits of ranks, ace = 1) written as "8-6-4-2-A". */
export function describeLow(value: number): string {
  if (value <= 0 || value >= 0xffffff) return '';
  const chars = ' A2345678';
  return [4, 3, 2, 1, 0].map((i) => chars.charAt((value >> (4 * i)) & 0xf)).join('-');
}

// ---- the table state message ---------------------------------------------------

const ACTION_KEYS: readonly (readonly [string, string])[] = [
  ['', ''],
  ['PlayerActionAddOn', 'Add-on'],
  ['PlayerActionAllIn', 'All-in'],
  ['PlayerActionAnte', 'Ante'],
  ['PlayerActionBB', 'Big Blind'],
  ['PlayerActionBet', 'Bet'],
  ['PlayerActionBlind', 'Blind'],
  ['PlayerActionBringIn', 'Bring-in'],
  ['PlayerActionCall', 'Call'],
  ['PlayerActionCheck', 'Check'],
  ['PlayerActionFold', 'Fold'],
  ['PlayerActionRaise', 'Raise'],
  ['PlayerActionRebuy', 'Rebuy'],
  ['PlayerActionReserved', 'Reserved'],
  ['PlayerActionSB', 'Small Blind'],
  ['PlayerActionSBBB', 'SB + BB'],
  ['PlayerActionSit', 'Sitting Out'],
  ['PlayerActionStraddle', 'Straddle'],
  ['PlayerActionWait', 'Waiting'],
];
const ACTION_FOLD = 10;
const ACTION_RESERVED = 13;

function readSeats(m: Incoming, ctx: ViewerContext): Seat[] {
  const count = Math.max(0, Math.min(10, Math.trunc(field(m, 'Seats'))));
  const col = (name: string) => array(m, name);
  const players = col('Player');
  const cards = [1, 2, 3, 4, 5, 6, 7].map((i) => col(`Card${i}`));
  const seats: Seat[] = [];
  for (let i = 0; i < count; i += 1) {
    const player = str(players[i]);
    if (!player) {
      seats.push(EMPTY_SEAT);
      continue;
    }
    const code = Math.trunc(num(col('Action')[i]));
    const [key, fallback] = ACTION_KEYS[code] ?? ['', ''];
    seats.push({
      player,
      title: str(col('Title')[i]),
      avatar: num(col('Avatar')[i]),
      avatarCrc: str(col('AvatarCrc')[i]),
      level: str(col('Level')[i]),
      realName: str(col('RealName')[i]),
      location: str(col('Location')[i]),
      action: key ? ctx.caption(key, fallback) : '',
      chips: num(col('Chips')[i]),
      timeBank: num(col('Time')[i]),
      away: str(col('Away')[i]),
      bet: num(col('Bet')[i]),
      twice: str(col('Twice')[i]).toLowerCase() === 'yes',
      cards: code === ACTION_FOLD ? EMPTY_SEAT.cards : cards.map((c) => Math.trunc(num(c[i]))),
      reserved: code === ACTION_RESERVED,
    });
  }
  return seats;
}

function readBoard(m: Incoming, name: string): number[] {
  const b = array(m, name).map((c) => Math.trunc(num(c)));
  while (b.length < 5) b.push(0);
  return b.slice(0, 5);
}

/** The seat number (1-based) of the viewer, 0 when not seated. */
export function mySeat(state: TableState, player: string): number {
  if (!player) return 0;
  const lower = player.toLowerCase();
  const i = state.seats.findIndex((s) => s.player.toLowerCase() === lower);
  return i + 1;
}

function updateSeat(state: TableState, seat: number, change: (s: Seat) => Seat): TableState {
  if (seat < 1 || seat > state.seats.length) return state;
  const seats = state.seats.slice();
  seats[seat - 1] = change(seats[seat - 1] ?? EMPTY_SEAT);
  return { ...state, seats };
}

function seatAmounts(m: Incoming): { seat: number; amount: number }[] {
  const out: { seat: number; amount: number }[] = [];
  for (const [name, v] of Object.entries(m.fields)) {
    const match = /^Seat(\d+)$/.exec(name);
    if (match) out.push({ seat: Number(match[1]), amount: num(v) });
  }
  return out;
}

function readReplay(data: Json | undefined): ReplayRecord | null {
  let value: Json | undefined = data;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value) as Json;
    } catch {
      return null;
    }
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const r = value;
  const list = (name: string): readonly Json[] => {
    const v = r[name];
    return Array.isArray(v) ? v : [];
  };
  const seats: ReplaySeat[] = [];
  list('Seat').forEach((s, i) => {
    const seat = num(s);
    if (seat <= 0) return;
    seats.push({
      seat,
      name: str(list('Name')[i]),
      stack: num(list('Stack')[i]),
      avatar: num(list('Avatar')[i]),
      cards: cardsFromRun(str(list('Cards')[i])),
      action: str(list('Action')[i]),
    });
  });
  const board = cardsFromRun(str(r['Board']));
  return {
    hand: str(r['Hand']),
    game: str(r['Game']),
    board,
    board2: cardsFromRun(str(r['Board2'])),
    rabbit: list('Rabbit').map((f) => f === true),
    dealer: num(r['Dealer']),
    pots: num(r['Pots']),
    total: num(r['Total']),
    rake: num(r['Rake']),
    seats,
  };
}

let chatKey = 0;

/** Clears what belongs to the hand that ended, when a new one starts. */
function newHand(state: TableState, hand: string): TableState {
  return {
    ...state,
    hand,
    board: [0, 0, 0, 0, 0],
    board2: [0, 0, 0, 0, 0],
    pots: [],
    total: 0,
    seats: state.seats.map((s) => (s.player ? { ...s, bet: 0, cards: EMPTY_SEAT.cards, action: s.action } : s)),
    awards: [],
    shown: [],
    rake: 0,
    handChatFrom: chatKey,
    helper: null,
    choices: null,
    nextCall: null,
    timer: null,
    runTwiceSeats: [],
    myCards: state.myHand === hand ? state.myCards : [],
    myHand: state.myHand === hand ? state.myHand : '',
  };
}

/** The viewer's personal table message, unless a seat taken or left since has made it stale. */
export function personalMessage(state: TableState, player: string): string {
  return (mySeat(state, player) > 0) === state.messageSeated ? state.message : '';
}

/**
 * The dealer's line that tells an award: a line of this hand that names the
 * winner and, in brackets, the amount won ("Bob wins Pot (17.10) with a
 * Pair"). Lines are matched on the figures, whatever the language and the
 * currency's decimals. Empty when the dealer said no such thing.
 */
export function awardLine(state: TableState, award: Award, dealer: string): string {
  const player = state.seats[award.seat - 1]?.player ?? '';
  if (!player) return '';
  for (let i = state.chat.length - 1; i >= 0; i -= 1) {
    const line = state.chat[i];
    if (!line || line.key <= state.handChatFrom) break;
    if (line.player !== dealer || !line.text.includes(player)) continue;
    for (const match of line.text.matchAll(/\(([\d.,\s]+)\)/g)) {
      const figure = Number((match[1] ?? '').replace(/[,\s]/g, ''));
      if (Number.isFinite(figure) && Math.abs(figure - award.amount) < 0.00005) return line.text;
    }
  }
  return '';
}

/** Whether a hand is being played (cards are out). */
export function handRunning(state: TableState): boolean {
  return state.seats.some((s) => s.cards.some((c) => c > 0)) || state.turn > 0;
}

/**
 * The turn clock from the information window's lines: the first value
 * written as the seconds caption ("%1% seconds") is the turn clock's, which
 * comes before the time bank's and the disconnect protection's.
 */
export function turnClockOf(lines: readonly string[], caption: ViewerContext['caption']): number {
  const form = caption('GameSeconds', '%1% seconds');
  const [before = '', after = ''] = form.split('%1%');
  const escape = (t: string) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const pattern = new RegExp(`${escape(before)}(\\d+)${escape(after)}\\s*$`);
  for (const line of lines) {
    const match = pattern.exec(line);
    if (match) return Number(match[1]);
  }
  return 0;
}

function isFoldText(action: string, ctx: ViewerContext): boolean {
  return action !== '' && action === ctx.caption('PlayerActionFold', 'Fold');
}

/** Applies one table message to the window's state. */
export function reduceTable(state: TableState, m: Incoming, ctx: ViewerContext): TableState {
  switch (m.command) {
    case 'OpenTable':
      return {
        ...state,
        game: text(m, 'Game'),
        limit: text(m, 'Limit'),
        mix: text(m, 'Mix'),
        graphic: text(m, 'Graphic'),
        onColor: text(m, 'OnColor'),
        offColor: text(m, 'OffColor'),
        primary: text(m, 'Primary') === '' || flag(m, 'Primary'),
        straddleAllowed: flag(m, 'Straddle'),
        minChip: field(m, 'MinChip') || 1,
        closed: false,
      };
    case 'Table': {
      // A seat held for a player buying in stays marked until chips arrive.
      const seats = readSeats(m, ctx).map((seat, i) => {
        const was = state.seats[i];
        return was?.reserved && was.player === seat.player && seat.chips === 0 && !seat.reserved
          ? { ...seat, reserved: true, action: was.action }
          : seat;
      });
      // The table state shows my down cards face down like everybody's (a
      // reconnect sends it again mid-hand); I still know them.
      const me = mySeat({ ...state, seats }, ctx.player);
      const mine = seats[me - 1];
      if (mine && state.myCards.length > 0) {
        seats[me - 1] = { ...mine, cards: mine.cards.map((c, i) => (c === HIDDEN_CARD && (state.myCards[i] ?? 0) > 0 ? (state.myCards[i] ?? 0) : c)) };
      }
      const pots = array(m, 'Pot').map(num);
      return {
        ...state,
        passworded: flag(m, 'Password'),
        seats,
        dealer: field(m, 'Dealer'),
        special: field(m, 'Special'),
        turn: field(m, 'Turn'),
        straddleLive: flag(m, 'Straddle'),
        runItTwice: flag(m, 'RunItTwice'),
        shortGame: text(m, 'Game'),
        pots,
        total: field(m, 'Total'),
        board: readBoard(m, 'Board'),
        board2: readBoard(m, 'Board2'),
        closed: flag(m, 'Closed'),
        choices: state.turn === field(m, 'Turn') ? state.choices : null,
      };
    }
    case 'TableInfo': {
      const infoLines = array(m, 'Line').map(str);
      return { ...state, infoDesc: text(m, 'Desc'), infoLines, turnClock: turnClockOf(infoLines, ctx.caption) || state.turnClock };
    }
    case 'TableBanners':
      return { ...state, banners: { left: text(m, 'Left'), middle: text(m, 'Middle'), right: text(m, 'Right') } };
    case 'TableMessage':
      return { ...state, message: text(m, 'Text'), messageSeated: mySeat(state, ctx.player) > 0 };
    case 'TableHeader': {
      const hand = text(m, 'Hand');
      // The window's first header only names the hand its table state shows.
      return hand && state.hand && hand !== state.hand ? newHand(state, hand) : { ...state, hand };
    }
    case 'TableGame':
      return { ...state, game: text(m, 'Game'), limit: text(m, 'Limit'), straddleAllowed: flag(m, 'Straddle') };
    case 'TableImage':
      return { ...state, graphic: text(m, 'Graphic') };
    case 'Dealer':
      return { ...state, dealer: field(m, 'Dealer') };
    case 'SpecialSeat':
      return { ...state, special: field(m, 'Seat') };
    case 'HotSeat': {
      const seat = field(m, 'Seat');
      const me = mySeat(state, ctx.player);
      return {
        ...state,
        turn: seat,
        timer: seat > 0 && state.turnClock > 0 ? { seat, seconds: state.turnClock, total: state.turnClock, warned: false, at: ctx.now } : null,
        choices: seat === me ? state.choices : null,
        nextCall: seat === me ? null : state.nextCall,
      };
    }
    case 'TimeLeft':
      return {
        ...state,
        timer: {
          seat: field(m, 'Seat'),
          seconds: field(m, 'Time'),
          total: Math.max(field(m, 'Time'), state.timer?.total ?? 0),
          warned: true,
          at: ctx.now,
        },
      };
    case 'Reserve': {
      const seat = field(m, 'Seat');
      const player = text(m, 'Player');
      return updateSeat(state, seat, (s) =>
        s.player && s.player !== player
          ? s
          : { ...EMPTY_SEAT, ...s, player, reserved: true, action: ctx.caption('PlayerActionReserved', 'Reserved') },
      );
    }
    case 'ActionChips': {
      const seat = field(m, 'Seat');
      const action = text(m, 'Action1');
      const folded = isFoldText(action, ctx);
      return updateSeat(state, seat, (s) => ({
        ...s,
        chips: field(m, 'Chips'),
        action,
        reserved: false,
        cards: folded && !state.shown.includes(seat) ? EMPTY_SEAT.cards : s.cards,
      }));
    }
    case 'Bet': {
      const seat = field(m, 'Seat');
      return updateSeat(state, seat, (s) => ({ ...s, bet: field(m, 'Bet') }));
    }
    case 'Total':
      return { ...state, total: field(m, 'Total') };
    case 'BetCollection': {
      const pot = Math.max(1, field(m, 'Pot'));
      const pots = state.pots.slice();
      while (pots.length < pot) pots.push(0);
      const seats = state.seats.slice();
      for (const { seat, amount } of seatAmounts(m)) {
        pots[pot - 1] = (pots[pot - 1] ?? 0) + amount;
        if (seat >= 1 && seat <= seats.length) {
          const s = seats[seat - 1] ?? EMPTY_SEAT;
          seats[seat - 1] = { ...s, bet: Math.max(0, s.bet - amount) };
        }
      }
      return { ...state, pots, seats };
    }
    case 'PotRake': {
      const pot = Math.max(1, field(m, 'Pot'));
      const pots = state.pots.slice();
      while (pots.length < pot) pots.push(0);
      pots[pot - 1] = field(m, 'Value');
      // Rake sums the pots of one board; the second board's never moves the first's.
      return { ...state, pots, rake: field(m, 'Rake') > 0 && state.board2.every((c) => c === 0) ? field(m, 'Rake') : state.rake };
    }
    case 'PotAward': {
      const pot = field(m, 'Pot');
      const board = field(m, 'Board') || 1;
      const masks = new Map<number, string>();
      for (const [name, v] of Object.entries(m.fields)) {
        const match = /^Mask(\d+)$/.exec(name);
        if (match) masks.set(Number(match[1]), str(v));
      }
      const awards = seatAmounts(m).map(({ seat, amount }) => ({ seat, amount, mask: masks.get(seat) ?? '', board }));
      const pots = state.pots.slice();
      if (pot >= 1 && pot <= pots.length && board === 1) pots[pot - 1] = 0;
      return { ...state, awards: [...state.awards, ...awards], pots, choices: null, turn: 0, timer: null };
    }
    case 'Deal': {
      const dealt = text(m, 'Seats')
        .split(',')
        .map((s) => Number.parseInt(s, 10))
        .filter((n) => Number.isFinite(n));
      const me = mySeat(state, ctx.player);
      const holes = holeCount(state.game);
      const seats = state.seats.slice();
      for (const seat of dealt) {
        if (seat < 1 || seat > seats.length) continue;
        const s = seats[seat - 1] ?? EMPTY_SEAT;
        const cards = [0, 0, 0, 0, 0, 0, 0].map((_, i) => (i < holes ? HIDDEN_CARD : 0));
        seats[seat - 1] = { ...s, cards: seat === me && state.myCards.length ? s.cards : cards };
      }
      return { ...state, seats };
    }
    case 'Cards': {
      const seat = field(m, 'Seat');
      const shownCards = [1, 2, 3, 4, 5, 6, 7].map((i) => field(m, `Card${i}`));
      const showsFace = shownCards.some(isFace);
      // The table shows my down cards face down like everybody's; I know them.
      const mine = seat === mySeat(state, ctx.player) ? state.myCards : [];
      const cards = shownCards.map((c, i) => (c === HIDDEN_CARD && (mine[i] ?? 0) > 0 ? (mine[i] ?? 0) : c));
      return {
        ...updateSeat(state, seat, (s) => ({ ...s, cards })),
        shown: showsFace && !state.shown.includes(seat) ? [...state.shown, seat] : state.shown,
      };
    }
    case 'ECards': {
      // Stud hands carry the seventh (down) card as Card7.
      const masked = [1, 2, 3, 4, 5, 6, 7].filter((i) => i <= 6 || m.fields[`Card${i}`] !== undefined).map((i) => text(m, `Card${i}`));
      const cards = unmaskCards(ctx.seed, text(m, 'Salt'), masked);
      const hand = text(m, 'Hand');
      const me = mySeat(state, ctx.player);
      // Dealt in: a message about waiting to play is moot.
      const next = { ...state, myCards: cards, myHand: hand, message: state.messageSeated ? '' : state.message };
      return updateSeat(next, me, (s) => {
        // Face-up stud cards stay as the table shows them; the rest are the viewer's own.
        const merged = s.cards.map((c, i) => ((cards[i] ?? 0) > 0 ? (cards[i] ?? 0) : c));
        return { ...s, cards: merged };
      });
    }
    case 'HandHelper':
      return {
        ...state,
        helper: {
          hi: unmaskRank(ctx.seed, text(m, 'HSalt'), text(m, 'HRank')),
          lo: unmaskRank(ctx.seed, text(m, 'LSalt'), text(m, 'LRank')),
          sixPlus: flag(m, 'SixPlus'),
        },
      };
    case 'FoldCards': {
      const me = mySeat(state, ctx.player);
      return {
        ...updateSeat(state, me, (s) => ({ ...s, cards: EMPTY_SEAT.cards })),
        myCards: [],
        helper: null,
        choices: null,
      };
    }
    case 'Flop':
    case 'Turn':
    case 'River':
    case 'PreFlop': {
      const stage = field(m, 'Stage') || 1;
      const which = stage === 2 ? 'board2' : 'board';
      const board = state[which].slice();
      for (let i = 1; i <= 5; i += 1) {
        const v = m.fields[`Board${i}`];
        if (v !== undefined) board[i - 1] = num(v);
      }
      return { ...state, [which]: board };
    }
    case 'Street': {
      // Stud: each seat's card of the street (third street's up card to the
      // seventh street's down card), 53 when face down.
      const index = field(m, 'Street') - 1;
      if (index < 2 || index > 6) return state;
      const cards = array(m, 'Cards').map((c) => Math.trunc(num(c)));
      const me = mySeat(state, ctx.player);
      const seats = state.seats.map((s, i) => {
        const card = cards[i] ?? 0;
        if (!s.player || card <= 0) return s;
        // The viewer's own down card stays as its ECards showed it.
        if (i + 1 === me && card === HIDDEN_CARD && isFace(s.cards[index] ?? 0)) return s;
        const next = s.cards.slice();
        next[index] = card;
        return { ...s, cards: next };
      });
      return { ...state, seats };
    }
    case 'Buttons': {
      const buttons = [1, 2, 3, 4].map((i) => text(m, `Button${i}`));
      return {
        ...state,
        nextCall: null,
        choices: {
          buttons,
          preflop: flag(m, 'Preflop'),
          bringIn: field(m, 'BringIn'),
          call: field(m, 'Call'),
          minRaise: field(m, 'MinRaise'),
          maxRaise: field(m, 'MaxRaise'),
          incRaise: field(m, 'IncRaise'),
          multiple: field(m, 'Multiple') || state.minChip || 1,
          bb: field(m, 'BB'),
          bet: field(m, 'Bet'),
          pot: field(m, 'Pot'),
          timeBank: field(m, 'TimeBank'),
          noLimitFigures: m.fields['Pot'] !== undefined,
        },
      };
    }
    case 'NextMove':
      return { ...state, nextCall: field(m, 'Call') };
    case 'Invite':
      return {
        ...state,
        invitation: {
          timer: field(m, 'Timer'),
          minBuyIn: field(m, 'MinBuyIn'),
          maxBuyIn: field(m, 'MaxBuyIn'),
          defBuyIn: field(m, 'DefBuyIn'),
          balance: field(m, 'Balance'),
          primary: flag(m, 'Primary'),
          rathole: flag(m, 'Rathole'),
          at: ctx.now,
        },
      };
    case 'SitOut':
      return { ...state, sittingOut: flag(m, 'Show') };
    case 'TableCapBanner':
      return { ...state, capBanner: text(m, 'Cap') };
    case 'MixedChoice':
      return { ...state, mixedChoice: { games: array(m, 'Games').map(str), select: field(m, 'Select') } };
    case 'RunItTwice':
      return { ...state, runTwiceSeats: array(m, 'Seats').map(num) };
    case 'StraddleLive':
      return { ...state, straddleLive: flag(m, 'Live') };
    case 'SuspendChat':
      return { ...state, chatSuspended: flag(m, 'Suspend') };
    case 'Chat': {
      chatKey += 1;
      const line: TableChat = {
        key: chatKey,
        player: text(m, 'Player'),
        title: text(m, 'Title'),
        text: text(m, 'Text'),
        color: text(m, 'Color'),
      };
      const chat = [...state.chat, line];
      return { ...state, chat: chat.length > TABLE_CHAT_KEPT ? chat.slice(chat.length - TABLE_CHAT_KEPT) : chat };
    }
    case 'History': {
      const hand = text(m, 'Hand');
      const lines = array(m, 'Text').map(str).filter((l) => l !== '');
      if (lines.length === 0) return state;
      const histories = state.histories.slice();
      const last = histories[histories.length - 1];
      if (last && last.hand === hand) histories[histories.length - 1] = { hand, lines: [...last.lines, ...lines] };
      else histories.push({ hand, lines });
      return { ...state, histories: histories.slice(-HISTORIES_KEPT) };
    }
    case 'Replay': {
      const record = readReplay(m.fields['Data']);
      return record ? { ...state, replays: [...state.replays, record].slice(-REPLAYS_KEPT) } : state;
    }
    case 'PlayerInfo': {
      const names = array(m, 'Player').map(str);
      const chips = array(m, 'Chips').map(num);
      const net = array(m, 'Net').map(str);
      return { ...state, players: names.map((player, i) => ({ player, chips: chips[i] ?? 0, net: net[i] ?? '' })) };
    }
    case 'Waiting':
      return { ...state, waiting: array(m, 'Wait').map(str) };
    case 'PlayerStats':
      return { ...state, stats: array(m, 'Line').map(str) };
    case 'Clear':
      // The window forgets the hand and everything of the viewer's seat: its
      // cards, buttons, buy-in dialog, sit-out and cap notes, game pick.
      return {
        ...newHand({ ...state, hand: '' }, ''),
        myCards: [],
        myHand: '',
        turn: 0,
        invitation: null,
        sittingOut: false,
        capBanner: '',
        mixedChoice: null,
      };
    default:
      return state;
  }
}

/** Hole cards dealt face down in a game, from its display name. */
export function holeCount(game: string): number {
  const g = game.toLowerCase();
  if (g.includes('stud') || g.includes('razz')) return 2;
  if (g.includes('omaha-6')) return 6;
  if (g.includes('omaha-5') || g.includes('courchevel')) return 5;
  if (g.includes('omaha')) return 4;
  return 2;
}

/** The commands the reducer takes; the app routes these to the window named by Table and Type. */
export const TABLE_COMMANDS: ReadonlySet<string> = new Set([
  'OpenTable',
  'Table',
  'TableInfo',
  'TableBanners',
  'TableMessage',
  'TableHeader',
  'TableGame',
  'TableImage',
  'Dealer',
  'SpecialSeat',
  'HotSeat',
  'TimeLeft',
  'Reserve',
  'ActionChips',
  'Bet',
  'Total',
  'BetCollection',
  'PotRake',
  'PotAward',
  'Deal',
  'Cards',
  'ECards',
  'HandHelper',
  'FoldCards',
  'Flop',
  'Turn',
  'River',
  'PreFlop',
  'Street',
  'Buttons',
  'NextMove',
  'Invite',
  'SitOut',
  'TableCapBanner',
  'MixedChoice',
  'RunItTwice',
  'StraddleLive',
  'SuspendChat',
  'Chat',
  'History',
  'Replay',
  'PlayerInfo',
  'Waiting',
  'PlayerStats',
  'Clear',
  'LevelTimer',
  'Rules6Holdem',
  'EndBreak',
  'ICMChop',
]);

// ---- amounts -------------------------------------------------------------------

/** An amount as the server writes it: up to four decimals, no trailing zeros. */
export function formatChips(n: number): string {
  const fixed = (Math.round(n * 10000) / 10000).toFixed(4);
  return fixed.replace(/\.?0+$/, '');
}

/** Rounds an amount down to a multiple of the smallest chip. */
export function toChip(n: number, multiple: number): number {
  if (!(multiple > 0)) return n;
  return Math.round(Math.floor(n / multiple + 1e-9) * multiple * 10000) / 10000;
}

/**
 * The raise-to total of a pot-fraction shortcut: the call plus the fraction of
 * the pot after calling, on top of the player's bet; kept within the limits.
 */
export function potRaiseTo(c: Choices, fraction: number): number {
  const raw = c.bet + c.call + fraction * (c.pot + c.call);
  return clampRaise(c, toChip(raw, c.multiple));
}

export function clampRaise(c: Choices, amount: number): number {
  if (!Number.isFinite(amount)) return c.minRaise;
  return Math.min(c.maxRaise, Math.max(c.minRaise, amount));
}

/** Whether the choices include a bet or raise with a range (slider and shortcuts). */
export function canRaise(c: Choices): boolean {
  return (c.buttons[2] === 'Bet' || c.buttons[2] === 'Raise') && c.maxRaise > 0;
}
