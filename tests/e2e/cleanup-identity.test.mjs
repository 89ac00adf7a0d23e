// End to end: the Downloads clean-up and the suggestions after a scan of the
// Downloads folder move only the files they listed. A file replaced on disk
// after the list was shown stays where it is, the toast says which file was
// skipped and why, and counts as freed only what really went to the Trash.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, truncate, utimes, readdir, rename, stat } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

const MiB = 1024 * 1024;
const DAY = 86400;
const FRESH_BYTES = 1126;  // 1.1 KB

let env;
let root;
let downloads;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const trashed = () => readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files')).catch(() => []);
const sizeOf = (p) => stat(p).then((s) => s.size, () => null);

async function oldFile(name, size) {
  const file = path.join(downloads, name);
  await writeFile(file, '');
  await truncate(file, size);
  const when = Date.now() / 1000 - 120 * DAY;
  await utimes(file, when, when);
}

// Another file under the same name, as a browser saving a new download
// over an old one leaves it: a new file renamed into place.
async function replaceWithFresh(name) {
  const spare = path.join(root, 'spare-' + name);
  await writeFile(spare, 'n'.repeat(FRESH_BYTES));
  await rename(spare, path.join(downloads, name));
}

const toastTexts = () => inPage(`() => [...document.querySelectorAll('.toast:not([data-seen]) .toast-message')]
  .map((m) => m.textContent)`);
// Marks the toasts shown so far, so that only later ones are read.
const markToasts = () => inPage(`() => { for (const t of document.querySelectorAll('.toast')) t.dataset.seen = '1'; }`);

// The text of the newest toast since markToasts that mentions `word`; a
// time-out names the toasts shown.
const toastWith = (word) => waitFor(`a toast naming ${word}`,
  async () => (await toastTexts()).reverse().find((t) => t.includes(word)) || null)
  .catch(async (e) => { throw new Error(`${e.message}; toasts: ${JSON.stringify(await toastTexts())}`); });

async function confirm() {
  const ok = await waitFor('the confirmation', async () => {
    const buttons = await session.findElements(By.css('.dlg-buttons button'));
    return buttons.length === 2 && buttons[1];
  });
  await ok.click();
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      ({ root, env } = home);
      downloads = path.join(root, 'Downloads');
      await mkdir(downloads, { recursive: true });
    },
    booted: `() => !!(window.app && window.app.state && window.app.openDownloadsCleanup && window.__treeView)`,
  });
  ({ session } = program);
});

after(() => program?.close());

test('Downloads Cleanup skips a ticked file that was replaced and frees nothing for it', async () => {
  await oldFile('setup-old.exe', 5 * MiB);
  await session.findElement(By.id('btn-tools')).click();
  await (await waitFor('the Tools entry', async () => {
    const item = await session.findElement(By.css(".tools-item[data-action='cleanup-downloads']"));
    return (await item.isDisplayed()) && item;
  })).click();
  const row = await waitFor('the row of setup-old.exe', async () => {
    const rows = await inPage(`() => [...document.querySelectorAll('#downloads-cleanup-overlay .dlc-item')]
      .map((r) => [r.querySelector('.dlc-name').firstChild.textContent, r.querySelector('.dlc-size').textContent])`);
    return rows.length === 1 && rows[0];
  });
  assert.deepEqual(row, ['setup-old.exe', '5.00 MB']);
  await session.findElement(By.css('#downloads-cleanup-overlay .dlc-item .dlc-size')).click();

  try {
    await replaceWithFresh('setup-old.exe');
    await markToasts();
    await session.findElement(By.css('#downloads-cleanup-overlay .dlc-clean')).click();
    await confirm();
    const told = await toastWith('freed');
    assert.equal(told, '0 file(s) moved to trash, freed 0 B\nSkipped, changed since it was listed: setup-old.exe');
    assert.deepEqual(await trashed(), []);
    assert.equal(await sizeOf(path.join(downloads, 'setup-old.exe')), FRESH_BYTES);
  } finally {
    await session.findElement(By.css('#downloads-cleanup-overlay .dlc-close')).click();
    await waitFor('the panel to close', async () => !(await inPage(`() => !!document.getElementById('downloads-cleanup-overlay')`)));
  }
});

test('the suggestions after a scan skip a ticked installer that was replaced', async () => {
  await oldFile('installer.msi', 5 * MiB);
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(downloads);
  await session.findElement(By.id('btn-scan')).click();
  const ticked = await waitFor('the suggestion of installer.msi', () => inPage(`() => {
    const rows = [...document.querySelectorAll('#cleanup-overlay .cleanup-item')];
    const row = rows.find((r) => r.dataset.file === 'installer.msi');
    return row ? rows.filter((r) => r.querySelector('input').checked).map((r) => r.dataset.file) : null;
  }`));
  assert.deepEqual(ticked, ['installer.msi']);

  await replaceWithFresh('installer.msi');
  await markToasts();
  await session.findElement(By.id('cleanup-move-trash')).click();
  await confirm();
  const told = await toastWith('moved to trash');
  assert.equal(told, '0 file(s) moved to trash\nSkipped, changed since it was listed: installer.msi');
  assert.ok(!(await trashed()).includes('installer.msi'));
  assert.equal(await sizeOf(path.join(downloads, 'installer.msi')), FRESH_BYTES);
});
