// End to end: the scanned folder's own row has no path of the scan to act
// on. With it selected, the Selection card's buttons and the context menu's
// path actions are offered disabled, each saying why on hover, and the
// keys that act on a path say why in the status line; copying its size
// still works. A file's row keeps every action live.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

let fixture;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const REASON = 'Not available for the scanned folder itself';

// The Selection card's buttons: [action, enabled, tooltip].
const cardButtons = () => inPage(`() => [...document.querySelectorAll('.sel-action')]
  .map((b) => [b.dataset.action, !b.disabled, b.title])`);
// The open context menu's shown items: [action, enabled, tooltip].
const menuItems = () => inPage(`() => {
  const m = document.getElementById('tree-context-menu');
  if (!m || m.style.display === 'none') return null;
  return [...m.querySelectorAll('.tctx-item')].filter((i) => !i.hidden)
    .map((i) => [i.dataset.action, i.getAttribute('aria-disabled') !== 'true', i.title]);
}`);
const rowAt = async (i) => (await session.findElements(By.css('#tree-scroll .tree-row')))[i];
// The context menu of the selected row, from the keyboard (the driver's own
// right click ends in a left button's click, which closes any menu).
const openMenu = () => session.findElement(By.id('tree-scroll')).sendKeys(Key.chord(Key.SHIFT, Key.F10));
const status = () => inPage(`() => document.getElementById('tree-status').textContent`);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      fixture = path.join(home.root, 'scanned');
      await mkdir(fixture);
      await writeFile(path.join(fixture, 'kept.txt'), 'k'.repeat(3000));
    },
    booted: `() => !!(window.__treeView && window.app && window.app.state)`,
  });
  ({ session } = program);
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the file listed', () => inPage(`() => document.querySelectorAll('#tree-scroll .tree-row').length === 2`));
});

after(() => program?.close());

test('on the scanned folder the path actions are disabled and say why', async () => {
  await (await rowAt(0)).click();
  await waitFor('the root selected', () => inPage(`() => document.querySelector('#tree-scroll .tree-row').classList.contains('selected')`));
  assert.deepEqual(await cardButtons(), ['explorer', 'terminal', 'properties', 'copy', 'trash'].map((a) => [a, false, REASON]));

  await openMenu();
  const items = await waitFor('the context menu', menuItems);
  assert.deepEqual(items, [
    ['explorer', false, REASON], ['terminal', false, REASON], ['scan-here', false, REASON],
    ['properties', false, REASON], ['copy', false, REASON], ['copy-size', true, ''], ['delete', false, REASON],
  ]);
  // A disabled item does nothing, and the menu stays for another choice.
  await session.findElement(By.css('#tree-context-menu .tctx-item[data-action="delete"]')).click();
  assert.ok(await menuItems());
  const size = await inPage(`() => document.getElementById('sel-size').textContent`);
  await session.findElement(By.css('#tree-context-menu .tctx-item[data-action="copy-size"]')).click();
  await waitFor('the size copied', async () => (await status()).includes(size));

  // Delete and F2 on it say why.
  await session.findElement(By.id('tree-scroll')).sendKeys(Key.DELETE);
  await waitFor('Delete to say why', async () => (await status()).includes(REASON));
  await inPage(`() => { document.getElementById('tree-status').textContent = ''; }`);
  await session.findElement(By.id('tree-scroll')).sendKeys(Key.F2);
  await waitFor('F2 to say why', async () => (await status()).includes(REASON));
  assert.equal(await inPage(`() => window.app.state.isScanning`), false);
});

test('on a file every action is live', async () => {
  await (await rowAt(1)).click();
  await waitFor('the file selected', () => inPage(`() => document.querySelectorAll('#tree-scroll .tree-row')[1].classList.contains('selected')`));
  assert.deepEqual(await cardButtons(), ['explorer', 'terminal', 'properties', 'copy', 'trash'].map((a) => [a, true, '']));
  await openMenu();
  const items = await waitFor('the context menu', menuItems);
  assert.deepEqual(items.map(([a, live]) => [a, live]), ['explorer', 'terminal', 'properties', 'copy', 'copy-size', 'delete'].map((a) => [a, true]));
  assert.ok(items.every(([, , title]) => title === ''), JSON.stringify(items));
  await session.actions().sendKeys(Key.ESCAPE).perform();
});
