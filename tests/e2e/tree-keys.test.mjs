// End to end: keys pressed in the tree faster than its folders open are all
// taken, in order: Right then Down, 200 times, 15 ms apart, walk down a
// chain of 200 folders to the file at its bottom, while each folder's
// children reach the page 40 ms late.
// Runs with the release program only: a walk of the page's keys, whose calls
// to the back end the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

const LEVELS = 200;
const KEY_GAP_MS = 15;
// How much later than the back end a folder's children reach the page, so
// that every folder opens slower than the keys come, on any machine.
const CHILDREN_LATE_MS = 40;

let top;
let bottom;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, welcome_dismissed: true },
    prepare: async (home) => {
      top = path.join(home.root, 'deep');
      let dir = top;
      for (let k = 1; k <= LEVELS; k++) dir = path.join(dir, 'level-' + k);
      await mkdir(dir, { recursive: true });
      bottom = path.join(dir, 'bottom.txt');
      await writeFile(bottom, 'the end');
    },
    booted: `() => !!(window.__treeView && window.app && window.app.state)`,
  });
  ({ session } = program);
  await inPage(`(late) => {
    const host = window.__VANTOREL__;
    const real = host.invoke.bind(host);
    window.__childrenAsked = 0;
    host.invoke = (cmd, args) => {
      if (cmd !== 'get_children') return real(cmd, args);
      window.__childrenAsked++;
      return new Promise((resolve) => setTimeout(resolve, late)).then(() => real(cmd, args));
    };
  }`, CHILDREN_LATE_MS);
});

after(() => program?.close());

test('Right and Down, 200 times 15 ms apart, walk down 200 folders', async () => {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(top);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning && document.querySelectorAll('#tree-scroll .tree-row').length === 2`), 30000);
  // The first folder's row, picked as a user picks it.
  const index = await inPage(`() => [...document.querySelectorAll('#tree-scroll .tree-row')]
    .find((r) => r.querySelector('.node-name').textContent === 'level-1').dataset.index`);
  const first = await session.findElement(By.css(`#tree-scroll .tree-row[data-index="${index}"]`));
  await first.click();
  let keys = session.actions({ async: true });
  for (let k = 0; k < LEVELS; k++) keys = keys.sendKeys(Key.ARROW_RIGHT).pause(KEY_GAP_MS).sendKeys(Key.ARROW_DOWN).pause(KEY_GAP_MS);
  await keys.perform();
  const reached = () => inPage(`() => { const t = window.__treeView; return t.selectedIndex === null ? null : t.pathOf(t.selectedIndex); }`);
  let last = null;
  await waitFor('the file at the bottom selected', async () => (last = await reached()) === bottom, 30000)
    .catch(() => assert.fail(`the walk stopped ${String(last).split('/level-').length - 1} folders down, at ${path.basename(String(last))}`));
  // Each folder was opened once, each later than the next key came.
  assert.ok(await inPage(`() => window.__childrenAsked`) >= LEVELS, 'every folder was opened');
});
