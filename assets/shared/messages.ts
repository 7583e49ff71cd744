// The JSON messages both apps exchange with the server: one object per
// WebSocket text frame, named by its "Command" member.

export type Json = string | number | boolean | null | Json[] | { [key: string]: Json };

export interface Incoming {
  readonly command: string;
  readonly fields: Readonly<Record<string, Json>>;
}

/**
 * Members of an outgoing message; an object member travels as a JSON object,
 * an array member as a JSON array of strings.
 */
export type OutgoingFields = Record<string, string | number | readonly string[] | { readonly [key: string]: string }>;

export function parseIncoming(text: string): Incoming | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const fields = value as Record<string, Json>;
  const command = fields['Command'];
  return typeof command === 'string' ? { command, fields } : null;
}

/** A member as text: strings as they are, numbers and booleans written out, anything else empty. */
export function text(m: Incoming, name: string): string {
  const v = m.fields[name];
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return '';
}
