// Console windows and dialogs. Server texts are shown as text, never as HTML.

import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

export interface WindowProps {
  title: string;
  children: ComponentChildren;
  footer?: ComponentChildren;
  class?: string;
}

export function Panel({ title, children, footer, class: extra }: WindowProps) {
  return (
    <section class={`va-panel ${extra ?? ''}`} aria-label={title}>
      <header class="va-panel-title">{title}</header>
      <div class="va-panel-body">{children}</div>
      {footer !== undefined && <footer class="va-panel-footer">{footer}</footer>}
    </section>
  );
}

export function Modal(props: WindowProps) {
  return (
    <div class="va-overlay" role="dialog" aria-modal="true">
      <Panel {...props} />
    </div>
  );
}

export function Button(props: {
  label: string;
  onClick?: () => void;
  type?: 'button' | 'submit';
  disabled?: boolean;
  autoFocus?: boolean;
}) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (props.autoFocus) ref.current?.focus();
  }, [props.autoFocus]);
  return (
    <button
      ref={ref}
      type={props.type ?? 'button'}
      class="va-button"
      disabled={props.disabled ?? false}
      onClick={props.onClick}
    >
      {props.label}
    </button>
  );
}

/** A message from the server ("AdminMessage", "AdminLogout"), one line per row. */
export function MessageDialog({ title, lines, onClose }: { title: string; lines: readonly string[]; onClose: () => void }) {
  return (
    <Modal title={title} footer={<Button label="OK" onClick={onClose} autoFocus />}>
      <div class="va-message">
        {lines.map((line, i) => (
          <p key={i}>{line}</p>
        ))}
      </div>
    </Modal>
  );
}
