// Table sounds: the server's own sound files (made by assets/sounds), played
// for the table events a player listens for, and one warning tone made here
// with the browser's audio synthesis. One mute switch for all of them, kept
// in the browser.

import type { Incoming } from './messages';

export type SoundName = 'beep' | 'bet' | 'card' | 'check' | 'pot' | 'warning';

const MUTE_KEY = 'vl.mute';

function readMuted(): boolean {
  try {
    return window.localStorage.getItem(MUTE_KEY) === '1';
  } catch {
    return false;
  }
}

let muted = readMuted();
const players = new Map<string, HTMLAudioElement>();
let audioContext: AudioContext | null = null;

export function isMuted(): boolean {
  return muted;
}

export function setMuted(value: boolean): void {
  muted = value;
  try {
    window.localStorage.setItem(MUTE_KEY, value ? '1' : '0');
  } catch {
    // Storage may be disabled; the switch still holds for this page.
  }
}

function fileType(): string {
  const probe = document.createElement('audio');
  return probe.canPlayType('audio/ogg; codecs="vorbis"') ? 'ogg' : 'mp3';
}

/** A rising pair of short tones, louder than the turn beep: the turn clock is running out. */
function warningTone(): void {
  const Ctor = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  if (!Ctor) return;
  audioContext ??= new Ctor();
  const ctx = audioContext;
  const start = ctx.currentTime;
  [0, 0.18, 0.36].forEach((offset, i) => {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'triangle';
    osc.frequency.value = 880 + i * 220;
    gain.gain.setValueAtTime(0.0001, start + offset);
    gain.gain.exponentialRampToValueAtTime(0.25, start + offset + 0.01);
    gain.gain.exponentialRampToValueAtTime(0.0001, start + offset + 0.14);
    osc.connect(gain).connect(ctx.destination);
    osc.start(start + offset);
    osc.stop(start + offset + 0.15);
  });
}

export function play(name: SoundName): void {
  if (muted) return;
  try {
    if (name === 'warning') {
      warningTone();
      return;
    }
    let audio = players.get(name);
    if (!audio) {
      audio = new Audio(`Sound?Name=${name}.${fileType()}`);
      audio.preload = 'auto';
      players.set(name, audio);
    }
    audio.currentTime = 0;
    // Browsers refuse sound before the first click on the page; that is fine.
    void audio.play().catch(() => {});
  } catch {
    // No audio support: the table plays on silently.
  }
}

/**
 * The sound a table message makes for this viewer, if any. `mine` tells
 * whether the message concerns the viewer's own seat.
 */
export function soundFor(m: Incoming, mine: boolean, checkText: string): SoundName | null {
  switch (m.command) {
    case 'Buttons':
      return mine ? 'beep' : null;
    case 'TimeLeft':
      return mine && String(m.fields['Beep'] ?? '').toLowerCase() === 'yes' ? 'warning' : null;
    case 'Bet':
      return 'bet';
    case 'ActionChips':
      return m.fields['Action1'] === checkText && checkText !== '' ? 'check' : null;
    case 'Deal':
    case 'Flop':
    case 'Turn':
    case 'River':
    case 'PreFlop':
      return 'card';
    case 'PotAward':
      return 'pot';
    default:
      return null;
  }
}
