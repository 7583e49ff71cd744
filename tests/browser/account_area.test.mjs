// The account area in Chromium against the real server: one player sends
// chips to another through the confirmation the server words, the other sees
// the new balance without reloading, the sender asks for chips back up to the
// starting balance, and each finds the lines in the paged transaction
// history. A private note on a player is stored.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createAndLogin, launchBrowser, makeTempDir, queryRows, screenshot, startServer, waitFor } from './lib/harness.mjs';

async function dismissMessage(page, text) {
  const dialog = page.getByRole('dialog', { name: 'Message' });
  await dialog.getByText(text).waitFor();
  await dialog.getByRole('button', { name: 'OK' }).click();
}

describe('account area', { timeout: 180000 }, () => {
  let temp;
  let server;
  const browsers = [];
  before(async () => {
    temp = makeTempDir();
    server = await startServer(temp.path, {
      online: true,
      settings: {
        AllowNewAccounts: 'Yes',
        BalanceStarting: '1000',
        AllowBalanceResets: 'Yes',
        BalanceReset: '0',
        AllowTransfers: 'Yes',
        AllowDupeIPs: 'Yes',
      },
    });
  });
  after(async () => {
    for (const b of browsers) await b.close();
    await server?.stop();
    temp?.cleanup();
  });
  const shot = (page, name) => screenshot({ dir: temp.path }, page, name);

  /** A new computer with the client, logged in as a new account. */
  async function newPlayer(player) {
    const browser = await launchBrowser(temp.path);
    browsers.push(browser);
    const page = await browser.newPage();
    await page.goto(server.url('/'));
    await createAndLogin(page, player);
    await page.locator('.vl-balance-primary').getByText('1000', { exact: true }).waitFor();
    return page;
  }

  /** The history rows shown on the current page as "source|change|balance". */
  async function historyRows(area) {
    const rows = area.locator('.vl-transactions tbody tr');
    const out = [];
    for (let i = 0; i < (await rows.count()); i += 1) {
      const cells = await rows.nth(i).locator('td').allInnerTexts();
      out.push(`${cells[4]}|${cells[2]}|${cells[3]}`);
    }
    return out;
  }

  test('transfers chips with confirmation, requests chips and lists both in the history', async () => {
    const amy = await newPlayer('Amy');
    const bob = await newPlayer('Bob');

    await amy.locator('.vl-account-bar').getByRole('button', { name: 'Account' }).click();
    const area = amy.getByRole('dialog', { name: 'Account' });
    await area.locator('tr[data-currency="primary"] .vl-available').getByText('1000', { exact: true }).waitFor();

    // A refused amount is the server's text; nothing moves.
    await area.getByRole('tab', { name: 'Transfer chips' }).click();
    await area.getByLabel('Recipient', { exact: true }).fill('bob');
    await area.getByLabel('Chips', { exact: true }).fill('12.345');
    await area.getByRole('button', { name: 'Transfer chips' }).click();
    await dismissMessage(amy, 'Invalid amount specified');

    await area.getByLabel('Chips', { exact: true }).fill('250.50');
    await area.getByRole('button', { name: 'Transfer chips' }).click();
    const confirm = amy.getByRole('alertdialog', { name: 'Transfer Chips' });
    await confirm.getByText('Transfer 250.50 chips from your account to bob ( from ) ?').waitFor();
    await shot(amy, 'account-area-transfer-confirm');
    // Escape closes only the topmost window: the question, not the area
    // under it, and nothing moves.
    await amy.keyboard.press('Escape');
    await confirm.waitFor({ state: 'detached' });
    assert.ok(await area.isVisible(), 'the account area stays open');
    await area.getByRole('button', { name: 'Transfer chips' }).click();
    await confirm.getByText('Transfer 250.50 chips from your account to bob ( from ) ?').waitFor();
    await confirm.getByRole('button', { name: 'OK' }).click();
    await dismissMessage(amy, 'Transfer complete');
    await amy.locator('.vl-balance-primary').getByText('749.50', { exact: true }).waitFor();

    // The receiver is told and sees the new balance without reloading.
    await dismissMessage(bob, 'Amy transferred 250.50 chips to your account');
    await bob.locator('.vl-balance-primary').getByText('1250.50', { exact: true }).waitFor();

    // Chips requested back up to the starting balance.
    await area.getByRole('tab', { name: 'Balance' }).click();
    await area.getByRole('button', { name: 'Request chips' }).click();
    await dismissMessage(amy, 'Your balance has been reset to 1000.');
    await area.locator('tr[data-currency="primary"] .vl-available').getByText('1000', { exact: true }).waitFor();

    // The history, newest first: the request, the transfer, the opening balance.
    await area.getByRole('tab', { name: 'Transactions' }).click();
    const expected = ['Reset|250.50|1000', 'Transfer to Bob|-250.50|749.50', 'New|1000|1000'];
    await waitFor(async () => JSON.stringify(await historyRows(area)) === JSON.stringify(expected), 5000, 'the history');
    await shot(amy, 'account-area-history');
    await amy.keyboard.press('Escape');
    await area.waitFor({ state: 'detached' });

    // The receiver's history holds the other side of the transfer.
    await bob.locator('.vl-account-bar').getByRole('button', { name: 'Account' }).click();
    const bobArea = bob.getByRole('dialog', { name: 'Account' });
    await bobArea.getByRole('tab', { name: 'Transactions' }).click();
    await waitFor(
      async () => (await historyRows(bobArea))[0] === 'Transfer from Amy|250.50|1250.50',
      5000,
      "the receiver's history",
    );

    // A private note on Amy; the server keeps her name's spelling.
    await bobArea.getByRole('tab', { name: 'Player Notes' }).click();
    const notes = bobArea;
    await notes.getByLabel('Player', { exact: true }).fill('amy');
    await notes.getByLabel('Note', { exact: true }).fill('<b>plays fast</b>');
    await notes.getByLabel('Block chat').check();
    await notes.getByRole('button', { name: 'OK' }).click();
    const playerData = path.join(server.dataFolder, 'PlayerData.db');
    await waitFor(
      () => queryRows(playerData, "SELECT Author || '|' || Subject || '|' || Chat FROM Notes")[0] === 'Bob|Amy|No',
      5000,
      'the stored note',
    );
    await notes.getByRole('listitem').getByText('<b>plays fast</b>').waitFor();
    assert.deepEqual(amy.errors, [], 'no console errors');
    assert.deepEqual(bob.errors, [], 'no console errors');
  });

  test('the area fits a desktop and a phone: tabs above their panel, the balance blocks inside the window', async () => {
    const cy = await newPlayer('Cyd');
    for (const [width, height] of [
      [1440, 900],
      [390, 844],
    ]) {
      await cy.setViewportSize({ width, height });
      await cy.locator('.vl-account-bar').getByRole('button', { name: 'Account' }).click();
      const area = cy.getByRole('dialog', { name: 'Account' });
      await area.locator('tr[data-currency="primary"] .vl-available').getByText('1000', { exact: true }).waitFor();
      const box = async (locator) => locator.boundingBox();
      const inside = (inner, outer) =>
        inner.x >= outer.x - 1 && inner.y >= outer.y - 1 && inner.x + inner.width <= outer.x + outer.width + 1;
      const body = await box(area.locator('.vl-window-body'));
      // The suspension block stays in the window, its text in lines, not a word a line.
      const suspend = area.locator('.vl-suspend');
      assert.ok(inside(await box(suspend), body), `${width}px: the suspension block inside the window`);
      const text = await box(suspend.locator('p'));
      assert.ok(text.width > 200, `${width}px: the suspension text ${text.width}px wide`);
      // The tickets and permissions buttons are buttons' height.
      for (const name of ['Tournament tickets', 'Permissions']) {
        const b = await box(area.getByRole('button', { name }));
        assert.ok(b.height < 50, `${width}px: ${name} ${b.height}px tall`);
      }
      // The tabs end above the transfer form's first label.
      await area.getByRole('tab', { name: 'Transfer chips' }).click();
      const label = await box(area.getByText('Recipient', { exact: true }));
      for (const tab of await area.getByRole('tab').all()) {
        const t = await box(tab);
        assert.ok(t.y + t.height <= label.y, `${width}px: a tab over the form`);
        assert.ok(inside(t, body), `${width}px: a tab outside the window`);
      }
      await area.getByRole('tab', { name: 'Balance' }).click();
      await shot(cy, `account-area-balance-${width}`);
      await area.getByRole('button', { name: 'Close' }).click();
      await area.waitFor({ state: 'detached' });
    }
    assert.deepEqual(cy.errors, [], 'no console errors');
  });
});
