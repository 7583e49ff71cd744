// Cards, avatars and chip amounts as the table and the replay draw them. Card
// faces come from the server's card sheet: 13 columns of ranks (2 to ace) by
// four rows of suits (clubs, diamonds, hearts, spades), the back in row five.

import { HIDDEN_CARD, cardRank, cardSuit, cardText, formatChips, isFace } from './table_model';

/** The deck sheet used for card faces (large four-colour indices read best on a phone). */
export const CARD_DECK = 'Cards3';

const SUIT_NAMES = ['clubs', 'diamonds', 'hearts', 'spades'];
const RANK_NAMES = ['2', '3', '4', '5', '6', '7', '8', '9', '10', 'jack', 'queen', 'king', 'ace'];

export function cardLabel(code: number): string {
  if (!isFace(code)) return 'face down';
  return `${RANK_NAMES[cardRank(code) - 2]} of ${SUIT_NAMES[cardSuit(code)]}`;
}

export interface CardProps {
  code: number;
  /** Part of the winning hand. */
  win?: boolean;
  /** Dimmed: not part of the winning hand while a winner is shown. */
  dim?: boolean;
  small?: boolean;
}

export function Card({ code, win = false, dim = false, small = false }: CardProps) {
  if (code <= 0) return null;
  const face = isFace(code);
  const col = face ? cardRank(code) - 2 : 0;
  const row = face ? cardSuit(code) : 4;
  const cls = ['vl-card', small ? 'vl-card-small' : '', win ? 'vl-card-win' : '', dim ? 'vl-card-dim' : '']
    .filter(Boolean)
    .join(' ');
  return (
    <span
      class={cls}
      role="img"
      aria-label={cardLabel(code)}
      data-card={face ? cardText(code) : code === HIDDEN_CARD ? 'back' : ''}
      style={{
        backgroundImage: `url("Image?Name=${CARD_DECK}")`,
        backgroundPosition: `${(col / 12) * 100}% ${(row / 4) * 100}%`,
      }}
    />
  );
}

export function Avatar({ avatar, size = 'normal' }: { avatar: number; size?: 'normal' | 'small' }) {
  const n = avatar >= 1 && avatar <= 64 ? avatar : 1;
  const col = (n - 1) % 8;
  const row = Math.floor((n - 1) / 8);
  return (
    <span
      class={`vl-seat-avatar${size === 'small' ? ' vl-seat-avatar-small' : ''}`}
      aria-hidden="true"
      style={{ backgroundPosition: `${(col / 7) * 100}% ${(row / 7) * 100}%` }}
    />
  );
}

/** A pile of chips with its amount. */
export function Chips({ amount, label }: { amount: number; label?: string }) {
  if (!(amount > 0)) return null;
  // One to four chips drawn from the sprite, by the size of the amount.
  const height = Math.min(4, 1 + Math.floor(Math.log10(Math.max(1, amount))));
  return (
    <span class="vl-chips" aria-label={label ? `${label} ${formatChips(amount)}` : undefined}>
      <span class="vl-chip-pile" aria-hidden="true">
        {Array.from({ length: height }, (_, i) => (
          <span key={i} class="vl-chip" style={{ bottom: `${i * 3}px`, backgroundPositionX: `${((i + Math.floor(amount)) % 14) * (100 / 13)}%` }} />
        ))}
      </span>
      <span class="vl-chips-amount">{formatChips(amount)}</span>
    </span>
  );
}
