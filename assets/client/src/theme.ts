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
