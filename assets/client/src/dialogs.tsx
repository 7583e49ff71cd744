// Dialog windows. Texts from the server are shown as text, never as HTML; the
// line breaks the server writes as <br> become real line breaks.

import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

export function TextLines({ text }: { text: string }) {
  const lines = text.split(/<br\s*\/?>/i);
  return (
    <>
      {lines.map((line, i) => (
        <span key={i}>
          {i > 0 && <br />}
          {line}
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
}

export function DialogWindow({ title, children, footer, role = 'dialog' }: WindowProps) {
  return (
    <div class="vl-overlay">
      <div class="vl-window" role={role} aria-modal="true" aria-label={title}>
        <div class="vl-window-title">{title}</div>
        <div class="vl-window-body">{children}</div>
        {footer !== undefined && <div class="vl-window-footer">{footer}</div>}
      </div>
    </div>
  );
}

export function Button({ label, onClick, autoFocus }: { label: string; onClick: () => void; autoFocus?: boolean }) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (autoFocus) ref.current?.focus();
  }, [autoFocus]);
  return (
    <button ref={ref} type="button" class="vl-button" onClick={onClick}>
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
    <DialogWindow title={title} footer={<Button label={okLabel} onClick={onClose} autoFocus />}>
      <p class="vl-message-text">
        <TextLines text={text} />
      </p>
    </DialogWindow>
  );
}
