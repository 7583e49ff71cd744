// Rights profiles: the catalogue of rights keys by family, and per profile
// the access it grants to each (none, read only, read and write). A profile
// is saved whole; deleting one asks first.

import { useState } from 'preact/hooks';
import { Button, useDialogs } from '../dialogs';
import { openForm } from '../forms';
import { useConsole, useListen, useLoad } from '../hooks';
import { NameList } from '../widgets';
import { type Json, list } from '../messages';

const FAMILIES: ReadonlyArray<readonly [prefix: string, title: string]> = [
  ['Sys', 'System'],
  ['Ring', 'Ring games'],
  ['Trny', 'Tournaments'],
  ['Acct', 'Accounts'],
  ['Conn', 'Connections'],
  ['Log', 'Logs'],
  ['Lang', 'Languages'],
];
const LEVELS: ReadonlyArray<readonly [value: string, label: string]> = [
  ['', 'None'],
  ['ReadOnly', 'Read'],
  ['ReadWrite', 'Read/Write'],
];

type Rights = Readonly<Record<string, string>>;
interface Catalog {
  readonly families: ReadonlyArray<{ title: string; keys: ReadonlyArray<readonly [key: string, label: string]> }>;
}

function rightsOf(v: Json | undefined): Rights {
  let value = v;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value) as Json;
    } catch {
      return {};
    }
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
  const out: Record<string, string> = {};
  for (const [k, r] of Object.entries(value)) if (typeof r === 'string') out[k] = r;
  return out;
}

export function RightsScreen() {
  const con = useConsole();
  const dialogs = useDialogs();
  const [catalog, setCatalog] = useState<Catalog>({ families: [] });
  const [profiles, setProfiles] = useState<ReadonlyMap<string, Rights>>(new Map());
  const [current, setCurrent] = useState<string | null>(null);
  const [draft, setDraft] = useState<Rights>({});
  const [filter, setFilter] = useState('');

  useListen({
    AdminRightsInit: (m) =>
      setCatalog({
        families: FAMILIES.map(([prefix, title]) => {
          const labels = list(m, `${prefix}Prop`);
          return { title, keys: list(m, `${prefix}Key`).map((k, i) => [k, labels[i] ?? k] as const) };
        }),
      }),
    AdminRightsProfiles: (m) => {
      const names = list(m, 'Profiles');
      setProfiles(new Map(names.map((n, i) => [n, rightsOf(m.fields[`Rights${i + 1}`])] as const)));
    },
  });
  useLoad(() => {
    con.send('AdminRightsInit');
    con.send('AdminRightsProfiles');
  });

  const pick = (name: string | null, rights?: Rights) => {
    setCurrent(name);
    setDraft(rights ?? (name === null ? {} : (profiles.get(name) ?? {})));
  };
  const save = async (name: string, rights: Rights) => {
    const kept: Record<string, string> = {};
    for (const [k, v] of Object.entries(rights)) if (v) kept[k] = v;
    const { notes } = await con.call('AdminRightsSet', { Profile: name, Rights: kept });
    if (notes.length > 0) dialogs.notify('Rights profiles', notes);
    con.send('AdminRightsProfiles');
  };
  const add = () =>
    openForm(dialogs, con, {
      title: 'New rights profile',
      fields: [{ key: 'Name', label: 'Profile name' }],
      submit: 'Create',
      async onSubmit(values) {
        const name = (values['Name'] ?? '').trim();
        if (!name) return ['Name the profile'];
        if (profiles.has(name)) return [`A profile named "${name}" exists already`];
        // A profile holds at least one right, or it would read as deleted.
        await save(name, { logEvent: 'ReadOnly' });
        pick(name, { logEvent: 'ReadOnly' });
        return null;
      },
    });
  const del = async () => {
    if (current === null || !(await dialogs.confirm('Rights profiles', `Delete the profile "${current}"? Operators naming it lose their rights.`, 'Delete'))) return;
    const { notes } = await con.call('AdminRightsSet', { Profile: current, Rights: '' });
    if (notes.length > 0) dialogs.notify('Rights profiles', notes);
    pick(null);
    con.send('AdminRightsProfiles');
  };
  const setAll = (keys: ReadonlyArray<readonly [string, string]>, level: string) =>
    setDraft((d) => {
      const next = { ...d };
      for (const [k] of keys) next[k] = level;
      return next;
    });

  const needle = filter.trim().toLowerCase();
  return (
    <div class="va-screen va-split">
      <NameList label="Rights profiles" names={profiles.keys()} current={current} onPick={pick}>
        <Button label="New…" onClick={add} />
        <Button label="Delete" onClick={() => void del()} disabled={current === null} />
      </NameList>
      <div class="va-detail">
        {current === null ? (
          <p class="va-hint">Choose a profile to see and change its rights.</p>
        ) : (
          <>
            <div class="va-gridbar">
              <h2>{current}</h2>
              <span class="va-spacer" />
              <input type="search" class="va-filter" placeholder="Filter" aria-label="Filter rights" value={filter} onInput={(e) => setFilter(e.currentTarget.value)} />
              <Button label="Save" onClick={() => void save(current, draft)} />
              <Button label="Revert" onClick={() => pick(current)} />
            </div>
            <div class="va-rights">
              {catalog.families.map((f) => {
                const keys = f.keys.filter(([k, label]) => !needle || k.toLowerCase().includes(needle) || label.toLowerCase().includes(needle));
                if (keys.length === 0) return null;
                return (
                  <fieldset key={f.title}>
                    <legend>{f.title}</legend>
                    <div class="va-actions">
                      {LEVELS.map(([level, label]) => (
                        <Button key={level} label={`All: ${label}`} onClick={() => setAll(keys, level)} />
                      ))}
                    </div>
                    {keys.map(([k, label]) => (
                      <label key={k} class="va-right">
                        <span title={k}>{label}</span>
                        <select aria-label={label} value={draft[k] ?? ''} onChange={(e) => setDraft((d) => ({ ...d, [k]: e.currentTarget.value }))}>
                          {LEVELS.map(([level, l]) => (
                            <option key={level} value={level}>
                              {l}
                            </option>
                          ))}
                        </select>
                      </label>
                    ))}
                  </fieldset>
                );
              })}
            </div>
          </>
        )}
      </div>
    </div>
  );
}
