// What a tournament table window shows beyond a ring table: the level and
// its clock, the end-break box on a break, the ICM chop box and the chop
// offer with each player's share, the Chips button with the add-on's
// message box, and resigning. The server sends each box's caption; an empty
// caption takes the box away.

import type { ComponentChildren } from 'preact';
import { Button, ConfirmDialog, DialogWindow } from './dialogs';
import { type Incoming, type Json, type OutgoingFields, text, yes } from './messages';
import { countdownText } from './lobby';

type Caption = (key: string, fallback: string) => string;
const yesNo = (b: boolean) => (b ? 'Yes' : 'No');
const strings = (v: Json | undefined): string[] => (Array.isArray(v) ? v.map((x) => (typeof x === 'string' ? x : String(x ?? ''))) : []);

export interface ChopOffer {
  readonly players: readonly string[];
  readonly stacks: readonly string[];
  readonly chops: readonly string[];
  /** The prizes of the places, first place first. */
  readonly payouts: readonly string[];
}

export interface TourneyTableInfo {
  readonly level: number;
  /** This level's and the next one's blinds, "small/big" with "/ante" when there is one. */
  readonly blinds: string;
  readonly nextBlinds: string;
  /** When the level ends (this client's clock), 0 when unknown; while paused, what was left. */
  readonly levelEndsAt: number;
  readonly paused: boolean;
  readonly secondsLeft: number;
  /** When the break under way ends, 0 when none. */
  readonly breakEndsAt: number;
  readonly breakCaption: string;
  readonly chopCaption: string;
  readonly chopOffer: ChopOffer | null;
  /** The player ticked the chop or end-break box (what he sent last). */
  readonly chopTicked: boolean;
  readonly breakTicked: boolean;
  /** A rebuy or the add-on may be asked for now (the Chips button). */
  readonly chipsOpen: boolean;
  /** The add-on's message box waiting for an answer, null when none. */
  readonly addOn: { readonly title: string; readonly text: string } | null;
  /** The tournament lets its players resign (from the window's opening). */
  readonly canResign: boolean;
  /** The tournament opened this window for the player: he was seated here. */
  readonly openedForMe: boolean;
}

export const NO_TOURNEY_TABLE: TourneyTableInfo = {
  level: 0,
  blinds: '',
  nextBlinds: '',
  levelEndsAt: 0,
  paused: false,
  secondsLeft: 0,
  breakEndsAt: 0,
  breakCaption: '',
  chopCaption: '',
  chopOffer: null,
  chopTicked: false,
  breakTicked: false,
  chipsOpen: false,
  addOn: null,
  canResign: false,
  openedForMe: false,
};

/** OpenTable counts only for a tournament table ("Type" "T"). */
export const TOURNEY_TABLE_COMMANDS = new Set(['LevelTimer', 'EndBreak', 'ICMChop', 'ICMChopCalc', 'MessageAddon', 'OpenTable']);

export function reduceTourneyTable(t: TourneyTableInfo, m: Incoming, now: number): TourneyTableInfo {
  switch (m.command) {
    case 'LevelTimer': {
      const seconds = Math.max(0, Number(m.fields['Timer'] ?? 0) || 0);
      const paused = text(m, 'Pause').toLowerCase() === 'yes';
      const breakLeft = Math.max(0, Number(m.fields['Break'] ?? 0) || 0);
      return {
        ...t,
        level: Number(m.fields['Level'] ?? 0) || 0,
        blinds: blindsText(text(m, 'Blinds')),
        nextBlinds: blindsText(text(m, 'Next')),
        secondsLeft: seconds,
        paused,
        levelEndsAt: now + seconds * 1000,
        breakEndsAt: breakLeft > 0 ? now + breakLeft * 1000 : 0,
        chipsOpen: yes(m, 'Chips'),
        // Once the add-on has closed its message box has nothing left to offer.
        addOn: yes(m, 'Chips') ? t.addOn : null,
      };
    }
    case 'MessageAddon':
      return { ...t, chipsOpen: true, addOn: { title: text(m, 'Title'), text: text(m, 'Text') } };
    case 'OpenTable':
      return { ...t, canResign: yes(m, 'CanResign'), openedForMe: yes(m, 'Beep') || t.openedForMe };
    case 'EndBreak': {
      const caption = text(m, 'Caption');
      return { ...t, breakCaption: caption, breakTicked: caption ? t.breakTicked : false };
    }
    case 'ICMChop': {
      const caption = text(m, 'Caption');
      return { ...t, chopCaption: caption, chopTicked: caption ? t.chopTicked : false };
    }
    case 'ICMChopCalc':
      if (text(m, 'Show').toLowerCase() !== 'yes') return { ...t, chopOffer: null };
      return {
        ...t,
        chopOffer: {
          players: strings(m.fields['Players']),
          stacks: strings(m.fields['Stacks']),
          chops: strings(m.fields['Chops']),
          payouts: strings(m.fields['Payouts']),
        },
      };
    default:
      return t;
  }
}

/** "50/100/0" as "50/100", "50/100/10" as it is. */
export function blindsText(raw: string): string {
  return raw.replace(/\/0$/, '');
}

/** The level's time left as text; the paused clock shows what was left. */
export function levelTimeLeft(t: TourneyTableInfo, now: number): string {
  if (t.paused) return countdownText(t.secondsLeft * 1000, 0) || '0:00';
  return countdownText(t.levelEndsAt, now) || '0:00';
}

const base = (table: string, response: string): OutgoingFields => ({ Response: response, Table: table, Type: 'T' });
export const endBreakRequest = (table: string, checked: boolean): OutgoingFields => ({ ...base(table, 'EndBreakRequest'), Checked: yesNo(checked) });
export const chopRequest = (table: string, checked: boolean): OutgoingFields => ({ ...base(table, 'ICMChopRequest'), Checked: yesNo(checked) });
export const chopSelectRequest = (table: string, accept: boolean): OutgoingFields => ({
  ...base(table, 'ICMChopSelect'),
  Select: accept ? 'Accept' : 'Decline',
});
export const resignRequest = (table: string): OutgoingFields => base(table, 'ResignTournament');
/** The Chips button and the add-on's OK: the server takes it as a rebuy or as the add-on, whichever is open. */
export const tourneyChipsRequest = (table: string): OutgoingFields => ({ ...base(table, 'AddChips'), Amount: '', AutoRebuy: 'No' });

/**
 * Whether the player sits at the table: its seats once the table state has
 * named them, until then whether the tournament opened the window for him.
 */
export function seatedHere(seats: readonly { readonly player: string }[], me: number, info: TourneyTableInfo): boolean {
  return seats.some((s) => s.player !== '') ? me > 0 : info.openedForMe;
}

/** The header's buttons of a seated player: Chips while a rebuy or the add-on is open, Resign where allowed. */

// A header button: its icon, and its label beside it where there is room.
function HeadButton(props: { kind: string; label: string; title?: string; onClick: () => void; children: ComponentChildren }) {
  return (
    <button
      type="button"
      class={`vl-button vl-head-button vl-${props.kind}-button`}
      aria-label={props.label}
      title={props.title ?? props.label}
      onClick={props.onClick}
    >
      {props.children}
      <span class="vl-head-label">{props.label}</span>
    </button>
  );
}

export function TourneyHeaderButtons({
  caption,
  info,
  seated,
  onChips,
  onResign,
}: {
  caption: Caption;
  info: TourneyTableInfo;
  seated: boolean;
  onChips: () => void;
  onResign: () => void;
}) {
  if (!seated) return null;
  return (
    <>
      {info.chipsOpen && (
        <HeadButton kind="chips" label={caption('MouseOverChips', 'Chips')} title={caption('TableMenuAddChips', 'Add chips')} onClick={onChips}>
          <ChipsIcon />
        </HeadButton>
      )}
      {info.canResign && (
        <HeadButton kind="resign" label={caption('TableMenuLeaveTourney', 'Resign from tournament')} onClick={onResign}>
          <ResignIcon />
        </HeadButton>
      )}
    </>
  );
}

function ResignIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d="M9 2H3v12h6M6 8h8M11 5l3 3-3 3" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linejoin="round" />
    </svg>
  );
}

function ChipsIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor" stroke-width="1.5" />
      <circle cx="8" cy="8" r="3" fill="none" stroke="currentColor" stroke-width="1.2" stroke-dasharray="2 1.5" />
    </svg>
  );
}

/** The add-on's message box: OK asks for the add-on at this table. */
export function AddOnDialog({
  caption,
  table,
  offer,
  onAnswer,
}: {
  caption: Caption;
  table: string;
  offer: { readonly title: string; readonly text: string };
  onAnswer: (take: boolean) => void;
}) {
  return (
    <ConfirmDialog
      title={`${offer.title || caption('DialogMessage', 'Message')} - ${table}`}
      text={offer.text}
      okLabel={caption('DialogOK', 'OK')}
      cancelLabel={caption('DialogCancel', 'Cancel')}
      onOk={() => onAnswer(true)}
      onCancel={() => onAnswer(false)}
    />
  );
}

/** Resigning asks first: the player's chips are forfeit. */
export function ResignDialog({ caption, table, onAnswer }: { caption: Caption; table: string; onAnswer: (resign: boolean) => void }) {
  return (
    <ConfirmDialog
      title={`${caption('TableMenuLeaveTourney', 'Resign from tournament')} - ${table}`}
      text={caption('MessageConfirmResign', 'Are you sure you want to resign from this tournament?')}
      okLabel={caption('DialogOK', 'OK')}
      cancelLabel={caption('DialogCancel', 'Cancel')}
      onOk={() => onAnswer(true)}
      onCancel={() => onAnswer(false)}
    />
  );
}

/** The strip above a tournament table: level clock and the boxes. */
export function TourneyStrip({
  caption,
  info,
  now,
  seated,
  onBreakBox,
  onChopBox,
}: {
  caption: Caption;
  info: TourneyTableInfo;
  now: number;
  seated: boolean;
  onBreakBox: (checked: boolean) => void;
  onChopBox: (checked: boolean) => void;
}) {
  const level =
    info.level > 0
      ? caption('GameLevelTimer', 'Level %1%: %2% remaining').replace('%1%', String(info.level)).replace('%2%', levelTimeLeft(info, now))
      : '';
  const breakLeft = info.breakEndsAt > 0 ? countdownText(info.breakEndsAt, now) : '';
  if (!level && !info.breakCaption && !info.chopCaption) return null;
  return (
    <div class="vl-tourney-strip" role="status">
      {level && <span class="vl-level-timer">{level}</span>}
      {info.blinds && (
        <span class="vl-level-blinds">
          {caption('LobbyColumnRingStakes', 'Stakes')} {info.blinds}
          {info.nextBlinds && info.nextBlinds !== info.blinds && ` \u2192 ${info.nextBlinds}`}
        </span>
      )}
      {breakLeft && (
        <span class="vl-break-timer">
          {caption('TableMessageBreak', 'Tournament is on break')} {breakLeft}
        </span>
      )}
      {info.breakCaption && (
        <label class="vl-check">
          <input type="checkbox" disabled={!seated} checked={info.breakTicked} onChange={(e) => onBreakBox((e.target as HTMLInputElement).checked)} />
          {info.breakCaption}
        </label>
      )}
      {info.chopCaption && (
        <label class="vl-check">
          <input type="checkbox" disabled={!seated} checked={info.chopTicked} onChange={(e) => onChopBox((e.target as HTMLInputElement).checked)} />
          {info.chopCaption}
        </label>
      )}
    </div>
  );
}

/** The chop offer: each player's stack, his share and the place prizes it replaces. */
export function ChopDialog({
  caption,
  table,
  offer,
  onAnswer,
}: {
  caption: Caption;
  table: string;
  offer: ChopOffer;
  onAnswer: (accept: boolean) => void;
}) {
  return (
    <DialogWindow
      title={`${caption('ChopCaption', 'ICM Chop')} - ${table}`}
      class="vl-chop-dialog"
      onEscape={() => onAnswer(false)}
      footer={
        <>
          <Button label={caption('ChopAccept', 'Accept')} onClick={() => onAnswer(true)} autoFocus />
          <Button label={caption('ChopDecline', 'Decline')} onClick={() => onAnswer(false)} />
        </>
      }
    >
      <table class="vl-grid" aria-label={caption('ChopChop', 'Chop')}>
        <thead>
          <tr>
            <th scope="col">{caption('ChopPlayer', 'Player')}</th>
            <th scope="col" class="vl-num">
              {caption('ChopStack', 'Stack')}
            </th>
            <th scope="col" class="vl-num">
              {caption('ChopChop', 'Chop')}
            </th>
          </tr>
        </thead>
        <tbody>
          {offer.players.map((p, i) => (
            <tr key={p}>
              <td>{p}</td>
              <td class="vl-num">{offer.stacks[i]}</td>
              <td class="vl-num">{offer.chops[i]}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <table class="vl-grid" aria-label={caption('ChopPayout', 'Payout')}>
        <thead>
          <tr>
            <th scope="col">{caption('ChopPlace', 'Place')}</th>
            <th scope="col" class="vl-num">
              {caption('ChopPayout', 'Payout')}
            </th>
          </tr>
        </thead>
        <tbody>
          {offer.payouts.map((p, i) => (
            <tr key={i}>
              <td>{i + 1}</td>
              <td class="vl-num">{p}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </DialogWindow>
  );
}

/** The tournament a table of it belongs to: "Name - Table 3" gives "Name". */
export function tourneyOfTable(table: string): string {
  const at = table.lastIndexOf(' - Table ');
  return at > 0 ? table.slice(0, at) : table;
}

/**
 * The windows to close when the tournament seats the player at `table` (a
 * start or a move): his other tables of the same tournament, which he has
 * left. Keys are "T" + table name.
 */
export function leftTables(openKeys: readonly string[], table: string): string[] {
  const tourney = tourneyOfTable(table);
  return openKeys.filter((k) => k.startsWith('T') && k !== `T${table}` && tourneyOfTable(k.slice(1)) === tourney);
}
