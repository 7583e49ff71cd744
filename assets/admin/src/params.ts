// The admin page's parameters: the WebSocket port, whether to use TLS, and
// whether the Administrator account has no password yet (then it cannot log
// in, and the login says so before anyone types).

export interface AdminParams {
  readonly wsPort: number;
  readonly useSSL: boolean;
  readonly adminDisabled: boolean;
}

export function readParams(): AdminParams {
  const raw: Record<string, unknown> =
    typeof params === 'object' && params !== null ? (params as Record<string, unknown>) : {};
  const port = typeof raw['wsPort'] === 'number' ? raw['wsPort'] : Number.parseInt(String(raw['wsPort'] ?? ''), 10);
  const yes = (value: unknown) => typeof value === 'string' && value.trim().toLowerCase() === 'yes';
  return {
    wsPort: Number.isFinite(port) ? Math.trunc(port) : 0,
    useSSL: yes(raw['useSSL']),
    adminDisabled: yes(raw['adminDisabled']),
  };
}
