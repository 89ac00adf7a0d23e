// End to end: the Undo after a move to the Trash is offered once. A second
// click on it (a double click) restores nothing more and reports no
// failure after the success; once Empty Trash has removed the item, the
// Undo is no longer offered.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readdir, access } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, settledToastAction, openPrivateWindow } from './harness.mjs';

let env;
let root;
let fixture;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const exists = (p) => access(p).then(() => true, () => false);
const trashed = () => readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files')).catch(() => []);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(fixture);
    },
    booted: `() => !!(window.__treeView && window.app && window.app.initTools)`,
  });
  ({ session } = program);
  // Every toast from here on, as the page showed it, and every click on a toast's action.
  await inPage(`() => {
    window.__toastsSeen = [];
    window.__actionClicks = 0;
    new MutationObserver((changes) => {
      for (const ch of changes) for (const n of ch.addedNodes) {
        if (n.nodeType === 1 && n.classList.contains('toast')) window.__toastsSeen.push(n.querySelector('.toast-message')?.textContent ?? n.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true });
    document.addEventListener('click', (e) => { if (e.target.closest && e.target.closest('.toast-action')) window.__actionClicks++; }, true);
  }`);
});

after(() => program?.close());

const toasts = () => inPage(`() => window.__toastsSeen`);
const toastWith = (part) => waitFor(`a toast with "${part}"`, () => inPage(`(part) => window.__toastsSeen.find((t) => t.includes(part))`, part), 30000);
const undoShown = () => inPage(`() => [...document.querySelectorAll('.toast.toast-visible .toast-action')]
  .some((b) => !b.closest('.toast-leaving'))`);

// Scans the fixture, selects `name` in the tree and presses Delete; gives
// once the file is in the Trash.
async function deleteFromTree(name) {
  const file = path.join(fixture, name);
  await writeFile(file, name);
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  const at = await waitFor(`the ${name} row`, async () => {
    const names = await inPage(`() => !window.app.state.isScanning && [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent)`);
    return names && names.includes(name) ? names.indexOf(name) + 1 : 0;
  });
  await (await session.findElements(By.css('#tree-scroll .tree-row')))[at - 1].click();
  await session.actions().sendKeys(Key.DELETE).perform();
  await waitFor(`${name} in the Trash`, async () => !(await exists(file)) && (await trashed()).includes(name));
  return file;
}

test('Undo clicked twice restores once and reports no failure', async () => {
  const file = await deleteFromTree('one.txt');
  const undo = await settledToastAction(session);
  const clicksBefore = await inPage(`() => window.__actionClicks`);
  await session.actions().doubleClick(undo).perform();
  await toastWith('Restored 1 item(s)');
  assert.equal(await exists(file), true);
  // Both clicks reached the Undo button: the race the user ran into ran here.
  assert.equal(await inPage(`() => window.__actionClicks`) - clicksBefore, 2, 'the double click reached the Undo button twice');
  // A second restore would have been asked before the first one's answer
  // came; one more round to the back end lets its answer come too.
  await inPage(`() => window.__VANTOREL__.invoke('list_trash', {})`);
  await waitFor('the restore settled', async () => (await trashed()).length === 0);
  const said = (await toasts()).filter((t) => /restored|failed|File not found/i.test(t));
  assert.deepEqual(said, ['Restored 1 item(s)']);
});

test('after Empty Trash removed the item, its Undo is no longer offered', async () => {
  await deleteFromTree('two.txt');
  await settledToastAction(session);
  await session.findElement(By.id('btn-tools')).click();
  const entry = await waitFor('the Empty Trash entry', async () => {
    const e = await session.findElement(By.css('#tools-menu .tools-item[data-action="trash"]'));
    return (await e.isDisplayed()) && e;
  });
  await entry.click();
  const ok = await waitFor('the question', async () => {
    for (const b of await session.findElements(By.css('.dlg-overlay .dlg-btn-primary'))) if (await b.isDisplayed()) return b;
    return null;
  });
  await ok.click();
  await waitFor('the Trash emptied', async () => (await trashed()).length === 0);
  // The offer, made for up to ten seconds, goes with the item at once.
  await waitFor('the Undo withdrawn', async () => !(await undoShown()), 3000);
});
