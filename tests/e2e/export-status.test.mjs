// Runs with the sanitizer build too: the shell's downloads into the Downloads folder.
// End to end: the status line says "Exported as …" only once the file is
// in the Downloads folder. A desktop download folder that cannot take the
// file (the home folder itself, or a folder made immutable) gives the
// failure toast and leaves the status line as it was; a working folder
// then gets the file and the status.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readdir, writeFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

const execFileP = promisify(execFile);

let root;
let env;
let fixture;
let session;
let program;
let immutable = null;  // the folder made immutable, to be freed again

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const statusText = () => inPage(`() => document.getElementById('tree-status').textContent`);

const userDirs = (downloads) => writeFile(path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);

async function chattr(flag, dir) {
  await execFileP('chattr', [flag, dir]);
}

// Whether this file system lets a folder be made immutable here (root on
// ext4 does; tmpfs and an unprivileged user do not).
async function immutableWorks(dir) {
  const probe = path.join(dir, 'probe');
  await mkdir(probe, { recursive: true });
  try {
    await chattr('+i', probe);
  } catch (e) {
    return `chattr +i is refused here (${String(e.stderr || e.message).trim()})`;
  }
  await chattr('-i', probe);
  await rm(probe, { recursive: true });
  return null;
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(path.join(fixture, 'sub'), { recursive: true });
      await writeFile(path.join(fixture, 'a.txt'), 'aaaa');
      await writeFile(path.join(fixture, 'sub', 'b.txt'), 'bb');
    },
    booted: `() => !!(window.__treeView && window.app && window.app.state && window.app.initExport && document.getElementById('btn-scan'))`,
  });
  ({ session } = program);
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end with a result', () => inPage(`() => !window.app.state.isScanning && window.__loader.totalNodes > 0`));
});

after(async () => {
  if (immutable) await chattr('-i', immutable).catch(() => {});
  await program?.close();
});

// Exports as CSV through the dialog. From the click on, the page notes each
// toast with the status line as it stood when the toast came.
async function exportCsv() {
  await inPage(`() => {
    window.__toastsSeen = [];
    if (window.__toastWatch) return;
    window.__toastWatch = new MutationObserver((changes) => {
      for (const ch of changes) for (const n of ch.addedNodes) {
        if (n.nodeType === 1 && n.classList.contains('toast')) {
          window.__toastsSeen.push({ text: n.textContent, status: document.getElementById('tree-status').textContent });
        }
      }
    });
    window.__toastWatch.observe(document.body, { childList: true, subtree: true });
  }`);
  await session.findElement(By.id('btn-export')).click();
  const select = await waitFor('the Export dialog', () => session.findElement(By.id('exp-format')));
  await select.findElement(By.css('option[value="CSV"]')).click();
  await session.findElement(By.id('exp-ok')).click();
}

const cases = [
  { name: 'a download folder set to the home folder', setUp: async () => { await userDirs('$HOME'); return null; } },
  {
    name: 'an immutable download folder',
    setUp: async () => {
      const dir = path.join(root, 'Locked');
      await mkdir(dir, { recursive: true });
      const refused = await immutableWorks(root);
      if (refused) return refused;
      await userDirs(dir);
      await chattr('+i', dir);
      immutable = dir;
      return null;
    },
  },
];

for (const c of cases) {
  test(`with ${c.name} the export fails and the status never says it was exported`, async (t) => {
    const skip = await c.setUp();
    if (skip) return t.skip(skip);
    await inPage(`() => { document.getElementById('tree-status').textContent = 'before the export'; }`);
    await exportCsv();
    const failed = await waitFor('the failure toast', () => inPage(`() => window.__toastsSeen.find((x) => x.text.includes('Export failed'))`), 30000);
    assert.notEqual(failed.status, 'Exported as CSV', 'the status when the failure was told');
    assert.ok(!(await inPage(`() => window.__toastsSeen.some((x) => x.text.includes('Saved to'))`)));
    assert.equal(await statusText(), 'before the export');
    if (immutable) {
      assert.deepEqual(await readdir(immutable), []);
      await chattr('-i', immutable);
      immutable = null;
    }
  });
}

test('with a download folder that takes the file, the status says so once it is there', async () => {
  const downloads = path.join(root, 'Downloads');
  await mkdir(downloads, { recursive: true });
  await userDirs(downloads);
  await inPage(`() => { document.getElementById('tree-status').textContent = 'before the export'; }`);
  await exportCsv();
  await waitFor('the status line', async () => {
    const status = await statusText();
    if (status !== 'Exported as CSV') throw new Error(`status "${status}"`);
    return true;
  }, 30000);
  const names = (await readdir(downloads)).filter((n) => /^vantorel-export-\d+\.csv$/.test(n));
  assert.equal(names.length, 1, 'the file is in Downloads when the status says so');
  assert.ok(await inPage(`() => window.__toastsSeen.some((x) => x.text.includes('Saved to'))`));
});
