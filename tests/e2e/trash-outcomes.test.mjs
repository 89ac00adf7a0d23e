// End to end: what the Trash's actions say when they do not go as planned.
// Empty Trash that can remove only part of the Trash opens the Trash panel
// on what is left and says how many went; Undo of a move whose place was
// taken meanwhile says where the item came back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile, readdir, access } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, settledToastAction, openPrivateWindow, immutableRefusal } from './harness.mjs';

const execFileP = promisify(execFile);

let env;
let root;
let fixture;
let session;
let program;
const frozen = [];  // files made immutable, to be freed again

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const exists = (p) => access(p).then(() => true, () => false);
const trashFiles = () => path.join(env.XDG_DATA_HOME, 'Trash', 'files');
const trashed = () => readdir(trashFiles()).catch(() => []);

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
  // Every toast from here on, with its text, as the page showed it.
  await inPage(`() => {
    window.__toastsSeen = [];
    new MutationObserver((changes) => {
      for (const ch of changes) for (const n of ch.addedNodes) {
        if (n.nodeType === 1 && n.classList.contains('toast')) window.__toastsSeen.push(n.querySelector('.toast-message')?.textContent ?? n.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true });
  }`);
});

after(async () => {
  for (const file of frozen) await execFileP('chattr', ['-i', file]).catch(() => {});
  await program?.close();
});

const toastWith = (part) => waitFor(`a toast with "${part}"`, () => inPage(`(part) => window.__toastsSeen.find((t) => t.includes(part))`, part), 30000);

async function clickWhenShown(css) {
  const el = await waitFor(`${css} to show`, async () => {
    for (const e of await session.findElements(By.css(css))) if (await e.isDisplayed()) return e;
    return null;
  });
  await el.click();
}

async function moveToTrash(file) {
  assert.deepEqual(await inPage(`(p) => window.__VANTOREL__.invoke('delete_path', { path: p })`, file), { success: true });
}

test('Empty Trash that removes part opens the Trash panel on what is left and says how many went', async (t) => {
  const refused = await immutableRefusal(root);
  if (refused) return t.skip(refused);
  const names = ['k1.txt', 'k2.txt', 'k3.txt', 'k4.txt', 'k5.txt'];
  for (const name of names) {
    await writeFile(path.join(fixture, name), name);
    await moveToTrash(path.join(fixture, name));
  }
  for (const name of ['k4.txt', 'k5.txt']) {
    const file = path.join(trashFiles(), name);
    await execFileP('chattr', ['+i', file]);
    frozen.push(file);
  }
  await session.findElement(By.id('btn-tools')).click();
  await clickWhenShown('#tools-menu .tools-item[data-action="trash"]');
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');

  const note = await waitFor('the note of the Trash panel', () => inPage(`() => {
    const n = document.getElementById('trash-note');
    return n && n.offsetParent !== null && n.textContent;
  }`), 30000);
  assert.equal(note, `Empty Trash removed 3 item(s); 2 could not be removed:\n${fixture}/k4.txt\n${fixture}/k5.txt`);
  const rows = await waitFor('the rows of what is left', async () => {
    const r = await inPage(`() => [...document.querySelectorAll('#trash-list .trash-item .trash-name')].map((n) => n.textContent).sort()`);
    return r.length === 2 && r;
  });
  assert.deepEqual(rows, ['k4.txt', 'k5.txt']);
  assert.deepEqual((await trashed()).sort(), ['k4.txt', 'k5.txt']);
  // The toast says it in the page's words and names the paths left.
  const said = await toastWith('Empty Trash removed');
  assert.equal(said, `Empty Trash removed 3 item(s); 2 could not be removed:\n${trashFiles()}/k4.txt\n${trashFiles()}/k5.txt`);

  for (const file of frozen.splice(0)) await execFileP('chattr', ['-i', file]);
  await session.findElement(By.id('trash-close')).click();
  await inPage(`() => window.__VANTOREL__.invoke('empty_trash', {})`);
  assert.deepEqual(await trashed(), []);
});

test('Undo of a move whose place was taken meanwhile says where the item came back', async () => {
  const notes = path.join(fixture, 'notes.txt');
  await writeFile(notes, 'the first notes');
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  const at = await waitFor('the notes.txt row', async () => {
    const names = await inPage(`() => !window.app.state.isScanning && [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent)`);
    return names && names.includes('notes.txt') ? names.indexOf('notes.txt') + 1 : 0;
  });
  await (await session.findElements(By.css('#tree-scroll .tree-row')))[at - 1].click();
  await session.actions().sendKeys(Key.DELETE).perform();
  await waitFor('notes.txt in the Trash', async () => !(await exists(notes)) && (await trashed()).includes('notes.txt'));
  // Its place is taken before the Undo.
  await writeFile(notes, 'newer notes');
  await (await settledToastAction(session)).click();
  const said = await toastWith('Restored');
  const back = (await readdir(fixture)).filter((n) => n !== 'notes.txt' && n.startsWith('notes'));
  assert.equal(back.length, 1, 'the item came back beside the newer file');
  assert.equal(said, `Restored 1 item(s)\nnotes.txt was restored as ${path.join(fixture, back[0])}`);
  assert.deepEqual(await trashed(), []);
});
