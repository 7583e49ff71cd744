// Globals written by the server's generated admin page before the bundle loads.
declare const params: unknown;

interface Window {
  admin?: () => void;
}
