// Fonts, sizes and colours come from the operator's settings, through CSS
// custom properties on the client's root element.

import type { PageParams } from './params';

export function applyPageTheme(root: HTMLElement, params: PageParams): void {
  const style = root.style;
  style.setProperty('--vl-font-family', params.fontFamily);
  style.setProperty('--vl-font-small', params.fontSmall);
  style.setProperty('--vl-font-normal', params.fontNormal);
  style.setProperty('--vl-font-large', params.fontLarge);
  style.setProperty('--vl-button-radius', params.buttonRadius);
  style.setProperty('--vl-connect-text', params.connectTextColor);
  root.classList.toggle('vl-gradients', params.gradients);
}

export function applyColors(root: HTMLElement, colors: ReadonlyArray<readonly [string, string]>): void {
  for (const [variable, value] of colors) root.style.setProperty(variable, value);
}

export function applyFontFamily(root: HTMLElement, fontFamily: string): void {
  if (fontFamily.trim()) root.style.setProperty('--vl-font-family', fontFamily);
}

// ---- Readable text colours -------------------------------------------------

function rgbOf(hex: string): [number, number, number] | null {
  let h = hex.trim().replace(/^#/, '');
  if (h.length === 3 || h.length === 4) h = [...h.slice(0, 3)].map((c) => c + c).join('');
  if (!/^[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/.test(h)) return null;
  return [0, 2, 4].map((i) => Number.parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}

function luminance([r, g, b]: readonly number[]): number {
  const lin = (c: number) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r ?? 0) + 0.7152 * lin(g ?? 0) + 0.0722 * lin(b ?? 0);
}

function contrast(a: readonly number[], b: readonly number[]): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

const readable = new Map<string, string>();

/**
 * The colour a name is written in (the operator's setting, e.g. the system's
 * chat colour) made readable on the background: kept when it reaches a 4.5:1
 * contrast, else darkened (on a light background) or lightened (on a dark
 * one) just far enough, so its hue stays what the operator chose.
 */
export function readableOn(color: string, background: string): string {
  const key = `${color}|${background}`;
  const known = readable.get(key);
  if (known !== undefined) return known;
  const fg = rgbOf(color);
  const bg = rgbOf(background);
  let out = color;
  if (fg && bg && contrast(fg, bg) < 4.5) {
    const toward = luminance(bg) > 0.18 ? 0 : 255;
    for (let t = 0.1; t <= 1.0001; t += 0.1) {
      const mixed = fg.map((c) => Math.round(c + (toward - c) * t));
      if (contrast(mixed, bg) >= 4.5 || t > 0.95) {
        out = `#${mixed.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
        break;
      }
    }
  }
  readable.set(key, out);
  return out;
}
