// Shared pieces of the browser tests: the real velloran7 binary with a
// temporary registry file and data folder on free loopback ports, and Debian's
// Chromium driven through playwright-core with a fresh profile.
//
// The CTest registration passes VELLORAN7_BINARY, VL_NODE_MODULES (the build
// tree's node_modules holding playwright-core) and VL_CHROMIUM. By hand:
//
//   VELLORAN7_BINARY=build/src/velloran7 VL_NODE_MODULES=build/tests/browser/npm/node_modules \
//     node --test tests/browser/apps.test.mjs
//
// VL_BROWSER_KEEP=1 keeps each temp folder (screenshots, logs, profile) and
// prints its path.

import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(
  process.env.VL_NODE_MODULES ? path.resolve(process.env.VL_NODE_MODULES, '..', 'noop.js') : import.meta.url,
);
/** playwright-core, for tests that need more than the helpers below. */
export const playwright = require('playwright-core');
/** The file of axe-core's checker, to inject into a page. */
export const axeScriptPath = () => require.resolve('axe-core/axe.min.js');

export const binary = process.env.VELLORAN7_BINARY ?? '';
export const chromiumPath = process.env.VL_CHROMIUM || '/usr/bin/chromium';
const keepTemp = process.env.VL_BROWSER_KEEP === '1';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls pred() every 20 ms until it returns something truthy; throws after limitMs. */
export async function waitFor(pred, limitMs, what = 'condition') {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await pred();
    if (value) return value;
    if (Date.now() >= end) throw new Error(`timed out after ${limitMs} ms waiting for ${what}`);
    await sleep(20);
  }
}

/** A new temporary folder; removed by cleanup() unless VL_BROWSER_KEEP=1. */
export function makeTempDir(prefix = 'vl-browser-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  return {
    path: dir,
    cleanup() {
      if (keepTemp) {
        console.log(`kept ${dir}`);
        return;
      }
      // Chromium's helpers may still be leaving the profile for a moment.
      try {
        fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch (e) {
        console.warn(`could not remove ${dir}: ${e.message}`);
      }
    },
  };
}

/** A loopback TCP port nobody listens on right now. */
export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

const sqlQuote = (s) => `'${String(s).replaceAll("'", "''")}'`;

/** Runs SQL on a database file with Debian's sqlite3 shell. */
export function execSql(dbPath, sql) {
  execFileSync('sqlite3', ['-bail', dbPath], { input: sql, stdio: ['pipe', 'pipe', 'pipe'] });
}

/** The rows of one query, columns joined by "|"; waits while the server's writer holds the file. */
export function queryRows(dbPath, sql) {
  const out = execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 5000', dbPath, sql], { encoding: 'utf8' });
  return out.split('\n').filter((line) => line !== '');
}

function todayStamp() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

const children = new Set();

const readText = (file) => {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return '';
  }
};

/** One run of the real binary; made by startServer(). */
export class Server {
  constructor(dir, httpPort, wsPort) {
    this.dir = dir;
    this.dataFolder = path.join(dir, 'data') + '/';
    this.registryPath = path.join(dir, 'registry.conf');
    this.httpPort = httpPort;
    this.wsPort = wsPort;
    this.child = null;
    this.exitCode = null;
    this.exited = null;
  }

  /** The page address on the HTTP port, e.g. url('/admin'). */
  url(target = '/') {
    return `http://127.0.0.1:${this.httpPort}${target}`;
  }

  get running() {
    return this.child !== null && this.exitCode === null;
  }

  stdout() {
    return readText(path.join(this.dir, 'stdout.txt'));
  }

  stderr() {
    return readText(path.join(this.dir, 'stderr.txt'));
  }

  /** Today's error and event logs. */
  errorLog() {
    return readText(path.join(this.dataFolder, 'Logs', `ErrorLog${todayStamp()}.txt`));
  }

  eventLog() {
    return readText(path.join(this.dataFolder, 'Logs', `EventLog${todayStamp()}.txt`));
  }

  async start(startArgs = []) {
    const out = fs.openSync(path.join(this.dir, 'stdout.txt'), 'w');
    const err = fs.openSync(path.join(this.dir, 'stderr.txt'), 'w');
    this.exitCode = null;
    this.child = spawn(binary, ['--registry', this.registryPath, ...startArgs], {
      stdio: ['ignore', out, err],
    });
    children.add(this.child);
    fs.closeSync(out);
    fs.closeSync(err);
    this.exited = new Promise((resolve) => {
      this.child.once('exit', (code, signal) => {
        this.exitCode = code ?? -(os.constants.signals[signal] ?? 1);
        resolve(this.exitCode);
      });
    });
    await waitFor(() => this.stdout().includes('is running') || this.exitCode !== null, 30000, 'the server to start');
    if (this.exitCode !== null) throw new Error(`velloran7 exited with ${this.exitCode}: ${this.stderr()}`);
  }

  /** SIGTERM and wait; returns the exit code (minus the signal number when killed). */
  async stop() {
    if (!this.running) return this.exitCode;
    this.child.kill('SIGTERM');
    let timer;
    const late = new Promise((resolve) => {
      timer = setTimeout(() => resolve(null), 30000);
    });
    const code = await Promise.race([this.exited, late]);
    clearTimeout(timer);
    if (code === null) return this.kill();
    return code;
  }

  async kill() {
    if (!this.running) return this.exitCode;
    this.child.kill('SIGKILL');
    return this.exited;
  }
}

/**
 * Starts the binary with a registry file in dir (a temp folder made by the
 * caller). Options:
 *   online:   put the game server online (AutoStart, SiteName) at start
 *   settings: System.db settings written before the start (Property -> Value)
 *   registry: extra registry values (Name -> Value)
 *   startArgs: start arguments, e.g. ['ManualStart']
 */
export async function startServer(dir, { online = false, settings = {}, registry = {}, startArgs = [] } = {}) {
  if (!binary) throw new Error('VELLORAN7_BINARY is not set');
  const server = new Server(dir, await freePort(), await freePort());
  const values = {
    DataFolder: server.dataFolder,
    HTTPPort: String(server.httpPort),
    WSPort: String(server.wsPort),
    LocalIP: '127.0.0.1',
    ...registry,
  };
  fs.writeFileSync(server.registryPath, Object.entries(values).map(([k, v]) => `${k}=${v}\n`).join(''));

  const all = online ? { AutoStart: 'Yes', SiteName: 'Test Site', ...settings } : settings;
  if (Object.keys(all).length > 0) {
    fs.mkdirSync(server.dataFolder, { recursive: true });
    let sql =
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '7.00');" +
      'CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);';
    for (const [key, value] of Object.entries(all)) sql += `INSERT INTO Settings VALUES (${sqlQuote(key)}, ${sqlQuote(value)});`;
    execSql(path.join(server.dataFolder, 'System.db'), sql);
  }
  await server.start(startArgs);
  return server;
}

// Flags for a quiet, reproducible headless run as root in CI; the profile is
// the fresh folder passed to launchPersistentContext.
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-dev-shm-usage',
];

/**
 * Headless Chromium with a fresh profile folder below dir. Each call is a
 * separate browser (its own storage, like another computer). Returns
 * { context, newPage(), close() }; pages from newPage() carry `errors`, the
 * console errors and uncaught exceptions seen so far.
 */
export async function launchBrowser(dir, { viewport = { width: 1024, height: 700 } } = {}) {
  const profile = fs.mkdtempSync(path.join(dir, 'profile-'));
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport,
    timeout: 60000,
  });
  context.setDefaultTimeout(15000);
  const watch = (page) => {
    page.errors = [];
    page.on('console', (msg) => {
      if (msg.type() === 'error') page.errors.push(`console: ${msg.text()}`);
    });
    page.on('pageerror', (error) => page.errors.push(`exception: ${error.message}`));
    return page;
  };
  // A persistent context opens with one blank page; reuse it first.
  const spare = context.pages();
  return {
    context,
    async newPage() {
      return watch(spare.shift() ?? (await context.newPage()));
    },
    async close() {
      await context.close().catch(() => {});
    },
  };
}

/**
 * One test's world: a temp folder, optionally a started server and a browser.
 * Call close() in an after hook; it stops everything even after a failure.
 */
export async function openSite({ server: serverOptions, browser = true } = {}) {
  const temp = makeTempDir();
  const site = { dir: temp.path, server: null, browser: null };
  site.close = async () => {
    if (site.browser) await site.browser.close();
    if (site.server) await site.server.stop();
    temp.cleanup();
  };
  try {
    if (serverOptions !== undefined) site.server = await startServer(temp.path, serverOptions === true ? {} : serverOptions);
    if (browser) site.browser = await launchBrowser(temp.path);
  } catch (e) {
    await site.close();
    throw e;
  }
  return site;
}

/**
 * The mail tests' SMTP server (tests/mail/smtp_server.py, Debian's python3 with
 * aiosmtpd) on a free loopback port, recording into dir. Returns { port,
 * messages(), stop() }; messages() gives the received mails ({ to, subject,
 * body, ... }) so far.
 */
export async function startSmtpServer(dir) {
  const script = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'mail', 'smtp_server.py');
  const record = path.join(dir, 'smtp-record.jsonl');
  const child = spawn('/usr/bin/python3', [script, '--record', record], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.add(child);
  let out = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    out += chunk;
  });
  const port = await waitFor(
    () => {
      if (child.exitCode !== null) throw new Error(`the SMTP test server exited with ${child.exitCode}`);
      const m = /PORT (\d+)/.exec(out);
      return m ? Number(m[1]) : 0;
    },
    30000,
    'the SMTP test server',
  );
  return {
    port,
    messages() {
      return readText(record)
        .split('\n')
        .filter((line) => line !== '')
        .map((line) => JSON.parse(line))
        .filter((e) => e.event === 'message');
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

/**
 * From inside the page: a second session that tells the server to drop the
 * connection of session `id` (a test-only control of a server started with
 * VELLORAN_TEST_CLOCK set).
 */
export async function dropFromServer(page, wsPort, id) {
  await page.evaluate(
    async ({ port, target }) => {
      const ws = new WebSocket(`ws://127.0.0.1:${port}/`);
      const inbox = [];
      ws.onmessage = (e) => inbox.push(JSON.parse(e.data));
      await new Promise((resolve, reject) => {
        ws.onopen = resolve;
        ws.onerror = reject;
      });
      const next = async (command) => {
        for (let i = 0; i < 500; i += 1) {
          const at = inbox.findIndex((m) => m.Command === command);
          if (at >= 0) return inbox.splice(at, 1)[0];
          await new Promise((r) => setTimeout(r, 20));
        }
        throw new Error(`no ${command} message`);
      };
      ws.send(JSON.stringify({ Response: 'Session', Language: 0, SitePassword: '', PC: 'control', Version: '7.31', PNum: 1 }));
      const session = await next('Session');
      ws.send(JSON.stringify({ Response: 'TestControl', ID: session.ID, PNum: 2, Drop: target }));
      await next('TestControl');
      ws.close();
    },
    { port: wsPort, target: id },
  );
}

/** A screenshot into the site's temp folder; returns its path. */
export async function screenshot(site, page, name) {
  const file = path.join(site.dir, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// A server left running would outlive a test process that ends on a failure.
process.on('exit', () => {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
});

/**
 * In a page showing the client: creates the account `player` (password
 * "secret") through the account dialog, which logs it straight in (the
 * test sites mail no validation code); resolves once the lobby greets the
 * player.
 */
export async function createAndLogin(page, player) {
  await page.locator('#vl_client .vl-status[data-state="ready"]').waitFor();
  await page.locator('.vl-lobby-head').getByRole('button', { name: 'Create new account' }).click();
  const form = page.getByRole('dialog', { name: 'Create New Account' });
  await form.getByLabel('Player name').fill(player);
  await form.getByLabel('Email').fill(`${player.toLowerCase()}@example.test`);
  await form.getByLabel('Select password').fill('secret');
  await form.getByLabel('Confirm password').fill('secret');
  await form.getByRole('button', { name: 'OK' }).click();
  const created = page.getByRole('dialog', { name: 'Message' });
  await created.getByText(`New account has been created for ${player}`).waitFor();
  await created.getByRole('button', { name: 'OK' }).click();
  await page.getByRole('heading', { name: `Lobby - logged in as ${player}` }).waitFor();
}
