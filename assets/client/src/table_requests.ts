// The requests a table window sends. Every one names its table and type; the
// connection adds the session ID and the packet number.

import type { OutgoingFields } from './messages';
import { formatChips } from './table_model';

export interface TableRef {
  readonly table: string;
  readonly type: string;
}

const yesNo = (b: boolean) => (b ? 'Yes' : 'No');
const base = (t: TableRef, response: string): OutgoingFields => ({ Response: response, Table: t.table, Type: t.type });

export const openTableRequest = (t: TableRef, password = ''): OutgoingFields => ({ ...base(t, 'OpenTable'), Password: password });
export const closeTableRequest = (t: TableRef): OutgoingFields => base(t, 'CloseTable');
export const gameSelectedRequest = (t: TableRef, sng = false): OutgoingFields => ({ ...base(t, 'GameSelected'), SnG: yesNo(sng) });
export const tableInfoRequest = (t: TableRef): OutgoingFields => base(t, 'TableInfo');
export const requestSeat = (t: TableRef, seat: number, password = ''): OutgoingFields => ({
  ...base(t, 'RequestSeat'),
  Password: password,
  Seat: String(seat),
});
export const rsvpRequest = (t: TableRef, buyIn: number, autoRebuy: boolean): OutgoingFields => ({
  ...base(t, 'RSVP'),
  BuyIn: formatChips(buyIn),
  AutoRebuy: yesNo(autoRebuy),
});
export const leaveSeatRequest = (t: TableRef): OutgoingFields => base(t, 'LeaveSeat');
/** `amount`: "Min", "Max" or an amount. */
export const addChipsRequest = (t: TableRef, amount: string, autoRebuy: boolean): OutgoingFields => ({
  ...base(t, 'AddChips'),
  Amount: amount,
  AutoRebuy: yesNo(autoRebuy),
});
export const registerRequest = (t: TableRef, password = ''): OutgoingFields => ({
  ...base(t, 'Register'),
  Password: password,
  IgnoreTicket: 'No',
});
export const unregisterRequest = (t: TableRef, password = ''): OutgoingFields => ({ ...base(t, 'Unregister'), Password: password });
/** A table button; `amount` is the raise-to total for Bet and Raise, 0 otherwise. */
export const buttonRequest = (t: TableRef, button: string, amount = 0): OutgoingFields => ({
  ...base(t, 'Button'),
  Button: button,
  Amount: formatChips(amount),
});
/** `box`: "SitHand" (next hand) or "SitBlind" (next big blind). */
export const sitOutRequest = (t: TableRef, box: 'SitHand' | 'SitBlind', checked: boolean): OutgoingFields => ({
  ...base(t, 'SitOut'),
  Box: box,
  Checked: yesNo(checked),
});
export const straddleRequest = (t: TableRef, checked: boolean): OutgoingFields => ({ ...base(t, 'Straddle'), Checked: yesNo(checked) });
export const runItTwiceRequest = (t: TableRef, checked: boolean): OutgoingFields => ({
  ...base(t, 'RunItTwice'),
  Checked: yesNo(checked),
});
export const mixedChoiceRequest = (t: TableRef, choice: number): OutgoingFields => ({
  Response: 'MixedChoice',
  Table: t.table,
  Choice: String(choice),
});
export const tableChatRequest = (t: TableRef, chat: string): OutgoingFields => ({ ...base(t, 'Chat'), Text: chat });
