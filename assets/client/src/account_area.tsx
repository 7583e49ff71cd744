// The player's own account, opened from the lobby header: the balances with
// "Request chips", "Transfer chips" (the server's confirmation follows), the
// transaction history in pages, tickets and permissions, self-suspension
// with its confirmation, the account form, and private notes on players.
// Every answer is the server's; what players typed is only shown as text.

import { useState } from 'preact/hooks';
import {
  type AccountChange,
  type Balance,
  type Gender,
  type PlayerNote,
  type Transaction,
  type TransferOrder,
  formatCurrency,
  page,
} from './account';
import { Button, ConfirmDialog, DialogWindow } from './dialogs';
import type { Caption } from './lobby_view';
import type { SessionInfo } from './messages';

export type AccountTab = 'balance' | 'transfer' | 'history' | 'account' | 'notes';

const PAGE_SIZE = 10;
const NOTE_COLORS = 10;

export interface AccountAreaProps {
  caption: Caption;
  session: SessionInfo;
  player: string;
  balance: Balance | null;
  /** null until the first list arrives. */
  transactions: readonly Transaction[] | null;
  notes: ReadonlyMap<string, PlayerNote>;
  tab: AccountTab;
  /** The player whose note the Notes tab starts on. */
  noteSubject: string;
  onTab: (tab: AccountTab) => void;
  onRequestChips: (primary: boolean) => void;
  onTransfer: (order: TransferOrder) => void;
  onTransactions: (days: number) => void;
  onTickets: () => void;
  onPermissions: () => void;
  onSuspend: (days: number, hours: number, minutes: number) => void;
  onChange: (change: AccountChange) => void;
  onNote: (note: PlayerNote) => void;
  onClose: () => void;
}

function Input(props: {
  label: string;
  name: string;
  value: string;
  type?: string;
  inputMode?: 'decimal' | 'numeric';
  maxLength?: number;
  onInput: (v: string) => void;
}) {
  return (
    <label class="vl-field">
      <span class="vl-field-label">{props.label}</span>
      <input
        class="vl-input"
        name={props.name}
        type={props.type ?? 'text'}
        inputMode={props.inputMode}
        value={props.value}
        maxLength={props.maxLength ?? 100}
        autoComplete="off"
        onInput={(e) => props.onInput(e.currentTarget.value)}
      />
    </label>
  );
}

export function AccountArea(props: AccountAreaProps) {
  const { caption, tab } = props;
  const tabs: { id: AccountTab; label: string }[] = [
    { id: 'balance', label: caption('LobbyMenuAccountBalance', 'Balance') },
    { id: 'transfer', label: caption('LobbyMenuAccountTransfer', 'Transfer chips') },
    { id: 'history', label: caption('BalanceTransactions', 'Transactions') },
    { id: 'account', label: caption('LobbyMenuAccountChange', 'Change account') },
    { id: 'notes', label: caption('NoteTitle', 'Player Notes') },
  ];
  return (
    <DialogWindow
      title={caption('LobbyMenuAccount', 'Account')}
      class="vl-account-area"
      onEscape={props.onClose}
      footer={<Button label={caption('DialogClose', 'Close')} onClick={props.onClose} />}
    >
      <div class="vl-tabs" role="tablist">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            class="vl-tab"
            aria-selected={t.id === tab}
            onClick={() => props.onTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div class="vl-tab-panel" role="tabpanel" aria-label={tabs.find((t) => t.id === tab)?.label}>
        {tab === 'balance' && <BalanceTab {...props} />}
        {tab === 'transfer' && <TransferTab {...props} />}
        {tab === 'history' && <HistoryTab {...props} />}
        {tab === 'account' && <AccountTabView {...props} />}
        {tab === 'notes' && <NotesTab {...props} />}
      </div>
    </DialogWindow>
  );
}

function BalanceTab({ caption, session, balance, onRequestChips, onTickets, onPermissions, onSuspend }: AccountAreaProps) {
  const [suspend, setSuspend] = useState({ days: '0', hours: '0', minutes: '0' });
  const [confirmSuspend, setConfirmSuspend] = useState(false);
  const currencies = session.secondary ? [true, false] : [true];
  const show = (primary: boolean, amount: string | undefined) =>
    amount === undefined ? '…' : formatCurrency(primary ? session.primaryMask : session.secondaryMask, amount);
  const num = (s: string) => Number.parseInt(s, 10) || 0;
  return (
    <>
      <div class="vl-balances-wrap">
        <table class="vl-grid vl-balances">
          <thead>
            <tr>
              <th scope="col" />
              <th scope="col">{caption('BalanceAvailable', 'Available')}</th>
              <th scope="col">{caption('BalanceInPlay', 'In play')}</th>
              <th scope="col">{caption('BalanceTotal', 'Total')}</th>
              <th scope="col" />
            </tr>
          </thead>
          <tbody>
            {currencies.map((primary) => (
              <tr key={String(primary)} data-currency={primary ? 'primary' : 'secondary'}>
                <th scope="row">{primary ? caption('BalancePrimary', 'Primary') : caption('BalanceSecondary', 'Secondary')}</th>
                <td class="vl-available">{show(primary, primary ? balance?.available : balance?.available2)}</td>
                <td>{show(primary, primary ? balance?.inPlay : balance?.inPlay2)}</td>
                <td>{show(primary, primary ? balance?.total : balance?.total2)}</td>
                <td>
                  <Button
                    label={
                      session.secondary
                        ? caption(primary ? 'LobbyMenuAccountRequest1' : 'LobbyMenuAccountRequest2', 'Request chips')
                        : caption('LobbyMenuAccountRequest', 'Request chips')
                    }
                    onClick={() => onRequestChips(primary)}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div class="vl-form-links">
        <Button label={caption('LobbyMenuAccountTickets', 'Tournament tickets')} onClick={onTickets} />
        <Button label={caption('LobbyMenuAccountPerm', 'Permissions')} onClick={onPermissions} />
      </div>
      <fieldset class="vl-field vl-suspend">
        <legend class="vl-field-label">{caption('SuspendTitle', 'Suspend Account')}</legend>
        {/* The grid is inside: WebKit lays a grid fieldset's rows out far below its border. */}
        <div class="vl-suspend-grid">
          <p>{caption('SuspendText', 'Suspend your account from playing for the time given below.')}</p>
          <Input label={caption('SuspendDays', 'Days')} name="suspend-days" inputMode="numeric" value={suspend.days} onInput={(v) => setSuspend({ ...suspend, days: v })} />
          <Input label={caption('SuspendHours', 'Hours')} name="suspend-hours" inputMode="numeric" value={suspend.hours} onInput={(v) => setSuspend({ ...suspend, hours: v })} />
          <Input label={caption('SuspendMinutes', 'Minutes')} name="suspend-minutes" inputMode="numeric" value={suspend.minutes} onInput={(v) => setSuspend({ ...suspend, minutes: v })} />
          <Button label={caption('LobbyMenuAccountSuspend', 'Suspend account')} onClick={() => setConfirmSuspend(true)} />
        </div>
      </fieldset>
      {confirmSuspend && (
        <ConfirmDialog
          title={caption('SuspendTitle', 'Suspend Account')}
          text={`${caption('SuspendDays', 'Days')}: ${num(suspend.days)}<br>${caption('SuspendHours', 'Hours')}: ${num(suspend.hours)}<br>${caption('SuspendMinutes', 'Minutes')}: ${num(suspend.minutes)}`}
          okLabel={caption('DialogOK', 'OK')}
          cancelLabel={caption('DialogCancel', 'Cancel')}
          onOk={() => {
            setConfirmSuspend(false);
            onSuspend(num(suspend.days), num(suspend.hours), num(suspend.minutes));
          }}
          onCancel={() => setConfirmSuspend(false)}
        />
      )}
    </>
  );
}

function TransferTab({ caption, session, onTransfer }: AccountAreaProps) {
  const [recipient, setRecipient] = useState('');
  const [amount, setAmount] = useState('');
  const [primary, setPrimary] = useState(true);
  return (
    <form
      class="vl-form vl-transfer"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        onTransfer({ recipient, amount, primary });
      }}
    >
      <Input label={caption('TransferRecipient', 'Recipient')} name="recipient" value={recipient} maxLength={12} onInput={setRecipient} />
      <Input label={caption('TransferChips', 'Chips')} name="amount" inputMode="decimal" value={amount} maxLength={20} onInput={setAmount} />
      {session.secondary && (
        <label class="vl-field">
          <span class="vl-field-label">{caption('TransactionsCurrency', 'Currency')}</span>
          <select class="vl-input" name="currency" value={primary ? 'primary' : 'secondary'} onChange={(e) => setPrimary(e.currentTarget.value === 'primary')}>
            <option value="primary">{caption('TransactionsPrimary', 'Primary')}</option>
            <option value="secondary">{caption('TransactionsSecondary', 'Secondary')}</option>
          </select>
        </label>
      )}
      <Button type="submit" label={caption('LobbyMenuAccountTransfer', 'Transfer chips')} />
    </form>
  );
}

function HistoryTab({ caption, transactions, onTransactions }: AccountAreaProps) {
  const [days, setDays] = useState('7');
  const [index, setIndex] = useState(0);
  const shown = page(transactions ?? [], index, PAGE_SIZE);
  return (
    <div class="vl-history">
      <div class="vl-form-row">
        <Input label={caption('TransactionsDays', 'Days')} name="days" inputMode="numeric" value={days} maxLength={5} onInput={setDays} />
        <Button
          label={caption('TransactionsRefresh', 'Refresh')}
          onClick={() => {
            setIndex(0);
            onTransactions(Number.parseInt(days, 10) || 1);
          }}
        />
        <span class="vl-count">
          {caption('TransactionsRecords', 'Records')}: {transactions?.length ?? 0}
        </span>
      </div>
      {transactions === null ? (
        <p class="vl-empty">{caption('TransactionsLoading', 'Loading...')}</p>
      ) : (
        <table class="vl-grid vl-transactions" aria-label={caption('TransactionsTitle', 'Transactions')}>
          <thead>
            <tr>
              <th scope="col">{caption('TransactionsDate', 'Date')}</th>
              <th scope="col">{caption('TransactionsCurrency', 'Currency')}</th>
              <th scope="col">{caption('TransactionsChange', 'Change')}</th>
              <th scope="col">{caption('TransactionsBalance', 'Balance')}</th>
              <th scope="col">{caption('TransactionsSource', 'Source')}</th>
            </tr>
          </thead>
          <tbody>
            {shown.rows.map((r, i) => (
              <tr key={`${shown.index}-${i}`}>
                <td>{r.date}</td>
                <td>{r.currency === 'Secondary' ? caption('TransactionsSecondary', 'Secondary') : caption('TransactionsPrimary', 'Primary')}</td>
                <td class="vl-num">{r.change}</td>
                <td class="vl-num">{r.balance}</td>
                <td>{r.source}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div class="vl-pager">
        <Button label="‹" onClick={() => setIndex(shown.index - 1)} disabled={shown.index === 0} />
        <span class="vl-page">
          {shown.index + 1} / {shown.pages}
        </span>
        <Button label="›" onClick={() => setIndex(shown.index + 1)} disabled={shown.index + 1 >= shown.pages} />
      </div>
    </div>
  );
}

function AccountTabView({ caption, session, onChange }: AccountAreaProps) {
  const [form, setForm] = useState({ realName: '', location: '', email: '', password: '', confirm: '', gender: 'Unspecified' as Gender });
  const [mismatch, setMismatch] = useState(false);
  const set = (name: keyof typeof form) => (v: string) => setForm({ ...form, [name]: v });
  return (
    <form
      class="vl-form vl-change-account"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        setMismatch(form.password !== form.confirm);
        if (form.password !== form.confirm) return;
        onChange({ realName: form.realName, location: form.location, email: form.email, password: form.password, avatar: -1, gender: form.gender });
      }}
    >
      {session.realNameEnable && <Input label={caption('AccountRealName', 'Real name')} name="realname" value={form.realName} maxLength={50} onInput={set('realName')} />}
      {session.locationEnable && <Input label={caption('AccountLocation', 'Location')} name="location" value={form.location} maxLength={50} onInput={set('location')} />}
      <Input label={caption('AccountEmail', 'Email')} name="email" type="email" value={form.email} onInput={set('email')} />
      <Input label={caption('AccountNewPassword', 'New password')} name="password" type="password" value={form.password} onInput={set('password')} />
      <Input label={caption('AccountConfirmPW', 'Confirm password')} name="confirm" type="password" value={form.confirm} onInput={set('confirm')} />
      {session.genderEnable && (
        <label class="vl-field">
          <span class="vl-field-label">{caption('AccountGender', 'Gender')}</span>
          <select class="vl-input" name="gender" value={form.gender} onChange={(e) => set('gender')(e.currentTarget.value)}>
            <option value="Unspecified">{caption('AccountUnspecified', 'Unspecified')}</option>
            <option value="Male">{caption('AccountMale', 'Male')}</option>
            <option value="Female">{caption('AccountFemale', 'Female')}</option>
          </select>
        </label>
      )}
      {mismatch && (
        <p class="vl-form-error" role="alert">
          {caption('AccountPWMismatch', 'Passwords do not match')}
        </p>
      )}
      <Button type="submit" label={caption('DialogOK', 'OK')} />
    </form>
  );
}

function NotesTab({ caption, notes, noteSubject, onNote }: AccountAreaProps) {
  const start = notes.get(noteSubject.toLowerCase());
  const [subject, setSubject] = useState(start?.subject ?? noteSubject);
  const [color, setColor] = useState(start?.color ?? 0);
  const [blockChat, setBlockChat] = useState(start ? !start.chat : false);
  const [note, setNote] = useState(start?.note ?? '');
  const pick = (name: string) => {
    setSubject(name);
    const known = notes.get(name.toLowerCase());
    setColor(known?.color ?? 0);
    setBlockChat(known ? !known.chat : false);
    setNote(known?.note ?? '');
  };
  return (
    <form
      class="vl-form vl-notes"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        if (subject.trim()) onNote({ subject: subject.trim(), color, chat: !blockChat, note });
      }}
    >
      <Input label={caption('NotePlayer', 'Player')} name="subject" value={subject} maxLength={12} onInput={pick} />
      <label class="vl-field">
        <span class="vl-field-label">{caption('NoteColor', 'Color')}</span>
        <select class="vl-input" name="color" value={String(color)} onChange={(e) => setColor(Number.parseInt(e.currentTarget.value, 10) || 0)}>
          <option value="0">{caption('NoteNone', 'None')}</option>
          {Array.from({ length: NOTE_COLORS }, (_, i) => (
            <option key={i + 1} value={String(i + 1)}>
              {`${caption('NoteLabel', 'Label')} ${i + 1}`}
            </option>
          ))}
        </select>
      </label>
      <label class="vl-field vl-check">
        <input type="checkbox" name="blockchat" checked={blockChat} onChange={(e) => setBlockChat(e.currentTarget.checked)} />
        <span class="vl-field-label">{caption('NoteBlockChat', 'Block chat')}</span>
      </label>
      <label class="vl-field">
        <span class="vl-field-label">{caption('NoteNote', 'Note')}</span>
        <textarea class="vl-input" name="note" maxLength={250} value={note} onInput={(e) => setNote(e.currentTarget.value)} />
      </label>
      <Button type="submit" label={caption('DialogOK', 'OK')} />
      {notes.size > 0 && (
        <ul class="vl-note-list" aria-label={caption('NoteTitle', 'Player Notes')}>
          {[...notes.values()].map((n) => (
            <li key={n.subject}>
              <button type="button" class="vl-link" onClick={() => pick(n.subject)}>
                {n.subject}
              </button>{' '}
              {n.note}
            </li>
          ))}
        </ul>
      )}
    </form>
  );
}
