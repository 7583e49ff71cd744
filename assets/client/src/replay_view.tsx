// The replay of the table's last hands, from the record the table sends at the
// end of each hand: step from the deal through the board to the result, with
// the hand's history lines beside it.

import { useEffect, useState } from 'preact/hooks';
import { Avatar, Card } from './cards_view';
import type { Caption } from './lobby_view';
import { type ReplayRecord, type TableState, formatChips } from './table_model';

/** The steps of a replay: the deal, each dealt board street, then the result. */
export function replaySteps(r: ReplayRecord): number[] {
  // Board cards shown after each step (rabbit cards are not part of the hand).
  const dealt = r.board.filter((_, i) => !r.rabbit[i]).length;
  const steps = [0];
  if (dealt >= 3) steps.push(3);
  if (dealt >= 4) steps.push(4);
  if (dealt >= 5) steps.push(5);
  steps.push(dealt);
  return steps;
}

export function ReplayViewer({ state, caption }: { state: TableState; caption: Caption }) {
  const replays = state.replays;
  const [index, setIndex] = useState(replays.length - 1);
  const [step, setStep] = useState(0);
  useEffect(() => {
    setIndex(replays.length - 1);
    setStep(0);
  }, [replays.length]);
  const record = replays[index];
  if (!record) return <p class="vl-empty">{caption('MessageReplayNoHands', 'No hands are available for replay')}</p>;
  const steps = replaySteps(record);
  const last = steps.length - 1;
  const at = Math.min(step, last);
  const boardShown = steps[at] ?? 0;
  const finished = at === last;
  const history = state.histories.find((h) => h.hand === record.hand);
  return (
    <div class="vl-replay" aria-label={caption('ReplayTitle', 'Hand Replay')}>
      <div class="vl-replay-head">
        <select
          class="vl-input"
          aria-label={caption('ReplayTitle', 'Hand Replay')}
          value={String(index)}
          onChange={(e) => {
            setIndex(Number((e.target as HTMLSelectElement).value));
            setStep(0);
          }}
        >
          {replays.map((r, i) => (
            <option key={r.hand} value={String(i)}>
              #{r.hand} {r.game}
            </option>
          ))}
        </select>
        <button type="button" class="vl-button" disabled={at === 0} onClick={() => setStep(at - 1)}>
          {caption('TableButtonPrev', 'Prev')}
        </button>
        <button type="button" class="vl-button" disabled={finished} onClick={() => setStep(at + 1)}>
          {caption('TableButtonNext', 'Next')}
        </button>
      </div>
      <div class="vl-replay-board">
        {record.board.slice(0, boardShown).map((c, i) => (
          <Card key={i} code={c} small />
        ))}
        {finished && record.board2.length > 0 && (
          <span class="vl-replay-board2">
            {record.board2.map((c, i) => (
              <Card key={i} code={c} small />
            ))}
          </span>
        )}
      </div>
      <table class="vl-grid vl-replay-seats">
        <tbody>
          {record.seats
            .filter((s) => s.name)
            .map((s) => (
              <tr key={s.seat} class={record.dealer === s.seat ? 'vl-replay-dealer' : undefined}>
                <td>
                  <Avatar avatar={s.avatar} size="small" /> {s.seat}. {s.name}
                  {record.dealer === s.seat ? ' (D)' : ''}
                </td>
                <td class="vl-num">{formatChips(s.stack)}</td>
                <td>
                  {s.cards.map((c, i) => (
                    <Card key={i} code={finished ? c : 53} small />
                  ))}
                </td>
                <td>{finished ? s.action : ''}</td>
              </tr>
            ))}
        </tbody>
      </table>
      {finished && (
        <p class="vl-replay-total">
          {caption('ReplayPots', 'Pots')}: {record.pots} · {caption('ReplayTotal', 'Total')}: {formatChips(record.total)} ·{' '}
          {caption('ReplayRake', 'Rake')}: {formatChips(record.rake)}
        </p>
      )}
      {history && (
        <div class="vl-history vl-replay-history">
          {history.lines.map((line, i) => (
            <p key={i} class="vl-history-line">
              {line}
            </p>
          ))}
        </div>
      )}
    </div>
  );
}
