// End to end: the Undo after a move to the Trash is offered once. A second
// click on it (a double click) restores nothing more and reports no
// failure after the success; with three Undo toasts up, Undo clicked twice
// 250 ms apart with the real pointer on any of them brings back its own
// file and no other; with Trash Recovery open, the Undo takes the restored
// item's row away; once Empty Trash has removed the item, the Undo is no
// longer offered.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readdir, access } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, settledToastAction, markToastsOld, openPrivateWindow, windowsOf, windowGeometry, xdotool } from './harness.mjs';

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
  // Every toast from here on, as the page showed it.
  await inPage(`() => {
    window.__toastsSeen = [];
    new MutationObserver((changes) => {
      for (const ch of changes) for (const n of ch.addedNodes) {
        if (n.nodeType === 1 && n.classList.contains('toast')) window.__toastsSeen.push(n.querySelector('.toast-message')?.textContent ?? n.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true });
    window.__pointerMoves = [];
    document.addEventListener('mousemove', (e) => { window.__pointerMoves.push([e.clientX, e.clientY]); }, true);
  }`);
});

after(() => program?.close());

const toasts = () => inPage(`() => window.__toastsSeen`);
const toastWith = (part) => waitFor(`a toast with "${part}"`, () => inPage(`(part) => window.__toastsSeen.find((t) => t.includes(part))`, part), 30000);
const undoShown = () => inPage(`() => [...document.querySelectorAll('.toast.toast-visible .toast-action')]
  .some((b) => !b.closest('.toast-leaving'))`);

// Scans the fixture, selects `name` in the tree and presses Delete; gives
// once the file is in the Trash. The toasts up before are marked old: the
// earlier tests' Undo offers may still stand, and the move's own toast may
// come after the file is already in the Trash.
async function deleteFromTree(name) {
  await markToastsOld(session);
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
  await session.actions().doubleClick(undo).perform();
  await toastWith('Restored 1 item(s)');
  // Judged by what the user sees, not by how many of the clicks the button
  // took: the first click spends it, and on a slow machine the second one
  // meets it disabled. Either way the file is back once, under its own name.
  assert.equal(await exists(file), true);
  // A second restore would have been asked before the first one's answer
  // came; one more round to the back end lets its answer come too.
  await inPage(`() => window.__VANTOREL__.invoke('list_trash', {})`);
  await waitFor('the restore settled', async () => (await trashed()).length === 0);
  assert.deepEqual(await readdir(fixture), ['one.txt']);
  const said = (await toasts()).filter((t) => /restored|failed|File not found/i.test(t));
  assert.deepEqual(said, ['Restored 1 item(s)']);
});

// Where the page's top left corner lies on the screen: the real pointer is
// moved over the window and the page says where it felt it.
async function pageOrigin() {
  for (const id of await windowsOf(program.pid)) {
    const geo = await windowGeometry(id);
    if (!geo) continue;
    const [sx, sy] = [geo.X + Math.round(geo.WIDTH / 2), geo.Y + Math.round(geo.HEIGHT / 2)];
    await inPage(`() => { window.__pointerMoves = []; }`);
    // Two steps, 3 px apart: a pointer already at the spot sends no motion.
    await xdotool('mousemove', '--sync', String(sx - 3), String(sy - 3));
    await xdotool('mousemove', '--sync', String(sx), String(sy));
    const felt = await waitFor('the pointer felt in the page', async () => {
      const m = await inPage(`() => window.__pointerMoves.slice(-2)`);
      return m.length === 2 && m[1][0] - m[0][0] === 3 && m[1][1] - m[0][1] === 3 ? m[1] : null;
    }, 3000).catch(() => null);
    if (felt) return { x: sx - felt[0], y: sy - felt[1] };
  }
  throw new Error('no window of the program felt the pointer');
}

// Scans the fixture with `names` in it, then moves each to the Trash in
// turn from the tree (Delete on its row), one toast each.
async function deleteEachFromTree(names) {
  for (const name of names) await writeFile(path.join(fixture, name), name);
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  const rowsNamed = () => inPage(`() => !window.app.state.isScanning && [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent)`);
  await waitFor('the rows of the three files', async () => {
    const shown = await rowsNamed();
    return shown && names.every((n) => shown.includes(n));
  });
  for (const name of names) {
    const at = (await rowsNamed()).indexOf(name);
    await (await session.findElements(By.css('#tree-scroll .tree-row')))[at].click();
    await session.actions().sendKeys(Key.DELETE).perform();
    await waitFor(`${name} in the Trash`, async () => !(await exists(path.join(fixture, name))) && (await trashed()).includes(name));
    await waitFor(`${name} gone from the tree`, async () => !(await rowsNamed()).includes(name));
  }
}

// The Undo toasts that offer, oldest first: the middle of each one's button.
const UNDO_BUTTONS = `() => [...document.querySelectorAll('#toast-container .toast.toast-visible')]
  .filter((t) => !t.classList.contains('toast-spent') && !t.classList.contains('toast-leaving') && t.querySelector('.toast-action'))
  .map((t) => {
    const r = t.querySelector('.toast-action').getBoundingClientRect();
    const still = !(typeof t.getAnimations === 'function' && t.getAnimations().length) && getComputedStyle(t).opacity === '1';
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), still };
  })`;

test('Undo clicked twice 250 ms apart on any of three toasts brings back its own file only', async () => {
  const origin = await pageOrigin();
  for (const [k, which] of [[0, 'oldest'], [1, 'middle'], [2, 'newest']]) {
    const names = [0, 1, 2].map((i) => `${which}-${i}.txt`);
    await deleteEachFromTree(names);
    const buttons = await waitFor('three Undo toasts standing still', async () => {
      const b = await inPage(UNDO_BUTTONS);
      return b.length === 3 && b.every((x) => x.still) && b;
    });
    const restoredBefore = (await toasts()).filter((t) => t === 'Restored 1 item(s)').length;
    const { x, y } = buttons[k];
    await xdotool('mousemove', '--sync', String(origin.x + x), String(origin.y + y));
    await xdotool('click', '1');
    await new Promise((r) => setTimeout(r, 250));
    await xdotool('click', '1');
    await waitFor(`${which}: the restore told`, async () =>
      (await toasts()).filter((t) => t === 'Restored 1 item(s)').length > restoredBefore);
    // A restore the second click would have started is asked before the
    // spent toast goes; one more round to the back end lets its answer come.
    await waitFor(`${which}: the spent toast gone`, () => inPage(`() => !document.querySelector('#toast-container .toast-spent:not(.toast-gone)')`));
    await inPage(`() => window.__VANTOREL__.invoke('list_trash', {})`);
    const back = [];
    for (const n of names) if (await exists(path.join(fixture, n))) back.push(n);
    assert.deepEqual(back, [names[k]], `${which}: only its own file is back`);
    assert.deepEqual((await trashed()).filter((n) => names.includes(n)).sort(), names.filter((_, i) => i !== k).sort(), which);
    // Off the stack, for the next round's toasts.
    await xdotool('mousemove', '--sync', String(origin.x + 5), String(origin.y + 5));
  }
});

// The names in Trash Recovery's rows, as shown; null while it is closed.
const recoveryRows = () => inPage(`() => {
  const layer = document.getElementById('trash-panel')?.closest('.vt-overlay');
  if (!layer || layer.style.display === 'none') return null;
  return [...document.querySelectorAll('#trash-list .trash-item .trash-name')].map((n) => n.textContent);
}`);

test('with Trash Recovery open, a toast\'s Undo takes the restored item\'s row away', async () => {
  const file = await deleteFromTree('four.txt');
  const undo = await settledToastAction(session);
  // The offer stands 10 s: time enough to open the panel and see the row.
  await session.findElement(By.id('btn-tools')).click();
  const entry = await waitFor('the Trash Recovery entry', async () => {
    const e = await session.findElement(By.css('#tools-menu .tools-item[data-action="trash-recovery"]'));
    return (await e.isDisplayed()) && e;
  });
  await entry.click();
  await waitFor('the row of four.txt', async () => (await recoveryRows())?.includes('four.txt'));
  const others = (await recoveryRows()).filter((n) => n !== 'four.txt');
  const restoredBefore = (await toasts()).filter((t) => t === 'Restored 1 item(s)').length;
  await undo.click();
  await waitFor('the restore told', async () => (await toasts()).filter((t) => t === 'Restored 1 item(s)').length > restoredBefore);
  await waitFor('the row of four.txt gone', async () => {
    const rows = await recoveryRows();
    return rows && !rows.includes('four.txt');
  });
  assert.equal(await exists(file), true);
  assert.deepEqual((await recoveryRows()).sort(), others.sort(), 'the other rows stay');
  const summary = await inPage(`() => document.getElementById('trash-summary').textContent`);
  assert.ok(summary.startsWith(`${others.length} shown`), summary);
  await session.findElement(By.id('trash-close')).click();
  await waitFor('the panel closed', async () => (await recoveryRows()) === null);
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
