// The lobby header's tools: the player search button and the Help menu (site
// news, FAQ, About), and their dialogs: the player search, a ring game's
// start code and About with the client's debug report. Captions come from
// the Language message; what the player types is sent as typed and never
// shown as HTML.

import { useEffect, useRef, useState } from 'preact/hooks';
import { Button, DialogWindow } from './dialogs';
import type { Caption } from './lobby_view';
import { CLIENT_VERSION } from './messages';

export interface MenuItem {
  readonly label: string;
  onSelect(): void;
}

/** A button that opens a list of items; Escape, a click elsewhere or a choice closes it. */
export function Menu({ label, items }: { label: string; items: readonly MenuItem[] }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return undefined;
    list.current?.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
    const away = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [open]);
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      setOpen(false);
      box.current?.querySelector<HTMLButtonElement>('.vl-menu-button')?.focus();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const entries = Array.from(list.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? []);
    const at = entries.indexOf(document.activeElement as HTMLButtonElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    entries[(at + step + entries.length) % entries.length]?.focus();
  };
  return (
    <div class="vl-menu" ref={box} onKeyDown={onKey}>
      <button
        type="button"
        class="vl-button vl-menu-button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {label}
      </button>
      {open && (
        <div class="vl-menu-list" role="menu" aria-label={label} ref={list}>
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              class="vl-menu-item"
              onClick={() => {
                setOpen(false);
                item.onSelect();
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export interface LobbyToolsProps {
  caption: Caption;
  /** News and FAQ are answered to players, and to visitors where the site lets them look on. */
  canRead: boolean;
  onSearch: () => void;
  onNews: () => void;
  onFAQ: () => void;
  onAbout: () => void;
}

export function LobbyTools({ caption, canRead, onSearch, onNews, onFAQ, onAbout }: LobbyToolsProps) {
  const help: MenuItem[] = [];
  if (canRead) {
    help.push({ label: caption('LobbyMenuHelpNews', 'Site news'), onSelect: onNews });
    help.push({ label: caption('LobbyMenuHelpFAQ', 'FAQ'), onSelect: onFAQ });
  }
  help.push({ label: caption('LobbyMenuHelpAbout', 'About'), onSelect: onAbout });
  return (
    <div class="vl-lobby-tools">
      <Button label={caption('LobbyButtonSearch', 'Search')} onClick={onSearch} />
      <Menu label={caption('LobbyMenuHelp', 'Help')} items={help} />
    </div>
  );
}

/** One text field with OK and Cancel; OK hands over what was typed. */
function AskDialog(props: {
  title: string;
  label: string;
  okLabel: string;
  cancelLabel: string;
  maxLength: number;
  numeric?: boolean;
  onOk: (value: string) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState('');
  return (
    <DialogWindow
      title={props.title}
      onSubmit={() => props.onOk(value)}
      onEscape={props.onCancel}
      footer={
        <>
          <Button type="submit" label={props.okLabel} />
          <Button label={props.cancelLabel} onClick={props.onCancel} />
        </>
      }
    >
      <div class="vl-form">
        <label class="vl-field">
          <span class="vl-field-label">{props.label}</span>
          <input
            class="vl-input"
            type="text"
            inputMode={props.numeric ? 'numeric' : undefined}
            autoComplete="off"
            autoFocus
            maxLength={props.maxLength}
            value={value}
            onInput={(e) => setValue(e.currentTarget.value)}
          />
        </label>
      </div>
    </DialogWindow>
  );
}

export function PlayerSearchDialog({ caption, onSearch, onCancel }: { caption: Caption; onSearch: (player: string) => void; onCancel: () => void }) {
  return (
    <AskDialog
      title={caption('SearchTitle', 'Player Search')}
      label={caption('SearchName', 'Player name')}
      okLabel={caption('LobbyButtonSearch', 'Search')}
      cancelLabel={caption('DialogCancel', 'Cancel')}
      maxLength={12}
      onOk={onSearch}
      onCancel={onCancel}
    />
  );
}

export function StartCodeDialog(props: { caption: Caption; table: string; onStart: (code: string) => void; onCancel: () => void }) {
  const { caption } = props;
  return (
    <AskDialog
      title={`${caption('StartCodeTitle', 'Start Code')} - ${props.table}`}
      label={caption('StartCodeTitle', 'Start Code')}
      okLabel={caption('DialogOK', 'OK')}
      cancelLabel={caption('DialogCancel', 'Cancel')}
      maxLength={6}
      numeric
      onOk={props.onStart}
      onCancel={props.onCancel}
    />
  );
}

/** The site and the client's version, and the report that support sees of this client. */
export function AboutDialog({ caption, site, report, onClose }: { caption: Caption; site: string; report: string; onClose: () => void }) {
  return (
    <DialogWindow
      title={caption('AboutTitle', 'About')}
      class="vl-about"
      onEscape={onClose}
      footer={<Button label={caption('DialogOK', 'OK')} onClick={onClose} autoFocus />}
    >
      <p class="vl-about-site">{site}</p>
      <p class="vl-about-version">Velloran 7 {CLIENT_VERSION}</p>
      <pre class="vl-debug-report" aria-label="Debug report">
        {report}
      </pre>
    </DialogWindow>
  );
}
