// The page parameters (`params`) and new-player defaults (`pset`) that the
// server writes into the client page.

export type ParamValue = string | number;

export interface PageParams {
  readonly packetPort: number;
  readonly useSSL: boolean;
  readonly sitePassword: string;
  readonly language: number;
  readonly fontFamily: string;
  readonly fontSmall: string;
  readonly fontNormal: string;
  readonly fontLarge: string;
  readonly buttonRadius: string;
  readonly gradients: boolean;
  readonly connectTextColor: string;
  /** Every member as the page wrote it, for the areas that need the rest. */
  readonly raw: Readonly<Record<string, ParamValue>>;
  /** A text parameter, or `fallback` when absent. */
  text(name: string, fallback?: string): string;
}

function readObject(value: unknown): Record<string, ParamValue> {
  const result: Record<string, ParamValue> = {};
  if (typeof value !== 'object' || value === null) return result;
  for (const [key, v] of Object.entries(value as Record<string, unknown>)) {
    if (typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v))) result[key] = v;
  }
  return result;
}

function toInt(value: ParamValue | undefined, fallback: number): number {
  const n = typeof value === 'number' ? value : Number.parseInt(value ?? '', 10);
  return Number.isFinite(n) ? Math.trunc(n) : fallback;
}

export function isYes(value: ParamValue | undefined): boolean {
  return typeof value === 'string' && value.trim().toLowerCase() === 'yes';
}

export function readParams(): PageParams {
  const raw = readObject(typeof params === 'undefined' ? undefined : params);
  const text = (name: string, fallback = ''): string => {
    const v = raw[name];
    return v === undefined ? fallback : String(v);
  };
  return {
    packetPort: toInt(raw['packetPort'], 0),
    useSSL: isYes(raw['useSSL']),
    sitePassword: text('sitePassword'),
    language: toInt(raw['language'], 0),
    fontFamily: text('fontFamily', 'Arial, sans-serif'),
    fontSmall: text('fontSmall', '0.75em'),
    fontNormal: text('fontNormal', '0.9em'),
    fontLarge: text('fontLarge', '1.05em'),
    buttonRadius: text('buttonRadius', '0px'),
    gradients: raw['gradients'] === undefined ? true : isYes(raw['gradients']),
    connectTextColor: text('connectTextColor', '#000000'),
    raw,
    text,
  };
}

/** The new player's default settings (`pset`), by name. */
export function readPlayerDefaults(): Readonly<Record<string, ParamValue>> {
  return readObject(typeof pset === 'undefined' ? undefined : pset);
}
