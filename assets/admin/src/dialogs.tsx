// Console windows and dialogs. Server texts are shown as text, never as HTML.
//
// Dialogs are opened through the host of useDialogs(): open() stacks a window
// and hands it a close function; confirm() and notify() are the two common
// cases. The host lives in the shell, so a dialog outlives the screen that
// opened it only until it is closed.

import { type ComponentChildren, type VNode, createContext } from 'preact';
import { useContext, useEffect, useRef, useState } from 'preact/hooks';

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

export function Modal(props: WindowProps & { onSubmit?: () => void }) {
  const { onSubmit, ...panel } = props;
  const body = onSubmit ? (
    <form
      class={`va-modal-form ${panel.class ?? ''}`}
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      <Panel {...panel} />
    </form>
  ) : (
    <Panel {...panel} />
  );
  return (
    <div class="va-overlay" role="dialog" aria-modal="true" aria-label={props.title}>
      {body}
    </div>
  );
}

export function Button(props: {
  label: string;
  onClick?: () => void;
  type?: 'button' | 'submit';
  disabled?: boolean;
  autoFocus?: boolean;
  title?: string;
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
      title={props.title}
      onClick={props.onClick}
    >
      {props.label}
    </button>
  );
}

/** Lines of server text, one paragraph each. */
export function MessageLines({ lines, class: extra }: { lines: readonly string[]; class?: string }) {
  return (
    <div class={`va-message ${extra ?? ''}`}>
      {lines.map((line, i) => (
        <p key={i}>{line}</p>
      ))}
    </div>
  );
}

/** A message from the server ("AdminMessage", "AdminLogout"), one line per row. */
export function MessageDialog({ title, lines, onClose }: { title: string; lines: readonly string[]; onClose: () => void }) {
  return (
    <Modal title={title} footer={<Button label="OK" onClick={onClose} autoFocus />}>
      <MessageLines lines={lines} />
    </Modal>
  );
}

export type Close = () => void;

export interface Dialogs {
  /** Shows a window; `render` gets the function that closes it. */
  open(render: (close: Close) => VNode): void;
  notify(title: string, lines: readonly string[]): void;
  /** Asks before a destructive action; resolves true when the operator agrees. */
  confirm(title: string, question: string, yes?: string): Promise<boolean>;
}

const DialogContext = createContext<Dialogs | null>(null);

export function useDialogs(): Dialogs {
  const dialogs = useContext(DialogContext);
  if (!dialogs) throw new Error('no dialog host');
  return dialogs;
}

/** Holds the stack of open windows for everything below it. */
export function DialogHost({ children }: { children: ComponentChildren }) {
  const [stack, setStack] = useState<ReadonlyArray<{ key: number; node: VNode }>>([]);
  const next = useRef(0);
  const api = useRef<Dialogs>();
  if (!api.current) {
    const open = (render: (close: Close) => VNode) => {
      const key = ++next.current;
      const close = () => setStack((s) => s.filter((d) => d.key !== key));
      setStack((s) => [...s, { key, node: render(close) }]);
    };
    api.current = {
      open,
      notify: (title, lines) => open((close) => <MessageDialog title={title} lines={lines} onClose={close} />),
      confirm: (title, question, yes = 'Yes') =>
        new Promise<boolean>((resolve) =>
          open((close) => {
            const done = (ok: boolean) => {
              close();
              resolve(ok);
            };
            return (
              <Modal
                title={title}
                class="va-confirm"
                footer={
                  <>
                    <Button label={yes} onClick={() => done(true)} />
                    <Button label="Cancel" onClick={() => done(false)} autoFocus />
                  </>
                }
              >
                <MessageLines lines={question.split('\n')} />
              </Modal>
            );
          }),
        ),
    };
  }
  return (
    <DialogContext.Provider value={api.current}>
      {children}
      {stack.map((d) => (
        <div key={d.key}>{d.node}</div>
      ))}
    </DialogContext.Provider>
  );
}
