// Runs with the sanitizer build too: the shell's real folder picker.
// End to end: the Downloads clean-up of the Tools menu moves the ticked
// files into the user's Trash; the Browse button opens the real folder
// picker, and Escape there leaves the scan box as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, truncate, utimes, readdir, access } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, xdotool, windowsOf, openPrivateWindow } from './harness.mjs';

const MiB = 1024 * 1024;
const DAY = 86400;

let env;
let root;
let downloads;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

async function makeDownloads() {
  downloads = path.join(root, 'Downloads');
  await mkdir(downloads, { recursive: true });
  const old = Date.now() / 1000 - 120 * DAY;
  const files = [['setup.part', 10, null], ['movie.iso', 150 * MiB, null], ['letter.pdf', 2000, old], ['fresh.txt', 5, null]];
  for (const [name, size, mtime] of files) {
    const file = path.join(downloads, name);
    await writeFile(file, '');
    await truncate(file, size);
    if (mtime) await utimes(file, mtime, mtime);
  }
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      ({ root, env } = home);
      await makeDownloads();
    },
    booted: `() => !!(window.app && window.app.state && window.app.openDownloadsCleanup)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

const rowNames = () => inPage(`() => [...document.querySelectorAll('#downloads-cleanup-overlay .dlc-item .dlc-name')]
  .map((n) => n.firstChild.textContent)`);

test('Tools, Downloads Cleanup moves the ticked files into the Trash', async () => {
  await session.findElement(By.id('btn-tools')).click();
  await (await waitFor('the Tools entry', async () => {
    const item = await session.findElement(By.css(".tools-item[data-action='cleanup-downloads']"));
    return (await item.isDisplayed()) && item;
  })).click();
  const names = await waitFor('the candidate rows', async () => {
    const n = await rowNames();
    return n.length === 3 && n;
  });
  assert.deepEqual(names, ['movie.iso', 'letter.pdf', 'setup.part']);
  const status = await inPage(`() => document.querySelector('#downloads-cleanup-overlay .dlc-status').textContent`);
  assert.equal(status, '3 candidate(s) found');

  await session.findElement(By.css('#downloads-cleanup-overlay .dlc-select-none')).click();
  await session.findElement(By.css('#downloads-cleanup-overlay .dlc-select-old')).click();
  // The partial download too, by a click on its row.
  await session.findElement(By.css('#downloads-cleanup-overlay .dlc-item[data-idx="2"] .dlc-size')).click();
  await session.findElement(By.css('#downloads-cleanup-overlay .dlc-clean')).click();
  const ok = await waitFor('the confirmation', async () => {
    const buttons = await session.findElements(By.css('.dlg-buttons button'));
    return buttons.length === 2 && buttons[1];
  });
  await ok.click();
  await waitFor('the list without the moved files', async () => {
    const n = await rowNames();
    return n.length === 1 && n[0] === 'movie.iso';
  });
  const trashed = (await readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files'))).sort();
  assert.deepEqual(trashed, ['letter.pdf', 'setup.part']);
  assert.deepEqual((await readdir(downloads)).sort(), ['fresh.txt', 'movie.iso']);
  await session.findElement(By.css('#downloads-cleanup-overlay .dlc-close')).click();
  await waitFor('the panel to close', async () => !(await inPage(`() => !!document.getElementById('downloads-cleanup-overlay')`)));
});

test('Browse opens the folder picker; Escape closes it and changes nothing', async () => {
  const box = await session.findElement(By.id('scan-path'));
  const before = await box.getAttribute('value');
  // The picker is a new window of the program, never another program's.
  const windowsBefore = await windowsOf(program.pid, '.');
  await session.findElement(By.id('btn-browse')).click();
  const picker = await waitFor('the folder picker', async () => {
    const now = await windowsOf(program.pid, '.');
    return now.find((id) => !windowsBefore.includes(id));
  });
  await xdotool('windowfocus', '--sync', picker);
  await xdotool('key', '--clearmodifiers', 'Escape');
  await waitFor('the picker to close', async () => !(await windowsOf(program.pid, '.')).includes(picker));
  assert.equal(await box.getAttribute('value'), before);
  await access(downloads);
});
