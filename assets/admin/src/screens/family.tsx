// What the ring game and account screens share: the grid loaded by
// "<Family>Init" and kept live by "<Family>Update", the column chooser
// ("<Family>Grid"), delete with confirmation, and the import and export
// dialogs that name a file on the server.

import type { AdminConsole } from '../console';
import { Button, type Dialogs, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { type Column, type LiveRows, columnsOf, useLiveRows } from '../grid';
import { useConsole, useListen, useLoad } from '../hooks';
import { type Incoming, list, numberedRows, text } from '../messages';

export interface Family {
  /** Command prefix: "RingGames", "Accounts". */
  readonly name: string;
  /** The grid column that holds a row's key. */
  readonly idColumn: string;
  /** The member of "<Family>Update" that holds the key. */
  readonly updateId: string;
  /** The member naming several rows in requests: "Tables", "Accounts". */
  readonly rowsMember: string;
  readonly noun: string;
}

/** The family's live grid; `relabel` may give the columns of a load other headings. */
export function useFamilyGrid(family: Family, relabel?: (m: Incoming) => (c: Column) => Column): LiveRows {
  const con = useConsole();
  const grid = useLiveRows();
  useListen({
    [`${family.name}Init`]: (m) => {
      const fields = list(m, 'Fields');
      let columns = columnsOf(fields, list(m, 'Numbers'), list(m, 'Show'), list(m, 'Widths'));
      if (relabel) columns = columns.map(relabel(m));
      const at = Math.max(0, fields.indexOf(family.idColumn));
      grid.load(columns, numberedRows(m).map((row) => [row[at] ?? '', row] as const));
    },
    [`${family.name}Update`]: (m) => grid.update(text(m, 'Action'), text(m, family.updateId), m.fields['Values']),
    [`${family.name}Grid`]: () => con.send(`${family.name}Init`),
  });
  useLoad(() => con.send(`${family.name}Init`));
  return grid;
}

export function chooseColumns(dialogs: Dialogs, con: AdminConsole, family: Family, grid: LiveRows): void {
  const fields = grid.columns.flatMap((c) => [
    { key: `show:${c.name}`, label: c.name, kind: 'check' as const, value: c.show ? 'Yes' : 'No' },
    { key: `width:${c.name}`, label: `${c.name} width`, value: String(c.width) },
  ]);
  openForm(dialogs, con, {
    title: 'Grid columns',
    fields,
    class: 'va-columns',
    submit: 'Apply',
    async onSubmit(values) {
      const entries = grid.columns.map((c) => {
        const width = Number.parseInt(values[`width:${c.name}`] ?? '', 10);
        return `${c.name}|${values[`show:${c.name}`] === 'Yes' ? 'Yes' : 'No'}|${width > 0 ? width : 125}`;
      });
      const { notes } = await con.call(`${family.name}Grid`, { Fields: entries }, [`${family.name}Grid`]);
      return notes;
    },
  });
}

export async function deleteRows(dialogs: Dialogs, con: AdminConsole, family: Family, ids: readonly string[]): Promise<void> {
  if (ids.length === 0) return;
  const what = ids.length === 1 ? `${family.noun} "${ids[0]}"` : `${ids.length} ${family.noun}s`;
  if (!(await dialogs.confirm(`Delete ${family.noun}s`, `Delete ${what}? This cannot be undone.`, 'Delete'))) return;
  const { notes } = await con.call(`${family.name}Delete`, { [family.rowsMember]: [...ids] });
  if (notes.length > 0) dialogs.notify(`Delete ${family.noun}s`, notes);
}

/** A form that names a server file and sends `command` with it; the answer lines are shown after. */
/** The family's import and export buttons, each shown only when the operator may use it ("<rights>ImportButton"). */
export function FileButtons(props: { family: Family; rights: string; plural: string; ids: readonly string[] }) {
  const con = useConsole();
  const dialogs = useDialogs();
  const { family, rights, plural, ids } = props;
  return (
    <>
      {con.may(`${rights}ImportButton`, 'write') && (
        <Button label="Import…" onClick={() => fileCommand(dialogs, con, { title: `Import ${plural}`, command: `${family.name}Import`, write: false })} />
      )}
      {con.may(`${rights}ExportButton`, 'write') && (
        <Button
          label="Export…"
          onClick={() =>
            fileCommand(dialogs, con, { title: `Export ${plural}`, command: `${family.name}Export`, write: true, fields: { [family.rowsMember]: ids } })
          }
          disabled={ids.length === 0}
        />
      )}
    </>
  );
}

export function fileCommand(
  dialogs: Dialogs,
  con: AdminConsole,
  options: { title: string; command: string; write: boolean; fields?: Record<string, string | readonly string[]>; extra?: readonly { key: string; label: string }[] },
): void {
  openForm(dialogs, con, {
    title: options.title,
    fields: [
      { key: 'File', label: 'File on the server', kind: 'file' },
      ...(options.write ? [{ key: 'Overwrite', label: 'Overwrite an existing file', kind: 'check' as const, value: 'No' }] : []),
      ...(options.extra ?? []).map((f) => ({ ...f, kind: 'check' as const, value: 'No' })),
    ],
    submit: options.write ? 'Export' : 'Import',
    async onSubmit(values) {
      if (!values['File']) return ['Name a file'];
      const { notes } = await con.call(options.command, { ...values, ...(options.fields ?? {}) });
      if (notes.length > 0) dialogs.notify(options.title, notes);
      return null;
    },
  });
}
