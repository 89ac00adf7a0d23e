// End to end: a folder given on the command line shows as being scanned on
// the window's first screen (not the start page with an empty path box) and
// ends in its tree; a reload does not scan it again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { app, privateEnv, waitFor, inPageValue, openWindow, closeWindow, makeBusyTree } from './harness.mjs';

let env;
let root;
let folder;
let driver;
let session;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

// What the window shows: the scan card with its path, or the finished tree.
const screen = () => inPage(`() => {
  const card = document.getElementById('progress-overlay');
  const rows = [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent);
  return {
    card: !!card && getComputedStyle(card).display !== 'none',
    cardPath: (document.getElementById('progress-path') || {}).textContent || '',
    box: (document.getElementById('scan-path') || {}).value || '',
    scanning: !!(window.app && window.app.state && window.app.state.isScanning),
    rows,
  };
}`);

before(async () => {
  ({ root, env } = await privateEnv({ VANTorel_CDP_PORT: '1', VT_APP: app }));
  env.VT_EXIT_FILE = path.join(root, 'exit-code');
  // A name with quotes and a blank: it travels as a script literal.
  folder = path.join(root, `launch "me" now`);
  await makeBusyTree(folder, 6000);
  ({ driver, session } = await openWindow(env, { args: [folder] }));
});

after(async () => {
  await closeWindow({ session, driver, env, root });
});

test('the command-line folder is being scanned on the first screen, then shows its tree', async () => {
  const first = await screen();
  const finished = first.rows.some((n) => n.includes(path.basename(folder)));
  assert.ok(first.card || finished, `first screen: ${JSON.stringify(first)}`);
  if (first.card) assert.ok(first.cardPath.includes(folder), first.cardPath);
  assert.equal(first.box, folder);
  let last;
  await waitFor('the folder\'s tree', async () => {
    last = await screen();
    return !last.scanning && !last.card && last.rows.some((n) => n.includes(path.basename(folder)));
  });
  assert.ok(last.rows.length >= 1);
});

test('a reload does not scan the command-line folder again', async () => {
  // The old page stays until the new one commits: it is marked, so the wait
  // below cannot be answered by it.
  await inPage(`() => { window.__beforeReload = true; location.reload(); }`);
  await waitFor('the page to boot again', async () =>
    (await inPage(`() => !window.__beforeReload && !!(window.app && window.app.scanReady)`).catch(() => false)) === true);
  const again = await screen();
  assert.equal(again.card, false, JSON.stringify(again));
  assert.equal(again.scanning, false);
  assert.notEqual(again.box, folder);
});
