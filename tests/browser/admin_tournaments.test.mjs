// The admin console's tournaments screen in Chromium against the real
// server: the operator writes a sit-and-go in the property dialog (a bad
// value refused with the server's reason; the blinds edited as a table of
// levels and saved to the data folder, a bad blinds file refused; the
// payout ranges totalled), puts it online, registers two
// players from the console and sees them arrive in the live view, takes
// one off again, and stops the tournament, which gives every entry back.
// An operator whose rights profile grants little sees only the buttons he
// may use.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { adminLogin, adminVerifier, dialog, gridRow, openScreen, screens } from './lib/admin.mjs';
import { createAndLogin, execSql, openSite, queryRows, screenshot, waitFor } from './lib/harness.mjs';

const PASSWORD = 'Desk password 7';

describe('admin console tournaments', { timeout: 180000 }, () => {
  let site;
  let page;
  before(async () => {
    site = await openSite({ server: { online: true, settings: { BalanceStarting: '1000', AllowDupeIPs: 'Yes', AllowDupePCs: 'Yes' }, registry: { AdminHash: adminVerifier(PASSWORD) } } });
    page = await site.browser.newPage();
  });
  after(async () => {
    if (page) await screenshot(site, page, 'admin-tourney-last');
    await site?.close();
  });

  const balance = (player) =>
    Number(queryRows(path.join(site.server.dataFolder, 'Accounts.db'), `SELECT Balance FROM Players WHERE Player = '${player}'`)[0]);

  test('a sit-and-go written in the console goes online, takes registrations live and gives them back when stopped', async () => {
    for (const name of ['Tia', 'Ugo']) {
      const player = await site.browser.newPage();
      await player.goto(site.server.url('/'));
      await createAndLogin(player, name);
      await player.close();
    }
    const start = balance('Tia');

    await adminLogin(page, site.server, PASSWORD);
    await screens(page).waitFor();
    const pane = await openScreen(page, 'Tournaments');
    await pane.getByRole('button', { name: 'Add…' }).click();
    const add = dialog(page, 'Add tournament');
    const name = await add.locator('input[name="GameID"]').inputValue();
    assert.equal(name, 'Tournament #01');
    await add.locator('input[name="BuyIn"]').fill('100');
    await add.locator('input[name="EntryFee"]').fill('10');
    await add.locator('input[name="Seats"]').fill('11');
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await add.getByRole('alert').getByText('Seat count must be from 2 to 10').waitFor();
    await add.locator('input[name="Seats"]').fill('6');
    await add.locator('input[name="MaxEntrants"]').fill('6');

    // The blinds are written as a table of levels; the text follows it.
    const levels = add.getByRole('table', { name: 'Blind levels' }).locator('tbody tr');
    const blinds = add.locator('textarea[name="Blinds"]');
    assert.equal(await levels.count(), 30);
    await add.getByLabel('Level 1 small blind').fill('5');
    await add.getByRole('button', { name: 'Remove last level' }).click();
    await add.getByRole('button', { name: 'Remove last level' }).click();
    await add.getByRole('button', { name: 'Add level' }).click();
    assert.equal(await levels.count(), 29);
    const text = await blinds.inputValue();
    assert.match(text, /^5\/20\/0, 15\/30\/0, /);
    assert.match(text, /, 85000\/170000\/8500, 170000\/340000\/17000$/, 'the new level doubles the last');
    // Saved to the data folder one level a line, and a bad file is refused on loading.
    const file = path.join(site.server.dataFolder, 'blinds.txt');
    await add.getByLabel('Blinds schedule file').fill(file);
    await add.getByRole('button', { name: 'Save' }).first().click();
    const saved = dialog(page, 'Blinds schedule');
    await saved.getByText(`Blinds saved to ${file}`).waitFor();
    await saved.getByRole('button', { name: 'OK' }).click();
    const lines = fs.readFileSync(file, 'utf8').replace(/^\uFEFF/, '').split('\r\n').filter((l) => l !== '');
    assert.equal(lines.length, 29);
    assert.equal(lines[0], '5/20/0');
    fs.writeFileSync(path.join(site.server.dataFolder, 'bad.txt'), '10/20/0\r\n30/x/0\r\n');
    await add.getByLabel('Blinds schedule file').fill(path.join(site.server.dataFolder, 'bad.txt'));
    await add.getByRole('button', { name: 'Load' }).first().click();
    const refused = dialog(page, 'Blinds schedule');
    await refused.getByText('is not a valid blinds schedule file').waitFor();
    await refused.getByRole('button', { name: 'OK' }).click();
    assert.equal(await blinds.inputValue(), text, 'a refused file changes nothing');
    // The payout table totals each range's places.
    const payout = add.getByRole('table', { name: 'Payout by entrants' }).locator('tbody tr');
    assert.deepEqual(await payout.nth(1).locator('td').last().innerText(), '100%');
    await add.getByLabel('Row 2 places').fill('60.00, 30.00');
    assert.equal(await payout.nth(1).locator('td').last().innerText(), '90%');
    await add.getByLabel('Row 2 places').fill('65.00, 35.00');
    await screenshot(site, page, 'admin-tourney-structures');
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await add.waitFor({ state: 'detached' });

    const row = gridRow(pane, name);
    await row.waitFor();
    const status = row.getByRole('cell').nth(1);
    assert.equal(await status.innerText(), 'Offline');
    await row.click();
    await pane.getByRole('button', { name: 'Online', exact: true }).click();
    await waitFor(async () => /^Registered: 0 of 6/.test(await status.innerText()), 10000, 'the tournament shown online');

    await pane.getByRole('button', { name: 'Players', exact: true }).click();
    const view = pane.getByRole('region', { name: `Players of ${name}` });
    await view.getByText(`${name}: 0 playing, 0 registered`).waitFor();
    await pane.getByRole('button', { name: 'Register…' }).click();
    const register = dialog(page, `Register players for ${name}`);
    await register.locator('textarea[name="Accounts"]').fill('Tia\nUgo');
    await register.getByRole('button', { name: 'Register', exact: true }).click();
    const registered = dialog(page, 'Register');
    await registered.getByText('Players registered: 2').waitFor();
    await registered.getByRole('button', { name: 'OK' }).click();
    // The list arrives by itself, and the grid counts the entries.
    await view.getByText(`${name}: 0 playing, 2 registered`).waitFor();
    const waiting = view.getByRole('table', { name: 'Registered' }).locator('tbody tr');
    assert.deepEqual(await waiting.locator('td:first-child').allInnerTexts(), ['Tia', 'Ugo']);
    await waitFor(async () => /^Registered: 2 of 6/.test(await status.innerText()), 10000, 'the grid counting the entries');
    assert.equal(balance('Tia'), start - 110);
    await screenshot(site, page, 'admin-tourney-registered');

    await waiting.filter({ hasText: 'Ugo' }).getByRole('button', { name: 'Unregister' }).click();
    await dialog(page, 'Tournament').getByRole('button', { name: 'Yes' }).click();
    await view.getByText(`${name}: 0 playing, 1 registered`).waitFor();
    assert.equal(balance('Ugo'), start);

    await pane.getByRole('button', { name: 'Offline now', exact: true }).click();
    await dialog(page, 'Tournaments').getByRole('button', { name: 'Yes' }).click();
    await waitFor(async () => (await status.innerText()) === 'Offline', 10000, 'the tournament shown offline');
    await waitFor(async () => balance('Tia') === start, 5000, 'the entry given back');
    await screenshot(site, page, 'admin-tourney-offline');
    assert.deepEqual(page.errors, []);
  });

  test('an operator sees only the toolbar buttons his rights profile lets him use', async () => {
    const player = await site.browser.newPage();
    await player.goto(site.server.url('/'));
    await createAndLogin(player, 'Vic');
    await player.close();
    // The profiles and the account's profile are read at the start.
    assert.equal(await site.server.stop(), 0);
    const rights = { trnyViewButton: 'ReadOnly', trnyExportButton: 'ReadWrite', trnyActionButton: 'ReadOnly', ringAddButton: 'ReadWrite' };
    execSql(
      path.join(site.server.dataFolder, 'Accounts.db'),
      `INSERT INTO Admin (Name, Value) VALUES ('Desk', '${JSON.stringify(rights)}'); UPDATE Players SET AdminProfile = 'Desk' WHERE Player = 'Vic';`,
    );
    await site.server.start();
    const desk = await site.browser.newPage();
    await adminLogin(desk, site.server, 'secret', 'Vic');
    await screens(desk).waitFor();
    const count = (pane, label) => pane.getByRole('button', { name: label, exact: true }).count();
    const server = desk.getByRole('toolbar', { name: 'Server' });
    for (const label of ['Start', 'Stop', 'Lobby message']) assert.equal(await count(server, label), 0, `${label} hidden`);
    const panes = [
      ['Tournaments', ['Players', 'Export…', 'Columns…'],
        ['Add…', 'Clone…', 'Edit…', 'Delete', 'Online', 'Start', 'Pause now', 'Message…', 'Register…', 'Import…', 'Save registrations…', 'Load registrations…']],
      ['Ring Games', ['Add…', 'Columns…'], ['Clone…', 'Edit…', 'Delete', 'Online', 'Resume', 'Message…', 'Players', 'Import…', 'Export…']],
    ];
    for (const [screen, shown, hidden] of panes) {
      const pane = await openScreen(desk, screen);
      await pane.getByRole('button', { name: 'Columns…' }).waitFor();
      for (const label of shown) assert.equal(await count(pane, label), 1, `${screen}: ${label} shown`);
      for (const label of hidden) assert.equal(await count(pane, label), 0, `${screen}: ${label} hidden`);
      await screenshot(site, desk, `admin-operator-${screen.replace(' ', '-').toLowerCase()}`);
    }
    assert.deepEqual(desk.errors, []);
  });
});
