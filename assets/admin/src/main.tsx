// Entry point: the admin page loads admin.htm into client_div and calls admin().

import { render } from 'preact';
import { App } from './app';
import { readParams } from './params';

function admin(): void {
  const root = document.getElementById('vl_admin');
  if (!root) return;
  render(<App params={readParams()} />, root);
}

window.admin = admin;
