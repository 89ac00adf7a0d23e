// What the end-to-end tests need around the real program: private folders,
// WebKitWebDriver, sessions, xdotool and waiting on conditions.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, readdir, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';
import { promisify } from 'node:util';
import { By, WebDriver, Capabilities } from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

const execFileP = promisify(execFile);
export const here = path.dirname(fileURLToPath(import.meta.url));
export const top = path.resolve(here, '../..');
export const app = process.env.VT_APP_BINARY || path.join(top, 'build', 'vantorel');

// Polls `probe` until it gives a truthy value; fails with `what` after `ms`
// (on the monotonic clock: a step of the wall clock moves no deadline).
export async function waitFor(what, probe, ms = 20000, every = 100) {
  const end = performance.now() + ms;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (performance.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, every));
  }
}

// On a loaded machine the two clicks of a double-click can land too far
// apart to count as one. A user would double-click again, and so does this:
// `doubleClick` runs until `done` holds (each time given 4 s to show it),
// at most `tries` times. Answers whether it held.
export async function doubleClickUntil(what, doubleClick, done, tries = 3) {
  for (let attempt = 1; ; attempt++) {
    await doubleClick();
    const held = await waitFor(what, done, 4000).then(() => true, () => false);
    if (held || attempt === tries) return held;
  }
}

// The fonts every window of these tests sees: the packages scripts/setup.sh
// installs, and nothing else the machine has. A desktop machine's other
// faces (another monospace, metric twins of Helvetica and Arial) measure
// text otherwise, and a layout test would see other pixels there; the
// program itself, outside these tests, keeps the user's fonts.
const TEST_FONT_PACKAGES = ['fonts-dejavu-core', 'fonts-noto-color-emoji'];
let testFontFiles;

async function fontFilesOf(packages) {
  let listed;
  try {
    ({ stdout: listed } = await execFileP('dpkg-query', ['-L', ...packages]));
  } catch (e) {
    throw new Error(`e2e: the test fonts (${packages.join(', ')}) are missing; scripts/setup.sh installs them: ${e.message}`);
  }
  const files = listed.split('\n').filter((f) => /\.(ttf|otf)$/.test(f));
  for (const want of ['DejaVuSans.ttf', 'DejaVuSansMono.ttf', 'NotoColorEmoji.ttf']) {
    if (!files.some((f) => path.basename(f) === want)) throw new Error(`e2e: ${want} is not among the test fonts: ${files.join(', ')}`);
  }
  return files;
}

const xmlText = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// A fontconfig file naming only `files`: their folders are read, every other
// face in them refused (the emoji font shares its folder with other Noto
// faces), and the generic families bound to DejaVu. The system's caches are
// read where they are current; what is new is cached under `cacheDir`.
function fontConfigText(files, cacheDir) {
  const dirs = [...new Set(files.map((f) => path.dirname(f)))];
  const family = (generic, face) =>
    `  <alias binding="same"><family>${generic}</family><prefer><family>${face}</family></prefer></alias>`;
  return [
    '<?xml version="1.0"?>',
    '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">',
    '<fontconfig>',
    ...dirs.map((d) => `  <dir>${xmlText(d)}</dir>`),
    `  <cachedir>${xmlText(cacheDir)}</cachedir>`,
    '  <cachedir>/var/cache/fontconfig</cachedir>',
    '  <selectfont>',
    '    <rejectfont><glob>*</glob></rejectfont>',
    '    <acceptfont>',
    ...files.map((f) => `      <glob>${xmlText(f)}</glob>`),
    '    </acceptfont>',
    '  </selectfont>',
    family('sans-serif', 'DejaVu Sans'),
    family('serif', 'DejaVu Serif'),
    family('monospace', 'DejaVu Sans Mono'),
    family('emoji', 'Noto Color Emoji'),
    // Drawn as a stock Debian 12 desktop draws them, whatever this machine's own settings.
    '  <match target="font">',
    '    <edit name="antialias" mode="assign"><bool>true</bool></edit>',
    '    <edit name="hinting" mode="assign"><bool>true</bool></edit>',
    '    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>',
    '    <edit name="rgba" mode="assign"><const>none</const></edit>',
    '  </match>',
    '</fontconfig>',
    '',
  ].join('\n');
}

// A fresh home with its own config, data, cache, state and runtime folders, and the test
// fonts above (FONTCONFIG_FILE) for whatever it starts.
export async function privateEnv(extra = {}) {
  testFontFiles ??= fontFilesOf(TEST_FONT_PACKAGES);
  const fonts = await testFontFiles;
  const root = await mkdtemp(path.join(os.tmpdir(), 'vt-e2e-'));
  const dirs = { HOME: root, XDG_CONFIG_HOME: `${root}/config`, XDG_DATA_HOME: `${root}/data`,
                 XDG_CACHE_HOME: `${root}/cache`, XDG_STATE_HOME: `${root}/state`, XDG_RUNTIME_DIR: `${root}/run` };
  for (const d of Object.values(dirs)) await mkdir(d, { recursive: true, mode: 0o700 });
  const fontConfig = path.join(root, 'fonts.conf');
  await writeFile(fontConfig, fontConfigText(fonts, path.join(dirs.XDG_CACHE_HOME, 'fontconfig')));
  const env = { ...process.env, ...dirs, FONTCONFIG_FILE: fontConfig, ...extra };
  for (const key of Object.keys(env)) if (/^vantorel_cdp_port$/i.test(key) && !(key in extra)) delete env[key];
  return { root, env };
}

export async function xdotool(...args) {
  const { stdout } = await execFileP('xdotool', args);
  return stdout.trim();
}

// Whether the window `id` still exists. A window a search names may be
// gone by the next call (the previous program's, still closing as this one
// starts): every caller treats such a window as not there.
export async function windowExists(id) {
  try {
    await execFileP('xdotool', ['getwindowname', String(id)]);
    return true;
  } catch {
    return false;
  }
}

// The visible windows a search names (decimal ids), only those that still
// exist when it answers.
async function liveWindows(...criteria) {
  let found;
  try {
    found = (await xdotool('search', '--onlyvisible', ...criteria)).split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
  const live = await Promise.all(found.map(windowExists));
  return found.filter((_, i) => live[i]);
}

// `pid`'s visible windows whose name matches. A search matches any of its
// conditions unless told --all: without it, any program's window of that
// name would do.
export async function windowsOf(pid, name = 'Vantorel') {
  return liveWindows('--all', '--pid', String(pid), '--name', name);
}

// Every program's visible windows whose name matches.
export async function windowsNamed(name) {
  return liveWindows('--name', name);
}

// The geometry of window `id` (X, Y, WIDTH, HEIGHT as numbers), or null
// when it is gone.
export async function windowGeometry(id) {
  try {
    const shell = await xdotool('getwindowgeometry', '--shell', String(id));
    return Object.fromEntries(shell.split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  } catch {
    return null;
  }
}

// The pid of the program a WebKitWebDriver started: launch.sh is the
// driver's child, and the program launch.sh's. Windows are told apart by
// it, since every window of the program bears the same title.
export async function programPid(driverPid) {
  const parents = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    // The name in parentheses may hold blanks and parentheses: read past its last ")".
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (ppid) parents.set(Number(entry), ppid);
  }
  for (const [pid, ppid] of parents) if (parents.get(ppid) === driverPid) return pid;
  return null;
}

// The window of the program `opened` (openWindow's or openPrivateWindow's
// answer) whose name matches, once it shows; never another program's.
export async function windowOf(opened, name = 'Vantorel') {
  const [id] = await waitFor(`a window of the program named ${name}`, () => windowsOf(opened.pid, name).then((w) => w.length && w));
  return id;
}

async function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// WebKitWebDriver with the automation variable in its environment; the
// program it starts inherits it.
export async function startDriver(env) {
  const port = await freePort();
  const proc = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  const url = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => (await fetch(`${url}/status`)).ok);
  return { proc, url };
}

// A program that ends before its window answers (a crash at start) fails
// the session at once with its exit code; WebKitWebDriver itself would
// wait for the window for ever. launch.sh writes the code to
// env.VT_EXIT_FILE, emptied first: an earlier window's code may be there.
export async function startSession(driverUrl, args, env) {
  const caps = new Capabilities({ 'webkitgtk:browserOptions': { binary: path.join(here, 'launch.sh'), args } });
  const executor = new http.Executor(new http.HttpClient(driverUrl));
  const exitFile = env && env.VT_EXIT_FILE;
  if (!exitFile) return WebDriver.createSession(executor, caps);
  await rm(exitFile, { force: true });
  let made = false;
  const session = WebDriver.createSession(executor, caps);
  const ended = (async () => {
    while (!made) {
      const code = (await readFile(exitFile, 'utf8').catch(() => '')).trim();
      if (code) throw new Error(`the program ended (exit code ${code}) before its window answered`);
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  try {
    // The session object comes at once; its id once the window has answered
    // (or never, when the program has ended: that failure is the one told).
    const answered = session.getSession();
    answered.catch(() => {});
    await Promise.race([answered, ended]);
    return session;
  } finally {
    made = true;
    ended.catch(() => {});
  }
}

export async function exitCodeIn(file) {
  return waitFor(`exit code in ${file}`, async () => (await readFile(file, 'utf8')).trim() || null, 20000);
}

// The program started directly, as a user would.
export function startApp(args, env) {
  const proc = spawn(app, args, { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve(signal ?? code)));
  return { proc, exited };
}

// Runs an async page function in `session`; its promise's outcome comes back
// as {ok} or {err}.
export async function inPageOf(session, fnSource, ...args) {
  return session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     Promise.resolve().then(() => (${fnSource})(...Array.from(arguments).slice(0, -1)))
       .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.message !== undefined ? e.message : e) }));`,
    ...args);
}

// inPageOf's value, or an error carrying the page's failure text.
export async function inPageValue(session, fnSource, ...args) {
  const out = await inPageOf(session, fnSource, ...args);
  if (out && 'err' in out) throw new Error(`page script failed: ${out.err}`);
  return out.ok;
}

// Resizes `session`'s window and waits until the page has the new size, the
// same on two reads in a row: the view may take the new width and height in
// steps. The window manager's frame may take up to 40 × 80 px of it.
export async function resizeWindow(session, width, height) {
  await session.manage().window().setRect({ width, height });
  let last = '';
  await waitFor(`a ${width}×${height} window`, async () => {
    const size = await inPageValue(session, `(w, h) => window.innerWidth <= w && window.innerWidth > w - 40
      && window.innerHeight <= h && window.innerHeight > h - 80 ? window.innerWidth + 'x' + window.innerHeight : ''`, width, height);
    const steady = size !== '' && size === last;
    last = size;
    return steady;
  });
}

// Switches the page to the language `code` and waits until the Scan button
// reads `scanText`, that language's word for it.
export async function setPageLanguage(session, code, scanText) {
  await inPageValue(session, `async (code) => { await window.I18N.setLocale(code); }`, code);
  await waitFor(`the page in ${code}`, () => inPageValue(session, `(text) => document.getElementById('btn-scan').textContent.trim() === text`, scanText));
}

// From here on, every text the diagram's canvas draws goes into the page's
// window.__drawnTexts as [text, font].
export async function recordDiagramTexts(session) {
  await inPageValue(session, `() => {
    const proto = CanvasRenderingContext2D.prototype;
    const fill = proto.fillText;
    window.__drawnTexts = [];
    proto.fillText = function (text, ...rest) {
      if (this.canvas.closest && this.canvas.closest('#diagram-container')) window.__drawnTexts.push([String(text), this.font]);
      return fill.call(this, text, ...rest);
    };
  }`);
}

// Marks the toasts up now as old: settledToastAction passes them by. An act
// whose toast may come while older toasts still offer their own action (an
// answer late under load) marks them first, so that the toast it takes is
// the act's own.
export async function markToastsOld(session) {
  await inPageValue(session, `() => { for (const t of document.querySelectorAll('.toast')) t.dataset.e2eOld = '1'; return true; }`);
}

// The action button of the newest toast that carries one (toasts marked old
// aside), once that toast has slid in and stands still: a click aimed at it
// while it still slides lands beside it (on its close button, say), as a
// user's would.
export async function settledToastAction(session) {
  await waitFor('a toast with an action, standing still', () => inPageValue(session, `() => {
    const toasts = [...document.querySelectorAll('.toast.toast-visible:not([data-e2e-old])')].filter((t) => t.querySelector('.toast-action'));
    const t = toasts[toasts.length - 1];
    if (!t || t.classList.contains('toast-leaving') || t.classList.contains('toast-spent')) return false;
    const moving = typeof t.getAnimations === 'function' && t.getAnimations().length > 0;
    return !moving && getComputedStyle(t).opacity === '1';
  }`));
  const found = await session.findElements(By.css('.toast.toast-visible:not([data-e2e-old]) .toast-action'));
  return found[found.length - 1];
}

// WebKitWebDriver as above, with what it and the program it starts write
// kept (the page's console among it under automation): `lines()` gives what
// was written so far. The text still goes on to this process's stderr.
export async function startDriverKeepingOutput(env) {
  const port = await freePort();
  const proc = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  for (const stream of [proc.stdout, proc.stderr]) {
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => { text += chunk; process.stderr.write(chunk); });
  }
  const url = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => (await fetch(`${url}/status`)).ok);
  return { proc, url, lines: () => text.split('\n').filter(Boolean) };
}

// The program started through WebKitWebDriver with `args` and its session's
// script time-out, the driver's output kept with `keepOutput`; with `booted`
// (a page function's source), waits until it gives a truthy value. A start
// that fails ends what it had started before it throws.
export async function openWindow(env, options = {}) {
  try {
    return await openWindowOnce(env, options);
  } catch (e) {
    if (!(e instanceof NoAnswer)) throw e;
    console.error(`e2e: ${e.message}; starting it once more`);
    return openWindowOnce(env, options);
  }
}

// How long a window may take to answer its session: far more than a start
// takes on a loaded machine. WebKitWebDriver picks the window's inspector
// port free, and another program may take that port first; the window then
// never answers, and its session would wait for ever.
const SESSION_MS = 120000;

class NoAnswer extends Error {}

function answeredWithin(promise, ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new NoAnswer(`the window did not answer its session within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function openWindowOnce(env, { args = [], scriptMs = 20000, booted, keepOutput = false } = {}) {
  const driver = await (keepOutput ? startDriverKeepingOutput : startDriver)(env);
  let session;
  let pid;
  try {
    session = await answeredWithin(startSession(driver.url, args, env), SESSION_MS);
    pid = await waitFor('the program\'s process', () => programPid(driver.proc.pid));
    await session.manage().setTimeouts({ script: scriptMs });
    if (booted) await waitFor('the page to boot', () => inPageValue(session, booted));
  } catch (e) {
    if (e instanceof NoAnswer) {
      // The program that never answered is ended, and its exit code
      // written, before another is started with the same folders.
      pid ??= await waitFor('the program that did not answer', () => programPid(driver.proc.pid), 10000).catch(() => null);
      if (pid) {
        try { process.kill(pid, 'SIGKILL'); } catch { /* ended meanwhile */ }
        if (env.VT_EXIT_FILE) await exitCodeIn(env.VT_EXIT_FILE).catch(() => {});
      }
    }
    await closeWindow({ session, driver, env, pid });
    throw e;
  }
  return { driver, session, pid };
}

// Ends the program as the page would, so that it is gone before its folders
// are removed (quitting the session alone may leave it running), waits for
// its windows to be gone, then ends the driver and removes the private
// folder `root`.
export async function closeWindow({ session, driver, env, root, pid }) {
  if (session) {
    await inPageValue(session, `() => { window.__VANTOREL__.core.invoke('exit_app'); }`).catch(() => {});
    await exitCodeIn(env.VT_EXIT_FILE).catch(() => {});
  }
  // The X server takes an ended program's windows down on its own time: the
  // next window of this display must not meet them.
  if (pid) await waitFor('the program\'s windows to be gone', async () => (await windowsOf(pid, '.')).length === 0, 10000).catch(() => {});
  try { await session?.quit(); } catch { /* the program has already ended */ }
  driver?.proc.kill();
  // A driver whose output is kept hands its pipes to the program too; never let them hold this process.
  driver?.proc.stdout?.destroy();
  driver?.proc.stderr?.destroy();
  // The ending program may still write its caches there; the folder is temporary anyway.
  if (root) await rm(root, { recursive: true, force: true, maxRetries: 5 }).catch(() => {});
}

// The stored settings a test starts with, as the program reads them at start.
export async function seedSettings(env, settings) {
  const dir = path.join(env.XDG_CONFIG_HOME, 'vantorel');
  await mkdir(dir, { recursive: true });
  await writeFile(path.join(dir, 'settings.json'), JSON.stringify(settings));
}

// The private home every test file starts from: privateEnv's folders with
// `env` added, the file the program writes its exit code to, the stored
// `settings` (an object, or a function of { root, env } giving one), then
// `prepare({ root, env })` to lay out fixtures or change the environment.
export async function privateHome({ env: extra = {}, settings, prepare } = {}) {
  const { root, env } = await privateEnv({ VANTorel_CDP_PORT: '1', VT_APP: app, ...extra });
  env.VT_EXIT_FILE = path.join(root, 'exit-code');
  try {
    if (settings) await seedSettings(env, typeof settings === 'function' ? settings({ root, env }) : settings);
    if (prepare) await prepare({ root, env });
  } catch (e) {
    await rm(root, { recursive: true, force: true, maxRetries: 5 }).catch(() => {});
    throw e;
  }
  return { root, env };
}

// A test file's window: privateHome (`env`, `settings`, `prepare`), then
// openWindow with the rest of the options (`args` may be a function of
// { root, env }, as `settings` may). close() ends it all as closeWindow
// does; a start that fails removes the home before it throws.
export async function openPrivateWindow({ env, settings, prepare, args = [], ...window } = {}) {
  const home = await privateHome({ env, settings, prepare });
  let opened;
  try {
    const argv = typeof args === 'function' ? args(home) : args;
    opened = { ...home, ...(await openWindow(home.env, { ...window, args: argv })) };
  } catch (e) {
    await rm(home.root, { recursive: true, force: true, maxRetries: 5 }).catch(() => {});
    throw e;
  }
  return { ...opened, close: () => closeWindow(opened) };
}

// Holds the first opening of the folder `dir` until release(): a walk that
// has reached it cannot end before then. heldBy() gives the pid of the
// process whose opening is held, or null while none is. Watching openings needs the right to
// administer the system; without it this gives { refused } and holds nothing.
export async function holdOpening(dir) {
  const proc = spawn('python3', [path.join(here, 'open_gate.py'), dir], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  const waiters = [];
  const line = (prefix) => new Promise((resolve, reject) => {
    const check = () => {
      const hit = out.split('\n').find((l) => l.startsWith(prefix));
      if (hit !== undefined) resolve(hit.slice(prefix.length).trim());
      return hit !== undefined;
    };
    if (!check()) waiters.push({ check, reject });
  });
  proc.stdout.on('data', (chunk) => {
    out += chunk;
    for (let i = waiters.length - 1; i >= 0; i--) if (waiters[i].check()) waiters.splice(i, 1);
  });
  proc.on('exit', () => { for (const w of waiters.splice(0)) w.reject(new Error(`the gate on ${dir} ended: ${out}`)); });
  const first = await Promise.race([line('ready').then(() => null), line('refused')]);
  const release = () => {
    proc.stdin.end('go\n');
  };
  const close = () => {
    if (proc.exitCode === null) proc.kill();
  };
  if (first !== null) {
    close();
    return { refused: `watching openings was refused (errno ${first})` };
  }
  let holder = null;
  line('held').then((pid) => { holder = Number(pid); }, () => {});
  return { heldBy: () => holder, release, close };
}

// A tree that keeps a scan busy for a moment: `count` folders of one file
// each, in 40 groups, under `dir`.
export async function makeBusyTree(dir, count = 4000) {
  const made = [];
  for (let i = 0; i < count; i++) {
    const sub = path.join(dir, `g${i % 40}`, `d${i}`);
    made.push(mkdir(sub, { recursive: true }).then(() => writeFile(path.join(sub, 'f'), 'x')));
  }
  await Promise.all(made);
}

// Whether a file in `dir` can be made immutable (root on ext4 can; tmpfs,
// or a user without the right, cannot): null when it can, else why not, for
// a test to skip with.
export async function immutableRefusal(dir) {
  const probe = path.join(dir, 'probe');
  await writeFile(probe, 'p');
  try {
    await execFileP('chattr', ['+i', probe]);
  } catch (e) {
    return `chattr +i is refused here (${String(e.stderr || e.message).trim()})`;
  }
  await execFileP('chattr', ['-i', probe]);
  await rm(probe);
  return null;
}

// The children of `pid` started from the decoder program beside the program.
export async function decodersOf(pid) {
  const decoder = path.join(path.dirname(app), 'vantorel-decoder');
  const out = [];
  for (const task of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const children = (await readFile(`/proc/${pid}/task/${task}/children`, 'utf8').catch(() => '')).split(' ').filter(Boolean);
    for (const child of children) if (await readlink(`/proc/${child}/exe`).catch(() => '') === decoder) out.push(Number(child));
  }
  return out;
}

// Holds the picture decoders of the program `pid` for `ms`: each one is
// stopped as soon as it is seen (the program retires a stopped decoder and
// starts another, which is stopped in turn), as decoders all at work on
// other pictures would be; then every one still there is let go. Settles
// with the number of decoders it stopped. The watch runs on a thread of its
// own, so it sees a new decoder within a moment while the test goes on.
export function holdDecoders(pid, ms) {
  const watch = `
    const { readdirSync, readFileSync, readlinkSync } = require('node:fs');
    const { workerData: { pid, ms, decoder }, parentPort } = require('node:worker_threads');
    const stopped = new Set();
    const until = performance.now() + ms;
    const read = (f) => { try { return f(); } catch { return ''; } };
    while (performance.now() < until) {
      for (const task of read(() => readdirSync('/proc/' + pid + '/task')) || []) {
        for (const child of read(() => readFileSync('/proc/' + pid + '/task/' + task + '/children', 'utf8')).split(' ')) {
          if (!child || stopped.has(child) || read(() => readlinkSync('/proc/' + child + '/exe')) !== decoder) continue;
          try { process.kill(Number(child), 'SIGSTOP'); stopped.add(child); } catch {}
        }
      }
    }
    for (const child of stopped) try { process.kill(Number(child), 'SIGCONT'); } catch {}
    parentPort.postMessage(stopped.size);`;
  const decoder = path.join(path.dirname(app), 'vantorel-decoder');
  return new Promise((resolve, reject) => {
    const worker = new Worker(watch, { eval: true, workerData: { pid, ms, decoder } });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}
