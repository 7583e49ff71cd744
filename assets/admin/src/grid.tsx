// Live grids: rows keyed by an ID, loaded whole by a screen's "...Init" answer
// and changed by the server's update messages ("Add", "Ref", "Del"; "Pause"
// holds the changes of a batch until "Resume"). The grid view sorts by a
// clicked column (numerically for numeric columns), filters on text typed
// into its filter box, and keeps a selection that survives updates.

import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { type Json, cell } from './messages';
import { ListBar } from './widgets';

export interface Column {
  readonly name: string;
  /** Heading shown instead of the name. */
  readonly label?: string;
  readonly numeric: boolean;
  readonly show: boolean;
  readonly width: number;
}

export function columnsOf(names: readonly string[], numbers: readonly string[] = [], show: readonly string[] = [], widths: readonly string[] = []): Column[] {
  return names.map((name, i) => ({
    name,
    numeric: (numbers[i] ?? '').toLowerCase() === 'yes',
    show: show.length === 0 || (show[i] ?? 'Yes').toLowerCase() === 'yes',
    width: Number.parseInt(widths[i] ?? '', 10) || 125,
  }));
}

export type Rows = ReadonlyMap<string, readonly string[]>;

/** The longest a batch may hold a grid's changes back. */
const HOLD_LIMIT_MS = 5000;

type Change = readonly [action: string, id: string, values: Json | undefined];

/** Cells of a row from an update's values: an array in column order, or an object by column name merged into the old row. */
export function cellsOf(columns: readonly Column[], values: Json | undefined, old: readonly string[] | undefined): string[] {
  if (Array.isArray(values)) return values.map(cell);
  const row = columns.map((_, i) => old?.[i] ?? '');
  if (values && typeof values === 'object') {
    columns.forEach((c, i) => {
      if (c.name in values) row[i] = cell((values as Record<string, Json>)[c.name]);
    });
  }
  return row;
}

export interface LiveRows {
  readonly rows: Rows;
  readonly columns: readonly Column[];
  load(columns: readonly Column[], rows: Iterable<readonly [string, readonly string[]]>): void;
  /** Applies one update; `values` as in cellsOf. */
  update(action: string, id: string, values?: Json): void;
  setColumns(columns: readonly Column[]): void;
}

function applyChanges(rows: Rows, columns: readonly Column[], changes: readonly Change[]): Rows {
  const next = new Map(rows);
  for (const [action, id, values] of changes) {
    if (action === 'Del') next.delete(id);
    else if (action === 'Add' || action === 'Ref') next.set(id, cellsOf(columns, values, next.get(id)));
  }
  return next;
}

export function useLiveRows(): LiveRows {
  const [state, setState] = useState<{ rows: Rows; columns: readonly Column[] }>({ rows: new Map(), columns: [] });
  const held = useRef<Change[] | null>(null);
  const holdTimer = useRef<number | undefined>(undefined);
  // Updates may arrive before a render picks up the columns of a load.
  const columns = useRef<readonly Column[]>([]);
  const api = useMemo<Omit<LiveRows, 'rows' | 'columns'>>(() => {
    const self: Omit<LiveRows, 'rows' | 'columns'> = {
      load(cols, rows) {
        held.current = null;
        columns.current = cols;
        setState({ rows: new Map(rows), columns: cols });
      },
      setColumns(cols) {
        columns.current = cols;
        setState((s) => ({ ...s, columns: cols }));
      },
      update(action, id, values) {
        if (action === 'Pause') {
          held.current ??= [];
          // A batch whose end never comes must not freeze the grid.
          window.clearTimeout(holdTimer.current);
          holdTimer.current = window.setTimeout(() => self.update('Resume', '*'), HOLD_LIMIT_MS);
          return;
        }
        if (action === 'Resume') {
          window.clearTimeout(holdTimer.current);
          const changes = held.current;
          held.current = null;
          if (changes) setState((s) => ({ ...s, rows: applyChanges(s.rows, columns.current, changes) }));
          return;
        }
        if (held.current) held.current.push([action, id, values]);
        else setState((s) => ({ ...s, rows: applyChanges(s.rows, columns.current, [[action, id, values]]) }));
      },
    };
    return self;
  }, []);
  return { ...api, rows: state.rows, columns: state.columns };
}

function numberOf(text: string): number {
  const n = Number.parseFloat(text.replace(/[^0-9.\-]/g, ''));
  return Number.isFinite(n) ? n : Number.NEGATIVE_INFINITY;
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

export interface GridProps {
  /** Names the grid for assistive technology and tests. */
  label: string;
  source: LiveRows;
  selection: Selection;
  /** Double click or Enter on a row. */
  onOpen?: ((id: string) => void) | undefined;
  /** Buttons shown left of the filter box. */
  tools?: ComponentChildren;
  /** Keep the view at the last row while it is scrolled to the end (logs). */
  follow?: boolean;
}

export function Grid(props: GridProps) {
  const { columns, rows } = props.source;
  const { selected, select } = props.selection;
  const [sort, setSort] = useState<{ col: number; desc: boolean } | null>(null);
  const [filter, setFilter] = useState('');
  const anchor = useRef<string | null>(null);

  const shown = columns.map((c, i) => [c, i] as const).filter(([c]) => c.show);
  const order = useMemo(() => {
    const needle = filter.trim().toLowerCase();
    let ids = [...rows.keys()];
    if (needle) ids = ids.filter((id) => (rows.get(id) ?? []).some((v) => v.toLowerCase().includes(needle)));
    if (sort) {
      const numeric = columns[sort.col]?.numeric ?? false;
      const key = (id: string) => rows.get(id)?.[sort.col] ?? '';
      ids.sort((a, b) => {
        const r = numeric ? numberOf(key(a)) - numberOf(key(b)) : collator.compare(key(a), key(b));
        return sort.desc ? -r : r;
      });
    }
    return ids;
  }, [rows, filter, sort, columns]);

  const click = (id: string, e: MouseEvent) => {
    if (e.shiftKey && anchor.current !== null) {
      const a = order.indexOf(anchor.current);
      const b = order.indexOf(id);
      if (a >= 0 && b >= 0) {
        select(new Set(order.slice(Math.min(a, b), Math.max(a, b) + 1)));
        return;
      }
    }
    anchor.current = id;
    if (e.ctrlKey || e.metaKey) {
      const next = new Set(selected);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      select(next);
    } else {
      select(new Set([id]));
    }
  };

  const headerClick = (col: number) =>
    setSort((s) => (s && s.col === col ? (s.desc ? null : { col, desc: true }) : { col, desc: false }));

  const body = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);
  useEffect(() => {
    if (props.follow && body.current && atEnd.current) body.current.scrollTop = body.current.scrollHeight;
  });

  // Arrow keys move a single selection, Enter opens it, Ctrl+A selects every shown row.
  const key = (e: KeyboardEvent) => {
    if (e.key === 'a' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      select(new Set(order));
      return;
    }
    const at = anchor.current === null ? -1 : order.indexOf(anchor.current);
    if (e.key === 'Enter' && at >= 0) {
      props.onOpen?.(order[at] ?? '');
      return;
    }
    const step = e.key === 'ArrowDown' ? 1 : e.key === 'ArrowUp' ? -1 : 0;
    if (step === 0 || order.length === 0) return;
    e.preventDefault();
    const next = order[Math.min(order.length - 1, Math.max(0, at + step))] ?? '';
    anchor.current = next;
    select(new Set([next]));
    body.current?.querySelector(`tr[data-id="${CSS.escape(next)}"]`)?.scrollIntoView({ block: 'nearest' });
  };

  const selectedShown = order.filter((id) => selected.has(id)).length;
  return (
    <div class="va-gridbox">
      <ListBar label={props.label} noun="rows" shown={order.length} total={rows.size} selected={selectedShown} filter={filter} onFilter={setFilter}>
        {props.tools}
      </ListBar>
      <div
        class="va-gridscroll"
        ref={body}
        tabIndex={0}
        onKeyDown={key}
        onScroll={(e) => {
          const el = e.currentTarget;
          atEnd.current = el.scrollTop + el.clientHeight >= el.scrollHeight - 4;
        }}
      >
        <table class="va-grid va-live" aria-label={props.label} aria-multiselectable="true">
          <colgroup>
            {shown.map(([c]) => (
              <col key={c.name} style={{ width: `${c.width}px` }} />
            ))}
          </colgroup>
          <thead>
            <tr>
              {shown.map(([c, i]) => (
                <th
                  key={c.name}
                  scope="col"
                  class={c.numeric ? 'va-num' : ''}
                  aria-sort={sort?.col === i ? (sort.desc ? 'descending' : 'ascending') : 'none'}
                  onClick={() => headerClick(i)}
                >
                  {c.label ?? c.name}
                  {sort?.col === i ? (sort.desc ? ' ▼' : ' ▲') : ''}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {order.map((id) => {
              const row = rows.get(id) ?? [];
              return (
                <tr
                  key={id}
                  data-id={id}
                  aria-selected={selected.has(id)}
                  class={selected.has(id) ? 'va-selected' : ''}
                  onClick={(e) => click(id, e)}
                  onDblClick={() => props.onOpen?.(id)}
                >
                  {shown.map(([c, i]) => (
                    <td key={c.name} class={c.numeric ? 'va-num' : ''}>
                      {row[i] ?? ''}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </div>
  );
}

export interface Selection {
  readonly selected: ReadonlySet<string>;
  /** The selected IDs in the order they were selected. */
  readonly ids: readonly string[];
  select(ids: ReadonlySet<string>): void;
}

/** A selection that forgets IDs no longer in the rows. */
export function useSelection(rows: Rows): Selection {
  const [chosen, select] = useState<ReadonlySet<string>>(new Set());
  const ids = useMemo(() => [...chosen].filter((id) => rows.has(id)), [chosen, rows]);
  return { selected: new Set(ids), ids, select };
}
