// Settings: every system setting under its group heading, its value following
// "SystemUpdate" live. Editing asks the server for the setting's editor
// ("SystemEditRequest") and saves with "SystemEdit"; a refusal or a failed
// validation is shown in the dialog, which stays open for another try.

import { useRef } from 'preact/hooks';
import { Button, useDialogs } from '../dialogs';
import { type FieldKind, openForm } from '../forms';
import { Grid, columnsOf, useLiveRows, useSelection } from '../grid';
import { useConsole, useListen, useLoad } from '../hooks';
import { isYes, list, text } from '../messages';

const NAMES = ['Group', 'Setting', 'Value', 'Key', 'Editing'];
const WIDTHS = ['140', '280', '260', '160', '120'];

const EDITORS: Readonly<Record<string, FieldKind>> = {
  Bool: 'yesno',
  Color: 'color',
  File: 'file',
  Folder: 'folder',
  Graphic: 'graphic',
  Hash: 'password',
  Lookup: 'lookup',
  Memo: 'memo',
  Pick: 'pick',
  None: 'readonly',
};

export function SettingsScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const grid = useLiveRows();
  const selection = useSelection(grid.rows);
  const { ids } = selection;
  const help = useRef<ReadonlyMap<string, string>>(new Map());

  useListen({
    SystemInit: (m) => {
      const keys = list(m, 'Key');
      const values = list(m, 'Value');
      const descs = list(m, 'Desc');
      const rights = list(m, 'Rights');
      const live = list(m, 'LiveEdit');
      const manager = list(m, 'SMEdit');
      const helpTexts = list(m, 'Help');
      help.current = new Map(keys.map((k, i) => [k, helpTexts[i] ?? '']));
      const rows: Array<[string, string[]]> = [];
      let group = '';
      keys.forEach((key, i) => {
        if (key === '') {
          group = descs[i] ?? '';
          return;
        }
        const readable = rights[i] === undefined || isYes(rights[i]);
        // Where the setting may be changed, when not at any time from here.
        const editing = manager[i] !== undefined && !isYes(manager[i]) ? 'Service manager' : live[i] !== undefined && !isYes(live[i]) ? 'Offline only' : '';
        rows.push([key, [group, descs[i] ?? key, readable ? (values[i] ?? '') : '?', key, editing]]);
      });
      // The group column only when the list came with its headings.
      grid.load(columnsOf(NAMES, [], [group ? 'Yes' : 'No'], WIDTHS), rows);
    },
    SystemUpdate: (m) => {
      const key = text(m, 'Key');
      if (grid.rows.has(key)) grid.update('Ref', key, { Value: text(m, 'Value') });
    },
  });
  useLoad(() => con.send('SystemInit'));

  const edit = async (key: string | undefined) => {
    if (!key) return;
    const { reply, notes } = await con.call('SystemEditRequest', { Key: key }, ['SystemEdit']);
    if (!reply) {
      dialogs.notify('Edit setting', notes);
      return;
    }
    const type = text(reply, 'Type');
    const kind = EDITORS[type] ?? 'text';
    const hints: string[] = [];
    if (isYes(text(reply, 'IsList'))) hints.push(isYes(text(reply, 'CommaSep')) ? 'Separate the entries with commas.' : 'One entry per line.');
    if (kind === 'password') hints.push('The password is stored as a salted hash; leave both fields empty to keep the current one.');
    openForm(dialogs, con, {
      title: `Edit setting ${key}`,
      intro: hints,
      fields: [
        {
          key: 'Value',
          label: text(reply, 'Desc') || key,
          kind,
          value: text(reply, 'Value'),
          pick: list(reply, 'Pick'),
          help: help.current.get(key) ?? '',
        },
      ],
      submit: 'Save',
      async onSubmit(values) {
        if (kind === 'readonly') return null;
        // An untouched password field keeps the stored hash.
        if (!('Value' in values)) return null;
        const result = await con.call('SystemEdit', { Key: key, Value: values['Value'] ?? '' });
        return result.notes;
      },
    });
  };

  const theme = async () => {
    const { reply, notes } = await con.call('SystemColorTheme', { Action: 'Get' }, ['SystemColorTheme']);
    if (!reply) {
      dialogs.notify('Colour theme', notes);
      return;
    }
    const names = list(reply, 'Setting');
    const colors = list(reply, 'Color');
    openForm(dialogs, con, {
      title: 'Colour theme of the player client',
      fields: names.map((n, i) => ({ key: String(i), label: n, kind: 'color' as const, value: colors[i] ?? '' })),
      submit: 'Save',
      async onSubmit(values) {
        const result = await con.call('SystemColorTheme', { Action: 'Set', Color: names.map((_, i) => values[String(i)] ?? '') });
        return result.notes;
      },
    });
  };

  return (
    <div class="va-screen">
      <Grid
        label="Settings"
        source={grid}
        selection={selection}
        onOpen={(id) => void edit(id)}
        tools={
          <>
            <Button label="Edit…" onClick={() => void edit(ids[0])} disabled={ids.length !== 1} />
            <Button label="Colour theme…" onClick={() => void theme()} />
            <Button label="Reload" onClick={() => con.send('SystemInit')} />
          </>
        }
      />
    </div>
  );
}
