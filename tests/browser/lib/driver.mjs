// One small page interface over three browser engines, so that a test file
// runs unchanged in each: Chromium through playwright-core, Firefox ESR
// through puppeteer-core over WebDriver BiDi, and WebKitGTK's MiniBrowser
// through selenium-webdriver and WebKitWebDriver (which needs an X display:
// the CTest registration runs it under xvfb-run). VL_ENGINE picks the engine
// (chromium when unset).
//
// A phone (launchEngine's `phone`: touch, a device pixel ratio, taps) is
// Chromium's mobile emulation; in Firefox, profile preferences (touch, a
// coarse pointer, the page's viewport tag) and BiDi's viewport override (size
// and pixel ratio); in WebKit the WPE port: its WebDriver drives its browser
// cog, whose Wayland window fills the one screen of a headless weston that
// has the phone's size and scale.
//
// Pages are opened through a small HTTP proxy in front of the server that
// adds lib/probe.js to each HTML page before the page's own scripts; the
// probe records the socket messages and errors, and finds elements by CSS,
// role, label and text inside the page, so that every engine finds the same
// elements by the same rules. Only clicks, typing and keys go through the
// engine's own input, as a user's would.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { CHROMIUM_ARGS, chromiumPath, freePort, playwright, waitFor } from './harness.mjs';

const require = createRequire(
  process.env.VL_NODE_MODULES ? path.resolve(process.env.VL_NODE_MODULES, '..', 'noop.js') : import.meta.url,
);

export const engine = process.env.VL_ENGINE || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(engine)) throw new Error(`unknown VL_ENGINE ${engine}`);

const DEFAULT_TIMEOUT = 15000;
const PROBE = fs.readFileSync(new URL('./probe.js', import.meta.url), 'utf8');

// ---- The probe proxy -----------------------------------------------------------

const proxies = new Map();

/** The proxy in front of 127.0.0.1:port (one per port and test process). */
async function proxyFor(port) {
  if (!proxies.has(port)) {
    proxies.set(
      port,
      (async () => {
        const server = http.createServer((req, res) => {
          if (req.url === '/__vl_probe.js') {
            res.writeHead(200, { 'Content-Type': 'text/javascript', 'Cache-Control': 'no-store' });
            res.end(PROBE);
            return;
          }
          const headers = { ...req.headers, host: `127.0.0.1:${port}` };
          delete headers['accept-encoding'];
          const upstream = http.request({ host: '127.0.0.1', port, method: req.method, path: req.url, headers }, (up) => {
            if (!String(up.headers['content-type'] ?? '').startsWith('text/html')) {
              res.writeHead(up.statusCode, up.headers);
              up.pipe(res);
              return;
            }
            const chunks = [];
            up.on('data', (c) => chunks.push(c));
            up.on('end', () => {
              let html = Buffer.concat(chunks).toString('utf8');
              const tag = '<script src="/__vl_probe.js"></script>';
              const head = /<head[^>]*>/i.exec(html);
              html = head ? html.slice(0, head.index + head[0].length) + tag + html.slice(head.index + head[0].length) : tag + html;
              const out = { ...up.headers };
              delete out['content-length'];
              delete out['etag'];
              res.writeHead(up.statusCode, { ...out, 'Content-Length': Buffer.byteLength(html) });
              res.end(html);
            });
          });
          upstream.on('error', (e) => {
            res.writeHead(502);
            res.end(String(e));
          });
          req.pipe(upstream);
        });
        server.keepAliveTimeout = 1000;
        const own = await freePort();
        await new Promise((resolve) => server.listen(own, '127.0.0.1', resolve));
        server.unref();
        return own;
      })(),
    );
  }
  return proxies.get(port);
}

/** A loopback address of a test server, rewritten to go through its probe proxy. */
async function throughProxy(url) {
  const u = new URL(url);
  if (u.protocol !== 'http:' || u.hostname !== '127.0.0.1') return url;
  u.port = String(await proxyFor(Number(u.port)));
  return u.href;
}

// ---- The three back-ends -----------------------------------------------------
// Each gives newPage() and close(), and per page: goto, url, evaluate (an
// expression), element (an expression giving one element), click, type,
// press, screenshot, setViewport, and the errors the engine itself reported
// (the probe sees only the page's own).

/** The console errors and uncaught exceptions a Playwright or Puppeteer page reports, as they come. */
function watchErrors(page) {
  const errors = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error') errors.push(`console: ${msg.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`exception: ${error.message}`));
  return errors;
}

async function chromiumBackend(profile, viewport, phone) {
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport,
    ...(phone ? { deviceScaleFactor: phone.deviceScaleFactor, isMobile: true, hasTouch: true } : {}),
    timeout: 60000,
  });
  const wrap = (page) => ({
    errors: watchErrors(page),
    goto: (url) => page.goto(url),
    url: () => page.url(),
    evaluate: (expr) => page.evaluate(expr),
    element: async (expr) => (await page.evaluateHandle(expr)).asElement(),
    click: (el) => el.click({ timeout: DEFAULT_TIMEOUT }),
    ...(phone ? { tap: (el) => el.tap({ timeout: DEFAULT_TIMEOUT }) } : {}),
    type: (el, text) => page.keyboard.type(text),
    press: (el, key) => page.keyboard.press(key),
    screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
    setViewport: (width, height) => page.setViewportSize({ width, height }),
  });
  const spare = context.pages();
  return {
    newPage: async () => wrap(spare.shift() ?? (await context.newPage())),
    close: () => context.close().catch(() => {}),
  };
}

// Firefox as a phone: profile preferences give it touch events with the
// handlers pages look for, a coarse pointer without hover, and the page's
// own viewport tag (as on a phone: a page without one lays out 980 px wide,
// zoomed out); WebDriver BiDi's viewport override gives the screen's size and
// pixel ratio, and taps are touch pointer actions. Its navigator.maxTouchPoints
// stays 0: Firefox ESR's BiDi has no touch override and the headless window no
// touch screen.
const FIREFOX_PHONE_PREFS = {
  'dom.meta-viewport.enabled': true,
  'dom.w3c_touch_events.enabled': 1,
  // ontouchstart and the other touch handler attributes, which desktop Firefox leaves out.
  'dom.w3c_touch_events.legacy_apis.enabled': true,
  // Pointer capabilities as bits: 1 coarse, 2 fine, 4 hover.
  'ui.primaryPointerCapabilities': 1,
  'ui.allPointerCapabilities': 1,
};
// The override waits until the page's window has the size asked for, which a
// page without a viewport tag never has under the viewport prefs (it is 980
// px wide): the phone gets its screen on a page with the usual tag.
const PHONE_BLANK = `data:text/html,${encodeURIComponent('<meta name="viewport" content="width=device-width, initial-scale=1">')}`;

async function firefoxBackend(profile, viewport, phone) {
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.VL_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    userDataDir: profile,
    defaultViewport: phone ? null : viewport,
    ...(phone ? { extraPrefsFirefox: FIREFOX_PHONE_PREFS } : {}),
    timeout: 60000,
    protocolTimeout: 60000,
  });
  const wrap = (page) => ({
    errors: watchErrors(page),
    goto: (url) => page.goto(url),
    url: () => page.url(),
    evaluate: (expr) => page.evaluate(expr),
    element: (expr) => page.evaluateHandle(expr),
    click: (el) => el.click(),
    // A touch pointer's down and up at the point (BiDi's input actions).
    ...(phone ? { tap: (el, at) => page.touchscreen.tap(at.x, at.y) } : {}),
    type: (el, text) => page.keyboard.type(text),
    press: (el, key) => page.keyboard.press(key),
    screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
    setViewport: phone
      ? () => {
          throw new Error("a phone's screen keeps its size");
        }
      : (width, height) => page.setViewport({ width, height }),
  });
  const spare = await browser.pages();
  return {
    async newPage() {
      const page = spare.shift() ?? (await browser.newPage());
      if (!phone) {
        // The first tab is the browser's own: it never got the default size.
        await page.setViewport(viewport);
        return wrap(page);
      }
      await page.goto(PHONE_BLANK);
      await page.setViewport({ ...viewport, deviceScaleFactor: phone.deviceScaleFactor });
      const seen = await page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio, 'ontouchstart' in window, matchMedia('(pointer: coarse)').matches]);
      const want = [viewport.width, viewport.height, phone.deviceScaleFactor, true, true];
      if (JSON.stringify(seen) !== JSON.stringify(want)) {
        await browser.close().catch(() => {});
        throw new Error(`Firefox opened as [width, height, pixel ratio, touch, coarse pointer] ${JSON.stringify(seen)}, not the phone's ${JSON.stringify(want)}`);
      }
      return wrap(page);
    },
    close: () => browser.close().catch(() => {}),
  };
}

const MINIBROWSER = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser'];

async function webkitBackend(profile, viewport) {
  const { Builder, Key, Origin } = require('selenium-webdriver');
  if (!process.env.DISPLAY) throw new Error('WebKit needs an X display: run the test under xvfb-run');
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'ignore', fs.openSync(path.join(profile, 'webdriver.log'), 'w')] });
  const driverExited = new Promise((resolve) => driverProcess.once('exit', resolve));
  const binary = process.env.VL_MINIBROWSER || MINIBROWSER.find((p) => fs.existsSync(p));
  const server = `http://127.0.0.1:${port}`;
  await waitFor(
    () =>
      new Promise((resolve) => {
        http.get(`${server}/status`, (res) => resolve(res.statusCode === 200)).on('error', () => resolve(false));
      }),
    30000,
    'WebKitWebDriver to listen',
  );
  const driver = await new Builder()
    .usingServer(server)
    .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary, args: ['--automation'] } })
    .build();
  const keys = { Enter: Key.ENTER, Escape: Key.ESCAPE, Tab: Key.TAB };
  // Commands go to the current window; each page switches to its own first.
  let current = await driver.getWindowHandle();
  const onWindow = async (handle) => {
    if (current !== handle) {
      await driver.switchTo().window(handle);
      current = handle;
    }
  };
  const setViewport = async (width, height) => {
    // The window size includes MiniBrowser's own bars: size it, then make up the difference.
    await driver.manage().window().setRect({ width, height });
    for (let i = 0; i < 3; i += 1) {
      const [w, h] = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
      if (w === width && h === height) return;
      const rect = await driver.manage().window().getRect();
      await driver.manage().window().setRect({ width: rect.width + width - w, height: rect.height + height - h });
    }
  };
  const wrap = (handle) => {
    const on = (fn) => async (...args) => {
      await onWindow(handle);
      return fn(...args);
    };
    return {
      errors: [],
      goto: on((url) => driver.get(url)),
      url: on(() => driver.getCurrentUrl()),
      evaluate: on((expr) => driver.executeScript(`return ${expr}`)),
      element: on((expr) => driver.executeScript(`return ${expr}`)),
      // A pointer click at the centre: WebKitWebDriver refuses its element click on some elements (table rows).
      click: on((el, at) => driver.actions({ async: true }).move({ x: Math.round(at.x), y: Math.round(at.y), origin: Origin.VIEWPORT }).click().perform()),
      type: on((el, text) => el.sendKeys(text)),
      press: on((el, key) => el.sendKeys(keys[key] ?? key)),
      screenshot: on(async (file) => fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'))),
      setViewport: on(setViewport),
    };
  };
  let first = current;
  await setViewport(viewport.width, viewport.height);
  return {
    async newPage() {
      if (first) {
        const page = wrap(first);
        first = null;
        return page;
      }
      await driver.switchTo().newWindow('window');
      current = await driver.getWindowHandle();
      await setViewport(viewport.width, viewport.height);
      return wrap(current);
    },
    async close() {
      await driver.quit().catch(() => {});
      driverProcess.kill('SIGTERM');
      await driverExited;
    },
  };
}

// Processes of a test that ends on a failure before closing its browser.
const helpers = new Set();
process.on('exit', () => {
  for (const child of helpers) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // The group is gone already.
    }
  }
});

/**
 * Starts a helper process in a process group of its own, with its output in
 * profile/<name>.log; gives { child, stop() }. stop() ends the whole group:
 * a WebDriver's browser outlives the WebDriver when the session did not end.
 */
function startHelper(profile, name, command, args, env = process.env) {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'ignore', fs.openSync(path.join(profile, `${name}.log`), 'w')] });
  helpers.add(child);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    async stop() {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // The group is gone already.
      }
      await exited;
      helpers.delete(child);
    },
  };
}

async function wpePhoneBackend(profile, viewport) {
  const { Builder, Key, Origin } = require('selenium-webdriver');
  const { Command, Name } = require('selenium-webdriver/lib/command');
  // WPE's WebDriver (2.38) hands a pointer position in CSS px to the view unchanged, and the view divides it by
  // the pixel ratio, while the bounds check holds it to the view's size in CSS px. At weston's scale 3 a tap
  // aimed at (200, 400) reached the page at (67, 133); three times the aim landed right only up to (129, 280)
  // and failed as out of bounds past it: a top-left ninth of the screen. No scaling in this layer can reach
  // the rest, so this phone keeps a ratio of 1 (see the README).
  const scale = 1;
  // Weston's own folder for its socket; cog finds it there.
  const runtime = fs.mkdtempSync(path.join(profile, 'xdg-'));
  const socket = 'vl-phone';
  const weston = startHelper(profile, 'weston', process.env.VL_WESTON || 'weston', [
    '--backend=headless-backend.so',
    `--socket=${socket}`,
    `--width=${viewport.width * scale}`,
    `--height=${viewport.height * scale}`,
    `--scale=${scale}`,
    '--use-pixman',
    // A full-screen shell: the kiosk shell ends cog's connection when its first buffer is larger than the screen.
    '--shell=fullscreen-shell.so',
    '--no-config',
    '--idle-time=0',
  ], { ...process.env, XDG_RUNTIME_DIR: runtime });
  let driverProcess = null;
  try {
    await waitFor(() => fs.existsSync(path.join(runtime, socket)) || weston.child.exitCode !== null, 30000, 'weston to listen');
    if (weston.child.exitCode !== null) throw new Error(`weston ended at start (see ${profile}/weston.log)`);
    const port = await freePort();
    // cog takes its window's size from these; the screen's scale becomes the page's pixel ratio.
    driverProcess = startHelper(profile, 'webdriver', process.env.VL_WPE_WEBDRIVER || 'WPEWebDriver', [`--port=${port}`], {
      ...process.env,
      XDG_RUNTIME_DIR: runtime,
      WAYLAND_DISPLAY: socket,
      COG_PLATFORM_WL_VIEW_WIDTH: String(viewport.width),
      COG_PLATFORM_WL_VIEW_HEIGHT: String(viewport.height),
    });
    const server = `http://127.0.0.1:${port}`;
    await waitFor(
      () =>
        new Promise((resolve) => {
          http.get(`${server}/status`, (res) => resolve(res.statusCode === 200)).on('error', () => resolve(false));
        }),
      30000,
      'WPEWebDriver to listen',
    );
    const driver = await new Builder()
      .usingServer(server)
      .withCapabilities({ browserName: 'cog', 'wpe:browserOptions': { binary: process.env.VL_COG || 'cog', args: ['--automation', '--platform=wl'] } })
      .build();
    // The screen's scale reaches the page once cog's window is on the screen, after it opens.
    let size = [];
    await waitFor(
      async () => {
        size = await driver.executeScript('return [window.innerWidth, window.innerHeight, window.devicePixelRatio]');
        return size[0] === viewport.width && size[1] === viewport.height && size[2] === scale;
      },
      10000,
      'cog to take the screen',
    ).catch(() => {});
    if (size[0] !== viewport.width || size[1] !== viewport.height || size[2] !== scale) {
      await driver.quit().catch(() => {});
      throw new Error(`cog opened at ${size[0]}x${size[1]} and pixel ratio ${size[2]}, not the phone's ${viewport.width}x${viewport.height} at ${scale}`);
    }
    const keys = { Enter: Key.ENTER, Escape: Key.ESCAPE, Tab: Key.TAB };
    // A touch pointer of its own: WPE's WebDriver takes it, though the page may see it as a mouse.
    const touchAt = (at) =>
      driver.execute(
        new Command(Name.ACTIONS).setParameter('actions', [
          {
            type: 'pointer',
            id: 'finger',
            parameters: { pointerType: 'touch' },
            actions: [
              { type: 'pointerMove', x: Math.round(at.x), y: Math.round(at.y), origin: 'viewport' },
              { type: 'pointerDown', button: 0 },
              { type: 'pointerUp', button: 0 },
            ],
          },
        ]),
      );
    let opened = false;
    return {
      async newPage() {
        // cog shows one page in its one window, the whole screen.
        if (opened) throw new Error('a phone has one page');
        opened = true;
        return {
          errors: [],
          goto: (url) => driver.get(url),
          url: () => driver.getCurrentUrl(),
          evaluate: (expr) => driver.executeScript(`return ${expr}`),
          element: (expr) => driver.executeScript(`return ${expr}`),
          click: (el, at) => driver.actions({ async: true }).move({ x: Math.round(at.x), y: Math.round(at.y), origin: Origin.VIEWPORT }).click().perform(),
          tap: async (el, at) => {
            await touchAt(at);
            await driver.execute(new Command(Name.CLEAR_ACTIONS));
          },
          type: (el, text) => el.sendKeys(text),
          press: (el, key) => el.sendKeys(keys[key] ?? key),
          screenshot: async (file) => fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64')),
          setViewport: () => {
            throw new Error("a phone's screen keeps its size");
          },
        };
      },
      async close() {
        await driver.quit().catch(() => {});
        await driverProcess.stop();
        await weston.stop();
      },
    };
  } catch (e) {
    await driverProcess?.stop();
    await weston.stop();
    throw e;
  }
}

const BACKENDS = { chromium: chromiumBackend, firefox: firefoxBackend, webkit: webkitBackend };

// ---- The engine-neutral page -------------------------------------------------

const serial = (v) => (v instanceof RegExp ? { re: v.source, flags: v.flags } : v);
const call = (fn, ...args) => `(${fn})(${args.map((a) => JSON.stringify(a ?? null)).join(', ')})`;

/** waitFor() that, when it times out, keeps a screenshot of the page beside the test's other files. */
let timeoutShots = 0;
async function waitOn(page, pred, limitMs, what) {
  try {
    return await waitFor(pred, limitMs, what);
  } catch (e) {
    if (!/^timed out/.test(e.message) || !page.dir) throw e;
    timeoutShots += 1;
    const file = path.join(page.dir, `timeout-${timeoutShots}.png`);
    await page.backend.screenshot(file).catch(() => {});
    e.message += ` (screenshot ${file})`;
    throw e;
  }
}

/** Elements found by a chain of steps, as Playwright's locators read. */
export class Locator {
  constructor(page, steps) {
    this.page = page;
    this.steps = steps;
  }

  #with(step) {
    return new Locator(this.page, [...this.steps, step]);
  }

  locator(css, { hasText } = {}) {
    const l = this.#with({ kind: 'css', css });
    return hasText === undefined ? l : l.#with({ kind: 'hasText', text: serial(hasText) });
  }

  getByRole(role, { name, exact = false } = {}) {
    return this.#with({ kind: 'role', role, name: serial(name), exact });
  }

  getByLabel(label, { exact = false } = {}) {
    return this.#with({ kind: 'label', label: serial(label), exact });
  }

  getByText(text, { exact = false } = {}) {
    return this.#with({ kind: 'text', text: serial(text), exact });
  }

  first() {
    return this.#with({ kind: 'nth', index: 0 });
  }

  nth(index) {
    return this.#with({ kind: 'nth', index });
  }

  /** Runs fn(elements, arg) in the page on what the steps find now. */
  query(fn, arg) {
    return this.page.backend.evaluate(call(`(steps, arg) => (${fn})(window.__vl.find(steps), arg)`, this.steps, arg));
  }

  async #state() {
    return this.query((els) => ({ count: els.length, visible: els.length > 0 && window.__vl.visible(els[0]) }));
  }

  /** Waits for state attached, detached, visible (the default) or hidden. */
  async waitFor({ state = 'visible', timeout = DEFAULT_TIMEOUT } = {}) {
    await waitOn(
        this.page,
      async () => {
        const s = await this.#state();
        if (state === 'attached') return s.count > 0;
        if (state === 'detached') return s.count === 0;
        if (state === 'hidden') return !s.visible;
        return s.visible;
      },
      timeout,
      `${this} to be ${state}`,
    );
  }

  /** Waits for exactly one element that passes `check` (visible and enabled by default). */
  async #one({ enabled = true, visible = true, timeout = DEFAULT_TIMEOUT } = {}) {
    await waitOn(
        this.page,
      async () => {
        const s = await this.query(
          (els, want) => ({
            count: els.length,
            ready: els.length === 1 && (!want.visible || window.__vl.visible(els[0])) && (!want.enabled || window.__vl.enabled(els[0])),
          }),
          { enabled, visible },
        );
        if (s.count > 1) throw new Error(`${this} found ${s.count} elements, not one`);
        return s.ready;
      },
      timeout,
      `${this} to be ready`,
    );
  }

  #handle() {
    return this.page.backend.element(call('(steps) => window.__vl.find(steps)[0]', this.steps));
  }

  async click() {
    const at = await this.#clickPoint();
    await this.page.backend.click(await this.#handle(), at);
  }

  /** Scrolls the one element found into view and gives the point at its centre once it stands still and uncovered. */
  async #clickPoint() {
    await this.#one();
    await this.query((els) => els[0].scrollIntoView({ block: 'center', inline: 'center' }));
    // It must stand still and nothing else may lie over its centre (a closing dialog, a tooltip), or the click would go elsewhere.
    const at = await waitOn(
        this.page,
      () =>
        this.query(async (els) => {
          // Still for two frames (not sliding in), then the point it will be clicked at.
          const before = els[0].getBoundingClientRect();
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const r = els[0].getBoundingClientRect();
          if (r.left !== before.left || r.top !== before.top || r.width !== before.width || r.height !== before.height) return null;
          const x = r.left + r.width / 2;
          const y = r.top + r.height / 2;
          const top = document.elementFromPoint(x, y);
          return top !== null && (top === els[0] || els[0].contains(top)) ? { x, y } : null;
        }),
      DEFAULT_TIMEOUT,
      `${this} to be uncovered`,
    );
    return at;
  }

  /** A tap with a finger where the engine has touch (a phone from launchEngine), as click() waits for it. */
  async tap() {
    if (!this.page.backend.tap) throw new Error(`${this}: no touch in this browser (open it as a phone)`);
    const at = await this.#clickPoint();
    await this.page.backend.tap(await this.#handle(), at);
  }

  /** Focuses the element and waits until it keeps the focus (a late autofocus may take it first). */
  async #focus() {
    await this.#one();
    let steady = 0;
    await waitOn(
        this.page,
      async () => {
        const focused = await this.query(async (els) => {
          if (document.activeElement !== els[0]) {
            els[0].focus();
            return false;
          }
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          return document.activeElement === els[0];
        });
        steady = focused ? steady + 1 : 0;
        return steady >= 2;
      },
      DEFAULT_TIMEOUT,
      `${this} to keep the focus`,
    );
  }

  /** Replaces the value: typed for text fields, set for sliders and the like. */
  async fill(value) {
    await this.#one();
    const typed = await this.query((els) => {
      const el = els[0];
      return el.localName === 'textarea' || (el.localName === 'input' && /^(text|password|email|search|tel|url|)$/.test(el.type));
    });
    if (!typed) {
      await this.query((els, v) => window.__vl.setValue(els[0], v), String(value));
      return;
    }
    await this.#focus();
    await this.query((els) => window.__vl.setValue(els[0], ''));
    if (value !== '') await this.page.backend.type(await this.#handle(), String(value));
    const now = await this.inputValue();
    if (now !== String(value)) throw new Error(`${this} holds "${now}" after typing "${value}"`);
  }

  async press(key) {
    await this.#focus();
    await this.page.backend.press(await this.#handle(), key);
  }

  async selectOption(value) {
    await this.#one();
    await waitOn(this.page, () => this.query((els, v) => Array.from(els[0].options).some((o) => o.value === v), value), DEFAULT_TIMEOUT, `option ${value} in ${this}`);
    await this.query((els, v) => window.__vl.setValue(els[0], v), value);
  }

  async count() {
    return (await this.#state()).count;
  }

  async isVisible() {
    return (await this.#state()).visible;
  }

  async isEnabled() {
    await this.#one({ enabled: false, visible: false });
    return this.query((els) => window.__vl.enabled(els[0]));
  }

  async innerText() {
    await this.#one({ enabled: false, visible: false });
    return this.query((els) => els[0].innerText);
  }

  async inputValue() {
    await this.#one({ enabled: false, visible: false });
    return this.query((els) => els[0].value);
  }

  async getAttribute(name) {
    await this.#one({ enabled: false, visible: false });
    return this.query((els, n) => els[0].getAttribute(n), name);
  }

  /** The element's box in CSS px from the viewport's corner, or null when it is not laid out. */
  async boundingBox() {
    await this.#one({ enabled: false, visible: false });
    return this.query((els) => {
      const r = els[0].getBoundingClientRect();
      return r.width === 0 && r.height === 0 ? null : { x: r.left, y: r.top, width: r.width, height: r.height };
    });
  }

  /** Runs fn(element) in the page on the one element found; fn must not use the test's variables. */
  async evaluate(fn, arg) {
    await this.#one({ enabled: false, visible: false });
    return this.query(`(els, arg) => (${fn})(els[0], arg)`, arg);
  }

  allInnerTexts() {
    return this.query((els) => els.map((e) => e.innerText));
  }

  /** Runs fn(elements) in the page; fn must not use the test's variables. */
  evaluateAll(fn) {
    return this.query(fn);
  }

  toString() {
    return `locator ${JSON.stringify(this.steps)}`;
  }
}

/** One page (a tab) of a browser opened by launchEngine(). */
export class Page extends Locator {
  constructor(backend, dir, viewport) {
    super(null, []);
    this.page = this;
    this.backend = backend;
    this.dir = dir;
    this.viewport = viewport;
    this.framesSeen = 0;
  }

  async goto(url) {
    await this.backend.goto(await throughProxy(url));
  }

  url() {
    return this.backend.url();
  }

  async title() {
    return this.backend.evaluate('document.title');
  }

  async waitForURL(url, { timeout = DEFAULT_TIMEOUT } = {}) {
    await waitFor(async () => (await this.url()) === url, timeout, `the page to show ${url}`);
  }

  /** Runs an expression or fn(arg) in the page and gives its (awaited) value. */
  evaluate(fn, arg) {
    return this.backend.evaluate(typeof fn === 'function' ? call(fn, arg) : fn);
  }

  /** The errors the page reported (console errors, uncaught exceptions) since it was opened. */
  async errors() {
    const own = await this.backend.evaluate('window.__vl ? window.__vl.errors : []');
    // Both see the page's console errors; the engine also its own (a socket that failed).
    return [...new Set([...own, ...this.backend.errors])];
  }

  /** The socket messages the page received that were not given out before, parsed. */
  async newFrames() {
    const raw = await this.backend.evaluate(`window.__vl ? window.__vl.frames.slice(${this.framesSeen}) : []`);
    this.framesSeen += raw.length;
    const out = [];
    for (const text of raw) {
      try {
        out.push(JSON.parse(text));
      } catch {
        // Not a message of ours.
      }
    }
    return out;
  }

  /** Hands the page a message as if its socket had received it. */
  inject(message) {
    return this.backend.evaluate(call('(m) => window.__vl.inject(m)', message));
  }

  /** Cuts the page's socket (the client sees the connection end, as when the network drops). */
  cutSocket() {
    return this.backend.evaluate('window.__vl.cut()');
  }

  screenshot({ path: file }) {
    return this.backend.screenshot(file);
  }

  async setViewportSize({ width, height }) {
    await this.backend.setViewport(width, height);
    this.viewport = { width, height };
  }

  viewportSize() {
    return this.viewport;
  }

  toString() {
    return 'page';
  }
}

/**
 * A browser of the engine VL_ENGINE with a fresh profile below dir: its own
 * storage, like another computer. With `phone` ({ deviceScaleFactor }) it is
 * a phone of the viewport's size: touch, that pixel ratio, and tap() on its
 * elements. Returns { newPage(), close() }.
 */
export async function launchEngine(dir, { viewport = { width: 1024, height: 700 }, phone = null } = {}) {
  const profile = fs.mkdtempSync(path.join(dir, `${engine}-`));
  const backend = phone && engine === 'webkit' ? await wpePhoneBackend(profile, viewport) : await BACKENDS[engine](profile, viewport, phone);
  return {
    engine,
    async newPage() {
      return new Page(await backend.newPage(), profile, viewport);
    },
    close: () => backend.close(),
  };
}
