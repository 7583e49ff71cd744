// The player's controls at a table: the betting buttons with the bet slider
// and amount box, the pot shortcuts, the pre-action boxes that act as soon as
// the turn comes, the seat options (sit out, straddle, run it twice), and the
// buy-in, add-chips and dealer's-choice dialogs.

import { useEffect, useState } from 'preact/hooks';
import { Button, DialogWindow } from './dialogs';
import type { Caption } from './lobby_view';
import type { OutgoingFields } from './messages';
import {
  type Choices,
  type Invitation,
  type TableState,
  canRaise,
  clampRaise,
  formatChips,
  potRaiseTo,
  toChip,
} from './table_model';
import {
  type TableRef,
  addChipsRequest,
  buttonRequest,
  leaveSeatRequest,
  mixedChoiceRequest,
  rsvpRequest,
  runItTwiceRequest,
  sitOutRequest,
  straddleRequest,
} from './table_requests';

type Send = (fields: OutgoingFields) => boolean;

/** Captions of the buttons the server may offer, by the button's wire name. */
const BUTTON_CAPTIONS: Readonly<Record<string, readonly [string, string]>> = {
  Fold: ['TableButtonFold', 'Fold'],
  Check: ['TableButtonCheck', 'Check'],
  Call: ['TableButtonCall', 'Call'],
  Bring: ['TableButtonBring', 'Bring In'],
  Bet: ['TableButtonBet', 'Bet'],
  Raise: ['TableButtonRaise', 'Raise'],
  Time: ['TableButtonTime', 'Time'],
  Wait: ['TableButtonWait', 'Wait for BB'],
  Ready: ['TableButtonReady', 'Ready'],
  Start: ['TableButtonStart', 'Start'],
  Muck: ['TableButtonMuck', 'Muck'],
  Show: ['TableButtonShow', 'Show'],
  Leave: ['TableButtonLeave', 'Leave'],
  Rebuy: ['ChipsRebuy', 'Rebuy'],
  Sitout: ['TableButtonSitout', 'Sit Out'],
  'Add Chips': ['TableButtonAddChips', 'Add Chips'],
  Once: ['TableButtonOnce', 'Run Once'],
  Twice: ['TableButtonTwice', 'Run Twice'],
};

export function buttonCaption(caption: Caption, name: string): string {
  const c = BUTTON_CAPTIONS[name];
  return c ? caption(c[0], c[1]) : name;
}

type PreAction = '' | 'checkFold' | 'call' | 'callAny' | 'check';

export interface ActionBarProps {
  state: TableState;
  me: number;
  caption: Caption;
  send: Send;
  update: (change: (s: TableState) => TableState) => void;
  active: boolean;
  timeBank: number;
  onAddChips: () => void;
}

export function ActionBar(props: ActionBarProps) {
  const { state, me, caption, send } = props;
  const ref: TableRef = { table: state.table, type: state.type };
  const choices = state.turn === me || isSpecial(state.choices) ? state.choices : null;
  const [amount, setAmount] = useState(0);
  const [typed, setTyped] = useState('');
  const [pre, setPre] = useState<PreAction>('');
  const [preCall, setPreCall] = useState(0);
  const [sitHand, setSitHand] = useState(false);
  const [sitBlind, setSitBlind] = useState(false);
  const [straddle, setStraddle] = useState(false);
  const [twice, setTwice] = useState(false);

  // A new decision starts the slider at the minimum raise.
  useEffect(() => {
    if (choices) {
      setAmount(choices.minRaise);
      setTyped(formatChips(choices.minRaise));
    }
  }, [choices]);

  const act = (button: string, value = 0) => {
    if (send(buttonRequest(ref, button, value))) props.update((s) => ({ ...s, choices: null }));
  };

  // A pre-action ticked while waiting acts as soon as the turn comes.
  useEffect(() => {
    if (!choices || !pre || isSpecial(choices)) return;
    const [, second] = choices.buttons;
    const chosen = pre;
    setPre('');
    if (chosen === 'checkFold') act(second === 'Check' ? 'Check' : 'Fold');
    else if (chosen === 'check' && second === 'Check') act('Check');
    else if (chosen === 'callAny' && (second === 'Call' || second === 'Check')) act(second, choices.call);
    else if (chosen === 'call' && second === 'Call' && choices.call === preCall) act('Call', choices.call);
    else if (chosen === 'call' && second === 'Check' && preCall === 0) act('Check');
  }, [choices]);

  // A changed amount to call cancels a "call this much" box.
  useEffect(() => {
    if (pre === 'call' && state.nextCall !== null && state.nextCall !== preCall) setPre('');
  }, [state.nextCall]);

  // New hand: pre-actions reset.
  useEffect(() => setPre(''), [state.hand]);

  const raising = choices && canRaise(choices) ? choices : null;
  const setRaise = (v: number) => {
    if (!raising) return;
    const next = clampRaise(raising, toChip(v, raising.multiple));
    setAmount(next);
    setTyped(formatChips(next));
  };

  // Keyboard: F fold, C check or call, R bet or raise, A all-in (to the slider's maximum).
  useEffect(() => {
    if (!props.active || !choices) return undefined;
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA') && (target as HTMLInputElement).type === 'text') return;
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const [b1, b2, b3] = choices.buttons;
      const key = e.key.toLowerCase();
      if (key === 'f' && b1 === 'Fold') act('Fold');
      else if (key === 'c' && (b2 === 'Check' || b2 === 'Call')) act(b2, choices.call);
      else if (key === 'r' && raising && b3) act(b3, amount);
      else if (key === 'a' && raising) setRaise(raising.maxRaise);
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [props.active, choices, amount]);

  if (me === 0) return null;
  const mySeatState = state.seats[me - 1];
  const inHand = !!mySeatState && mySeatState.cards.some((c) => c > 0);
  const sittingOut = state.sittingOut || (mySeatState?.action ?? '') === caption('PlayerActionSit', 'Sitting Out');
  // A tournament seat is the tournament's: no chips added, no leaving it, no blind skipped.
  const tourney = state.type === 'T';
  // A newcomer in a blind game waits for the big blind to reach him; he may
  // post it now instead and play the next hand.
  const waitingForBlind = !sittingOut && (mySeatState?.action ?? '') === caption('PlayerActionWait', 'Waiting');

  return (
    <div class="vl-actions">
      {choices ? (
        <div class="vl-action-buttons" role="group" aria-label="Actions">
          {choices.buttons.map((b, i) => {
            if (!b) return null;
            if ((b === 'Bet' || b === 'Raise') && i === 3) {
              return (
                <button key={i} type="button" class="vl-button vl-act vl-act-raise" onClick={() => act(b, choices.maxRaise)}>
                  {buttonCaption(caption, b)} {formatChips(choices.maxRaise)}
                </button>
              );
            }
            if (b === 'Bet' || b === 'Raise') {
              return (
                <button key={i} type="button" class="vl-button vl-act vl-act-raise" title="R" onClick={() => act(b, amount)}>
                  {buttonCaption(caption, b)} {formatChips(amount)}
                </button>
              );
            }
            if (b === 'Call') {
              return (
                <button key={i} type="button" class="vl-button vl-act vl-act-call" title="C" onClick={() => act(b, choices.call)}>
                  {buttonCaption(caption, b)} {formatChips(choices.call)}
                </button>
              );
            }
            if (b === 'Bring') {
              return (
                <button key={i} type="button" class="vl-button vl-act" onClick={() => act(b, choices.bringIn)}>
                  {buttonCaption(caption, b)} {formatChips(choices.bringIn)}
                </button>
              );
            }
            const cls = b === 'Fold' ? 'vl-act-fold' : b === 'Check' ? 'vl-act-call' : '';
            return (
              <button key={i} type="button" class={`vl-button vl-act ${cls}`} title={b === 'Fold' ? 'F' : b === 'Check' ? 'C' : undefined} onClick={() => act(b)}>
                {buttonCaption(caption, b)}
              </button>
            );
          })}
          {props.timeBank > 0 && (
            <button type="button" class="vl-button vl-act vl-act-time" onClick={() => send(buttonRequest(ref, 'Time'))}>
              {buttonCaption(caption, 'Time')} ({props.timeBank}s)
            </button>
          )}
        </div>
      ) : null}
      {raising && raising.maxRaise > raising.minRaise && (
        <div class="vl-raise" role="group" aria-label="Bet or raise">
          {raising.noLimitFigures && (
            <div class="vl-raise-shortcuts">
              {[
                ['½', 0.5],
                ['¾', 0.75],
                [caption('TableButtonPot', 'Pot'), 1],
              ].map(([label, f]) => (
                <button key={String(label)} type="button" class="vl-button vl-shortcut" onClick={() => setRaise(potRaiseTo(raising, Number(f)))}>
                  {label}
                </button>
              ))}
              <button type="button" class="vl-button vl-shortcut" title="A" onClick={() => setRaise(raising.maxRaise)}>
                {caption('PlayerActionAllIn', 'All-in')}
              </button>
            </div>
          )}
          <input
            class="vl-raise-slider"
            type="range"
            aria-label="Bet slider"
            min={raising.minRaise}
            max={raising.maxRaise}
            step={raising.multiple}
            value={amount}
            onInput={(e) => setRaise(Number((e.target as HTMLInputElement).value))}
          />
          <input
            class="vl-input vl-raise-amount"
            type="text"
            inputMode="decimal"
            aria-label="Bet amount"
            value={typed}
            onInput={(e) => {
              const v = (e.target as HTMLInputElement).value;
              setTyped(v);
              const n = Number(v);
              if (v.trim() !== '' && Number.isFinite(n)) setAmount(clampRaise(raising, toChip(n, raising.multiple)));
            }}
            onBlur={() => setTyped(formatChips(amount))}
          />
        </div>
      )}
      {!choices && inHand && state.turn !== 0 && (
        <PreActions caption={caption} nextCall={state.nextCall} pre={pre} onPre={(p, c) => {
          setPre(p);
          setPreCall(c);
        }} />
      )}
      <div class="vl-seat-options">
        {sittingOut && (
          <button type="button" class="vl-button" onClick={() => send(buttonRequest(ref, 'Ready'))}>
            {buttonCaption(caption, 'Ready')}
          </button>
        )}
        {waitingForBlind && (
          <button
            type="button"
            class="vl-button vl-post-now"
            title={caption('TableHintPostNow', 'Post the big blind now and play the next hand')}
            onClick={() => send(buttonRequest(ref, 'Start'))}
          >
            {caption('TableButtonPostNow', 'Post big blind now')}
          </button>
        )}
        <Check label={caption('TableCaptionAwayHand', 'Sit out next hand')} checked={sitHand} onChange={(v) => {
          setSitHand(v);
          send(sitOutRequest(ref, 'SitHand', v));
        }} />
        {!tourney && (
          <Check label={caption('TableCaptionAwayBlind', 'Sit out next big blind')} checked={sitBlind} onChange={(v) => {
            setSitBlind(v);
            send(sitOutRequest(ref, 'SitBlind', v));
          }} />
        )}
        {state.straddleAllowed && (
          <Check label={caption('TableCaptionStraddle', 'Straddle')} checked={straddle} onChange={(v) => {
            setStraddle(v);
            send(straddleRequest(ref, v));
          }} />
        )}
        {state.runItTwice && (
          <Check label={caption('TableCaptionRunTwice', 'Run it twice')} checked={twice} onChange={(v) => {
            setTwice(v);
            send(runItTwiceRequest(ref, v));
          }} />
        )}
        {/* A tournament seats its players and owns their chips: its Chips and
            Resign buttons are in the table's header. */}
        {!tourney && (
          <>
            <button type="button" class="vl-button" onClick={props.onAddChips}>
              {caption('TableMenuAddChips', 'Add chips')}
            </button>
            <button type="button" class="vl-button" onClick={() => send(leaveSeatRequest(ref))}>
              {caption('TableMenuLeaveSeat', 'Leave seat')}
            </button>
          </>
        )}
      </div>
    </div>
  );
}

function isSpecial(c: Choices | null): boolean {
  // Show/muck, run twice and the rebuy offer come outside the turn order.
  return !!c && ['Show', 'Twice', 'Add Chips'].includes(c.buttons[0] ?? '');
}

function PreActions({
  caption,
  nextCall,
  pre,
  onPre,
}: {
  caption: Caption;
  nextCall: number | null;
  pre: PreAction;
  onPre: (p: PreAction, call: number) => void;
}) {
  const call = nextCall ?? 0;
  const box = (id: PreAction, label: string) => (
    <Check label={label} checked={pre === id} onChange={(v) => onPre(v ? id : '', call)} />
  );
  return (
    <div class="vl-pre-actions" role="group" aria-label="Pre-actions">
      {box('checkFold', caption('TableCaptionNextCheckFold', 'Check / Fold'))}
      {call > 0
        ? box('call', `${caption('TableCaptionNextCall', 'Call')} ${formatChips(call)}`)
        : box('check', caption('TableCaptionNextCheck', 'Check'))}
      {box('callAny', caption('TableCaptionNextCallAny', 'Call any'))}
    </div>
  );
}

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label class="vl-check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange((e.target as HTMLInputElement).checked)} />
      <span>{label}</span>
    </label>
  );
}

// ---- dialogs -------------------------------------------------------------------

/** Whole seconds left of a buy-in offer at `now`: never more than the offer gave. */
export function inviteSecondsLeft(inv: Invitation, now: number): number {
  const elapsed = Math.max(0, now - inv.at) / 1000;
  return Math.max(0, Math.min(inv.timer, Math.ceil(inv.timer - elapsed)));
}

/** An amount in big blinds, to one decimal when not whole. */
export function bigBlindCount(amount: number, bigBlind: number): string {
  const n = Math.round((amount / bigBlind) * 10) / 10;
  return Number.isInteger(n) ? String(n) : n.toFixed(1);
}

export function BuyInDialog({
  table,
  invitation,
  now,
  bigBlind = 0,
  caption,
  send,
  tableRef,
  onDone,
}: {
  table: string;
  invitation: Invitation;
  now: number;
  /** The table's big blind; the amount is also shown in big blinds when known. */
  bigBlind?: number;
  caption: Caption;
  send: Send;
  tableRef: TableRef;
  onDone: () => void;
}) {
  const inv = invitation;
  const top = Math.min(inv.maxBuyIn, inv.balance);
  const [value, setValue] = useState(formatChips(Math.min(inv.defBuyIn, Math.max(top, inv.minBuyIn))));
  const [auto, setAuto] = useState(false);
  const [error, setError] = useState('');
  const left = inviteSecondsLeft(inv, now);
  useEffect(() => {
    if (inv.timer > 0 && left === 0) onDone();
  }, [left]);
  const submit = () => {
    const n = Number(value);
    if (value.trim() === '' || !Number.isFinite(n) || n < inv.minBuyIn || n > inv.maxBuyIn) {
      setError(caption('ChipsInvalid', 'Invalid amount'));
      return;
    }
    if (send(rsvpRequest(tableRef, n, auto))) onDone();
  };
  return (
    <DialogWindow
      title={`${caption('BuyInTitle', 'Buy-In')} - ${table}`}
      class="vl-buyin"
      onSubmit={submit}
      onEscape={onDone}
      footer={
        <>
          <Button type="submit" label={caption('DialogOK', 'OK')} />
          <Button label={caption('DialogCancel', 'Cancel')} onClick={onDone} />
        </>
      }
    >
      <p>{caption('BuyInMessage', 'Select the amount of chips to bring to the table')}</p>
      {inv.rathole && <p class="vl-field-hint">{caption('BuyInRathole', 'You left this table recently and must return with at least your previous stack')}</p>}
      <dl class="vl-buyin-figures">
        <div>
          <dt>{caption('BuyInMin', 'Minimum')}</dt>
          <dd>
            <button type="button" class="vl-link" onClick={() => setValue(formatChips(inv.minBuyIn))}>
              {formatChips(inv.minBuyIn)}
            </button>
          </dd>
        </div>
        <div>
          <dt>{caption('BuyInMax', 'Maximum')}</dt>
          <dd>
            <button type="button" class="vl-link" onClick={() => setValue(formatChips(top))}>
              {formatChips(inv.maxBuyIn)}
            </button>
          </dd>
        </div>
        <div>
          <dt>{caption('BuyInBalance', 'Your balance')}</dt>
          <dd class="vl-buyin-balance">{formatChips(inv.balance)}</dd>
        </div>
      </dl>
      <div class="vl-buyin-amount">
        <label class="vl-field">
          <span class="vl-field-label">{caption('BuyInTitle', 'Buy-In')}</span>
          <input
            class="vl-input"
            type="text"
            inputMode="decimal"
            value={value}
            autoFocus
            onInput={(e) => {
              setValue((e.target as HTMLInputElement).value);
              setError('');
            }}
          />
        </label>
        {bigBlind > 0 && Number(value) > 0 && (
          <span class="vl-buyin-blinds" aria-live="polite">
            = {bigBlindCount(Number(value), bigBlind)} BB
          </span>
        )}
      </div>
      {inv.minBuyIn < inv.maxBuyIn && (
        <input
          class="vl-raise-slider"
          type="range"
          aria-label="Buy-in slider"
          min={inv.minBuyIn}
          max={Math.max(inv.minBuyIn, top)}
          value={Number(value) || inv.minBuyIn}
          onInput={(e) => setValue((e.target as HTMLInputElement).value)}
        />
      )}
      <label class="vl-check">
        <input type="checkbox" checked={auto} onChange={(e) => setAuto((e.target as HTMLInputElement).checked)} />
        <span>{caption('BuyInAuto', 'Auto rebuy')}</span>
      </label>
      {error && <p class="vl-form-error">{error}</p>}
      {inv.timer > 0 && (
        <p class="vl-buyin-timer" role="timer">
          {caption('BuyInSeconds', 'You have %1% seconds to buy in').replace('%1%', String(left))}
        </p>
      )}
    </DialogWindow>
  );
}

export function AddChipsDialog({ caption, send, tableRef, onDone }: { caption: Caption; send: Send; tableRef: TableRef; onDone: () => void }) {
  const [choice, setChoice] = useState<'Min' | 'Max' | 'Other'>('Max');
  const [value, setValue] = useState('');
  const [auto, setAuto] = useState(false);
  const [error, setError] = useState('');
  const submit = () => {
    let amount: string = choice;
    if (choice === 'Other') {
      const n = Number(value);
      if (value.trim() === '' || !Number.isFinite(n) || n <= 0) {
        setError(caption('ChipsInvalid', 'Invalid amount'));
        return;
      }
      amount = formatChips(n);
    }
    if (send(addChipsRequest(tableRef, amount, auto))) onDone();
  };
  return (
    <DialogWindow
      title={caption('ChipsTitle', 'Add Chips')}
      onSubmit={submit}
      onEscape={onDone}
      footer={
        <>
          <Button type="submit" label={caption('DialogOK', 'OK')} />
          <Button label={caption('DialogCancel', 'Cancel')} onClick={onDone} />
        </>
      }
    >
      {(['Min', 'Max', 'Other'] as const).map((c) => (
        <label key={c} class="vl-check">
          <input type="radio" name="vl-add-chips" checked={choice === c} onChange={() => setChoice(c)} />
          <span>{caption(`Chips${c === 'Min' ? 'Min' : c === 'Max' ? 'Max' : 'Other'}`, c === 'Min' ? 'Minimum' : c === 'Max' ? 'Maximum' : 'Other')}</span>
        </label>
      ))}
      {choice === 'Other' && (
        <input class="vl-input" type="text" inputMode="decimal" aria-label={caption('ChipsOther', 'Other')} value={value} onInput={(e) => setValue((e.target as HTMLInputElement).value)} />
      )}
      <label class="vl-check">
        <input type="checkbox" checked={auto} onChange={(e) => setAuto((e.target as HTMLInputElement).checked)} />
        <span>{caption('ChipsAuto', 'Auto add chips')}</span>
      </label>
      {error && <p class="vl-form-error">{error}</p>}
    </DialogWindow>
  );
}

export function MixedChoiceDialog({
  caption,
  choice,
  send,
  tableRef,
  onDone,
}: {
  caption: Caption;
  choice: { readonly games: readonly string[]; readonly select: number };
  send: Send;
  tableRef: TableRef;
  onDone: () => void;
}) {
  const [selected, setSelected] = useState(Math.max(0, choice.select));
  return (
    <DialogWindow
      title={caption('GamePlayersChoice', "Player's Choice")}
      onSubmit={() => {
        if (send(mixedChoiceRequest(tableRef, selected))) onDone();
      }}
      footer={<Button type="submit" label={caption('DialogOK', 'OK')} />}
    >
      {choice.games.map((g, i) => (
        <label key={i} class="vl-check">
          <input type="radio" name="vl-mixed" checked={selected === i} onChange={() => setSelected(i)} />
          <span>{g}</span>
        </label>
      ))}
    </DialogWindow>
  );
}
