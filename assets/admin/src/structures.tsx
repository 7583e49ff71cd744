// Editors of a tournament's two structures, so that nobody has to write
// their one-line texts by hand: the blinds schedule as a table of levels
// (small blind, big blind, ante) and the payout structure as a table of
// entrant ranges, each with its places' percentages and their total. Each
// keeps the text underneath editable, and loads or saves it as a file in the
// data folder (one level or one range a line).

import { useState } from 'preact/hooks';
import type { AdminConsole } from './console';
import { Button, type Dialogs } from './dialogs';
import { text } from './messages';

interface EditorProps {
  name: string;
  value: string;
  disabled: boolean;
  onChange(value: string): void;
  con: AdminConsole;
  dialogs: Dialogs;
}

type Level = [small: string, big: string, ante: string];

function levelsOf(value: string): Level[] {
  return value
    .split(',')
    .map((l) => l.trim())
    .filter((l) => l !== '')
    .map((l) => {
      const [s = '', b = '', a = ''] = l.split('/').map((p) => p.trim());
      return [s, b, a];
    });
}

const levelsText = (levels: readonly Level[]) => levels.map((l) => l.join('/')).join(', ');

/** Doubles the last level's figures: a fair first guess at the next one. */
function nextLevel(last: Level | undefined): Level {
  if (!last) return ['10', '20', '0'];
  return last.map((v) => String((Number.parseInt(v, 10) || 0) * 2)) as Level;
}

/** The file box and its load and save buttons, shared by both editors. */
function StructureFile(props: EditorProps & { kind: 'Blinds' | 'Payout'; title: string }) {
  const [file, setFile] = useState('');
  const load = async () => {
    if (!file.trim()) return props.dialogs.notify(props.title, ['Name a file in the data folder']);
    const { reply, notes } = await props.con.call(`${props.kind}Import`, { File: file.trim() }, [`${props.kind}Import`]);
    if (reply) props.onChange(text(reply, props.kind));
    if (notes.length > 0) props.dialogs.notify(props.title, notes);
  };
  const save = async () => {
    if (!file.trim()) return props.dialogs.notify(props.title, ['Name a file in the data folder']);
    const { notes } = await props.con.call(`${props.kind}Export`, { File: file.trim(), Overwrite: 'Yes', [props.kind]: props.value });
    if (notes.length > 0) props.dialogs.notify(props.title, notes);
  };
  return (
    <div class="va-inline">
      <input type="text" aria-label={`${props.title} file`} placeholder="File on the server" value={file} onInput={(e) => setFile(e.currentTarget.value)} />
      <Button label="Load" onClick={() => void load()} disabled={props.disabled} />
      <Button label="Save" onClick={() => void save()} />
    </div>
  );
}

export function BlindsEditor(props: EditorProps) {
  const levels = levelsOf(props.value);
  const set = (next: readonly Level[]) => props.onChange(levelsText(next));
  const change = (row: number, col: number, v: string) =>
    set(levels.map((l, i) => (i === row ? (l.map((x, j) => (j === col ? v : x)) as Level) : l)));
  return (
    <div class="va-structure">
      <table class="va-grid" aria-label="Blind levels">
        <thead>
          <tr>
            <th class="va-num">Level</th>
            <th>Small blind</th>
            <th>Big blind</th>
            <th>Ante</th>
          </tr>
        </thead>
        <tbody>
          {levels.map((l, i) => (
            <tr key={i}>
              <td class="va-num">{i + 1}</td>
              {l.map((v, j) => (
                <td key={j}>
                  <input
                    type="text"
                    inputMode="numeric"
                    aria-label={`Level ${i + 1} ${['small blind', 'big blind', 'ante'][j]}`}
                    value={v}
                    disabled={props.disabled}
                    onInput={(e) => change(i, j, e.currentTarget.value)}
                  />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      <div class="va-inline">
        <Button label="Add level" onClick={() => set([...levels, nextLevel(levels[levels.length - 1])])} disabled={props.disabled} />
        <Button label="Remove last level" onClick={() => set(levels.slice(0, -1))} disabled={props.disabled || levels.length === 0} />
      </div>
      <textarea name={props.name} rows={2} value={props.value} disabled={props.disabled} onInput={(e) => props.onChange(e.currentTarget.value)} />
      <StructureFile {...props} kind="Blinds" title="Blinds schedule" />
    </div>
  );
}

type Range = [entrants: string, places: string];

function rangesOf(value: string): Range[] {
  return value
    .split('|')
    .map((r) => r.trim())
    .filter((r) => r !== '')
    .map((r) => {
      const at = r.indexOf(',');
      return at < 0 ? [r, ''] : [r.slice(0, at).trim(), r.slice(at + 1).trim()];
    });
}

const rangesText = (ranges: readonly Range[]) => ranges.map(([e, p]) => (p ? `${e}, ${p}` : e)).join('|');

/** The share of the pool a row pays: each "P" or "PxN" item added up. */
function totalOf(places: string): string {
  let total = 0;
  for (const item of places.split(',')) {
    const [p = '', n = '1'] = item.trim().split(/x/i);
    total += (Number.parseFloat(p) || 0) * (Number.parseInt(n, 10) || 0);
  }
  return `${Math.round(total * 100) / 100}%`;
}

export function PayoutEditor(props: EditorProps) {
  const ranges = rangesOf(props.value);
  const set = (next: readonly Range[]) => props.onChange(rangesText(next));
  const change = (row: number, col: number, v: string) =>
    set(ranges.map((r, i) => (i === row ? (r.map((x, j) => (j === col ? v : x)) as Range) : r)));
  return (
    <div class="va-structure">
      <table class="va-grid" aria-label="Payout by entrants">
        <thead>
          <tr>
            <th>Entrants</th>
            <th>Places (% each, 1st first)</th>
            <th class="va-num">Total</th>
          </tr>
        </thead>
        <tbody>
          {ranges.map((r, i) => (
            <tr key={i}>
              <td>
                <input type="text" aria-label={`Row ${i + 1} entrants`} value={r[0]} disabled={props.disabled} onInput={(e) => change(i, 0, e.currentTarget.value)} />
              </td>
              <td>
                <input type="text" aria-label={`Row ${i + 1} places`} value={r[1]} disabled={props.disabled} onInput={(e) => change(i, 1, e.currentTarget.value)} />
              </td>
              <td class="va-num">{totalOf(r[1])}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div class="va-inline">
        <Button
          label="Add row"
          onClick={() => {
            const last = ranges[ranges.length - 1];
            const hi = last ? Number.parseInt(last[0].split('-').pop() ?? '', 10) || 0 : 1;
            set([...ranges, [`${hi + 1}-${hi * 2 + 1}`, last?.[1] ?? '100.00']]);
          }}
          disabled={props.disabled}
        />
        <Button label="Remove last row" onClick={() => set(ranges.slice(0, -1))} disabled={props.disabled || ranges.length === 0} />
      </div>
      <textarea name={props.name} rows={2} value={props.value} disabled={props.disabled} onInput={(e) => props.onChange(e.currentTarget.value)} />
      <StructureFile {...props} kind="Payout" title="Payout structure" />
    </div>
  );
}
