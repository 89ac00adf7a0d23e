// Runs with the sanitizer build too: it starts the shell and its window.
// End to end: the real program, driven through WebKitWebDriver and xdotool.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import {
  privateEnv, privateHome, seedSettings, openPrivateWindow, openWindow, waitFor, xdotool, windowsOf, windowOf, windowGeometry, exitCodeIn,
  startApp, inPageOf,
} from './harness.mjs';
import { VERSION } from '../../tools/version.mjs';

const TITLE = `Vantorel ${VERSION}`;
let env;
let root;
let driver;
let session;
let program;
let scanPath;
const started = [];

// Runs an async page function; its promise's outcome comes back as {ok} or {err}.
const inPage = (fnSource, ...args) => inPageOf(session, fnSource, ...args);

before(async () => {
  program = await openPrivateWindow({
    // No first-use tip over the page: a dialog keeps the keys for itself.
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      // A folder name that would break a script if it were pasted in as text.
      scanPath = path.join(root, `scan "me" \\ it's\there`);
      await mkdir(scanPath);
    },
    args: () => [scanPath],
  });
  ({ driver, session } = program);
});

after(async () => {
  for (const proc of started) if (proc.exitCode === null && proc.signalCode === null) proc.kill();
  await program?.close();
});

test('the main window carries the product title', async () => {
  const ids = await waitFor('a window titled ' + TITLE, () => windowsOf(program.pid, `^${TITLE}$`).then((w) => w.length && w));
  assert.equal(ids.length, 1);
  assert.equal(await session.getCurrentUrl(), 'vantorel://localhost/index.html');
});

test('a command from the page comes back as the raw envelope; refusals reject with their text', async () => {
  const raw = await inPage(`() => window.__VANTOREL__.core.invoke('get_app_version').then(JSON.stringify)`);
  assert.deepEqual(raw, { ok: `{"success":true,"data":{"name":"Vantorel","version":"${VERSION}"}}` });
  assert.deepEqual(await inPage(`() => window.__VANTOREL__.core.invoke('get_tray_enabled')`), { ok: true });
  // The page's own invoke unwraps "data".
  assert.deepEqual(await inPage(`() => window.__VANTOREL__.invoke('get_app_data_dir')`),
    { ok: { path: path.join(root, 'config', 'vantorel') } });
  assert.deepEqual(await inPage(`() => window.__VANTOREL__.core.invoke('no_such_command', {})`),
    { err: 'Command no_such_command not found' });
  assert.deepEqual(await inPage(`() => window.__VANTOREL__.core.invoke('save_settings', {})`),
    { err: 'invalid args `settings` for command `save_settings`: command save_settings missing required key settings' });
  assert.deepEqual(await inPage(`() => window.__VANTOREL__.window.getCurrentWindow().maximize()`),
    { err: 'Command plugin:window|maximize not allowed by ACL' });
  assert.deepEqual(await inPage(`() => window.confirm('sure?')`), { err: 'Command plugin:dialog|confirm not allowed by ACL' });
  assert.deepEqual(await inPage(`() => window.__VANTOREL__.event.listen('low-disk-space', () => {}).then((f) => typeof f)`),
    { ok: 'function' });
  // A message that does not carry the top frame's channel token is refused unread.
  const forged = await inPage(`() => window.webkit.messageHandlers.vantorel.postMessage(
    JSON.stringify({ token: 'guess', cmd: 'exit_app', args: {} }))`);
  assert.deepEqual(forged, { ok: "0Call refused: not from the main window's page" });
});

test('index.html carries the policy; its own inline script runs, an injected one is blocked', async () => {
  const policy = await inPage(`() => fetch('/index.html').then((r) => r.headers.get('content-security-policy'))`);
  assert.match(policy.ok, /script-src 'self'( 'sha256-[A-Za-z0-9+/=]+')+;/);
  assert.match(policy.ok, /style-src 'self' 'unsafe-inline';/);
  const script = await inPage(`() => fetch('/core.bundle.js').then((r) => [r.headers.get('content-security-policy'), r.headers.get('content-type')])`);
  assert.deepEqual(script, { ok: [null, 'text/javascript'] });
  // Every inline script of the document, as the web view parsed it, is admitted by its digest.
  const inline = await inPage(`async () => {
    const html = await (await fetch('/index.html')).text();
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const digests = [];
    for (const s of doc.querySelectorAll('script:not([src])')) {
      if (!s.textContent) continue;
      const hash = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(s.textContent));
      digests.push("'sha256-" + btoa(String.fromCharCode(...new Uint8Array(hash))) + "'");
    }
    return digests;
  }`);
  assert.ok(inline.ok.length > 0, 'the entry document has an inline script');
  for (const d of inline.ok) assert.ok(policy.ok.includes(d), d);
  const blocked = await inPage(`() => new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (e) => resolve([e.violatedDirective, typeof window.__injected]), { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__injected = 1;';
      document.head.appendChild(s);
    })`);
  assert.equal(blocked.ok[0].startsWith('script-src'), true);
  assert.equal(blocked.ok[1], 'undefined');
});

test('navigation to another origin is refused', async () => {
  await inPage(`() => { window.__marker = 42; location.href = 'https://example.com/'; }`);
  // The page is still ours and was not reloaded: the marker survives.
  await waitFor('the refused navigation to settle', async () => (await inPage(`() => document.readyState`)).ok === 'complete');
  assert.equal(await session.getCurrentUrl(), 'vantorel://localhost/index.html');
  assert.deepEqual(await inPage(`() => window.__marker`), { ok: 42 });
});

test('the command-line path reaches window.__scanPathArg', async () => {
  await inPage(`() => {
    const page = window.__scanPathArg;
    window.__scanPathArg = (p) => { window.__gotPath = p; if (page) page(p); };
  }`);
  // The page's own function may have taken it before the wrapper above was in
  // place; it puts the path into the scan box ("scan-path"). The boot fills
  // that box with the home folder first, so wait for the handed-over path.
  let seen;
  await waitFor('the hand-over', async () => {
    seen = (await inPage(`() => window.__gotPath || (document.getElementById('scan-path') || {}).value`)).ok;
    return seen === scanPath;
  });
  assert.equal(seen, scanPath);
});

test('an accelerator reaches the page: Ctrl+, opens the settings overlay', async () => {
  await inPage(`() => {
    const o = document.createElement('div');
    o.id = 'settings-overlay';
    o.style.display = 'none';
    document.body.appendChild(o);
  }`);
  const id = await windowOf(program, `^${TITLE}$`);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+comma');
  const shown = await waitFor('the overlay', async () =>
    (await inPage(`() => document.getElementById('settings-overlay').style.display`)).ok === 'flex');
  assert.equal(shown, true);
});

test('exit_app ends the program with exit code 0', async () => {
  // The program may end before the driver has its answer to this script.
  await inPage(`() => { window.__VANTOREL__.core.invoke('exit_app'); }`).catch(() => {});
  assert.equal(await exitCodeIn(env.VT_EXIT_FILE), '0');
});

test('a second start exits 0 and brings the first window back', async (t) => {
  const { root: plainRoot, env: plain } = await privateEnv();
  // The programs may still be ending (the after hook ends what is left).
  t.after(() => rm(plainRoot, { recursive: true, force: true, maxRetries: 5 }).catch(() => {}));
  // Saved bounds are restored at start (no window manager here: no frame).
  // No first-start dialog: one holds the menu's keys (Ctrl+Q below) while it is up.
  await seedSettings(plain, { window_bounds: { x: 100, y: 50, w: 1000, h: 600, maximized: false }, welcome_dismissed: true, tips_dismissed: true });
  const first = startApp([], plain);
  started.push(first.proc);
  const [id] = await waitFor('the first window', () => windowsOf(first.proc.pid).then((w) => w.length && w));
  const geometry = await waitFor('the restored bounds', async () => {
    const g = await windowGeometry(id);
    return g && g.WIDTH === 1000 && g.HEIGHT === 600 && g;
  });
  assert.deepEqual([geometry.X, geometry.Y], [100, 50]);
  await xdotool('windowunmap', '--sync', id);
  assert.deepEqual(await windowsOf(first.proc.pid), []);

  const second = startApp([], plain);
  started.push(second.proc);
  assert.equal(await second.exited, 0);
  await waitFor('the first window to come back', () => windowsOf(first.proc.pid).then((w) => w.length));
  assert.equal(first.proc.exitCode, null, 'the first instance still runs');

  // Ctrl+Q, the menu's Exit, ends it with 0 as well.
  const [shown] = await windowsOf(first.proc.pid);
  await xdotool('windowfocus', '--sync', shown);
  await xdotool('key', '--clearmodifiers', 'ctrl+q');
  assert.equal(await first.exited, 0);
});

// A program that dies before its window answers (here a stand-in that
// aborts at once) fails the window's opening with its exit code, rather
// than leaving the test to wait for a window that never comes.
test('a program that ends at start fails the opening at once, with its exit code', { timeout: 60000 }, async () => {
  const own = await privateHome({ env: { VT_APP: '/bin/false' } });
  try {
    await assert.rejects(openWindow(own.env), /the program ended \(exit code 1\) before its window answered/);
  } finally {
    await rm(own.root, { recursive: true, force: true });
  }
});
