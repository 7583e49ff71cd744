// Scripted players for the tournament tests: each is a bare WebSocket
// session (no client app) that creates its account, logs in, registers for
// a tournament and then answers every turn by pushing all in (or calling).
// They run inside a page of the site's own origin, where the browser's
// WebSocket and SHA-256 are at hand; the test reads what each saw.

/**
 * Starts `names` as scripted players in `page` (a page of the site, e.g.
 * server.url('/robots.txt')) and registers each for `tourney`.
 * Returns { state() } with each player's { logged, registered, notices }.
 */
export async function startScriptedPlayers(page, server, names, tourney) {
  await page.evaluate(
    ({ url, names, tourney }) => {
      const hex = (buf) => Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, '0')).join('').toUpperCase();
      const sha = async (t) => hex(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(t)));
      const salted = async (pw, salt) => `${salt}-${await sha(await sha(pw + salt))}`;
      window.scripted = {};
      for (const name of names) {
        const bot = { logged: false, registered: false, notices: [], errors: [] };
        window.scripted[name] = bot;
        const ws = new WebSocket(url);
        let id = '';
        let pnum = 1;
        const send = (fields) => ws.send(JSON.stringify({ ...fields, ID: id, PNum: ++pnum }));
        ws.onopen = () => ws.send(JSON.stringify({ Response: 'Session', Language: 0, SitePassword: '', PC: `PC-${name}`, Version: '7.31', PNum: 1 }));
        ws.onclose = (e) => bot.errors.push(`closed ${e.code}`);
        // Handled one at a time, in order: the hashes are awaited.
        let chain = Promise.resolve();
        ws.onmessage = (event) => {
          chain = chain.then(() => handle(JSON.parse(event.data))).catch((e) => bot.errors.push(String(e)));
        };
        const handle = async (m) => {
          switch (m.Command) {
            case 'Session':
              id = m.ID;
              send({
                Response: 'NewAccount',
                Player: name,
                RealName: name,
                Hash: await salted('pw', '00C0FFEE'),
                Location: 'Home',
                Email: `${name.toLowerCase()}@example.test`,
              });
              break;
            case 'ValidateAccount':
              send({ Response: 'LoginRequest', Player: name });
              break;
            case 'LoginSalt':
              send({ Response: 'Login', Player: name, Hash: await sha(`pw${m.Salt}`), NextHash: await salted('pw', '0BADF00D') });
              break;
            case 'Login':
              if (m.Status !== 'Ok' || bot.logged) break;
              bot.logged = true;
              send({ Response: 'Register', Table: tourney, Type: 'T', Password: '', IgnoreTicket: 'No' });
              bot.registered = true;
              break;
            case 'Ping':
              if (m.Pong === 'Yes') send({ Response: 'Pong' });
              break;
            case 'Message':
              bot.notices.push(String(m.Text ?? ''));
              break;
            case 'Buttons': {
              const offered = [m.Button1, m.Button2, m.Button3, m.Button4];
              const has = (b) => offered.includes(b);
              let button = has('Check') ? 'Check' : has('Call') ? 'Call' : offered[0];
              let amount = '';
              if (has('Raise') || has('Bet')) {
                button = has('Raise') ? 'Raise' : 'Bet';
                amount = String(m.MaxRaise);
              }
              send({ Response: 'Button', Table: m.Table, Type: 'T', Button: button, Amount: amount });
              break;
            }
          }
        };
      }
    },
    { url: `ws://127.0.0.1:${server.wsPort}/`, names, tourney },
  );
  return {
    state: () => page.evaluate(() => window.scripted),
  };
}
