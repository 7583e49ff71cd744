// The edit dialog of ring games and accounts, built from the property list the
// server sends with "...EditRequest": one field per property with its label,
// value, help and editor kind; properties the operator may not read ("?") or
// write come greyed out and are never sent back. When several rows are edited
// at once only the fields the operator changed are sent, so the others keep
// their own values.

import type { AdminConsole } from './console';
import type { Dialogs } from './dialogs';
import { type FieldKind, type FieldSpec, openForm } from './forms';
import { type Incoming, isYes, list, text } from './messages';

const KINDS: Readonly<Record<string, FieldKind>> = {
  ptMemo: 'memo',
  ptPick: 'pick',
  ptMix: 'checks',
  ptBlinds: 'blinds',
  ptPayout: 'payout',
  ptColor: 'color',
  ptHash: 'password',
  ptFile: 'graphic',
};

/** The dialog's fields from the property arrays of an edit request's answer. */
export function propertyFields(m: Incoming): FieldSpec[] {
  const keys = list(m, 'Key');
  const labels = list(m, 'Prop');
  const values = list(m, 'Val');
  const edit = list(m, 'Edit');
  const types = list(m, 'Type');
  const picks = list(m, 'Pick');
  const helps = list(m, 'Help');
  return keys.map((key, i) => {
    const pick = (picks[i] ?? '').split('|').filter((p) => p !== '');
    let kind = KINDS[types[i] ?? ''] ?? 'text';
    // An admin profile is picked when the server lists the profiles.
    if (types[i] === 'ptAP' && pick.length > 0) kind = 'pick';
    if (kind === 'pick' && pick.length === 0) kind = 'text';
    const value = values[i] ?? '';
    return {
      key,
      label: labels[i] || key,
      kind,
      value,
      pick,
      help: helps[i] ?? '',
      locked: value === '?' || !isYes(edit[i]),
    };
  });
}

export interface EditTarget {
  /** Command prefix: "RingGames" or "Accounts". */
  readonly name: string;
  /** Member naming the rows of an edit: "Tables" or "Accounts". */
  readonly rowsMember: string;
  /** What one row is called in titles: "ring game", "account". */
  readonly noun: string;
}

/** Asks the server for the dialog of Add, Clone (of `ids[0]`) or Edit (of `ids`) and opens it. */
export async function openPropertyEditor(
  dialogs: Dialogs,
  con: AdminConsole,
  target: EditTarget,
  action: 'Add' | 'Clone' | 'Edit',
  ids: readonly string[],
): Promise<void> {
  const { name: family, rowsMember, noun } = target;
  const fields: Record<string, string | string[]> = { Action: action };
  if (action === 'Clone') fields['Table'] = ids[0] ?? '';
  if (action === 'Clone' && rowsMember === 'Accounts') fields['Player'] = ids[0] ?? '';
  if (action === 'Edit') fields[rowsMember] = [...ids];
  const request = `${family}EditRequest`;
  const { reply, notes } = await con.call(request, fields, [request]);
  if (!reply) {
    if (notes.length > 0) dialogs.notify(`${action} ${noun}`, notes);
    return;
  }
  const props = propertyFields(reply);
  const several = action === 'Edit' && ids.length > 1;
  const title =
    action === 'Edit'
      ? several
        ? `Edit ${ids.length} ${noun}s`
        : `Edit ${noun} ${ids[0] ?? ''}`
      : action === 'Clone'
        ? `Clone ${noun} ${ids[0] ?? ''}`
        : `Add ${noun}`;
  const intro: string[] = [];
  if (isYes(text(reply, 'Online'))) intro.push(`This ${noun} is online: take it offline before saving changes.`);
  if (several) intro.push('Only the fields you change are applied to every selected row.');
  openForm(dialogs, con, {
    title,
    fields: props,
    intro,
    submit: action === 'Edit' ? 'Save' : action,
    class: 'va-props',
    async onSubmit(values, changed) {
      const keys = Object.keys(values).filter((k) => !several || changed.has(k));
      if (keys.length === 0) return several ? ['Nothing was changed'] : null;
      const out: Record<string, string | string[]> = {
        Action: action,
        Keys: keys,
        Values: keys.map((k) => values[k] ?? ''),
      };
      if (action === 'Edit') out[rowsMember] = list(reply, rowsMember).length > 0 ? list(reply, rowsMember) : [...ids];
      const ok = `${family}EditOk`;
      const result = await con.call(`${family}Edit`, out, [ok]);
      if (result.reply) {
        // Refusals of a batch edit come with the success.
        if (result.notes.length > 0) dialogs.notify(title, result.notes);
        return null;
      }
      return result.notes.length > 0 ? result.notes : ['The server did not confirm the change'];
    },
  });
}
