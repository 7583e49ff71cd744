// The admin console in Chromium against the real server: the operator logs
// in, follows the status figures, edits a setting (refused, then saved and
// still there after a restart) and the player client's colour theme,
// creates a ring game and puts it online, watches a player's connection
// appear and sends it a message, adds and removes a blacklist entry and sees
// a new error-log line arrive, and moves chips between house accounts.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { adminLogin, adminVerifier, dialog, figure, gridRow, openScreen, screens } from './lib/admin.mjs';
import { createAndLogin, openSite, queryRows, screenshot, waitFor } from './lib/harness.mjs';

const PASSWORD = 'Desk password 7';

describe('admin console', { timeout: 240000 }, () => {
  let site;
  let page;
  let ringName;
  before(async () => {
    // The administrator's verifier is a manager setting, kept in the registry.
    // Players start with chips to buy in with.
    site = await openSite({ server: { online: true, settings: { BalanceStarting: '1000' }, registry: { AdminHash: adminVerifier(PASSWORD) } } });
    page = await site.browser.newPage();
  });
  after(async () => {
    if (page) await screenshot(site, page, 'admin-last');
    await site?.close();
  });

  const settingValue = (key) =>
    queryRows(path.join(site.server.dataFolder, 'System.db'), `SELECT Value FROM Settings WHERE Property = '${key}'`)[0];

  test('refuses a wrong password, logs in and follows the status figures through stop and start', async () => {
    await adminLogin(page, site.server, 'wrong');
    await dialog(page, 'Login').getByText('Password is incorrect').waitFor();
    await dialog(page, 'Login').getByRole('button', { name: 'OK' }).click();

    await adminLogin(page, site.server, PASSWORD);
    await screens(page).waitFor();
    await waitFor(async () => (await figure(page, 'Running').innerText()) === 'Yes', 15000, 'the server shown online');
    assert.match(await figure(page, 'UpTime').innerText(), /^0 days\s+0 hrs\s+\d+ mins?$/);
    assert.match(await figure(page, 'Memory').innerText(), /^[1-9]\d*$/, 'memory is measured');

    await page.getByRole('toolbar', { name: 'Server' }).getByRole('button', { name: 'Stop' }).click();
    // Stopping asks first.
    const ask = dialog(page, 'Stop the game server');
    await ask.getByRole('button', { name: 'Stop' }).click();
    await waitFor(async () => (await figure(page, 'Running').innerText()) === 'No', 15000, 'the server shown offline');
    assert.equal(await figure(page, 'UpTime').innerText(), '–', 'no up time while offline');

    await page.getByRole('toolbar', { name: 'Server' }).getByRole('button', { name: 'Start' }).click();
    await waitFor(async () => (await figure(page, 'Running').innerText()) === 'Yes', 15000, 'the server shown online again');
    await screenshot(site, page, 'admin-status');
    assert.deepEqual(page.errors, []);
  });

  test('a refused setting shows the server message; a good one is saved and still there after a restart', async () => {
    const pane = await openScreen(page, 'Settings');
    const row = gridRow(pane, 'LogDays');
    await row.dblclick();
    const edit = dialog(page, 'Edit setting LogDays');
    await edit.locator('input[name="Value"]').fill('abc');
    await edit.getByRole('button', { name: 'Save' }).click();
    await edit.getByRole('alert').getByText(/must be from 0 to 1000000/).waitFor();
    await screenshot(site, page, 'admin-setting-refused');
    assert.notEqual(settingValue('LogDays'), 'abc');

    await edit.locator('input[name="Value"]').fill('45');
    await edit.getByRole('button', { name: 'Save' }).click();
    await edit.waitFor({ state: 'detached' });
    await row.getByRole('cell', { name: '45', exact: true }).waitFor();
    assert.equal(settingValue('LogDays'), '45');

    await site.server.stop();
    await site.server.start();
    // The console logs in afresh after the restart and reads the stored value.
    await adminLogin(page, site.server, PASSWORD);
    const again = await openScreen(page, 'Settings');
    await gridRow(again, 'LogDays').getByRole('cell', { name: '45', exact: true }).waitFor();
  });

  test("the player client's colour theme is refused whole for one bad colour and saved when all are good", async () => {
    const pane = await openScreen(page, 'Settings');
    await pane.getByRole('button', { name: 'Colour theme…' }).click();
    const theme = dialog(page, 'Colour theme of the player client');
    // The fields follow the theme's order: 0 is the background, 3 the window frame text.
    await theme.locator('input[type="text"][name="0"]').fill('#123456');
    await theme.locator('input[type="text"][name="3"]').fill('blue');
    await theme.getByRole('button', { name: 'Save' }).click();
    await theme.getByRole('alert').getByText('Window frame text color must be in HTML color format: #RRGGBB').waitFor();
    assert.notEqual(settingValue('ClientColorBackground'), '#123456', 'nothing of a refused theme is kept');

    await theme.locator('input[type="text"][name="3"]').fill('#654321');
    await theme.getByRole('button', { name: 'Save' }).click();
    await theme.waitFor({ state: 'detached' });
    assert.equal(settingValue('ClientColorBackground'), '#123456');
    assert.equal(settingValue('ClientColorWindowText'), '#654321');
    assert.deepEqual(page.errors, []);
  });

  test('creates a ring game and puts it online', async () => {
    const pane = await openScreen(page, 'Ring Games');
    await pane.getByRole('button', { name: 'Add…' }).click();
    const add = dialog(page, 'Add ring game');
    const name = await add.locator('input[name="GameID"]').inputValue();
    assert.match(name, /^Ring Game #\d\d$/);
    ringName = name;
    await add.locator('input[name="Seats"]').fill('11');
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await add.getByRole('alert').getByText('Seat count must be from 2 to 10').waitFor();
    await add.locator('input[name="Seats"]').fill('6');
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await add.waitFor({ state: 'detached' });

    const row = gridRow(pane, name);
    await row.waitFor();
    const status = row.getByRole('cell').nth(1);
    assert.equal(await status.innerText(), 'Offline');
    await row.click();
    await pane.getByRole('button', { name: 'Online', exact: true }).click();
    // Online, the table waits for its first players.
    await waitFor(async () => /^Waiting: 0\/2/.test(await status.innerText()), 10000, 'the ring game shown online');
    await screenshot(site, page, 'admin-ring-online');
    // A visitor sees it in the lobby's ring game list.
    const lobby = await site.browser.newPage();
    await lobby.goto(site.server.url('/'));
    await lobby.locator('#vl_client .vl-lobby').getByRole('cell', { name, exact: true }).waitFor();
    await lobby.close();
    await pane.getByRole('button', { name: 'Online', exact: true }).click();
    const again = dialog(page, 'Ring games: Online');
    await again.getByText(`Ring game is already running: ${name}`).waitFor();
    await again.getByRole('button', { name: 'OK' }).click();
  });

  test("the ring game's players view follows a player sitting down", async () => {
    const pane = await openScreen(page, 'Ring Games');
    await gridRow(pane, ringName).click();
    await pane.getByRole('button', { name: 'Players', exact: true }).click();
    const view = pane.getByRole('region', { name: `Players of ${ringName}` });
    await view.getByText(`${ringName}: 0 seated, 0 waiting`).waitFor();

    const player = await site.browser.newPage();
    await player.goto(site.server.url('/'));
    await createAndLogin(player, 'Sam');
    const lobby = player.locator('.vl-lobby');
    await lobby.getByRole('cell', { name: ringName, exact: true }).click();
    await lobby.getByRole('button', { name: 'Observe' }).click();
    await player.getByRole('region', { name: `Table ${ringName}` }).getByRole('button', { name: 'Seat 1' }).click();
    const buyIn = player.getByRole('dialog', { name: `Buy-In - ${ringName}` });
    await buyIn.getByLabel('Buy-In', { exact: true }).fill('500');
    await buyIn.getByRole('button', { name: 'OK' }).click();

    // Player, chips and net arrive without asking again.
    await view.getByText(`${ringName}: 1 seated, 0 waiting`).waitFor();
    const rows = view.getByRole('table', { name: 'Seated players' }).locator('tbody tr');
    assert.deepEqual(await rows.first().locator('td').allInnerTexts(), ['Sam', '500', '0', 'Unseat']);
    await screenshot(site, page, 'admin-ring-players');
    await player.close();
    assert.deepEqual(page.errors, []);
  });

  test("a player's connection appears live and receives a message", async () => {
    const pane = await openScreen(page, 'Connections');
    const player = await site.browser.newPage();
    await player.goto(site.server.url('/'));
    await player.locator('#vl_client .vl-status[data-state="ready"]').waitFor();
    const id = (await player.locator('#vl_client .vl-status .vl-status-session').innerText()).trim();
    const row = gridRow(pane, id);
    await row.getByRole('cell', { name: '127.0.0.1', exact: true }).waitFor();

    await row.click();
    await pane.getByRole('button', { name: 'Message…' }).click();
    const form = dialog(page, `Message to ${id}`);
    await form.locator('textarea[name="Message"]').fill('Tables close at midnight');
    await form.getByRole('button', { name: 'Send' }).click();
    await form.waitFor({ state: 'detached' });
    const sent = dialog(page, 'Message');
    await sent.getByText('Message sent').waitFor();
    await sent.getByRole('button', { name: 'OK' }).click();
    await player.getByText('Tables close at midnight').waitFor();
    await player.getByText(/Message from Administrator/).waitFor();
    await screenshot(site, player, 'admin-message-received');
    await player.close();
  });

  test('adds a blacklist entry and removes it after confirmation', async () => {
    const pane = await openScreen(page, 'Blacklist');
    const stored = () => queryRows(path.join(site.server.dataFolder, 'Blacklist.db'), 'SELECT Player, IP, Match FROM Blacklist');
    await pane.getByRole('button', { name: 'Add…' }).click();
    const add = dialog(page, 'Add blacklist entry');
    await add.locator('input[name="Player"]').fill('Chip Dumper');
    await add.locator('input[name="IP"]').fill('10.9.8.*');
    await add.locator('select[name="Match"]').selectOption('All');
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await add.waitFor({ state: 'detached' });
    const row = pane.locator('table.va-live tbody tr', { hasText: 'Chip Dumper' });
    await row.waitFor();
    await waitFor(() => stored().includes('Chip Dumper|10.9.8.*|All'), 5000, 'the entry stored');

    await row.click();
    await pane.getByRole('button', { name: 'Remove' }).click();
    const ask = dialog(page, 'Blacklist');
    await ask.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await row.count(), 1, 'cancel keeps the entry');
    await pane.getByRole('button', { name: 'Remove' }).click();
    await ask.getByRole('button', { name: 'Remove' }).click();
    await row.waitFor({ state: 'detached' });
    await waitFor(() => !stored().some((r) => r.startsWith('Chip Dumper')), 5000, 'the entry removed from the file');
  });

  test('a new error-log line arrives live', async () => {
    const pane = await openScreen(page, 'Error Log');
    const log = pane.getByRole('log');
    await pane.locator('.va-count').getByText(/lines/).waitFor();
    // A client of another version is turned away with an error line.
    const other = await site.browser.newPage();
    await other.goto(site.server.url('/admin'));
    await other.evaluate(async (port) => {
      const ws = new WebSocket(`ws://127.0.0.1:${port}/`);
      await new Promise((resolve, reject) => {
        ws.onopen = resolve;
        ws.onerror = reject;
      });
      ws.send(JSON.stringify({ Response: 'Session', Language: 0, SitePassword: '', PC: 'old', Version: '6.00', PNum: 1 }));
      await new Promise((resolve) => {
        ws.onclose = resolve;
        setTimeout(resolve, 3000);
      });
    }, site.server.wsPort);
    await other.close();
    await log.getByText(/version mismatch \(6\.00\//).waitFor();
    await screenshot(site, page, 'admin-error-log');
    assert.deepEqual(page.errors, []);
  });

  test('browses the data folder from a file field and downloads a log file', async () => {
    const pane = await openScreen(page, 'Ring Games');
    await pane.getByRole('button', { name: 'Import…' }).click();
    const form = dialog(page, 'Import ring games');
    await form.getByRole('button', { name: 'Browse…' }).click();
    const browser = dialog(page, 'File on the server');
    const folder = browser.locator('.va-browser-path');
    await waitFor(async () => (await folder.innerText()).startsWith(site.server.dataFolder.replace(/\/$/, '')), 10000, 'the data folder listed');
    await browser.getByRole('cell', { name: 'Logs', exact: true }).dblclick();
    await waitFor(async () => (await folder.innerText()).replace(/\/$/, '').endsWith('/Logs'), 10000, 'the Logs folder listed');
    const file = browser.getByRole('cell', { name: /^EventLog\d{4}-\d\d-\d\d\.txt$/ });
    await file.click();
    const [download] = await Promise.all([page.waitForEvent('download'), browser.getByRole('button', { name: 'Download' }).click()]);
    assert.match(download.suggestedFilename(), /^EventLog/);
    const saved = await download.path();
    assert.match(fs.readFileSync(saved, 'utf8'), /\|System\|Game server started/);

    // Select puts the chosen path into the form's file field.
    await browser.getByRole('button', { name: 'Select' }).click();
    await browser.waitFor({ state: 'detached' });
    assert.match(await form.locator('input[name="File"]').inputValue(), /\/Logs\/EventLog[\d-]+\.txt$/);
    await form.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(page.errors, []);
  });

  test('another console appears among the admin connections and gets a message', async () => {
    const pane = await openScreen(page, 'Admin Connections');
    await pane.locator('table.va-live tbody tr', { hasText: 'Administrator' }).waitFor();
    const ids = () => pane.locator('table.va-live tbody tr').evaluateAll((rows) => rows.map((r) => r.dataset.id));
    const known = new Set(await ids());
    const other = await site.browser.newPage();
    await other.goto(site.server.url('/admin'));
    await other.locator('#vl_admin .va-conn[data-state="open"]').waitFor();
    const id = await waitFor(async () => (await ids()).find((i) => !known.has(i)), 5000, 'the new console listed');
    const row = gridRow(pane, id);
    // The newcomer has not logged in: its row names no operator.
    assert.doesNotMatch(await row.innerText(), /Administrator/);
    await row.click();
    await pane.getByRole('button', { name: 'Message…' }).click();
    const form = dialog(page, `Message to ${id}`);
    await form.locator('textarea[name="Message"]').fill('Maintenance at noon');
    await form.getByRole('button', { name: 'Send' }).click();
    await dialog(page, 'Message').getByRole('button', { name: 'OK' }).click();
    const got = dialog(other, 'Message');
    await got.getByText('Message from Administrator:').waitFor();
    await got.getByText('Maintenance at noon').waitFor();
    await other.close();
    await row.waitFor({ state: 'detached' });
  });

  test('a rights profile is created, given a right and deleted after confirmation', async () => {
    const pane = await openScreen(page, 'Rights Profiles');
    const stored = () =>
      queryRows(path.join(site.server.dataFolder, 'Accounts.db'), "SELECT Value FROM Admin WHERE Name = 'Support desk'")[0] ?? '';
    await pane.getByRole('button', { name: 'New…' }).click();
    const form = dialog(page, 'New rights profile');
    await form.locator('input[name="Name"]').fill('Support desk');
    await form.getByRole('button', { name: 'Create' }).click();
    const profile = pane.getByRole('option', { name: 'Support desk' });
    await profile.waitFor();
    await profile.click();
    await pane.getByLabel('Filter rights').fill('error log');
    await pane.getByLabel('Error Log', { exact: true }).selectOption('ReadWrite');
    await pane.getByRole('button', { name: 'Save' }).click();
    await waitFor(() => /"logError":\s*"ReadWrite"/.test(stored()), 5000, 'the right stored');
    assert.match(stored(), /"logEvent":\s*"ReadOnly"/);

    await pane.getByRole('button', { name: 'Delete' }).click();
    await dialog(page, 'Rights profiles').getByRole('button', { name: 'Delete' }).click();
    await profile.waitFor({ state: 'detached' });
    await waitFor(() => stored() === '', 5000, 'the profile removed');
  });

  test("the operator's choice of ring game columns is kept for the next login", async () => {
    let pane = await openScreen(page, 'Ring Games');
    const header = (p, name) => p.locator('table.va-live thead th', { hasText: new RegExp(`^${name}`) });
    await header(pane, 'Desc').waitFor();
    await pane.getByRole('button', { name: 'Columns…' }).click();
    const form = dialog(page, 'Grid columns');
    await form.locator('input[name="show:Desc"]').uncheck();
    await form.locator('input[name="width:Name"]').fill('220');
    await form.getByRole('button', { name: 'Apply' }).click();
    await form.waitFor({ state: 'detached' });
    await header(pane, 'Desc').waitFor({ state: 'detached' });

    await adminLogin(page, site.server, PASSWORD);
    pane = await openScreen(page, 'Ring Games');
    await header(pane, 'Name').waitFor();
    assert.equal(await header(pane, 'Desc').count(), 0, 'the hidden column stays hidden');
    const width = await header(pane, 'Name').evaluate((th) => th.getBoundingClientRect().width);
    assert.ok(Math.abs(width - 220) <= 2, `the Name column is ${width} px wide`);
  });

  test('the house dialog moves chips from the master account to the ring account', async () => {
    const pane = await openScreen(page, 'Accounts');
    await pane.getByRole('button', { name: 'House…' }).click();
    const house = page.locator('.va-house');
    const amount = async (name) => {
      const text = await house.locator('tr', { has: page.locator('th', { hasText: new RegExp(`^${name}$`) }) }).locator('td').innerText();
      return Number(text.replace(/[^0-9.-]/g, ''));
    };
    await waitFor(async () => (await house.locator('td').first().innerText()) !== '', 5000, 'the figures shown');
    const [master, ring, total, players] = [await amount('Master'), await amount('Ring'), await amount('Total house'), await amount('Total players')];
    await house.getByRole('combobox', { name: 'House account' }).selectOption('Ring');
    await house.getByRole('textbox', { name: 'Amount' }).fill('40');
    await house.getByRole('button', { name: 'Inc' }).click();
    await page.getByRole('dialog', { name: 'House accounts' }).last().getByRole('button', { name: 'Inc' }).click();
    await waitFor(async () => (await amount('Ring')) === ring + 40, 5000, 'the ring account raised');
    assert.equal(await amount('Master'), master - 40, 'the master account paid');
    assert.equal(await amount('Total house'), total, 'the house total unchanged');
    assert.equal(await amount('Total players'), players);
    await house.getByRole('button', { name: 'Close' }).click();
    assert.deepEqual(page.errors, []);
  });
});
