// Helpers of the admin console's browser tests: the stored password form,
// the login, and the console's tabs, grids, dialogs and status figures.

import { createHash } from 'node:crypto';

const sha = (text) => createHash('sha256').update(text, 'utf8').digest('hex').toUpperCase();

/** The stored form of an administrator password: salt "-" H(H(password + salt)). */
export function adminVerifier(password, salt = '0A1B2C3D') {
  return `${salt}-${sha(sha(password + salt))}`;
}

/** Opens the console page and logs in (as the administrator unless a user is named). */
export async function adminLogin(page, server, password, user) {
  await page.goto(server.url('/admin'));
  await page.locator('#vl_admin .va-conn[data-state="open"]').waitFor();
  if (user) await page.locator('#vl_admin input[name="username"]').fill(user);
  await page.locator('#vl_admin input[name="password"]').fill(password);
  await page.getByRole('button', { name: 'Log in' }).click();
}

export function screens(page) {
  return page.getByRole('tablist', { name: 'Screens' });
}

/** Brings a screen to the front; returns its pane. */
export async function openScreen(page, label) {
  const tab = page.getByRole('tab', { name: label, exact: true });
  await tab.click();
  const id = await tab.getAttribute('aria-controls');
  return page.locator(`#${id}`);
}

/** The toolbar figure of a "StatusUpdate" member ("Running" shows as Online). */
export function figure(page, member) {
  return page.locator(`.va-figures [data-figure="${member}"] dd`);
}

/** A row of a live grid by its key. */
export function gridRow(pane, id) {
  return pane.locator(`table.va-live tbody tr[data-id="${id.replaceAll('"', '\\"')}"]`);
}

export function dialog(page, title) {
  return page.getByRole('dialog', { name: title });
}
