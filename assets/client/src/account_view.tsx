// The account dialogs: login (with the validation code, password reset and
// resend buttons), the new-account form, and the account bar in the lobby
// header with the player's name, balance and the login/logout buttons. Every
// caption comes from the Language message; what the player types is only
// ever shown as text.

import { useState } from 'preact/hooks';
import { type AccountForm, type Balance, type Gender, type LoginAttempt, formatCurrency } from './account';
import { Button, DialogWindow } from './dialogs';
import type { Caption } from './lobby_view';
import type { SessionInfo } from './messages';

interface FieldProps {
  label: string;
  hint?: string | undefined;
  type?: 'text' | 'password' | 'email' | undefined;
  name: string;
  value: string;
  autoComplete?: string | undefined;
  maxLength?: number | undefined;
  autoFocus?: boolean;
  disabled?: boolean;
  onInput: (value: string) => void;
}

function Field({ label, hint, type = 'text', name, value, autoComplete, maxLength, autoFocus, disabled, onInput }: FieldProps) {
  return (
    <label class="vl-field">
      <span class="vl-field-label">{label}</span>
      <input
        class="vl-input"
        type={type}
        name={name}
        value={value}
        autoComplete={autoComplete ?? 'off'}
        maxLength={maxLength ?? 100}
        autoFocus={autoFocus ?? false}
        disabled={disabled ?? false}
        onInput={(e) => onInput(e.currentTarget.value)}
      />
      {hint && <span class="vl-field-hint">{hint}</span>}
    </label>
  );
}

// ---- Login ----------------------------------------------------------------

export interface LoginDialogProps {
  caption: Caption;
  initialName: string;
  /** Show the validation code field (after an account was created, or when codes are in use). */
  valCode: boolean;
  canReset: boolean;
  canResend: boolean;
  canCreate: boolean;
  busy: boolean;
  onLogin: (attempt: LoginAttempt) => void;
  onReset: (player: string) => void;
  onResend: (player: string) => void;
  onCreate: () => void;
  onCancel: () => void;
}

export function LoginDialog(props: LoginDialogProps) {
  const { caption } = props;
  const [name, setName] = useState(props.initialName);
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [noName, setNoName] = useState(false);
  // Reset and resend work on the name typed here.
  const withName = (action: (player: string) => void) => () => {
    const player = name.trim();
    setNoName(player === '');
    if (player) action(player);
  };
  const submit = withName((player) => props.onLogin({ player, password, valCode: code.trim().toUpperCase() }));
  return (
    <DialogWindow
      title={caption('LoginTitle', 'Login')}
      class="vl-login"
      onSubmit={submit}
      onEscape={props.onCancel}
      footer={
        <>
          <Button type="submit" label={caption('DialogOK', 'OK')} disabled={props.busy} />
          <Button label={caption('DialogCancel', 'Cancel')} onClick={props.onCancel} />
        </>
      }
    >
      <div class="vl-form">
        <Field
          label={caption('LoginName', 'Player name')}
          name="player"
          value={name}
          autoComplete="username"
          maxLength={12}
          autoFocus={!props.initialName}
          onInput={setName}
        />
        <Field
          label={caption('LoginPassword', 'Password')}
          type="password"
          name="password"
          value={password}
          autoComplete="current-password"
          autoFocus={props.initialName !== ''}
          onInput={setPassword}
        />
        {props.valCode && (
          <Field label={caption('LoginValCode', 'Validation code')} name="valcode" value={code} maxLength={9} onInput={setCode} />
        )}
        {noName && (
          <p class="vl-form-error" role="alert">
            {caption('LoginNoName', 'No player name specified')}
          </p>
        )}
        {(props.canCreate || props.canReset || props.canResend) && (
          <div class="vl-form-links">
            {props.canCreate && <Button label={caption('LoginAccount', 'Create new account')} onClick={props.onCreate} />}
            {props.canReset && (
              <Button label={caption('LoginResetPW', 'Reset Password')} onClick={withName(props.onReset)} disabled={props.busy} />
            )}
            {props.canResend && (
              <Button
                label={caption('LoginResendVC', 'Resend Validation Code')}
                onClick={withName(props.onResend)}
                disabled={props.busy}
              />
            )}
          </div>
        )}
      </div>
    </DialogWindow>
  );
}

// ---- New account -----------------------------------------------------------

export interface AccountDialogProps {
  caption: Caption;
  session: SessionInfo;
  onSubmit: (form: AccountForm, customShown: readonly boolean[]) => void;
  onCancel: () => void;
}

/** Custom field n (1 to 5) is asked for when the operator gave it a caption. */
export function customCaptions(caption: Caption): string[] {
  return [1, 2, 3, 4, 5].map((n) => caption(`AccountCustom${n}`, '').trim());
}

type TextField = 'player' | 'realName' | 'location' | 'email' | 'password' | 'confirm';

interface TextFieldRow {
  readonly field: TextField;
  readonly label: readonly [string, string];
  readonly hint?: readonly [string, string];
  readonly type?: 'text' | 'password' | 'email';
  readonly autoComplete?: string;
  readonly maxLength?: number;
}

// The form's text fields in the order shown; the gender choice comes after
// the location, the custom fields after the e-mail.
const IDENTITY_ROWS: readonly TextFieldRow[] = [
  { field: 'player', label: ['AccountPlayer', 'Player name'], hint: ['AccountPlayerDesc', '(as seen by other players)'], autoComplete: 'username', maxLength: 12 },
  { field: 'realName', label: ['AccountReal', 'Real name'], hint: ['AccountRealDesc', '(optional)'], maxLength: 50 },
  { field: 'location', label: ['AccountLocation', 'Location'], hint: ['AccountLocationDesc', '(city, state, country)'], maxLength: 50 },
];
const EMAIL_ROW: TextFieldRow = {
  field: 'email',
  label: ['AccountEmail', 'Email'],
  hint: ['AccountEmailDesc', '(not shown to other players)'],
  type: 'email',
  autoComplete: 'email',
};
const PASSWORD_ROWS: readonly TextFieldRow[] = [
  { field: 'password', label: ['AccountPWSelect', 'Select password'], type: 'password', autoComplete: 'new-password' },
  {
    field: 'confirm',
    label: ['AccountPWConfirm', 'Confirm password'],
    hint: ['AccountPWDesc', 'Enter your password twice.'],
    type: 'password',
    autoComplete: 'new-password',
  },
];

export function AccountDialog({ caption, session, onSubmit, onCancel }: AccountDialogProps) {
  const [values, setValues] = useState<Record<TextField, string>>({
    player: '',
    realName: '',
    location: '',
    email: '',
    password: '',
    confirm: '',
  });
  const [gender, setGender] = useState<Gender>('Unspecified');
  const [avatar, setAvatar] = useState(1);
  const [custom, setCustom] = useState(['', '', '', '', '']);
  const [mismatch, setMismatch] = useState(false);
  const customs = customCaptions(caption);
  const shown: Record<TextField, boolean> = {
    player: true,
    realName: session.realNameEnable,
    location: session.locationEnable,
    email: true,
    password: true,
    confirm: true,
  };
  const submit = () => {
    const differ = values.password !== values.confirm;
    setMismatch(differ);
    if (differ) return;
    const { player, realName, location, email, password } = values;
    onSubmit(
      { player, realName, location, email, avatar, gender, custom, password },
      customs.map((c) => c !== ''),
    );
  };
  const fields = (rows: readonly TextFieldRow[]) =>
    rows.map((row) =>
      shown[row.field] ? (
        <Field
          key={row.field}
          label={caption(...row.label)}
          hint={row.hint && caption(...row.hint)}
          type={row.type}
          autoComplete={row.autoComplete}
          maxLength={row.maxLength}
          name={row.field.toLowerCase()}
          value={values[row.field]}
          autoFocus={row.field === 'player'}
          onInput={(v) => setValues((old) => ({ ...old, [row.field]: v }))}
        />
      ) : null,
    );
  const genders: [Gender, string][] = [
    ['Male', caption('AccountMale', 'Male')],
    ['Female', caption('AccountFemale', 'Female')],
    ['Unspecified', caption('AccountUnspecified', 'Unspecified')],
  ];
  return (
    <DialogWindow
      title={caption('AccountNew', 'Create New Account')}
      class="vl-account"
      onSubmit={submit}
      onEscape={onCancel}
      footer={
        <>
          <Button type="submit" label={caption('DialogOK', 'OK')} />
          <Button label={caption('DialogCancel', 'Cancel')} onClick={onCancel} />
        </>
      }
    >
      <div class="vl-form vl-form-columns">
        {fields(IDENTITY_ROWS)}
        {session.genderEnable && (
          <label class="vl-field">
            <span class="vl-field-label">{caption('AccountGender', 'Gender')}</span>
            <select class="vl-input" name="gender" value={gender} onChange={(e) => setGender(e.currentTarget.value as Gender)}>
              {genders.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
        )}
        {fields([EMAIL_ROW])}
        {customs.map((label, i) =>
          label ? (
            <Field
              key={i}
              label={label}
              name={`custom${i + 1}`}
              value={custom[i] ?? ''}
              onInput={(v) => setCustom(custom.map((c, j) => (j === i ? v : c)))}
            />
          ) : null,
        )}
        {fields(PASSWORD_ROWS)}
        {mismatch && (
          <p class="vl-form-error" role="alert">
            {caption('AccountPWError', 'Passwords do not match')}
          </p>
        )}
        <AvatarPicker
          label={caption('AccountAvatar', 'Avatar')}
          hint={caption('AccountAvatarDesc', '(click to select)')}
          count={session.avatars}
          value={avatar}
          onPick={setAvatar}
        />
      </div>
    </DialogWindow>
  );
}

// The avatar image holds the faces in a grid of eight columns; avatar n
// (from 1) is at column (n - 1) % 8, row (n - 1) / 8.
const AVATAR_COLUMNS = 8;

function AvatarPicker(props: { label: string; hint: string; count: number; value: number; onPick: (n: number) => void }) {
  const count = Math.max(1, Math.min(props.count, 64));
  const rows = Math.ceil(count / AVATAR_COLUMNS);
  return (
    <fieldset class="vl-field vl-avatars">
      <legend class="vl-field-label">
        {props.label} <span class="vl-field-hint">{props.hint}</span>
      </legend>
      <div class="vl-avatar-grid" role="radiogroup" aria-label={props.label}>
        {Array.from({ length: count }, (_, i) => {
          const n = i + 1;
          const col = i % AVATAR_COLUMNS;
          const row = Math.floor(i / AVATAR_COLUMNS);
          const style = {
            backgroundSize: `${AVATAR_COLUMNS * 100}% ${rows * 100}%`,
            backgroundPosition: `${(col / (AVATAR_COLUMNS - 1)) * 100}% ${rows > 1 ? (row / (rows - 1)) * 100 : 0}%`,
          };
          return (
            <button
              key={n}
              type="button"
              role="radio"
              class="vl-avatar"
              style={style}
              aria-checked={n === props.value}
              aria-label={`${props.label} ${n}`}
              onClick={() => props.onPick(n)}
            />
          );
        })}
      </div>
    </fieldset>
  );
}

// ---- Lobby header ------------------------------------------------------------

export interface AccountBarProps {
  caption: Caption;
  session: SessionInfo;
  player: string;
  balance: Balance | null;
  busy: boolean;
  onLogin: () => void;
  onLogout: () => void;
  onCreate: () => void;
  onAccount: () => void;
}

/** The logged-in player with the balance and Logout, or Login and Create for a visitor. */
export function AccountBar({ caption, session, player, balance, busy, onLogin, onLogout, onCreate, onAccount }: AccountBarProps) {
  if (!player) {
    return (
      <div class="vl-account-bar">
        <Button label={caption('LobbyButtonLogin', 'Login')} onClick={onLogin} disabled={busy} />
        {session.newAccounts && <Button label={caption('LobbyMenuAccountCreate', 'Create new account')} onClick={onCreate} />}
      </div>
    );
  }
  const available = caption('BalanceAvailable', 'Available');
  return (
    <div class="vl-account-bar">
      <span class="vl-account-player">{player}</span>
      <dl class="vl-balance" aria-label={caption('BalanceTitle', 'Account Balance')}>
        <div>
          <dt>{session.secondary ? `${caption('BalancePrimary', 'Primary')} ${available}` : available}</dt>
          <dd class="vl-balance-primary">{balance ? formatCurrency(session.primaryMask, balance.available) : '…'}</dd>
        </div>
        {session.secondary && (
          <div>
            <dt>{`${caption('BalanceSecondary', 'Secondary')} ${available}`}</dt>
            <dd class="vl-balance-secondary">{balance ? formatCurrency(session.secondaryMask, balance.available2) : '…'}</dd>
          </div>
        )}
      </dl>
      <Button label={caption('LobbyMenuAccount', 'Account')} onClick={onAccount} />
      <Button label={caption('LobbyButtonLogout', 'Logout')} onClick={onLogout} />
    </div>
  );
}
