// Form dialogs built from field lists: the settings editor, the property-list
// edit dialogs and the small forms of the toolbars all use them. A dialog
// stays open while its submit answers with message lines (a validation
// message from the server) and shows them above its fields.

import { useEffect, useState } from 'preact/hooks';
import { makeVerifier } from '../../shared/hash';
import type { AdminConsole } from './console';
import { Button, type Close, type Dialogs, MessageLines, Modal } from './dialogs';
import { isYes, list, text } from './messages';
import { BlindsEditor, PayoutEditor } from './structures';

export type FieldKind =
  | 'text'
  | 'memo'
  | 'blinds'
  | 'payout'
  | 'pick'
  | 'checks'
  | 'yesno'
  | 'check'
  | 'password'
  | 'color'
  | 'file'
  | 'folder'
  | 'graphic'
  | 'lookup'
  | 'readonly';

export interface FieldSpec {
  readonly key: string;
  readonly label: string;
  readonly kind?: FieldKind;
  readonly value?: string;
  readonly pick?: readonly string[];
  readonly help?: string;
  /** Shown greyed out; its value is not sent. */
  readonly locked?: boolean;
}

export type Values = Record<string, string>;

/** Marks a password field whose two entries differ. */
const MISMATCH = '\u0000mismatch';

/** What a submit reports: message lines keep the dialog open and show them. */
export type SubmitResult = readonly string[] | null | undefined | void;

export interface FormOptions {
  title: string;
  fields: readonly FieldSpec[];
  submit?: string;
  /** Extra text above the fields. */
  intro?: readonly string[];
  /** Gets the values of the changed fields too, for dialogs that send only those. */
  onSubmit(values: Values, changed: ReadonlySet<string>): Promise<SubmitResult> | SubmitResult;
  class?: string;
}

/** Opens a form dialog. */
export function openForm(dialogs: Dialogs, con: AdminConsole, options: FormOptions): void {
  dialogs.open((close) => <FormDialog {...options} con={con} dialogs={dialogs} close={close} />);
}

function initialValues(fields: readonly FieldSpec[]): Values {
  const values: Values = {};
  for (const f of fields) values[f.key] = f.kind === 'password' ? '' : (f.value ?? '');
  return values;
}

function FormDialog(props: FormOptions & { con: AdminConsole; dialogs: Dialogs; close: Close }) {
  const [values, setValues] = useState<Values>(() => initialValues(props.fields));
  const [changed, setChanged] = useState<ReadonlySet<string>>(new Set());
  const [errors, setErrors] = useState<readonly string[]>([]);
  const [busy, setBusy] = useState(false);

  const set = (key: string, value: string) => {
    setValues((v) => ({ ...v, [key]: value }));
    setChanged((c) => new Set(c).add(key));
  };

  const submit = async () => {
    if (busy) return;
    const out: Values = {};
    for (const f of props.fields) {
      if (f.locked) continue;
      const v = values[f.key] ?? '';
      if (f.kind === 'password') {
        if (v === MISMATCH) {
          setErrors(['The two password entries differ']);
          return;
        }
        // An empty password field keeps the stored one.
        if (v === '') continue;
        out[f.key] = makeVerifier(v);
      } else {
        out[f.key] = v;
      }
    }
    setBusy(true);
    setErrors([]);
    try {
      const result = await props.onSubmit(out, new Set([...changed].filter((k) => k in out)));
      if (result && result.length > 0) setErrors(result);
      else props.close();
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      title={props.title}
      class={`va-form-dialog ${props.class ?? ''}`}
      onSubmit={() => void submit()}
      footer={
        <>
          <Button label={busy ? 'Working…' : (props.submit ?? 'OK')} type="submit" disabled={busy} />
          <Button label="Cancel" onClick={props.close} />
        </>
      }
    >
      {props.intro && <MessageLines lines={props.intro} />}
      {errors.length > 0 && (
        <div role="alert" class="va-errors">
          <MessageLines lines={errors} />
        </div>
      )}
      <div class="va-fields">
        {props.fields.map((f) => (
          <label key={f.key} class={`va-field${changed.has(f.key) ? ' va-field-changed' : ''}`} title={f.help}>
            <span class="va-field-label">{f.label}</span>
            <FieldInput
              spec={f}
              value={values[f.key] ?? ''}
              onChange={(v) => set(f.key, v)}
              con={props.con}
              dialogs={props.dialogs}
            />
            {f.help && <small class="va-field-help">{f.help}</small>}
          </label>
        ))}
      </div>
    </Modal>
  );
}

function FieldInput(props: {
  spec: FieldSpec;
  value: string;
  onChange(value: string): void;
  con: AdminConsole;
  dialogs: Dialogs;
}) {
  const { spec, value, onChange } = props;
  const disabled = spec.locked ?? false;
  const input = (e: Event) => onChange((e.currentTarget as HTMLInputElement).value);
  switch (spec.kind ?? 'text') {
    case 'memo':
      return <textarea name={spec.key} rows={4} value={value} disabled={disabled} onInput={input} />;
    case 'blinds':
    case 'payout': {
      const Editor = spec.kind === 'blinds' ? BlindsEditor : PayoutEditor;
      return <Editor name={spec.key} value={value} disabled={disabled} onChange={onChange} con={props.con} dialogs={props.dialogs} />;
    }
    case 'yesno':
    case 'pick': {
      const choices = spec.kind === 'yesno' ? ['Yes', 'No'] : (spec.pick ?? []);
      // A stored value outside the list stays choosable, so opening and saving changes nothing.
      const all = choices.includes(value) ? choices : [value, ...choices];
      return (
        <select name={spec.key} value={value} disabled={disabled} onChange={input}>
          {all.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      );
    }
    case 'check':
      return (
        <input
          type="checkbox"
          name={spec.key}
          checked={isYes(value)}
          disabled={disabled}
          onChange={(e) => onChange(e.currentTarget.checked ? 'Yes' : 'No')}
        />
      );
    case 'checks': {
      const chosen = value.split(',').map((s) => s.trim()).filter((s) => s !== '');
      const toggle = (item: string, on: boolean) => {
        const next = (spec.pick ?? []).filter((c) => (c === item ? on : chosen.includes(c)));
        onChange(next.join(', '));
      };
      return (
        <div class="va-checks">
          {(spec.pick ?? []).map((c) => (
            <label key={c}>
              <input type="checkbox" checked={chosen.includes(c)} disabled={disabled} onChange={(e) => toggle(c, e.currentTarget.checked)} />
              {c}
            </label>
          ))}
        </div>
      );
    }
    case 'password':
      return <PasswordInput name={spec.key} disabled={disabled} onChange={onChange} />;
    case 'color':
      return (
        <div class="va-inline">
          <input
            type="color"
            aria-label={`${spec.label} colour`}
            value={/^#[0-9a-f]{6}$/i.test(value) ? value : '#000000'}
            disabled={disabled}
            onInput={input}
          />
          <input type="text" name={spec.key} value={value} disabled={disabled} onInput={input} />
        </div>
      );
    case 'file':
    case 'folder':
    case 'graphic': {
      const type = spec.kind === 'folder' ? 'Folder' : spec.kind === 'graphic' ? 'Graphic' : 'File';
      const browse = () =>
        openBrowser(props.dialogs, props.con, { title: spec.label, type, path: value, onPick: onChange });
      return (
        <div class="va-inline">
          <input type="text" name={spec.key} value={value} disabled={disabled} onInput={input} />
          <Button label="Browse…" onClick={browse} disabled={disabled} />
        </div>
      );
    }
    case 'lookup':
      return (
        <div class="va-inline">
          <input type="text" name={spec.key} value={value} disabled={disabled} onInput={input} />
          <Button label="Lookup" onClick={() => onChange('*Lookup*')} disabled={disabled} title="Look the address up automatically" />
        </div>
      );
    case 'readonly':
      return <input type="text" name={spec.key} value={value} readOnly />;
    default:
      return <input type="text" name={spec.key} value={value} disabled={disabled} onInput={input} />;
  }
}

function PasswordInput({ name, disabled, onChange }: { name: string; disabled: boolean; onChange(v: string): void }) {
  const [a, setA] = useState('');
  const [b, setB] = useState('');
  useEffect(() => onChange(a === b ? a : MISMATCH), [a, b]);
  return (
    <div class="va-inline">
      <input type="password" name={name} placeholder="New password" autoComplete="new-password" value={a} disabled={disabled} onInput={(e) => setA(e.currentTarget.value)} />
      <input type="password" name={`${name}-repeat`} placeholder="Repeat" autoComplete="new-password" value={b} disabled={disabled} onInput={(e) => setB(e.currentTarget.value)} />
    </div>
  );
}

// ---- The server's file browser ----

/** Joins a folder of the server and a name with the folder's own separator. */
export function joinPath(folder: string, name: string): string {
  if (folder === '' || folder.endsWith('/') || folder.endsWith('\\')) return folder + name;
  const sep = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder + sep + name;
}

/** Splits a server path into its folder (with the separator) and its name. */
export function splitPath(path: string): [folder: string, name: string] {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? ['', path] : [path.slice(0, at + 1), path.slice(at + 1)];
}

interface Listing {
  readonly path: string;
  readonly type: string;
  readonly entries: ReadonlyArray<{ name: string; size: string; date: string }>;
}

const FOLDER_KINDS = new Set(['<folder>', '<parent>', '<root>', '<drive>']);

export interface BrowseOptions {
  title: string;
  /** "File", "Folder" or "Graphic". */
  type: string;
  path: string;
  onPick(path: string): void;
}

export function openBrowser(dialogs: Dialogs, con: AdminConsole, options: BrowseOptions): void {
  dialogs.open((close) => <FileBrowser {...options} con={con} dialogs={dialogs} close={close} />);
}

function FileBrowser(props: BrowseOptions & { con: AdminConsole; dialogs: Dialogs; close: Close }) {
  const { con } = props;
  const [listing, setListing] = useState<Listing | null>(null);
  const [name, setName] = useState('');
  const [errors, setErrors] = useState<readonly string[]>([]);

  const show = async (command: string, fields: Record<string, string>) => {
    const { reply, notes } = await con.call(command, { Title: props.title, Type: props.type, ...fields }, ['SystemBrowse']);
    setErrors(notes);
    if (!reply) return;
    const names = list(reply, 'Name');
    const sizes = list(reply, 'Size');
    const dates = list(reply, 'Date');
    setListing({
      path: text(reply, 'Path'),
      type: text(reply, 'Type'),
      entries: names.map((n, i) => ({ name: n, size: sizes[i] ?? '', date: dates[i] ?? '' })),
    });
    const select = text(reply, 'Select');
    if (select) setName(select);
  };

  useEffect(() => {
    const [folder, file] = props.type === 'Folder' ? [props.path, ''] : splitPath(props.path);
    setName(file);
    void show('SystemBrowseStart', { Path: folder });
  }, []);

  const enter = (entry: string) => {
    if (listing) void show('SystemEditBrowse', { Path: listing.path, Name: entry });
  };
  const pick = () => {
    if (!listing) return;
    props.onPick(props.type === 'Folder' ? joinPath(listing.path, name) : joinPath(listing.path, name));
    props.close();
  };
  const download = async () => {
    if (!listing || !name) return;
    const { reply, notes } = await con.call('SystemBrowseDownload', { Path: listing.path, Name: name }, ['SystemBrowseDownload']);
    setErrors(notes);
    const href = reply ? text(reply, 'HRef') : '';
    if (!href) return;
    const a = document.createElement('a');
    a.href = href;
    a.download = text(reply!, 'Name') || name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  };

  return (
    <Modal
      title={props.title}
      class="va-browser"
      footer={
        <>
          {props.type !== 'Folder' && <Button label="Download" onClick={() => void download()} disabled={!name} />}
          <Button label="Select" onClick={pick} disabled={!listing || (props.type !== 'Folder' && !name)} />
          <Button label="Cancel" onClick={props.close} />
        </>
      }
    >
      {errors.length > 0 && (
        <div role="alert" class="va-errors">
          <MessageLines lines={errors} />
        </div>
      )}
      <div class="va-browser-path" aria-label="Folder">{listing?.path ?? 'Loading…'}</div>
      <div class="va-browser-list">
        <table class="va-grid">
          <thead>
            <tr>
              <th>Name</th>
              <th>Size</th>
              <th>Date</th>
            </tr>
          </thead>
          <tbody>
            {listing?.entries.map((e) => {
              const folder = FOLDER_KINDS.has(e.size);
              return (
                <tr
                  key={e.name}
                  class={!folder && e.name === name ? 'va-selected' : ''}
                  onClick={() => (folder ? undefined : setName(e.name))}
                  onDblClick={() => (folder ? enter(e.name) : pick())}
                >
                  <td class={e.size === '<drive>' ? 'va-folder va-drive' : folder ? 'va-folder' : 'va-file'}>{e.name}</td>
                  <td>{e.size}</td>
                  <td>{e.date}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {props.type !== 'Folder' && (
        <label class="va-field">
          <span class="va-field-label">File name</span>
          <input type="text" name="browse-name" value={name} onInput={(e) => setName(e.currentTarget.value)} />
        </label>
      )}
    </Modal>
  );
}
