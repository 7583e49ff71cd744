// Small views several screens share: the named-item side list with its
// buttons, and a plain table of text rows.

import type { ComponentChildren } from 'preact';

/** The names of a side list, sorted, with the current one marked; `detail` adds text after a name. */
export function NameList(props: {
  label: string;
  names: Iterable<string>;
  current: string | null;
  onPick(name: string): void;
  detail?: (name: string) => string;
  children?: ComponentChildren;
}) {
  const names = [...props.names].sort((a, b) => a.localeCompare(b));
  return (
    <div class="va-side">
      <ul class="va-list" role="listbox" aria-label={props.label}>
        {names.map((n) => (
          <li key={n} role="option" aria-selected={n === props.current} class={n === props.current ? 'va-selected' : ''} onClick={() => props.onPick(n)}>
            {n}
            {props.detail && <small> {props.detail(n)}</small>}
          </li>
        ))}
      </ul>
      <div class="va-actions">{props.children}</div>
    </div>
  );
}

/** Rows of text under their headers; `numeric` lists the right-aligned columns, `action` adds a last cell per row. */
export function TextTable(props: {
  label: string;
  headers: readonly string[];
  rows: ReadonlyArray<readonly string[]>;
  numeric?: readonly number[];
  action?: ((row: readonly string[]) => ComponentChildren) | undefined;
}) {
  const num = (i: number) => (props.numeric?.includes(i) ? 'va-num' : '');
  return (
    <table class="va-grid" aria-label={props.label}>
      <thead>
        <tr>
          {props.headers.map((h, i) => (
            <th key={h} class={num(i)}>
              {h}
            </th>
          ))}
          {props.action && <th />}
        </tr>
      </thead>
      <tbody>
        {props.rows.map((r, i) => (
          <tr key={i}>
            {r.map((v, j) => (
              <td key={j} class={num(j)}>
                {v}
              </td>
            ))}
            {props.action && <td>{props.action(r)}</td>}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** The bar over a grid or log: its buttons, how many rows are shown of how many, and the filter box. */
export function ListBar(props: {
  label: string;
  noun: string;
  shown: number;
  total: number;
  selected?: number;
  filter: string;
  onFilter(text: string): void;
  children?: ComponentChildren;
}) {
  const { shown, total, noun } = props;
  return (
    <div class="va-gridbar">
      <div class="va-tools">{props.children}</div>
      <span class="va-count" aria-live="polite">
        {shown === total ? `${total} ${noun}` : `${shown} of ${total} ${noun}`}
        {(props.selected ?? 0) > 0 && `, ${props.selected} selected`}
      </span>
      <input
        type="search"
        class="va-filter"
        placeholder="Filter"
        aria-label={`Filter ${props.label}`}
        value={props.filter}
        onInput={(e) => props.onFilter(e.currentTarget.value)}
      />
    </div>
  );
}
