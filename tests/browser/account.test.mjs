// The player client's account dialogs in each browser engine against the real server,
// with e-mail validation through a real SMTP server on loopback: a new
// account, its validation code from the mail, the login with it, the name
// and balance in the lobby, a reconnect that proves the login, the logout
// into a fresh visitor session and a login from the page's parameters; the
// server's refusals shown as text, a refused session key that offers the
// operator's login-error page, and a password reset with the mailed code.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { engine, launchEngine } from './lib/driver.mjs';
import {
  dropFromServer,
  makeTempDir,
  queryRows,
  screenshot,
  startServer,
  startSmtpServer,
  waitFor,
} from './lib/harness.mjs';

// Lets the test drop the page's connection from the server side.
process.env.VELLORAN_TEST_CLOCK = '1';

const STATUS = '#vl_client .vl-status';
// The operator's login-error page, served by the test on loopback.
let HELP_PAGE = '';
const H = (text) => createHash('sha256').update(text, 'utf8').digest('hex').toUpperCase();

/** Whether `stored` is the stored form salt "-" H(H(password + salt)) of `password`. */
function storedFormOf(stored, password) {
  const m = /^([0-9A-F]{8})-([0-9A-F]{64})$/.exec(stored);
  return m !== null && m[2] === H(H(password + m[1]));
}

async function sessionId(page) {
  await page.locator(`${STATUS}[data-state="ready"]`).waitFor();
  return (await page.locator(`${STATUS} .vl-status-session`).innerText()).trim();
}

/** Clicks away the server's message dialog that shows `text`. */
async function dismissMessage(page, text) {
  const dialog = page.getByRole('dialog', { name: 'Message' });
  await dialog.getByText(text).waitFor();
  await dialog.getByRole('button', { name: 'OK' }).click();
}

describe(`account dialogs in ${engine}`, { timeout: 120000 }, () => {
  let temp;
  let smtp;
  let server;
  let helpSite;
  const browsers = [];
  before(async () => {
    temp = makeTempDir();
    helpSite = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<title>Help</title>');
    });
    await new Promise((resolve) => helpSite.listen(0, '127.0.0.1', resolve));
    HELP_PAGE = `http://127.0.0.1:${helpSite.address().port}/account`;
    smtp = await startSmtpServer(temp.path);
    server = await startServer(temp.path, {
      online: true,
      settings: {
        AllowNewAccounts: 'Yes',
        ValidateEmails: 'Yes',
        AllowPasswordRecovery: 'Yes',
        LoginErrorLink: HELP_PAGE,
        BalanceStarting: '1500',
        FormatPrimary: '$%1%',
        SMTPHost: '127.0.0.1',
        SMTPPort: String(smtp.port),
        SMTPFrom: 'site@example.test',
      },
    });
  });
  after(async () => {
    for (const b of browsers) await b.close();
    await server?.stop();
    await smtp?.stop();
    helpSite?.closeAllConnections();
    await new Promise((resolve) => (helpSite ? helpSite.close(resolve) : resolve()));
    temp?.cleanup();
  });

  // Each test is another computer: one login per computer is the server's
  // default, and the page of an earlier test may still be logged in.
  async function newComputer() {
    const browser = await launchEngine(temp.path);
    browsers.push(browser);
    return browser;
  }
  /** The client page on a new computer, once its session is established. */
  async function openClient() {
    const page = await (await newComputer()).newPage();
    await page.goto(server.url('/'));
    await sessionId(page);
    return page;
  }
  const shot = (page, name) => screenshot({ dir: temp.path }, page, name);
  const accountsDb = () => path.join(server.dataFolder, 'Accounts.db');
  const accountRow = (player) =>
    queryRows(accountsDb(), `SELECT PasswordHash, ValCode, Avatar, Email FROM Players WHERE Player = '${player}'`)[0]?.split('|');

  /** Creates an account through the dialog; returns the code mailed to it. */
  async function createAccount(page, { player, email, password, avatar }) {
    await page.locator('.vl-lobby-head').getByRole('button', { name: 'Create new account' }).click();
    const dialog = page.getByRole('dialog', { name: 'Create New Account' });
    await dialog.getByLabel('Player name').fill(player);
    await dialog.getByLabel('Email').fill(email);
    await dialog.getByLabel('Select password').fill(password);
    await dialog.getByLabel('Confirm password').fill(password);
    const face = dialog.getByRole('radio', { name: `Avatar ${avatar}`, exact: true });
    await face.click();
    assert.equal(await face.getAttribute('aria-checked'), 'true');
    await shot(page, `account-new-${player}`);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dismissMessage(page, `New account has been created for ${player}`);
    await dismissMessage(page, 'A validation code has been sent and must be entered in the login dialog');
    await dialog.waitFor({ state: 'detached' });
    const mail = await waitFor(
      () => smtp.messages().find((m) => m.to.includes(email)),
      10000,
      `the validation mail to ${email}`,
    );
    const code = /validation code ([0-9A-F]{8}) /.exec(mail.body)?.[1];
    assert.ok(code, `a code in the mail: ${mail.body}`);
    assert.match(mail.subject, new RegExp(`${player} Account Validation$`));
    return code;
  }

  test('creates an account, logs in with the mailed code, shows the balance, reconnects and logs out', async () => {
    const browser = await newComputer();
    const page = await browser.newPage();
    await page.goto(server.url('/'));
    const firstSession = await sessionId(page);
    const password = 'pässword 1';

    const code = await createAccount(page, { player: 'Alice_7', email: 'alice@example.test', password, avatar: 5 });
    // The account keeps the stored form of the password, never the password.
    const created = await waitFor(() => accountRow('Alice_7'), 5000, 'the new account row');
    assert.ok(storedFormOf(created[0], password), `stored form: ${created[0]}`);
    assert.deepEqual(created.slice(1), [code, '5', 'alice@example.test']);

    // The login dialog follows, with the name filled in and a code field.
    const login = page.getByRole('dialog', { name: 'Login' });
    assert.equal(await login.getByLabel('Player name').inputValue(), 'Alice_7');
    await login.getByLabel('Password').fill(password);
    await login.getByLabel('Validation code').fill(code.toLowerCase());
    await shot(page, 'account-login');
    await login.getByRole('button', { name: 'OK' }).click();

    const lobby = page.locator('#vl_client .vl-lobby');
    await lobby.getByRole('heading', { name: 'Lobby - logged in as Alice_7' }).waitFor();
    await login.waitFor({ state: 'detached' });
    assert.equal(await lobby.locator('.vl-account-player').innerText(), 'Alice_7');
    await lobby.locator('.vl-balance-primary').getByText('$1500', { exact: true }).waitFor();
    assert.equal(await lobby.locator('.vl-balance-secondary').count(), 0, 'no second currency');
    // The login used the code and replaced the stored form with a new salt.
    const after = await waitFor(
      () => {
        const row = accountRow('Alice_7');
        return row && row[1] === '' && row[0] !== created[0] ? row : null;
      },
      5000,
      'the code cleared and the next stored form saved',
    );
    assert.ok(storedFormOf(after[0], password), `next stored form: ${after[0]}`);
    await shot(page, 'account-logged-in');

    // A dropped connection is claimed back with the proof of this login.
    const id = await sessionId(page);
    assert.equal(id, firstSession);
    await dropFromServer(page, server.wsPort, id);
    await waitFor(() => server.eventLog().includes(`Alice_7 reconnects session ${id}`), 15000, 'the reconnect');
    await page.locator(`${STATUS}[data-state="ready"]`).waitFor();
    assert.doesNotMatch(server.errorLog(), /Invalid reconnect|Out of sequence/);
    await lobby.getByRole('heading', { name: 'Lobby - logged in as Alice_7' }).waitFor();

    // Nothing holds the player, so the logout goes through at once and a new
    // visitor session follows.
    await lobby.getByRole('button', { name: 'Logout' }).click();
    await waitFor(() => server.eventLog().includes(`Alice_7 logged out session ${id}`), 5000, 'the logout');
    await waitFor(async () => (await sessionId(page)) !== id, 10000, 'a new session');
    await lobby.getByRole('heading', { name: 'Lobby', exact: true }).waitFor();
    await lobby.getByRole('button', { name: 'Login' }).waitFor();
    assert.equal(await lobby.locator('.vl-balance').count(), 0);
    assert.equal(await page.getByRole('dialog').count(), 0, 'no connection or error dialog');
    // The login form remembers who logged in last on this browser.
    await lobby.getByRole('button', { name: 'Login' }).click();
    assert.equal(await login.getByLabel('Player name').inputValue(), 'Alice_7');
    await login.getByRole('button', { name: 'Cancel' }).click();
    await login.waitFor({ state: 'detached' });

    // The page's parameters log in by themselves, with the stored form the
    // last login left.
    const second = await browser.newPage();
    await second.goto(server.url(`/?LoginName=alice_7&LoginPassword=${encodeURIComponent(password)}`));
    await second.locator('#vl_client .vl-lobby').getByRole('heading', { name: 'Lobby - logged in as Alice_7' }).waitFor();
    await second.locator('.vl-balance-primary').getByText('$1500', { exact: true }).waitFor();
    assert.deepEqual(await page.errors(), [], 'no console errors');
    assert.deepEqual(await second.errors(), [], 'no console errors on the second page');
  });

  test('refuses bad forms and shows the server refusals as text', async () => {
    const page = await openClient();

    // Two passwords that differ never leave the page; a blank one is refused
    // by the server in the player's language.
    await page.locator('.vl-lobby-head').getByRole('button', { name: 'Create new account' }).click();
    const form = page.getByRole('dialog', { name: 'Create New Account' });
    await form.getByLabel('Player name').fill('Bob_8');
    await form.getByLabel('Email').fill('bob@example.test');
    await form.getByLabel('Select password').fill('one');
    await form.getByLabel('Confirm password').fill('two');
    await form.getByRole('button', { name: 'OK' }).click();
    await form.getByRole('alert').getByText('Passwords do not match').waitFor();
    await form.getByLabel('Select password').fill('');
    await form.getByLabel('Confirm password').fill('');
    await form.getByRole('button', { name: 'OK' }).click();
    await dismissMessage(page, 'Password cannot be blank');
    await form.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(accountRow('Bob_8'), undefined, 'no account from the refused forms');

    await createAccount(page, { player: 'Bob_8', email: 'bob@example.test', password: 'right', avatar: 2 });
    const login = page.getByRole('dialog', { name: 'Login' });
    const cases = [
      { player: 'Bob_8', password: 'wrong', text: 'Invalid password' },
      // The server escapes the name it repeats; the client shows it as typed.
      { player: 'a<b>&c</b>', password: 'x', text: 'Unknown player: a<b>&c</b>' },
    ];
    for (const c of cases) {
      await login.getByLabel('Player name').fill(c.player);
      await login.getByLabel('Password').fill(c.password);
      await login.getByRole('button', { name: 'OK' }).click();
      const message = page.getByRole('dialog', { name: 'Message' });
      await message.locator('.vl-message-text').getByText(c.text, { exact: true }).waitFor();
      assert.equal(await message.locator('.vl-message-text b').count(), 0, `${c.player}: no markup from the name`);
      // Plain refusals offer no link to the operator's page.
      assert.equal(await message.getByRole('button', { name: 'Cancel' }).count(), 0);
      await message.getByRole('button', { name: 'OK' }).click();
      await message.waitFor({ state: 'detached' });
    }
    // Still a visitor, with the login dialog ready for another try.
    await page.locator('#vl_client .vl-lobby').getByRole('heading', { name: 'Lobby', exact: true }).waitFor();
    assert.equal(await login.getByRole('button', { name: 'OK' }).isEnabled(), true);
    assert.deepEqual(await page.errors(), [], 'no console errors');
  });

  test('a refused session key from the page offers the operator\'s login-error page', async () => {
    const page = await openClient();
    await createAccount(page, { player: 'Dan_10', email: 'dan@example.test', password: 'pw', avatar: 1 });

    await page.goto(server.url('/?LoginName=Dan_10&SessionKey=0123456789ABCDEF0123'));
    const message = page.getByRole('alertdialog', { name: 'Message' });
    await message.getByText('Session key is invalid or expired', { exact: true }).waitFor();
    await message.getByRole('button', { name: 'Cancel' }).waitFor();
    await message.getByRole('button', { name: 'OK' }).click();
    await page.waitForURL(HELP_PAGE);
    assert.equal(await page.title(), 'Help');
  });

  test('resets a forgotten password with the mailed code', async () => {
    const page = await openClient();
    await createAccount(page, { player: 'Cara_9', email: 'cara@example.test', password: 'forgotten', avatar: 3 });
    const login = page.getByRole('dialog', { name: 'Login' });
    await login.getByRole('button', { name: 'Reset Password' }).click();
    await dismissMessage(page, 'A validation code has been sent and must be entered in the login dialog to change your password.');
    const mail = await waitFor(
      () => smtp.messages().find((m) => m.to.includes('cara@example.test') && m.subject.endsWith('Password Reset')),
      10000,
      'the reset mail',
    );
    const code = /validation code (P[0-9A-F]{8}) /.exec(mail.body)?.[1];
    assert.ok(code, `a reset code in the mail: ${mail.body}`);

    // The code stands in for the old password; the new one is stored.
    await login.getByLabel('Password').fill('remembered');
    await login.getByLabel('Validation code').fill(code);
    await login.getByRole('button', { name: 'OK' }).click();
    await page.locator('#vl_client .vl-lobby').getByRole('heading', { name: 'Lobby - logged in as Cara_9' }).waitFor();
    const row = await waitFor(
      () => {
        const r = accountRow('Cara_9');
        return r && r[1] === '' && storedFormOf(r[0], 'remembered') ? r : null;
      },
      5000,
      'the new password stored and the code cleared',
    );
    assert.ok(!storedFormOf(row[0], 'forgotten'));
    assert.deepEqual(await page.errors(), [], 'no console errors');
  });
});
