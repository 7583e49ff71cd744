// Dialog windows. Texts from the server are shown as text, never as HTML: the
// few tags the server writes (<br> and <b>) become line breaks and bold runs,
// and the character references of its escaped texts are decoded into text.

import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const ENTITIES: Readonly<Record<string, string>> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

/** Decodes the character references of an escaped server text; unknown ones stay as they are. */
export function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]{1,6}|#[0-9]{1,7}|[a-zA-Z]{2,6});/g, (whole, ref: string) => {
    if (ref.startsWith('#')) {
      const code = ref[1] === 'x' || ref[1] === 'X' ? Number.parseInt(ref.slice(2), 16) : Number.parseInt(ref.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[ref.toLowerCase()] ?? whole;
  });
}

export interface TextRun {
  readonly text: string;
  readonly bold: boolean;
  /** A line break comes before this run. */
  readonly br: boolean;
}

/** Splits a server text at its <br>, <b> and </b> tags; every other character is text. */
export function textRuns(text: string): TextRun[] {
  const runs: TextRun[] = [];
  let bold = false;
  let br = false;
  for (const part of text.split(/(<br\s*\/?>|<\/?b>)/i)) {
    const tag = part.toLowerCase();
    if (/^<br\s*\/?>$/.test(tag)) {
      if (br) runs.push({ text: '', bold, br: true });
      br = true;
    } else if (tag === '<b>' || tag === '</b>') {
      bold = tag === '<b>';
    } else if (part !== '') {
      runs.push({ text: decodeEntities(part), bold, br });
      br = false;
    }
  }
  if (br) runs.push({ text: '', bold, br: true });
  return runs;
}

export function TextLines({ text }: { text: string }) {
  return (
    <>
      {textRuns(text).map((run, i) => (
        <span key={i}>
          {run.br && <br />}
          {run.bold ? <b>{run.text}</b> : run.text}
        </span>
      ))}
    </>
  );
}

export interface WindowProps {
  title: string;
  children: ComponentChildren;
  footer?: ComponentChildren;
  role?: 'dialog' | 'alertdialog';
  /** Makes the window a form; Enter in a field submits it. */
  onSubmit?: () => void;
  /** What Escape does while this is the topmost window: its Cancel or Close. */
  onEscape?: () => void;
  class?: string;
}

// The open windows that Escape can close, the newest last; only the
// topmost one hears it.
const escapable: { current: () => void }[] = [];
let escapeListening = false;

function onEscapeKey(e: KeyboardEvent): void {
  if (e.key !== 'Escape' || e.defaultPrevented || e.isComposing) return;
  const top = escapable[escapable.length - 1];
  if (!top) return;
  e.preventDefault();
  top.current();
}

function useEscape(onEscape: (() => void) | undefined): void {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  const active = onEscape !== undefined;
  useEffect(() => {
    if (!active) return undefined;
    if (!escapeListening) {
      window.addEventListener('keydown', onEscapeKey);
      escapeListening = true;
    }
    const entry = { current: () => handler.current?.() };
    escapable.push(entry);
    return () => {
      const i = escapable.indexOf(entry);
      if (i >= 0) escapable.splice(i, 1);
    };
  }, [active]);
}

export function DialogWindow({ title, children, footer, role = 'dialog', onSubmit, onEscape, class: extra }: WindowProps) {
  useEscape(onEscape);
  const content = (
    <>
      <div class="vl-window-title">{title}</div>
      <div class="vl-window-body">{children}</div>
      {footer !== undefined && <div class="vl-window-footer">{footer}</div>}
    </>
  );
  const cls = extra ? `vl-window ${extra}` : 'vl-window';
  return (
    <div class="vl-overlay">
      {onSubmit ? (
        <form
          class={cls}
          role={role}
          aria-modal="true"
          aria-label={title}
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            onSubmit();
          }}
        >
          {content}
        </form>
      ) : (
        <div class={cls} role={role} aria-modal="true" aria-label={title}>
          {content}
        </div>
      )}
    </div>
  );
}

export interface ButtonProps {
  label: string;
  onClick?: () => void;
  autoFocus?: boolean;
  type?: 'button' | 'submit';
  disabled?: boolean;
}

export function Button({ label, onClick, autoFocus, type = 'button', disabled = false }: ButtonProps) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (autoFocus) ref.current?.focus();
  }, [autoFocus]);
  return (
    <button ref={ref} type={type} class="vl-button" disabled={disabled} onClick={onClick}>
      {label}
    </button>
  );
}

export interface MessageDialogProps {
  title: string;
  text: string;
  okLabel: string;
  onClose: () => void;
}

/** A message from the server (the "Message" command) with an OK button. */
export function MessageDialog({ title, text, okLabel, onClose }: MessageDialogProps) {
  return (
    <DialogWindow title={title} onEscape={onClose} footer={<Button label={okLabel} onClick={onClose} autoFocus />}>
      <p class="vl-message-text">
        <TextLines text={text} />
      </p>
    </DialogWindow>
  );
}

export interface ConfirmDialogProps {
  title: string;
  text: string;
  okLabel: string;
  cancelLabel: string;
  onOk: () => void;
  onCancel: () => void;
}

/** A server text with OK and Cancel. */
export function ConfirmDialog({ title, text, okLabel, cancelLabel, onOk, onCancel }: ConfirmDialogProps) {
  return (
    <DialogWindow
      title={title}
      role="alertdialog"
      onEscape={onCancel}
      footer={
        <>
          <Button label={okLabel} onClick={onOk} autoFocus />
          <Button label={cancelLabel} onClick={onCancel} />
        </>
      }
    >
      <p class="vl-message-text">
        <TextLines text={text} />
      </p>
    </DialogWindow>
  );
}
