// Tournament registration from the lobby: the requests, and the dialog that
// confirms the buy-in (fee, ticket, currency, balance) before the entry is
// sent. The server checks everything again; the dialog only shows what the
// entry will cost and keeps a player from paying what he cannot.

import { useState } from 'preact/hooks';
import { formatCurrency } from './account';
import { Button, DialogWindow } from './dialogs';
import type { LobbyRow } from './lobby';
import { type Incoming, type OutgoingFields, text } from './messages';
import { formatChips, num } from './table_model';

type Caption = (key: string, fallback: string) => string;
const yesNo = (b: boolean) => (b ? 'Yes' : 'No');
const isYes = (m: Incoming, name: string) => text(m, name).toLowerCase() === 'yes';

export const registerDialogRequest = (tourney: string): OutgoingFields => ({ Response: 'RegisterRequest', Table: tourney, Type: 'T' });

/** An entry; `pay` spends money even when the player holds the ticket. */
export const tourneyRegisterRequest = (tourney: string, password: string, pay: boolean): OutgoingFields => ({
  Response: pay ? 'RegisterPay' : 'Register',
  Table: tourney,
  Type: 'T',
  Password: password,
  IgnoreTicket: yesNo(pay),
});

export const tourneyUnregisterRequest = (tourney: string, password = ''): OutgoingFields => ({
  Response: 'Unregister',
  Table: tourney,
  Type: 'T',
  Password: password,
});

export const startNowRequest = (tourney: string, checked: boolean): OutgoingFields => ({
  Response: 'StartNow',
  Table: tourney,
  Type: 'T',
  Checked: yesNo(checked),
});

/** The registration dialog's values as the server sends them. */
export interface RegisterOffer {
  readonly tourney: string;
  /** Buy-in plus fee; -1 when a required ticket pays the entry. */
  readonly cost: number;
  readonly ticket: string;
  readonly ticketRequired: boolean;
  readonly hasTicket: boolean;
  readonly password: boolean;
  readonly balance: number;
  readonly primary: boolean;
}

export function readRegisterOffer(m: Incoming): RegisterOffer {
  return {
    tourney: text(m, 'Table'),
    cost: num(m.fields['BuyIn']),
    ticket: text(m, 'Ticket'),
    ticketRequired: isYes(m, 'TicketRequired'),
    hasTicket: isYes(m, 'HasTicket'),
    password: isYes(m, 'Password'),
    balance: num(m.fields['Balance']),
    primary: text(m, 'Primary').toLowerCase() !== 'no',
  };
}

/** How the entry can be paid: by ticket, by money, or both (the player chooses). */
export function paymentChoices(o: RegisterOffer): { ticket: boolean; money: boolean; short: boolean } {
  const ticket = o.ticket !== '' && o.hasTicket;
  const money = !o.ticketRequired && o.cost >= 0;
  return { ticket, money, short: money && o.balance < o.cost };
}

export interface RegisterDialogProps {
  caption: Caption;
  offer: RegisterOffer;
  /** The tournament's lobby row, for the buy-in and fee apart. */
  row: LobbyRow | undefined;
  primaryMask: string;
  secondaryMask: string;
  onRegister: (password: string, pay: boolean) => void;
  onCancel: () => void;
}

export function RegisterDialog({ caption, offer, row, primaryMask, secondaryMask, onRegister, onCancel }: RegisterDialogProps) {
  const [password, setPassword] = useState('');
  const mask = offer.primary ? primaryMask : secondaryMask;
  const money = (n: number) => formatCurrency(mask, formatChips(n));
  const choice = paymentChoices(offer);
  const buyin = row ? num(row['Buyin']) : NaN;
  const fee = row ? num(row['EntryFee']) : NaN;
  const parts = Number.isFinite(buyin) && Number.isFinite(fee) && buyin + fee === offer.cost;
  const cannot = !choice.ticket && (!choice.money || choice.short);
  const title = `${caption('BuyInTourney', 'Tournament buy-in')} - ${offer.tourney}`;
  return (
    <DialogWindow
      title={title}
      class="vl-register-dialog"
      onEscape={onCancel}
      onSubmit={() => {
        if (!cannot) onRegister(password, !choice.ticket);
      }}
      footer={
        <>
          {choice.ticket && <Button type="submit" label={caption('BuyInUseTicket', 'Use ticket')} autoFocus />}
          {choice.money && choice.ticket && (
            <Button label={caption('BuyInPay', 'Pay buy-in')} disabled={choice.short} onClick={() => onRegister(password, true)} />
          )}
          {choice.money && !choice.ticket && (
            <Button type="submit" label={caption('LobbyButtonTrnyRegister', 'Register')} disabled={choice.short} autoFocus />
          )}
          <Button label={caption('DialogCancel', 'Cancel')} onClick={onCancel} />
        </>
      }
    >
      <dl class="vl-register-values">
        {offer.cost >= 0 && parts && (
          <>
            <div class="vl-game-info-row">
              <dt>{caption('LobbyColumnTrnyBuyIn', 'Buy-in')}</dt>
              <dd>{money(buyin)}</dd>
            </div>
            <div class="vl-game-info-row">
              <dt>{caption('GameEntryFee', 'Entry fee')}</dt>
              <dd>{money(fee)}</dd>
            </div>
          </>
        )}
        {offer.cost >= 0 && (
          <div class="vl-game-info-row vl-register-total">
            <dt>{caption('BuyInTotal', 'Total')}</dt>
            <dd>{money(offer.cost)}</dd>
          </div>
        )}
        {offer.ticket && (
          <div class="vl-game-info-row">
            <dt>{caption('TransactionsTicket', 'Ticket')}</dt>
            <dd>{offer.ticket}</dd>
          </div>
        )}
        <div class="vl-game-info-row">
          <dt>{caption('BuyInBalance', 'Your balance')}</dt>
          <dd>{money(offer.balance)}</dd>
        </div>
      </dl>
      {offer.ticketRequired && !offer.hasTicket && <p class="vl-register-note">{caption('BuyInTicket', 'Ticket required')}</p>}
      {choice.ticket && <p class="vl-register-note">{caption('BuyInHasTicket', 'You have the required ticket')}</p>}
      {choice.short && !choice.ticket && (
        <p class="vl-register-note" role="alert">
          {caption('TourneyFunds', 'You do not have enough chips to register')}
        </p>
      )}
      {offer.password && (
        <label class="vl-field">
          <span>{caption('LoginPassword', 'Password')}</span>
          <input class="vl-input" type="password" value={password} onInput={(e) => setPassword((e.target as HTMLInputElement).value)} />
        </label>
      )}
    </DialogWindow>
  );
}
