// The error and event logs: the lines the server keeps in memory, then every
// new line as it is written. The view follows new lines while it is scrolled
// to the end; a filter narrows it to lines holding a text.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Button } from '../dialogs';
import { useConsole, useListen, useLoad } from '../hooks';
import { lines } from '../messages';
import { ListBar } from '../widgets';

/** Lines kept in the view; the oldest go first. */
const KEEP = 20000;

function LogScreen({ name, init, add }: { name: string; init: string; add: string }) {
  const con = useConsole();
  const [log, setLog] = useState<readonly string[]>([]);
  const [filter, setFilter] = useState('');
  const [follow, setFollow] = useState(true);
  const box = useRef<HTMLDivElement>(null);

  useListen({
    [init]: (m) => setLog(lines(m, 'Log').slice(-KEEP)),
    [add]: (m) => {
      const added = lines(m, 'Log');
      setLog((old) => {
        const next = old.length + added.length > KEEP ? old.slice(old.length + added.length - KEEP) : old.slice();
        next.push(...added);
        return next;
      });
    },
  });
  useLoad(() => con.send(init));

  const shown = useMemo(() => {
    const needle = filter.trim().toLowerCase();
    return needle ? log.filter((l) => l.toLowerCase().includes(needle)) : log;
  }, [log, filter]);

  useEffect(() => {
    if (follow && box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [shown, follow]);

  return (
    <div class="va-screen">
      <ListBar label={name} noun="lines" shown={shown.length} total={log.length} filter={filter} onFilter={setFilter}>
        <Button label="Reload" onClick={() => con.send(init)} />
        <label class="va-check">
          <input type="checkbox" checked={follow} onChange={(e) => setFollow(e.currentTarget.checked)} />
          Follow new lines
        </label>
      </ListBar>
      <div
        class="va-log"
        ref={box}
        role="log"
        aria-label={name}
        onScroll={(e) => {
          const el = e.currentTarget;
          const atEnd = el.scrollTop + el.clientHeight >= el.scrollHeight - 4;
          if (atEnd !== follow) setFollow(atEnd);
        }}
      >
        {shown.map((line, i) => (
          <div key={i} class="va-log-line">
            {line}
          </div>
        ))}
      </div>
    </div>
  );
}

export function ErrorLogScreen() {
  return <LogScreen name="Error log" init="ErrorLogInit" add="ErrorLogAdd" />;
}

export function EventLogScreen() {
  return <LogScreen name="Event log" init="EventLogInit" add="EventLogAdd" />;
}
