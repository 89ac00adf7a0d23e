// End to end: the window as a new user meets it. A scan clicked the moment
// the window shows, a deep tree opened and closed, the diagram zoomed in
// and back, toasts beside the toolbar, the largest files with type badges
// and the stored preferences in the Settings dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, truncate } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

const MiB = 1024 * 1024;
const FILES = [['disk.iso', 4 * MiB], ['pack.zip', 3 * MiB], ['paper.pdf', 2 * MiB], ['notes.txt', MiB]];
const DEPTH = 60;
const STORED = { tips_dismissed: true, scan_timeout_secs: 30, theme: 'dark', language: 'auto' };

let env;
let root;
let fixture;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

before(async () => {
  program = await openPrivateWindow({
    settings: ({ root: home }) => ({ ...STORED, default_scan_path: path.join(home, 'fixture') }),
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      for (const [name, size] of FILES) {
        await mkdir(fixture, { recursive: true });
        await writeFile(path.join(fixture, name), '');
        await truncate(path.join(fixture, name), size);
      }
      let deep = path.join(fixture, 'deep');
      for (let d = 0; d < DEPTH; d++) deep = path.join(deep, 'd' + d);
      await mkdir(deep, { recursive: true });
      await writeFile(path.join(deep, 'leaf.bin'), 'x');
    },
    scriptMs: 30000,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

const rowNames = () => inPage(`() => [...document.querySelectorAll('#tree-scroll .tree-row')]
  .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top).map((r) => r.querySelector('.node-name')?.textContent)`);

test('a scan clicked as soon as the window shows its Scan button reaches the folder\'s rows', async () => {
  // Only what a user sees: the views and the button, usable.
  await waitFor('the Scan button', () => inPage(`() => !!(window.app && window.__treeView && document.getElementById('btn-scan'))`), 30000, 20);
  await waitFor('the Scan button to be usable', () => inPage(`() => !document.getElementById('btn-scan').disabled`), 30000, 20);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, fixture);
  await session.findElement(By.id('btn-scan')).click();
  const names = await waitFor('the fixture\'s rows', async () => {
    const n = await rowNames();
    return n.includes('disk.iso') && n.includes('deep') && n;
  }, 30000);
  assert.ok(names.length >= 6, JSON.stringify(names));
  assert.match(await inPage(`() => document.getElementById('tree-status').textContent`), /^\d+ items visible/);
});

test('a deep tree opened and closed raises no error, and deep rows keep their columns', async () => {
  // Open the chain from "deep" down to the leaf, one level at a time. The
  // list draws only the rows in view, so the next closed folder is looked up
  // among the list's rows, not the drawn ones.
  const openDeepest = `async () => {
    const tree = window.__treeView;
    const closed = tree.visibleNodes.filter((i) => {
      const n = window.__loader.getNode(i);
      return n && /^(deep|d\\d+)$/.test(n.name) && !tree.expanded.has(i);
    });
    if (!closed.length) return false;
    await tree.toggleExpand(closed[closed.length - 1]);
    const leaf = tree.visibleNodes.find((i) => window.__loader.getNode(i)?.name === 'leaf.bin');
    if (leaf !== undefined) tree.select(leaf);
    return true;
  }`;
  for (let k = 0; k <= DEPTH && await inPage(openDeepest); k++) { /* one level a step */ }
  const leaf = await waitFor('the deepest file selected', () => inPage(`() => {
    const row = document.querySelector('#tree-scroll .tree-row.selected');
    if (!row || row.querySelector('.node-name').textContent !== 'leaf.bin') return null;
    const size = row.querySelector('.node-size').getBoundingClientRect();
    const name = row.querySelector('.node-name').getBoundingClientRect();
    const head = document.querySelector('#tree-header .tree-col-sort[data-col="size"]').getBoundingClientRect();
    const scroller = document.getElementById('tree-scroll');
    return { sizeRight: size.right, headRight: head.right, headLeft: head.left, nameWidth: name.width,
      overflow: scroller.scrollWidth - scroller.clientWidth };
  }`));
  assert.ok(leaf.sizeRight <= leaf.headRight + 12 && leaf.sizeRight >= leaf.headLeft, JSON.stringify(leaf));
  assert.ok(leaf.nameWidth >= 40, JSON.stringify(leaf));
  assert.ok(leaf.overflow <= 1, 'no sideways scroll is needed to see a deep row: ' + JSON.stringify(leaf));
  // Close the top of the chain (scrolled out of view by now): the list
  // shrinks under its observer.
  const shown = await inPage(`async () => {
    window.__errorsSeen = [];
    window.addEventListener('error', (e) => window.__errorsSeen.push(e.message));
    const tree = window.__treeView;
    const before = tree.visibleNodes.length;
    await tree.toggleExpand(tree.visibleNodes.find((i) => window.__loader.getNode(i)?.name === 'deep'));
    return before;
  }`);
  await waitFor('the shorter list in the status line', () => inPage(`(before) => {
    const n = window.__treeView.visibleNodes.length;
    return n < before && document.getElementById('tree-status').textContent.startsWith(n + ' ');
  }`, shown), 10000, 20);
  const after = await inPage(`() => ({
    toasts: [...document.querySelectorAll('.toast-error .toast-message')].map((t) => t.textContent),
    banner: !!document.querySelector('.error-banner'),
    status: document.getElementById('tree-status').textContent,
  })`);
  assert.deepEqual(after.toasts, []);
  assert.equal(after.banner, false);
  assert.match(after.status, /^\d+ items visible/);
});

test('zoomed in, the diagram stays in its area and Fit can still be clicked', async () => {
  for (const zoom of ['4', 'fit', '2', '1']) {
    const btn = await session.findElement(By.css(`.zoom-btn[data-zoom="${zoom}"]`));
    const hit = await inPage(`(z) => {
      const b = document.querySelector('.zoom-btn[data-zoom="' + z + '"]');
      const r = b.getBoundingClientRect();
      const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return !!at && (at === b || b.contains(at));
    }`, zoom);
    assert.equal(hit, true, `the ${zoom} button is on top`);
    await btn.click();
    await inPage(`() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))`);
  }
  await waitFor('the zoom label at 100%', async () => (await inPage(`() => document.getElementById('zoom-label').textContent`)) === '100%', 5000);
});

test('toasts leave the toolbar\'s buttons uncovered', async () => {
  await inPage(`() => {
    for (let k = 0; k < 3; k++) window.showToast('Something to say ' + k + ' '.repeat(40) + 'with a long tail of words', 'error');
  }`);
  // Once all three have slid fully in (their transition ends at full opacity).
  await waitFor('three toasts on screen', () => inPage(`() => {
    const shown = [...document.querySelectorAll('.toast-error.toast-visible')];
    return shown.length === 3 && shown.every((t) => getComputedStyle(t).opacity === '1');
  }`), 10000, 20);
  const covered = await inPage(`() => ['btn-tools', 'btn-export', 'btn-lang', 'btn-theme'].filter((id) => {
    const b = document.getElementById(id);
    const box = b.getBoundingClientRect();
    const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return !(at && (at === b || b.contains(at)));
  })`);
  assert.deepEqual(covered, []);
});

test('the largest files show their names beside the type badges', async () => {
  const cells = await inPage(`() => [...document.querySelectorAll('#topfiles-body tr')].map((r) => {
    const p = r.querySelector('.tf-path');
    const badge = r.querySelector('.file-type-badge');
    return { path: p.textContent, width: p.getBoundingClientRect().width, badge: badge ? badge.textContent : null };
  })`);
  const badged = cells.filter((c) => c.badge);
  assert.deepEqual(badged.map((c) => c.badge).sort(), ['iso', 'pdf', 'txt', 'zip']);
  for (const c of badged) assert.ok(c.width >= 40, JSON.stringify(c));
});

test('preferences opened by the native Settings item show the stored values', async () => {
  // The script the native menu's Settings item (Ctrl+,) runs.
  await inPage(`() => { var s=document.getElementById('settings-overlay');if(s)s.style.display='flex'; }`);
  const fields = await waitFor('the stored values in the dialog', async () => {
    const f = await inPage(`() => ['settings-scan-timeout', 'settings-default-path', 'settings-theme'].map((id) => document.getElementById(id).value)`);
    return f[0] === '30' && f;
  }, 10000).catch(() => inPage(`() => ['settings-scan-timeout', 'settings-default-path', 'settings-theme'].map((id) => document.getElementById(id).value)`));
  assert.deepEqual(fields, ['30', fixture, 'dark']);
  await inPage(`() => { document.getElementById('settings-close').click(); }`);
});
