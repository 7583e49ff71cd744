// Globals written by the server's generated page before the bundle loads.
declare const params: unknown;
declare const pset: unknown;

interface Window {
  poker?: () => void;
}
