// Language strings: the built-in default and the five language columns of
// every key, edited one key at a time, copied or cleared in bulk (after
// confirmation), and imported from or exported to a file on the server.

import { useState } from 'preact/hooks';
import { Button, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { Grid, columnsOf, useLiveRows, useSelection } from '../grid';
import { useConsole, useListen, useLoad } from '../hooks';
import { isYes, list, text } from '../messages';

const LANGS = [0, 1, 2, 3, 4, 5] as const;
const columnName = (n: number) => (n === 0 ? 'Default' : `Language ${n}`);
const COLUMNS = columnsOf(['Key', 'Description', ...LANGS.map(columnName)], [], [], ['170', '220', '220', '180', '180', '180', '180', '180']);
/** Index of a language column in a row. */
const col = (n: number) => 2 + n;
const PICK = LANGS.map((n) => `${n}: ${columnName(n)}`);
const langOf = (pick: string) => Number.parseInt(pick, 10);

export function LanguagesScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const grid = useLiveRows();
  const selection = useSelection(grid.rows);
  const { ids } = selection;
  const [enabled, setEnabled] = useState<readonly boolean[]>([]);

  useListen({
    LanguageInit: (m) => {
      setEnabled(list(m, 'Enable').map((v) => isYes(v)));
      const keys = list(m, 'Key');
      const descs = list(m, 'Desc');
      const values = LANGS.map((n) => list(m, `Value${n}`));
      grid.load(COLUMNS, keys.map((k, i) => [k, [k, descs[i] ?? '', ...values.map((v) => v[i] ?? '')]] as const));
    },
    LanguageUpdate: (m) => {
      const n = Number.parseInt(text(m, 'Language'), 10);
      if (!(n >= 0 && n <= 5)) return;
      const vals = list(m, 'Values');
      list(m, 'Keys').forEach((k, i) => grid.update('Ref', k, { [columnName(n)]: vals[i] ?? '' }));
    },
    LanguageStatus: (m) => setEnabled(list(m, 'Enable').map((v) => isYes(v))),
  });
  useLoad(() => con.send('LanguageInit'));

  const edit = (key: string | undefined) => {
    const row = key === undefined ? undefined : grid.rows.get(key);
    if (!key || !row) return;
    openForm(dialogs, con, {
      title: `Edit ${key}`,
      intro: [row[1] ?? ''],
      fields: LANGS.filter((n) => n > 0).map((n) => ({
        key: String(n),
        label: `${columnName(n)}${enabled[n] ? ' (in use)' : ''}`,
        kind: 'memo' as const,
        value: row[col(n)] ?? '',
        locked: row[col(n)] === '?',
        help: n === 1 ? `Default: ${row[col(0)] ?? ''}` : '',
      })),
      submit: 'Save',
      async onSubmit(values, changed) {
        const notes: string[] = [];
        for (const n of [...changed].sort()) {
          const result = await con.call('LanguageEdit', { Key: key, Value: values[n] ?? '', Language: n });
          notes.push(...result.notes);
        }
        return notes;
      },
    });
  };
  const keysOrAll = (values: Record<string, string>) => (values['Scope'] === 'Selected keys' ? ids : ['*']);
  const scope = { key: 'Scope', label: 'Keys', kind: 'pick' as const, pick: ['Selected keys', 'All keys'], value: ids.length > 0 ? 'Selected keys' : 'All keys' };
  const copy = () =>
    openForm(dialogs, con, {
      title: 'Copy language texts',
      fields: [
        { key: 'Source', label: 'From column', kind: 'pick', pick: PICK, value: PICK[0] },
        { key: 'Destination', label: 'To column', kind: 'pick', pick: PICK.slice(1), value: PICK[1] },
        scope,
      ],
      submit: 'Copy',
      async onSubmit(values) {
        const to = langOf(values['Destination'] ?? '');
        const keys = keysOrAll(values);
        const what = keys[0] === '*' ? 'every text' : `${keys.length} texts`;
        if (!(await dialogs.confirm('Copy', `Overwrite ${what} of ${columnName(to)}?`, 'Copy'))) return null;
        const { notes } = await con.call('LanguageCopy', { Source: String(langOf(values['Source'] ?? '')), Destination: String(to), Keys: keys });
        return notes;
      },
    });
  const clear = () =>
    openForm(dialogs, con, {
      title: 'Clear language texts',
      fields: [{ key: 'Language', label: 'Column', kind: 'pick', pick: PICK.slice(1), value: PICK[1] }, scope],
      submit: 'Clear',
      async onSubmit(values) {
        const n = langOf(values['Language'] ?? '');
        const keys = keysOrAll(values);
        const what = keys[0] === '*' ? 'every text' : `${keys.length} texts`;
        if (!(await dialogs.confirm('Clear', `Clear ${what} of ${columnName(n)}?`, 'Clear'))) return null;
        const { notes } = await con.call('LanguageDelete', { Language: String(n), Keys: keys });
        if (notes.length > 0) dialogs.notify('Clear', notes);
        return null;
      },
    });
  const file = (write: boolean) =>
    openForm(dialogs, con, {
      title: write ? 'Export a language column' : 'Import a language column',
      fields: [
        { key: 'Language', label: 'Column', kind: 'pick', pick: write ? PICK : PICK.slice(1), value: PICK[write ? 0 : 1] },
        { key: 'File', label: 'File on the server', kind: 'file' },
        ...(write ? [{ key: 'Overwrite', label: 'Overwrite an existing file', kind: 'check' as const, value: 'No' }] : []),
      ],
      submit: write ? 'Export' : 'Import',
      async onSubmit(values) {
        if (!values['File']) return ['Name a file'];
        const n = langOf(values['Language'] ?? '');
        if (!write && !(await dialogs.confirm('Import', `Replace the texts of ${columnName(n)} with those of the file?`, 'Import'))) return null;
        const { notes } = await con.call(write ? 'LanguageExport' : 'LanguageImport', { ...values, Language: String(n) });
        if (notes.length > 0) dialogs.notify(write ? 'Export' : 'Import', notes);
        return null;
      },
    });

  return (
    <div class="va-screen">
      <p class="va-hint va-langs">
        In use: {LANGS.filter((n) => n > 0 && enabled[n]).map(columnName).join(', ') || 'none besides the default'}
      </p>
      <Grid
        label="Language strings"
        source={grid}
        selection={selection}
        onOpen={edit}
        tools={
          <>
            <Button label="Edit…" onClick={() => edit(ids[0])} disabled={ids.length !== 1} />
            <Button label="Copy…" onClick={copy} />
            <Button label="Clear…" onClick={clear} />
            <Button label="Import…" onClick={() => file(false)} />
            <Button label="Export…" onClick={() => file(true)} />
          </>
        }
      />
    </div>
  );
}
