// Loaded into every page the driver opens, before the page's own scripts:
// records what the page's sockets receive and the errors it reports, lets a
// test cut a socket or hand the page a message, and finds elements by CSS,
// role, label and text the same way in every browser engine.
(() => {
  if (window.__vl) return;
  const vl = { frames: [], errors: [], sockets: [] };
  window.__vl = vl;

  const Native = window.WebSocket;
  class Recorded extends Native {
    constructor(...args) {
      super(...args);
      vl.sockets.push(this);
      this.addEventListener('message', (e) => vl.frames.push(String(e.data)));
    }
  }
  window.WebSocket = Recorded;
  /** The socket the page opened last. */
  vl.socket = () => vl.sockets[vl.sockets.length - 1];
  vl.inject = (data) => vl.socket().dispatchEvent(new MessageEvent('message', { data }));
  vl.cut = () => vl.socket().close();

  const consoleError = console.error.bind(console);
  console.error = (...args) => {
    vl.errors.push(`console: ${args.map(String).join(' ')}`);
    consoleError(...args);
  };
  window.addEventListener('error', (e) => vl.errors.push(`exception: ${e.message}`));
  window.addEventListener('unhandledrejection', (e) => vl.errors.push(`exception: ${e.reason?.message ?? e.reason}`));

  // ---- Locating elements ------------------------------------------------------
  const norm = (s) => String(s ?? '').replace(/\s+/g, ' ').trim();
  const pattern = (p) => (p && typeof p === 'object' && 're' in p ? new RegExp(p.re, p.flags) : p);
  const matches = (text, want, exact) => {
    const t = norm(text);
    const p = pattern(want);
    if (p instanceof RegExp) return p.test(t);
    return exact ? t === norm(p) : t.toLowerCase().includes(norm(p).toLowerCase());
  };

  const visible = (el) => {
    if (!el.isConnected) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  };
  const hiddenForAria = (el) =>
    el.closest('[aria-hidden="true"]') !== null ||
    (typeof el.checkVisibility === 'function' ? !el.checkVisibility({ visibilityProperty: true }) : el.getClientRects().length === 0);

  const INPUT_ROLES = { button: 'button', submit: 'button', reset: 'button', image: 'button', checkbox: 'checkbox', radio: 'radio', range: 'slider', number: 'spinbutton', search: 'searchbox' };
  function roleOf(el) {
    const explicit = el.getAttribute('role');
    if (explicit) return explicit.split(' ')[0];
    const tag = el.localName;
    if (tag === 'button') return 'button';
    if (tag === 'a' && el.hasAttribute('href')) return 'link';
    if (/^h[1-6]$/.test(tag)) return 'heading';
    if (tag === 'tr') return 'row';
    if (tag === 'td') return 'cell';
    if (tag === 'th') return 'columnheader';
    if (tag === 'table') return 'table';
    if (tag === 'textarea') return 'textbox';
    if (tag === 'select') return el.multiple || el.size > 1 ? 'listbox' : 'combobox';
    if (tag === 'option') return 'option';
    if (tag === 'dialog') return 'dialog';
    if (tag === 'nav') return 'navigation';
    if (tag === 'section' && (el.hasAttribute('aria-label') || el.hasAttribute('aria-labelledby'))) return 'region';
    if (tag === 'input') {
      const type = (el.getAttribute('type') || 'text').toLowerCase();
      if (type === 'password' || type === 'hidden') return '';
      return INPUT_ROLES[type] ?? 'textbox';
    }
    return '';
  }

  const NAME_FROM_CONTENT = new Set(['button', 'link', 'heading', 'row', 'cell', 'columnheader', 'tab', 'option', 'radio', 'checkbox', 'menuitem', 'switch', 'tooltip']);
  function contentText(el) {
    let out = '';
    for (const node of el.childNodes) {
      if (node.nodeType === Node.TEXT_NODE) out += node.data;
      else if (node.nodeType === Node.ELEMENT_NODE) {
        if (node.getAttribute('aria-hidden') === 'true' || /^(script|style|template)$/.test(node.localName)) continue;
        if (getComputedStyle(node).display === 'none') continue;
        const label = node.getAttribute('aria-label');
        if (label) out += ` ${label} `;
        else if (node.localName === 'img') out += ` ${node.getAttribute('alt') ?? ''} `;
        else {
          const block = !getComputedStyle(node).display.startsWith('inline');
          out += block ? ` ${contentText(node)} ` : contentText(node);
        }
      }
    }
    return out;
  }
  const byIds = (el, attr) =>
    el
      .getAttribute(attr)
      .split(/\s+/)
      .map((id) => document.getElementById(id))
      .filter(Boolean)
      .map((e) => contentText(e))
      .join(' ');
  function accessibleName(el) {
    if (el.hasAttribute('aria-labelledby')) {
      const named = norm(byIds(el, 'aria-labelledby'));
      if (named) return named;
    }
    const label = norm(el.getAttribute('aria-label'));
    if (label) return label;
    if (el.labels && el.labels.length > 0) return norm(Array.from(el.labels, contentText).join(' '));
    if (el.localName === 'input' && /^(button|submit|reset)$/i.test(el.type)) return norm(el.value);
    if (NAME_FROM_CONTENT.has(roleOf(el))) {
      const text = norm(contentText(el));
      if (text) return text;
    }
    return norm(el.getAttribute('title') ?? el.getAttribute('placeholder') ?? '');
  }
  function labelTexts(el) {
    const out = [];
    if (el.hasAttribute('aria-labelledby')) out.push(byIds(el, 'aria-labelledby'));
    if (el.hasAttribute('aria-label')) out.push(el.getAttribute('aria-label'));
    if (el.labels) for (const l of el.labels) out.push(contentText(l));
    return out;
  }
  const textOf = (el) => {
    if (el.localName === 'input' && /^(button|submit|reset)$/i.test(el.type)) return el.value;
    return contentText(el);
  };

  const all = (root, css) => Array.from(root.querySelectorAll(css));
  const STEPS = {
    css: (root, s) => all(root, s.css),
    role: (root, s) =>
      all(root, '*').filter(
        (el) => roleOf(el) === s.role && !hiddenForAria(el) && (s.name === undefined || matches(accessibleName(el), s.name, s.exact)),
      ),
    label: (root, s) => all(root, 'input, select, textarea, button, [aria-label], [aria-labelledby]').filter((el) => labelTexts(el).some((t) => matches(t, s.label, s.exact))),
    text: (root, s) => {
      const hit = (el) => !/^(script|style|head|template|html|title)$/.test(el.localName) && matches(textOf(el), s.text, s.exact);
      // As with Playwright, the scope itself may hold the text.
      const scope = root === document ? [] : [root];
      return [...scope, ...all(root, '*')].filter((el) => hit(el) && !Array.from(el.children).some(hit));
    },
  };

  /** The elements a chain of steps finds, in document order. */
  vl.find = (steps) => {
    let set = [document];
    for (const s of steps) {
      if (s.kind === 'nth') {
        set = s.index < set.length ? [set[s.index < 0 ? set.length + s.index : s.index]] : [];
        continue;
      }
      if (s.kind === 'hasText') {
        set = set.filter((el) => matches(textOf(el), s.text, false));
        continue;
      }
      const found = new Set();
      for (const root of set) for (const el of STEPS[s.kind](root, s)) found.add(el);
      set = Array.from(found).sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
    }
    return set;
  };
  vl.visible = visible;
  vl.enabled = (el) => !el.disabled && el.getAttribute('aria-disabled') !== 'true' && el.closest('fieldset:disabled') === null;
  /** Sets a control's value the way a user's edit would, for the framework to see. */
  vl.setValue = (el, value) => {
    const proto = el.localName === 'select' ? HTMLSelectElement.prototype : el.localName === 'textarea' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
})();
