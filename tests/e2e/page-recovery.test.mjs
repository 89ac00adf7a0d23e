// Runs with the sanitizer build too: the shell's reload when the web process ends.
// End to end: the page's web process ends under a finished scan. The window
// loads the page again, which shows the scan the back end still holds and
// says what happened, instead of keeping a dead last frame. The WebDriver
// session ends with the process, so the new page is followed through what
// it writes to the console (the program's output under automation).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readFile, readdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { By } from 'selenium-webdriver';
import { app, privateEnv, waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

let env;
let root;
let fixture;
let driver;
let session;
let program;
let appPid = null;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

// Every process below `pid`, with its command name.
async function descendants(pid) {
  const parentOf = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const m = /^\d+ \((.*)\) \S+ (\d+)/s.exec(stat);
    if (m) parentOf.set(Number(entry), { comm: m[1], ppid: Number(m[2]) });
  }
  const out = [];
  const below = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, { comm, ppid }] of parentOf) {
      if (below.has(ppid) && !below.has(p)) {
        below.add(p);
        out.push({ pid: p, comm });
        grew = true;
      }
    }
  }
  return out;
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, language: 'en' },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(path.join(fixture, 'inner'), { recursive: true });
      await writeFile(path.join(fixture, 'kept.txt'), 'kept');
      await writeFile(path.join(fixture, 'inner', 'deeper.bin'), 'x'.repeat(4096));
    },
    keepOutput: true,
    scriptMs: 30000,
  });
  ({ driver, session } = program);
});

after(async () => {
  // The session ended with the page's process: the program is ended by its pid
  // before the rest goes.
  if (appPid) {
    try { process.kill(appPid, 'SIGTERM'); } catch { /* already gone */ }
  }
  await program?.close();
});

const rowNames = () => inPage(`() => [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((e) => e.textContent)`);

// Without a GPU the window's process only shows the frames the page's
// process draws: it keeps Mesa's software rasteriser (and the code generator
// it maps) out.
test('without a GPU the window\'s process maps no software GL', async (t) => {
  const nodes = await readdir('/dev/dri').catch(() => []);
  if (nodes.some((n) => n.startsWith('renderD'))) return t.skip('this machine has a GPU render node');
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000, 20);
  const below = await descendants(driver.proc.pid);
  const own = below.find((p) => p.comm === 'vantorel');
  assert.ok(own, JSON.stringify(below));
  const mesa = (maps) => maps.split('\n').filter((l) => /swrast_dri|libLLVM/.test(l)).length;
  assert.equal(mesa(await readFile(`/proc/${own.pid}/maps`, 'utf8')), 0);
});

// The HTTP library and the TLS, directory and login libraries it pulls in
// are loaded by the first request (an update check or download), and
// OpenSSL's digests by the first installer checked: neither is mapped and
// relocated at every start before main.
test('the window\'s process has not loaded the HTTP and digest libraries before they are used', async () => {
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000, 20);
  const below = await descendants(driver.proc.pid);
  const own = below.find((p) => p.comm === 'vantorel');
  assert.ok(own, JSON.stringify(below));
  const maps = await readFile(`/proc/${own.pid}/maps`, 'utf8');
  assert.deepEqual([...new Set(maps.split('\n').filter((l) => /libcurl|libgnutls|libldap|libcrypto/.test(l)).map((l) => l.split(/\s+/).pop()))], []);
});

// GTK in the page's process would look through every visual of the display
// for GL (thousands of requests to the display, and Mesa's GLX loaded) only
// to leave GL unused there: the page's process is started with GTK's GL
// switched off.
test('without a GPU the page\'s process starts with GTK\'s GL off', async (t) => {
  const nodes = await readdir('/dev/dri').catch(() => []);
  if (nodes.some((n) => n.startsWith('renderD'))) return t.skip('this machine has a GPU render node');
  if (process.env.GDK_GL !== undefined) return t.skip('GDK_GL is set for the whole test run');
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000, 20);
  const below = await descendants(driver.proc.pid);
  const web = below.filter((p) => p.comm.startsWith('WebKitWebProces'));
  assert.ok(web.length > 0, JSON.stringify(below));
  for (const p of web) {
    const vars = (await readFile(`/proc/${p.pid}/environ`, 'utf8')).split('\0');
    assert.ok(vars.includes('GDK_GL=disable'), `${p.pid}: ${vars.filter((v) => v.startsWith('GDK')).join(' ')}`);
  }
});

test('a page whose process ends is loaded again, finds the scan and says so', async () => {
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000, 20);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the fixture\'s rows', async () => (await rowNames()).includes('kept.txt'), 30000);

  const below = await descendants(driver.proc.pid);
  appPid = below.find((p) => p.comm === 'vantorel')?.pid ?? null;
  const web = below.filter((p) => p.comm.startsWith('WebKitWebProces'));
  assert.ok(appPid && web.length > 0, JSON.stringify(below));
  for (const p of web) process.kill(p.pid, 'SIGKILL');

  // The new page says what happened and shows the scan's rows again: the
  // root, inner and kept.txt at least.
  const said = await waitFor('the page to say it was loaded again', () =>
    driver.lines().find((l) => l.includes('[Vantorel] The window\'s page stopped unexpectedly and was loaded again; your scan is back.')), 30000);
  assert.ok(said);
  const shown = await waitFor('the scan\'s rows again', () => driver.lines().map((l) => /\[Vantorel\] scan shown again: (\d+) rows/.exec(l)).find(Boolean), 30000);
  assert.ok(Number(shown[1]) >= 3, shown[0]);
  // The window is still the program's: the new page process runs under it.
  const again = (await descendants(appPid)).filter((p) => p.comm.startsWith('WebKitWebProces'));
  assert.ok(again.length > 0 && again.every((p) => !web.some((w) => w.pid === p.pid)), JSON.stringify(again));
});

// A page process that dies as it starts (here: no GL for it at all) is not
// loaded again in a tight loop that burns the processors: each end soon
// after the last load doubles the wait.
test('a page process that keeps dying at start is loaded again with growing waits', async () => {
  const { root: own, env: bare } = await privateEnv({ __EGL_VENDOR_LIBRARY_DIRS: '/nonexistent' });
  const proc = spawn(app, [], { env: bare, stdio: ['ignore', 'pipe', 'pipe'] });
  const ends = [];
  const seen = (chunk) => {
    for (const line of chunk.toString().split('\n')) {
      const m = /the page's process ended \(\w+\); loading the page again in (\d+) ms/.exec(line);
      if (m) ends.push({ wait: Number(m[1]), at: performance.now() });
    }
  };
  proc.stdout.on('data', seen);
  proc.stderr.on('data', seen);
  try {
    await waitFor('four ends of the page\'s process', () => ends.length >= 4, 30000);
    assert.deepEqual(ends.slice(0, 4).map((e) => e.wait), [0, 1000, 2000, 4000], JSON.stringify(ends));
    // The waits are kept, not only announced.
    assert.ok(ends[3].at - ends[2].at >= 2000, JSON.stringify(ends));
  } finally {
    proc.kill('SIGTERM');
    await rm(own, { recursive: true, force: true, maxRetries: 5 }).catch(() => {});
  }
});
