// Entry point: the page loads client.htm into client_div and calls poker().

import { render } from 'preact';
import { App } from './app';
import { readParams } from './params';
import { applyPageTheme } from './theme';

function poker(): void {
  const root = document.getElementById('vl_client');
  if (!root) return;
  const params = readParams();
  applyPageTheme(root, params);
  render(<App params={params} root={root} />, root);
}

window.poker = poker;
