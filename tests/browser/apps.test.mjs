// The two apps in Chromium against the real server: each page loads without a
// console error and shows its connection; the client shows the close code of a
// refused and of a dropped connection.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openSite, screenshot, waitFor } from './lib/harness.mjs';

const CLIENT_STATUS = '#vl_client .vl-status';
const ADMIN_BADGE = '#vl_admin .va-conn';

/** Waits until the element's data-state is one of phases; returns it. */
async function phaseOf(page, selector, phases) {
  const handle = await page.waitForFunction(
    ([sel, wanted]) => {
      const state = document.querySelector(sel)?.getAttribute('data-state');
      return wanted.includes(state) ? state : null;
    },
    [selector, phases],
  );
  return handle.jsonValue();
}

describe('client page, game server online', { timeout: 120000 }, () => {
  let site;
  before(async () => {
    site = await openSite({ server: { online: true } });
  });
  after(async () => {
    await site?.close();
  });

  test('loads, connects, then shows the close code when the server goes away', async () => {
    const page = await site.browser.newPage();
    const response = await page.goto(site.server.url('/'));
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), 'Test Site');

    // "ready" once the server answered the handshake with a session.
    await phaseOf(page, CLIENT_STATUS, ['ready']);
    await page.locator(CLIENT_STATUS).getByText('Test Site').waitFor();
    assert.match(await page.locator(`${CLIENT_STATUS} .vl-status-session`).innerText(), /^\S+$/);
    assert.equal(await page.locator('#vl_client .vl-connect-progress, #vl_client .vl-connect-error').count(), 0);
    // The page's own stylesheet and theme are in force.
    const shell = await page.locator('#vl_client .vl-shell').boundingBox();
    assert.ok(shell && shell.width > 0 && shell.height > 0, 'the shell is laid out');
    assert.deepEqual(page.errors, [], 'no console errors while loading');
    await screenshot(site, page, 'client-connected');

    assert.equal(await site.server.stop(), 0);
    await phaseOf(page, CLIENT_STATUS, ['closed']);
    const status = await page.locator(CLIENT_STATUS).innerText();
    assert.match(status, /\(1006\)/, `status text: ${status}`);
    await page.locator('#vl_client .vl-connect-error').getByText('(1006)').waitFor();
    await screenshot(site, page, 'client-dropped');
  });
});

describe('client page, sessions full', { timeout: 120000 }, () => {
  let site;
  before(async () => {
    site = await openSite({ server: { online: true, settings: { MaxSessions: '0' } } });
  });
  after(async () => {
    await site?.close();
  });

  test('shows the refusal with its code and offers Retry instead of retrying', async () => {
    const page = await site.browser.newPage();
    await page.goto(site.server.url('/'));
    await phaseOf(page, CLIENT_STATUS, ['closed']);
    const status = await page.locator(CLIENT_STATUS).innerText();
    assert.match(status, /\(4003\)/, `status text: ${status}`);
    const dialog = page.getByRole('alertdialog');
    await dialog.getByText('(4003)').waitFor();
    await dialog.getByRole('button', { name: 'Retry' }).waitFor();
    assert.equal(await page.locator('#vl_client .vl-spinner').count(), 0, 'no retry is scheduled');
    await screenshot(site, page, 'client-refused');
  });
});

describe('admin page, game server offline', { timeout: 120000 }, () => {
  let site;
  before(async () => {
    site = await openSite({ server: {} });
  });
  after(async () => {
    await site?.close();
  });

  test('loads and connects while the client side answers 503', async () => {
    const page = await site.browser.newPage();
    const offline = await page.request.get(site.server.url('/'));
    assert.equal(offline.status(), 503);

    const response = await page.goto(site.server.url('/admin'));
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), 'Velloran Admin');
    await phaseOf(page, ADMIN_BADGE, ['open']);
    assert.equal((await page.locator(ADMIN_BADGE).innerText()).trim(), 'Connected');
    const login = page.getByRole('button', { name: 'Log in' });
    await login.waitFor();
    // No administrator password is set here: the login says so at once and
    // names the command, and only another operator's name can log in.
    const notice = page.getByRole('alert');
    assert.match(await notice.innerText(), /Administrator account is disabled.*velloran7 --set-admin-password/s);
    assert.ok(await login.isDisabled(), 'the Administrator cannot log in without a password');
    await page.getByLabel('User name').fill('operator1');
    assert.equal(await notice.count(), 0);
    assert.ok(await login.isEnabled(), 'login is possible once connected');
    // The server counts the console's connection.
    await waitFor(
      () => /\|Admin\|Admin connection A-\d+ accepted from IP 127\.0\.0\.1/.test(site.server.eventLog()),
      5000,
      'the admin connection in the event log',
    );
    assert.deepEqual(page.errors, [], 'no console errors while loading');
    await screenshot(site, page, 'admin-connected');
  });
});
