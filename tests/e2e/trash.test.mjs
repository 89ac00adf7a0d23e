// End to end: moving a file from the tree to the Trash and taking it back,
// the Trash Recovery panel, and emptying the Trash from the Tools menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readdir, access } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, settledToastAction, openPrivateWindow, resizeWindow } from './harness.mjs';

let env;
let root;
let fixture;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const resize = (width, height) => resizeWindow(session, width, height);
const exists = (p) => access(p).then(() => true, () => false);
const trashFiles = () => path.join(env.XDG_DATA_HOME, 'Trash', 'files');
const trashed = () => readdir(trashFiles()).catch(() => []);
const visible = (css) => inPage(`(css) => [...document.querySelectorAll(css)].filter((e) => e.offsetParent !== null).length`, css);
// The toasts a user sees: not the empty place one that went keeps while the pointer is on the stack.
const SEEN_TOAST = '.toast:not(.toast-gone)';

async function clickWhenShown(css) {
  const el = await waitFor(`${css} to show`, async () => {
    const found = await session.findElements(By.css(css));
    for (const e of found) if (await e.isDisplayed()) return e;
    return null;
  });
  await el.click();
}

// A toast may sit over what the test clicks next; the user closes them first. One may slide in under the
// pointer after a close (and then waits for the pointer to leave), so close until none is left.
async function closeToasts() {
  await waitFor('no toast left', async () => {
    for (const close of await session.findElements(By.css('.toast:not(.toast-leaving) .toast-close'))) {
      try { await close.click(); } catch { /* gone by itself meanwhile */ }
    }
    return (await visible(SEEN_TOAST)) === 0;
  });
}

async function tools(action) {
  await closeToasts();
  await session.findElement(By.id('btn-tools')).click();
  await clickWhenShown(`#tools-menu .tools-item[data-action="${action}"]`);
}

async function scan(target) {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(target);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning && document.querySelectorAll('#tree-scroll .tree-row').length > 1`));
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(fixture);
      await writeFile(path.join(fixture, 'a.txt'), 'a'.repeat(1024));
      await writeFile(path.join(fixture, 'b.txt'), 'b'.repeat(2048));
    },
    booted: `() => !!(window.__treeView && window.app && window.app.initTools)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('a file moved to the Trash from the tree comes back with Undo', async () => {
  await scan(fixture);
  const names = () => inPage(`() => [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent)`);
  const at = await waitFor('the a.txt row', async () => { const n = await names(); return n.includes('a.txt') ? n.indexOf('a.txt') + 1 : 0; })
    .catch(async (e) => { throw new Error(e.message + ' ' + JSON.stringify(await names())); });
  await (await session.findElements(By.css('#tree-scroll .tree-row')))[at - 1].click();
  await session.actions().sendKeys(Key.DELETE).perform();
  await waitFor('a.txt in the Trash', async () => !(await exists(path.join(fixture, 'a.txt'))) && (await trashed()).includes('a.txt'));
  await (await settledToastAction(session)).click();
  await waitFor('a.txt back in place', () => exists(path.join(fixture, 'a.txt')));
  assert.deepEqual(await trashed(), []);
});

test('the recovery panel restores one item and deletes another for good', async () => {
  for (const name of ['a.txt', 'b.txt']) {
    assert.deepEqual(await inPage(`(p) => window.__VANTOREL__.invoke('delete_path', { path: p })`, path.join(fixture, name)), { success: true });
  }
  await tools('trash-recovery');
  await waitFor('two rows', async () => (await visible('#trash-list .trash-item')) === 2);
  const tick = (name) => inPage(`(name) => { [...document.querySelectorAll('#trash-list .trash-item')]
    .find((r) => r.querySelector('.trash-name').textContent === name).querySelector('.trash-name').click(); }`, name);
  await tick('b.txt');
  await session.findElement(By.id('trash-restore-selected')).click();
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  await waitFor('b.txt restored', () => exists(path.join(fixture, 'b.txt')));
  await waitFor('one row left', async () => (await visible('#trash-list .trash-item')) === 1);
  await tick('a.txt');
  await session.findElement(By.id('trash-delete-selected')).click();
  const question = await waitFor('the one question', async () => {
    const bodies = await session.findElements(By.css('.dlg-overlay .dlg-body'));
    return bodies.length ? bodies[0].getText() : null;
  });
  assert.match(question, new RegExp('\\n\\n' + path.join(fixture, 'a.txt').replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$'));
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  await waitFor('the Trash emptied of a.txt', async () => (await trashed()).length === 0);
  await waitFor('the empty panel', async () => (await inPage(`() => document.getElementById('trash-list').textContent`)).includes('🗑️'));
  assert.equal(await exists(path.join(fixture, 'a.txt')), false);
  await session.findElement(By.id('trash-close')).click();
});

test('Empty Trash asks with the count and size, then empties', async () => {
  await writeFile(path.join(fixture, 'a.txt'), 'a'.repeat(1024));
  for (const name of ['a.txt', 'b.txt']) {
    assert.deepEqual(await inPage(`(p) => window.__VANTOREL__.invoke('delete_path', { path: p })`, path.join(fixture, name)), { success: true });
  }
  await tools('trash');
  const message = await waitFor('the confirmation', async () => {
    const bodies = await session.findElements(By.css('.dlg-overlay .dlg-body'));
    return bodies.length ? bodies[0].getText() : null;
  });
  assert.match(message, /\n\n2 items · 3\.00 KB$/);
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  await waitFor('Trash emptied', async () => (await inPage(`() => document.querySelector('.status-bar').textContent`)) === 'Trash emptied');
  assert.deepEqual(await trashed(), []);
});

// Whether a click at the element's centre reaches it: inside the window and not covered.
const REACHED = `const reached = (el) => {
  const r = el.getBoundingClientRect();
  if (r.width === 0 || r.height === 0 || r.left < -0.5 || r.top < -0.5 || r.right > window.innerWidth + 0.5 || r.bottom > window.innerHeight + 0.5) return false;
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return !!hit && (hit === el || el.contains(hit));
};`;

// A part of a name finds the file; at the least window size its name shows
// whole beside a long folder, and Close stays inside the card.
test('at 900×500 Find Files shows a found name whole and its Close button in reach', async () => {
  const deep = path.join(fixture, 'a-rather-long-folder-name', 'and-another-long-folder-name', 'holiday-pictures-2024');
  await mkdir(deep, { recursive: true });
  await writeFile(path.join(deep, 'photo.JPG'), 'x'.repeat(4096));
  await scan(fixture);
  await resize(900, 500);
  try {
    await tools('find-files');
    const name = await waitFor('the name field', async () => {
      const found = await session.findElements(By.id('ff-name'));
      return found.length && await found[0].isDisplayed() ? found[0] : null;
    });
    await name.clear();
    await name.sendKeys('photo');
    await session.findElement(By.id('ff-ok')).click();
    await waitFor('the result', () => inPage(`() => document.querySelectorAll('.find-file-item').length === 1`));
    const shown = await inPage(`() => {
      ${REACHED}
      const row = document.querySelector('.find-file-item');
      const name = row.querySelector('.ff-name');
      const card = row.closest('.vt-card').getBoundingClientRect();
      const close = document.querySelector('.find-close-btn');
      const c = close.getBoundingClientRect();
      return { text: name.textContent, width: name.getBoundingClientRect().width, full: name.scrollWidth,
        closeInCard: c.top >= card.top - 0.5 && c.bottom <= card.bottom + 0.5, closeReached: reached(close) };
    }`);
    assert.equal(shown.text, 'photo.JPG');
    assert.ok(shown.width > 0 && shown.width >= shown.full - 1, JSON.stringify(shown));
    assert.ok(shown.closeInCard && shown.closeReached, JSON.stringify(shown));
    await session.findElement(By.css('.find-close-btn')).click();
    await waitFor('the results closed', async () => (await visible('.find-file-item')) === 0);
  } finally {
    await inPage(`() => document.querySelectorAll('.vt-overlay:not(.trash-overlay)').forEach((o) => o.remove())`);
    await resize(1280, 800);
  }
});

// The recovery panel opens over the window without squeezing the main view,
// and a toast at the window's foot leaves its buttons in reach.
test('at 900×500 the recovery panel leaves the main view alone and its buttons clear of toasts', async () => {
  await writeFile(path.join(fixture, 'a.txt'), 'a');
  assert.deepEqual(await inPage(`(p) => window.__VANTOREL__.invoke('delete_path', { path: p })`, path.join(fixture, 'a.txt')), { success: true });
  await resize(900, 500);
  const mainHeight = () => inPage(`() => document.getElementById('tree-scroll').getBoundingClientRect().height`);
  try {
    const before = await mainHeight();
    await tools('trash-recovery');
    await waitFor('a row', async () => (await visible('#trash-list .trash-item')) >= 1);
    assert.equal(await mainHeight(), before, 'the tree keeps its height');
    await inPage(`() => window.showToast('A long message that sits at the foot of the window for a while', 'info')`);
    await waitFor('the toast', async () => (await visible(SEEN_TOAST)) === 1);
    const buttons = await inPage(`() => {
      ${REACHED}
      return [...document.querySelectorAll('#trash-panel .trash-buttons button')].map((b) => [b.id, reached(b)]);
    }`);
    assert.ok(buttons.length === 5 && buttons.every(([, ok]) => ok), JSON.stringify(buttons));
  } finally {
    await inPage(`() => document.getElementById('trash-close').click()`);
    await resize(1280, 800);
  }
});
