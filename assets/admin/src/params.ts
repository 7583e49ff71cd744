// The admin page's parameters: the WebSocket port and whether to use TLS.

export interface AdminParams {
  readonly wsPort: number;
  readonly useSSL: boolean;
}

export function readParams(): AdminParams {
  const raw: Record<string, unknown> =
    typeof params === 'object' && params !== null ? (params as Record<string, unknown>) : {};
  const port = typeof raw['wsPort'] === 'number' ? raw['wsPort'] : Number.parseInt(String(raw['wsPort'] ?? ''), 10);
  const ssl = raw['useSSL'];
  return {
    wsPort: Number.isFinite(port) ? Math.trunc(port) : 0,
    useSSL: typeof ssl === 'string' && ssl.trim().toLowerCase() === 'yes',
  };
}
