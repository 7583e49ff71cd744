// Preact glue for the console object: the context that hands it to the
// screens, a re-render on its changes, and message listeners bound to a
// component's life.

import { createContext } from 'preact';
import { useContext, useEffect, useReducer, useRef } from 'preact/hooks';
import type { AdminConsole } from './console';
import type { Incoming } from './messages';

export const ConsoleContext = createContext<AdminConsole | null>(null);

export function useConsole(): AdminConsole {
  const con = useContext(ConsoleContext);
  if (!con) throw new Error('no console');
  return con;
}

/** The console, re-rendering the caller whenever its state changes. */
export function useConsoleState(): AdminConsole {
  const con = useConsole();
  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => con.watch(() => bump(1)), [con]);
  return con;
}

/**
 * Listens for server messages while the component is mounted. The handlers
 * may change from render to render; the latest ones are called.
 */
export function useListen(handlers: Readonly<Record<string, (m: Incoming) => void>>): void {
  const con = useConsole();
  const latest = useRef(handlers);
  latest.current = handlers;
  const names = Object.keys(handlers).sort().join(',');
  useEffect(() => {
    const map: Record<string, (m: Incoming) => void> = {};
    for (const name of names.split(',')) map[name] = (m) => latest.current[name]?.(m);
    return con.listen(map);
  }, [con, names]);
}

/** Runs `load` now and again after every login or reconnect (the server forgets the console's grids). */
export function useLoad(load: () => void): void {
  const con = useConsole();
  const latest = useRef(load);
  latest.current = load;
  // Only a new login matters here; status updates do not re-render the screen.
  useEffect(() => {
    let seen = 0;
    const check = () => {
      const generation = con.auth.stage === 'in' ? con.generation : 0;
      if (generation > 0 && generation !== seen) latest.current();
      seen = generation;
    };
    check();
    return con.watch(check);
  }, [con]);
}
