// Password proofs. The server stores salt "-" H(H(password + salt)); a login
// proves the password with H(password + salt) and hands over a fresh stored
// form for the next login. H is SHA-256 of the UTF-8 text in upper-case hex.
// A library hash is used because WebCrypto is missing on plain-http pages.

import { sha256 } from '@noble/hashes/sha2';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils';

export function hashText(text: string): string {
  return bytesToHex(sha256(utf8ToBytes(text))).toUpperCase();
}

/** Eight upper-case hex digits from the browser's random source. */
export function newSalt(): string {
  const bytes = new Uint8Array(4);
  crypto.getRandomValues(bytes);
  return bytesToHex(bytes).toUpperCase();
}

/** The login proof for the salt the server sent. */
export function loginHash(password: string, salt: string): string {
  return hashText(password + salt);
}

/** A new stored form of the password: salt "-" H(H(password + salt)). */
export function makeVerifier(password: string, salt: string = newSalt()): string {
  return `${salt}-${hashText(hashText(password + salt))}`;
}
