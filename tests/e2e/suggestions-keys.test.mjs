// End to end: the clean-up suggestions that a scan of the Downloads folder
// offers are a dialog like every other panel. They take the focus when they
// open, keep Tab and Shift+Tab inside, close on Escape, and no key reaches
// the page behind them: not the tree's arrows and Delete, not the native
// menu's Ctrl+D. In English, German and Arabic, at a common window size and
// at the least one. Each case scans a Downloads folder of its own, as the
// suggestions are offered once per folder.
// Runs with the release program only: a walk of the page's keys, whose
// calls to the back end the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, xdotool, windowOf, openPrivateWindow, resizeWindow, setPageLanguage } from './harness.mjs';

const FILES = ['movie.mkv.part', 'setup.exe', 'notes (1).txt', 'keep.txt'];

let env;
let root;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

before(async () => {
  program = await openPrivateWindow({
    // Every move asks first, as it does for a new user.
    settings: { tips_dismissed: true, language: 'en' },
    prepare: async (home) => {
      ({ root, env } = home);
    },
    scriptMs: 30000,
    booted: `() => !!(window.app && window.app.initTools && window.__treeView && window.I18N)`,
  });
  ({ session } = program);
});

after(() => program?.close());

// A Downloads folder of its own for one case, named as the desktop's
// Downloads folder from now on.
async function downloadsFor(name) {
  const dir = path.join(root, name);
  await mkdir(dir, { recursive: true });
  for (const file of FILES) await writeFile(path.join(dir, file), file);
  await writeFile(path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${dir}"\n`);
  return dir;
}

// A key as the keyboard sends it, to whatever has the focus in the window
// (the native menu's accelerators included).
async function key(combo) {
  const win = await windowOf(program);
  await xdotool('windowfocus', '--sync', win);
  await xdotool('key', '--clearmodifiers', combo);
}

const FOCUS = `() => {
  const overlay = document.getElementById('cleanup-overlay');
  const a = document.activeElement;
  return {
    shown: !!overlay && overlay.getClientRects().length > 0,
    inside: !!overlay && overlay.contains(a),
    active: a ? (a.id || a.className || a.tagName) : null,
    dialogs: document.querySelectorAll('.dlg-overlay').length,
    dups: [...document.querySelectorAll('#dup-progress-overlay, #dup-results-panel')]
      .filter((e) => e.getClientRects().length > 0).length,
    dupResults: !!document.getElementById('dup-results-panel')?.getClientRects().length,
    selectedRow: document.querySelector('#tree-scroll .tree-row.selected')?.dataset.index ?? null,
  };
}`;

async function openByToolsMenu() {
  await inPage(`() => document.getElementById('btn-tools').focus()`);
  await key('Down');
  await waitFor('the Tools menu open', () => inPage(`() => !!document.activeElement.closest('#tools-menu')`));
  for (let i = 0; i < 30; i++) {
    if (await inPage(`() => document.activeElement.dataset.action === 'scan-downloads'`)) break;
    await key('Down');
  }
  await key('Return');
}

const CASES = [
  ['en', 'Scan', 1280, 780], ['en', 'Scan', 900, 500],
  ['de', 'Scannen', 1280, 780], ['de', 'Scannen', 900, 500],
  ['ar', 'فحص', 1280, 780], ['ar', 'فحص', 900, 500],
];

for (const [lang, scanText, width, height] of CASES) {
  test(`(${lang}, ${width}×${height}) no key reaches the page behind the clean-up suggestions`, async () => {
    await setPageLanguage(session, lang, scanText);
    await resizeWindow(session, width, height);
    const dir = await downloadsFor(`Downloads-${lang}-${width}`);
    // The first case starts from the start page, as a new user does; the
    // others from the Tools menu by keyboard, once a scan has hidden it.
    if (lang === 'en' && width === 1280) await session.findElement(By.id('welcome-downloads-btn')).click();
    else await openByToolsMenu();
    await waitFor('the suggestions', async () => (await inPage(FOCUS)).shown, 60000);
    await waitFor('the focus inside the suggestions', async () => (await inPage(FOCUS)).inside, 5000)
      .catch(async (e) => { throw new Error(`${e.message}: the focus is on ${(await inPage(FOCUS)).active}`); });
    const before = await inPage(FOCUS);

    // Round the list and back: the focus never leaves it.
    for (const combo of [...Array(12).fill('Tab'), 'shift+Tab', 'shift+Tab', 'shift+Tab']) {
      await key(combo);
      const s = await inPage(FOCUS);
      assert.ok(s.inside, `${combo} took the focus to ${s.active}`);
    }
    // The keys a user tries on what they cannot see, then one more Tab: its
    // focus move inside shows every key before it has been handled.
    for (const combo of ['Down', 'Down', 'Delete', 'ctrl+d', 'Tab']) await key(combo);
    const after = await waitFor('the last Tab handled', async () => {
      const s = await inPage(FOCUS);
      return s.inside && s;
    }, 5000).catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await inPage(FOCUS))}`); });
    assert.equal(after.shown, true, 'the suggestions stay open');
    assert.equal(after.dialogs, 0, 'no question about a row behind the suggestions');
    assert.equal(after.dups, 0, 'Ctrl+D opened the duplicate finder over the suggestions');
    assert.equal(after.selectedRow, before.selectedRow, 'the arrows moved the tree\'s selection');

    await key('Escape');
    await waitFor('the suggestions closed by Escape', async () => !(await inPage(FOCUS)).shown, 5000)
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await inPage(FOCUS))}`); });
    const left = await inPage(FOCUS);
    assert.equal(left.dialogs, 0);
    assert.deepEqual((await readdir(dir)).sort(), [...FILES].sort(), 'nothing was moved');
  });
}

// The other side of the same road: with no dialog open, the page leaves
// Ctrl+D alone and the native menu's accelerator opens the duplicate finder.
test('Ctrl+D still opens the duplicate finder when no dialog holds the focus', async () => {
  await inPage(`() => document.getElementById('btn-tools').focus()`);
  await key('ctrl+d');
  // The search of a small folder ends at once; Escape then closes its results.
  await waitFor('the duplicate finder\'s results', async () => (await inPage(FOCUS)).dupResults, 30000);
  await key('Escape');
  await waitFor('the duplicate finder closed by Escape', async () => (await inPage(FOCUS)).dups === 0, 10000)
    .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await inPage(FOCUS))}`); });
});
