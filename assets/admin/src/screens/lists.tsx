// The blacklist and the e-mail lists: live editors with confirmation before
// removal, and the mail sent to a list.

import { useState } from 'preact/hooks';
import { Button, useDialogs } from '../dialogs';
import { type FieldSpec, openForm } from '../forms';
import { Grid, columnsOf, useLiveRows, useSelection } from '../grid';
import { useConsole, useListen, useLoad } from '../hooks';
import { NameList } from '../widgets';
import { type Incoming, type Json, list, text } from '../messages';

const BL_FIELDS = ['ID', 'Date', 'Player', 'IP', 'PC', 'Match', 'Note'] as const;
const BL_COLUMNS = columnsOf([...BL_FIELDS], ['Yes'], [], ['60', '130', '150', '140', '150', '70', '260']);

function now16(): string {
  const d = new Date();
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

function entryFields(row: readonly string[] | undefined): FieldSpec[] {
  return [
    { key: 'Date', label: 'Date', value: row?.[1] ?? now16() },
    { key: 'Player', label: 'Player name', value: row?.[2] ?? '' },
    { key: 'IP', label: 'IP address (wildcards allowed)', value: row?.[3] ?? '' },
    { key: 'PC', label: 'PC identifier', value: row?.[4] ?? '' },
    { key: 'Match', label: 'Match', kind: 'pick', pick: ['Any', 'All'], value: row?.[5] || 'Any', help: 'Any: one filled-in criterion is enough. All: every filled-in criterion must match.' },
    { key: 'Note', label: 'Note', value: row?.[6] ?? '' },
  ];
}

export function BlacklistScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const grid = useLiveRows();
  const selection = useSelection(grid.rows);
  const { ids } = selection;

  useListen({
    BlacklistInit: (m) => {
      const columns = BL_FIELDS.map((f) => list(m, f));
      const ids = columns[0] ?? [];
      grid.load(BL_COLUMNS, ids.map((id, i) => [id, columns.map((c) => c[i] ?? '')] as const));
    },
    BlacklistUpdate: (m) => {
      const values: Record<string, Json> = {};
      for (const f of BL_FIELDS) if (m.fields[f] !== undefined) values[f] = m.fields[f] ?? '';
      grid.update(text(m, 'Action'), text(m, 'ID'), values);
    },
  });
  useLoad(() => con.send('BlacklistInit'));

  const edit = (id?: string) => {
    const row = id === undefined ? undefined : grid.rows.get(id);
    openForm(dialogs, con, {
      title: id === undefined ? 'Add blacklist entry' : `Edit blacklist entry ${id}`,
      fields: entryFields(row),
      submit: id === undefined ? 'Add' : 'Save',
      async onSubmit(values) {
        if (!['Player', 'IP', 'PC'].some((k) => (values[k] ?? '').trim() !== '')) {
          return ['Fill in a player name, an IP address or a PC identifier: an entry without any would match everyone'];
        }
        const fields = id === undefined ? { Action: 'Add', ...values } : { Action: 'Edit', BLID: id, ...values };
        return (await con.call('BlacklistAction', fields)).notes;
      },
    });
  };
  const remove = async () => {
    const what = ids.length === 1 ? `entry ${ids[0]}` : `${ids.length} entries`;
    if (!(await dialogs.confirm('Blacklist', `Remove blacklist ${what}?`, 'Remove'))) return;
    const { notes } = await con.call('BlacklistAction', { Action: 'Remove', BLIDs: ids });
    if (notes.length > 0) dialogs.notify('Blacklist', notes);
  };

  return (
    <div class="va-screen">
      <Grid
        label="Blacklist"
        source={grid}
        selection={selection}
        onOpen={edit}
        tools={
          <>
            <Button label="Add…" onClick={() => edit()} />
            <Button label="Edit…" onClick={() => edit(ids[0])} disabled={ids.length !== 1} />
            <Button label="Remove" onClick={() => void remove()} disabled={ids.length === 0} />
          </>
        }
      />
    </div>
  );
}

/** A list's addresses: an array, or one text with a line or comma per address. */
function addresses(m: Incoming, name: string): string[] {
  const v = m.fields[name];
  if (Array.isArray(v)) return list(m, name);
  return text(m, name)
    .split(/[\r\n,]+/)
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

export function EMailListsScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const [lists, setLists] = useState<ReadonlyMap<string, readonly string[]>>(new Map());
  const [current, setCurrent] = useState<string | null>(null);
  const [draft, setDraft] = useState('');

  const pick = (name: string | null, all = lists) => {
    setCurrent(name);
    setDraft(name === null ? '' : (all.get(name) ?? []).join('\n'));
  };
  useListen({
    EMailListsInit: (m) => {
      const names = list(m, 'Names');
      const next = new Map(names.map((n, i) => [n, addresses(m, `List${i + 1}`)] as const));
      setLists(next);
    },
    EMailListsUpdate: (m) => {
      const name = text(m, 'Name');
      const action = text(m, 'Action');
      setLists((old) => {
        const next = new Map(old);
        if (action === 'Del') next.delete(name);
        else next.set(name, addresses(m, 'List'));
        return next;
      });
    },
  });
  useLoad(() => con.send('EMailListsInit'));

  const run = async (action: string, name: string, entries: readonly string[]) => {
    // A list travels as its addresses, one per line.
    const { notes } = await con.call('EMailListsAction', { Action: action, Name: name, List: entries.join('\n') });
    if (notes.length > 0) dialogs.notify('E-mail lists', notes);
    return notes;
  };
  const add = () =>
    openForm(dialogs, con, {
      title: 'New e-mail list',
      fields: [{ key: 'Name', label: 'List name' }],
      submit: 'Add',
      async onSubmit(values) {
        const name = (values['Name'] ?? '').trim();
        if (!name) return ['Name the list'];
        const { notes } = await con.call('EMailListsAction', { Action: 'Add', Name: name, List: '' });
        if (notes.length === 0) pick(name, new Map(lists).set(name, []));
        return notes;
      },
    });
  const del = async () => {
    if (current === null || !(await dialogs.confirm('E-mail lists', `Delete the list "${current}"?`, 'Delete'))) return;
    const notes = await run('Del', current, []);
    if (notes.length === 0) pick(null);
  };
  const entries = draft.split(/[\r\n,]+/).map((s) => s.trim()).filter((s) => s !== '');
  const send = () =>
    openForm(dialogs, con, {
      title: 'Send mail',
      fields: [
        { key: 'To', label: 'To (commas between addresses)', value: current === null ? '' : (lists.get(current) ?? []).join(', ') },
        { key: 'CC', label: 'CC' },
        { key: 'BCC', label: 'BCC' },
        { key: 'Subject', label: 'Subject' },
        { key: 'Body', label: 'Message', kind: 'memo' },
        { key: 'Separate', label: 'One mail per address', kind: 'check', value: 'Yes' },
      ],
      submit: 'Send',
      async onSubmit(values) {
        const { notes } = await con.call('EMailListsSend', values);
        dialogs.notify('Send mail', notes);
        return null;
      },
    });

  return (
    <div class="va-screen va-split">
      <NameList label="E-mail lists" names={lists.keys()} current={current} onPick={pick} detail={(n) => `(${lists.get(n)?.length ?? 0})`}>
        <Button label="New…" onClick={add} />
        <Button label="Delete" onClick={() => void del()} disabled={current === null} />
        <Button label="Send mail…" onClick={send} />
      </NameList>
      <div class="va-detail">
        {current === null ? (
          <p class="va-hint">Choose a list to see and edit its addresses.</p>
        ) : (
          <>
            <h2>{current}</h2>
            <textarea
              class="va-addresses"
              aria-label="Addresses, one per line"
              value={draft}
              onInput={(e) => setDraft(e.currentTarget.value)}
            />
            <div class="va-actions">
              <span class="va-hint">{entries.length} addresses</span>
              <Button label="Save" onClick={() => void run('Ref', current, entries)} />
              <Button label="Revert" onClick={() => pick(current)} />
            </div>
          </>
        )}
      </div>
    </div>
  );
}
