// Runs with the sanitizer build too: the shell's start with a folder on the command line.
// End to end: a folder given on the command line shows as being scanned on
// the window's first screen (not the start page with an empty path box) and
// ends in its tree; a reload does not scan it again. The folder scanned is
// the folder given, byte for byte, whatever its name holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { mkdir, writeFile, copyFile } from 'node:fs/promises';
import { waitFor, inPageValue, openWindow, closeWindow, makeBusyTree, openPrivateWindow } from './harness.mjs';

let env;
let root;
let folder;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

// What the page shows: nothing yet (the shell's stand-in shows the folder
// over the page until it first draws), the scan card with its path, or the
// finished tree.
const screen = () => inPage(`() => {
  const card = document.getElementById('progress-overlay');
  const undrawn = document.documentElement.classList.contains('launch-scan');
  const rows = [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent);
  return {
    undrawn,
    card: !undrawn && !!card && getComputedStyle(card).display !== 'none',
    cardPath: (document.getElementById('progress-path') || {}).textContent || '',
    box: (document.getElementById('scan-path') || {}).value || '',
    scanning: !!(window.app && window.app.state && window.app.state.isScanning),
    rows,
  };
}`);

before(async () => {
  program = await openPrivateWindow({
    prepare: async (home) => {
      ({ root, env } = home);
      // A name with quotes and a blank: it travels as a script literal.
      folder = path.join(root, `launch "me" now`);
      await makeBusyTree(folder, 6000);
      // Fonts of the test's own: one family installed, one other bound to
      // it as a metric-compatible replacement is.
      const fonts = path.join(root, 'fonts');
      await mkdir(fonts);
      await copyFile(DEJAVU, path.join(fonts, 'DejaVuSans.ttf'));
      env.FONTCONFIG_FILE = path.join(root, 'fonts.conf');
      await writeFile(env.FONTCONFIG_FILE, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>${fonts}</dir>
<alias binding="same"><family>Segoe UI</family><prefer><family>DejaVu Sans</family></prefer></alias></fontconfig>
`);
    },
    args: () => [folder],
  });
  ({ driver, session } = program);
});

after(async () => {
  await program?.close();
});

test('the command-line folder is being scanned on the first screen, then shows its tree', async () => {
  const first = await screen();
  const finished = first.rows.some((n) => n.includes(path.basename(folder)));
  assert.ok(first.undrawn || first.card || finished, `first screen: ${JSON.stringify(first)}`);
  if (first.card) assert.ok(first.cardPath.includes(folder), first.cardPath);
  assert.equal(first.box, folder);
  let last;
  await waitFor('the folder\'s tree', async () => {
    last = await screen();
    return !last.undrawn && !last.scanning && !last.card && last.rows.some((n) => n.includes(path.basename(folder)));
  });
  assert.ok(last.rows.length >= 1);
});

// Every family the web view cannot find costs it a font match per size and
// weight before the first layout; the window hands the page its stacks
// without them, the generic family and the families it can draw kept.
test('the page\'s font stacks hold only the families the system can draw', async () => {
  const stacks = await inPage(`() => ['--font-sans', '--font-display', '--font-mono'].map((p) =>
    getComputedStyle(document.documentElement).getPropertyValue(p).trim().replace(/\\s*,\\s*/g, ','))`);
  assert.deepEqual(stacks, ['"Segoe UI",sans-serif', '"Segoe UI",sans-serif', 'monospace']);
});

test('a reload does not scan the command-line folder again', async () => {
  // The old page stays until the new one commits: it is marked, so the wait
  // below cannot be answered by it.
  await inPage(`() => { window.__beforeReload = true; location.reload(); }`);
  await waitFor('the page to boot again', async () =>
    (await inPage(`() => !window.__beforeReload && !!(window.app && window.app.scanReady)`).catch(() => false)) === true);
  const again = await screen();
  assert.equal(again.undrawn, false, JSON.stringify(again));
  assert.equal(again.card, false, JSON.stringify(again));
  assert.equal(again.scanning, false);
  assert.notEqual(again.box, folder);
});

// Each name beside the folder a page that edits names would scan instead:
// "a;b" split at ";", a line break dropped by the scan box, and a byte that
// is not UTF-8 beside the same name with U+FFFD in its place.
test('a folder named with ";", a line break or a byte that is not UTF-8 is the folder scanned', async () => {
  const cases = [
    ['semicolon', Buffer.from('a;b'), Buffer.from('a')],
    ['line break', Buffer.from('line\nbreak'), Buffer.from('linebreak')],
    ['not UTF-8', Buffer.from([0x54, 0xe9, 0x6c]), Buffer.from('T\uFFFDl')],
  ];
  for (const [label, real, decoy] of cases) {
    const dir = Buffer.from(path.join(root, 'names-' + label.replace(/ /g, '-')) + '/');
    await mkdir(dir, { recursive: true });
    const realDir = Buffer.concat([dir, real]);
    await mkdir(realDir);
    await writeFile(Buffer.concat([realDir, Buffer.from('/real.txt')]), 'r');
    await mkdir(Buffer.concat([dir, decoy]));
    await writeFile(Buffer.concat([dir, decoy, Buffer.from('/decoy.txt')]), 'd');
    const ownEnv = { ...env, VT_EXIT_FILE: path.join(root, 'exit-code-' + label.replace(/ /g, '-')) };
    const utf8 = Buffer.from(realDir.toString('utf8')).equals(realDir);
    const own = utf8
      ? await openWindow(ownEnv, { args: [realDir.toString('utf8')] })
      : await openWindow({ ...ownEnv, VT_ARG_HEX: realDir.toString('hex') }, { args: ['@VT_ARG_HEX@'] });
    const look = () => inPageValue(own.session, `() => ({
      rows: [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent),
      scanning: !!(window.app && window.app.state && window.app.state.isScanning),
      status: (document.getElementById('tree-status') || {}).textContent || '',
      errors: [...document.querySelectorAll('.toast-error .toast-message')].map((t) => t.textContent),
    })`);
    let seen;
    try {
      // Most of a launch is the window's own start, not the scan (a few
      // milliseconds here): the session is made, the page's navigation
      // begins seconds later and its script loads; on a loaded 2-core
      // machine with the sanitizer build that alone took 8 to 25 s. The
      // page is waited for first, with a limit for a window's start, and
      // then its scan's tree.
      await waitFor(`the window of the ${label} folder to show its page`, () => inPageValue(own.session,
        `() => !!(window.app && window.app.scanReady)`), 90000);
      await waitFor(`the tree of the ${label} folder`, async () => {
        seen = await look();
        return !seen.scanning && seen.rows.includes('real.txt');
      });
      assert.equal(seen.rows.includes('decoy.txt'), false, label + ': ' + JSON.stringify(seen));
      assert.deepEqual(seen.errors, [], label);
    } catch (e) {
      throw new Error(label + ': ' + e.message + ' ' + JSON.stringify(seen));
    } finally {
      await closeWindow({ ...own, env: ownEnv });
    }
  }
});

