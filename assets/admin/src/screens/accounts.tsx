// Player accounts: the live grid with its column choice, the property dialog
// for add, clone and edit (one or many), delete after confirmation, balances,
// permission and ticket tokens, transactions, the house accounts, blacklisting,
// and the account, e-mail and notes files.

import { useEffect, useState } from 'preact/hooks';
import type { AdminConsole } from '../console';
import { Button, type Close, type Dialogs, MessageLines, Modal, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { Grid, useSelection } from '../grid';
import { TextTable } from '../widgets';
import { useConsole } from '../hooks';
import { list, text } from '../messages';
import { openPropertyEditor } from '../properties';
import { type Family, chooseColumns, deleteRows, fileCommand, useFamilyGrid } from './family';

const ACCOUNTS: Family = { name: 'Accounts', idColumn: 'Player', updateId: 'ID', rowsMember: 'Accounts', noun: 'account' };

const CURRENCY = { key: 'Primary', label: 'Currency', kind: 'pick' as const, pick: ['Yes', 'No'], value: 'Yes', help: 'Yes: primary balance; No: secondary balance' };

function tokenForm(dialogs: Dialogs, con: AdminConsole, kind: 'Permission' | 'Ticket', ids: readonly string[], select: (ids: ReadonlySet<string>) => void) {
  const actions = kind === 'Permission' ? ['Find', 'Add', 'Remove', 'Set'] : ['Find', 'Add', 'RemoveOne', 'RemoveAll', 'Set'];
  const command = kind === 'Permission' ? 'AccountsPermission' : 'AccountsTicket';
  openForm(dialogs, con, {
    title: `${kind}s of the selected accounts`,
    intro: ['Find selects the accounts holding the token; the other actions change the selected accounts.'],
    fields: [
      { key: 'Action', label: 'Action', kind: 'pick', pick: actions, value: 'Find' },
      { key: kind, label: `${kind} token(s), commas between several` },
    ],
    submit: 'Run',
    async onSubmit(values) {
      const action = values['Action'] ?? 'Find';
      if (action !== 'Find' && action !== 'Set' && ids.length === 0) return ['Select accounts first'];
      if (action !== 'Find' && !(await dialogs.confirm(kind, `${action} "${values[kind] ?? ''}" on ${ids.length} accounts?`, 'Yes'))) return null;
      const { reply, notes } = await con.call(command, { Action: action, [kind]: values[kind] ?? '', Accounts: [...ids] }, [command]);
      if (reply && action === 'Find') select(new Set(list(reply, 'Accounts')));
      if (notes.length > 0) dialogs.notify(kind, notes);
      return null;
    },
  });
}

function balanceForm(dialogs: Dialogs, con: AdminConsole, ids: readonly string[]) {
  openForm(dialogs, con, {
    title: `Balance of ${ids.length === 1 ? ids[0] : `${ids.length} accounts`}`,
    fields: [
      {
        key: 'Action',
        label: 'Change',
        kind: 'pick',
        pick: ['Inc', 'DecAllow', 'DecZero', 'DecSkip', 'Set'],
        value: 'Inc',
        help: 'Inc adds; DecAllow takes even below zero, DecZero takes down to zero at most, DecSkip skips accounts that cannot pay; Set sets the balance.',
      },
      CURRENCY,
      { key: 'Amount', label: 'Amount' },
    ],
    submit: 'Apply',
    async onSubmit(values) {
      const question = `${values['Action']} ${values['Amount']} on ${ids.length} account(s)? The house master account balances the change.`;
      if (!(await dialogs.confirm('Balance', question, 'Apply'))) return null;
      const { notes } = await con.call('AccountsBalance', { ...values, Accounts: [...ids] });
      if (notes.some((n) => n.startsWith('Amount is invalid') || n.startsWith('You do not'))) return notes;
      if (notes.length > 0) dialogs.notify('Balance', notes);
      return null;
    },
  });
}

const HOUSE = ['Master', 'Ring', 'Rake', 'Tourney', 'Fee'] as const;

function HouseDialog({ con, dialogs, close }: { con: AdminConsole; dialogs: Dialogs; close: Close }) {
  const [primary, setPrimary] = useState('Yes');
  const [figures, setFigures] = useState<Record<string, string>>({});
  const [notes, setNotes] = useState<readonly string[]>([]);
  const [amount, setAmount] = useState('');
  const [account, setAccount] = useState<string>('Master');
  const run = async (action: string) => {
    const { reply, notes: n } = await con.call('HouseAction', { Action: action, Amount: amount, Primary: primary }, ['HouseAction']);
    setNotes(n);
    if (reply) setFigures(Object.fromEntries([...HOUSE, 'House', 'Players'].map((k) => [k, text(reply, k)])));
  };
  useEffect(() => void run('UpdateBalances'), [primary]);
  const change = async (verb: string) => {
    if (!(await dialogs.confirm('House accounts', `${verb} the ${account} account by ${amount}?`, verb))) return;
    await run(`${verb}${account}Balance`);
  };
  return (
    <Modal title="House accounts" class="va-house" footer={<Button label="Close" onClick={close} />}>
      {notes.length > 0 && <MessageLines lines={notes} class="va-errors" />}
      <label class="va-field">
        <span class="va-field-label">Currency</span>
        <select value={primary} onChange={(e) => setPrimary(e.currentTarget.value)}>
          <option value="Yes">Primary</option>
          <option value="No">Secondary</option>
        </select>
      </label>
      <table class="va-grid va-kv">
        <tbody>
          {[...HOUSE, 'House', 'Players'].map((k) => (
            <tr key={k}>
              <th scope="row">{k === 'House' ? 'Total house' : k === 'Players' ? 'Total players' : k}</th>
              <td class="va-num">{figures[k] ?? ''}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div class="va-inline">
        <select aria-label="House account" value={account} onChange={(e) => setAccount(e.currentTarget.value)}>
          {HOUSE.map((h) => (
            <option key={h} value={h}>
              {h}
            </option>
          ))}
        </select>
        <input type="text" aria-label="Amount" placeholder="Amount" value={amount} onInput={(e) => setAmount(e.currentTarget.value)} />
        <Button label="Inc" onClick={() => void change('Inc')} disabled={!amount} />
        <Button label="Dec" onClick={() => void change('Dec')} disabled={!amount} />
        <Button label="Set" onClick={() => void change('Set')} disabled={!amount} />
      </div>
      <div class="va-actions">
        <Button label="Record to event log" onClick={() => void run('LogBalances')} />
      </div>
    </Modal>
  );
}

function TransactionsDialog({ con, player, close }: { con: AdminConsole; player: string; close: Close }) {
  const [query, setQuery] = useState({ DateStart: '', DateEnd: '', Player: player });
  const [rows, setRows] = useState<string[][]>([]);
  const [notes, setNotes] = useState<readonly string[]>([]);
  const cols = ['Date', 'Player', 'Currency', 'Change', 'Balance', 'Source'];
  const load = async () => {
    const { reply, notes: n } = await con.call('AccountsTransactions', query, ['AccountsTransactions']);
    setNotes(n);
    if (!reply) return;
    const arrays = cols.map((c) => list(reply, c));
    setRows((arrays[0] ?? []).map((_, i) => arrays.map((a) => a[i] ?? '')));
  };
  useEffect(() => void load(), []);
  return (
    <Modal title="Transactions" class="va-wide-dialog" footer={<Button label="Close" onClick={close} />}>
      {notes.length > 0 && <MessageLines lines={notes} class="va-errors" />}
      <div class="va-inline">
        {(['DateStart', 'DateEnd', 'Player'] as const).map((k) => (
          <input key={k} type="text" aria-label={k} placeholder={k === 'Player' ? 'Player' : 'YYYY-MM-DD'} value={query[k]} onInput={(e) => setQuery({ ...query, [k]: e.currentTarget.value })} />
        ))}
        <Button label="Show" onClick={() => void load()} />
      </div>
      <div class="va-scrollbox">
        <TextTable label="Transactions" headers={cols} rows={rows} numeric={[3, 4]} />
      </div>
    </Modal>
  );
}

export function AccountsScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  // The custom fields' columns carry the captions the site gave them.
  const grid = useFamilyGrid(ACCOUNTS, (m) => {
    const captions = list(m, 'Custom');
    return (c) => {
      const n = /^Custom([1-5])$/.exec(c.name)?.[1];
      const caption = n ? captions[Number(n) - 1] : undefined;
      return caption ? { ...c, label: caption } : c;
    };
  });
  const selection = useSelection(grid.rows);
  const { ids } = selection;

  const edit = (action: 'Add' | 'Clone' | 'Edit', rows: readonly string[]) => void openPropertyEditor(dialogs, con, ACCOUNTS, action, rows);
  const report = async (command: string, title: string) => {
    const { notes } = await con.call(command, { Accounts: ids });
    dialogs.notify(title, notes.length > 0 ? notes : ['Done']);
  };
  const blacklist = () =>
    openForm(dialogs, con, {
      title: 'Blacklist the selected accounts',
      fields: [{ key: 'Note', label: 'Note' }],
      submit: 'Blacklist',
      async onSubmit(values) {
        if (!(await dialogs.confirm('Blacklist', `Blacklist ${ids.length} account(s)? They can no longer log in.`, 'Blacklist'))) return null;
        return (await con.call('BlacklistAction', { Action: 'AddAccounts', Accounts: ids, Note: values['Note'] ?? '' })).notes;
      },
    });
  const none = ids.length === 0;
  return (
    <div class="va-screen">
      <Grid
        label="Accounts"
        source={grid}
        selection={selection}
        onOpen={(id) => edit('Edit', [id])}
        tools={
          <>
            <Button label="Add…" onClick={() => edit('Add', [])} />
            <Button label="Clone…" onClick={() => edit('Clone', ids)} disabled={ids.length !== 1} />
            <Button label="Edit…" onClick={() => edit('Edit', ids)} disabled={none} />
            <Button label="Delete" onClick={() => void deleteRows(dialogs, con, ACCOUNTS, ids)} disabled={none} />
            <span class="va-sep" />
            <Button label="Balance…" onClick={() => balanceForm(dialogs, con, ids)} disabled={none} />
            <Button label="Total" onClick={() => void report('AccountsCalcTotal', 'Balance totals')} disabled={none} />
            <Button label="Log balance" onClick={() => void report('AccountsLogBalance', 'Balances')} disabled={none} />
            <Button label="House…" onClick={() => dialogs.open((close) => <HouseDialog con={con} dialogs={dialogs} close={close} />)} />
            <Button label="Permissions…" onClick={() => tokenForm(dialogs, con, 'Permission', ids, selection.select)} />
            <Button label="Tickets…" onClick={() => tokenForm(dialogs, con, 'Ticket', ids, selection.select)} />
            <Button label="Transactions…" onClick={() => dialogs.open((close) => <TransactionsDialog con={con} player={ids.length === 1 ? (ids[0] ?? '') : ''} close={close} />)} />
            <Button label="Blacklist…" onClick={blacklist} disabled={none} />
            <span class="va-sep" />
            <Button label="Import…" onClick={() => fileCommand(dialogs, con, { title: 'Import accounts', command: 'AccountsImport', write: false })} />
            <Button label="Export…" onClick={() => fileCommand(dialogs, con, { title: 'Export accounts', command: 'AccountsExport', write: true, fields: { Accounts: ids } })} disabled={none} />
            <Button
              label="Export e-mails…"
              onClick={() => fileCommand(dialogs, con, { title: 'Export e-mail addresses', command: 'AccountsExportEmails', write: true, fields: { Accounts: ids }, extra: [{ key: 'Names', label: 'With player names' }] })}
              disabled={none}
            />
            <Button label="Export notes…" onClick={() => fileCommand(dialogs, con, { title: 'Export player notes', command: 'AccountsExportNotes', write: true, fields: { Accounts: ids } })} disabled={none} />
            <Button
              label="Import notes…"
              onClick={() => fileCommand(dialogs, con, { title: 'Import player notes', command: 'AccountsImportNotes', write: false, extra: [{ key: 'Replace', label: 'Replace existing notes' }] })}
            />
            <Button label="Columns…" onClick={() => chooseColumns(dialogs, con, ACCOUNTS, grid)} />
          </>
        }
      />
    </div>
  );
}
