// End to end: the drive menu and the start page's volumes, a starred
// folder, the jump search and the drive-health panel with its text report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, writeFile, readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { top, waitFor, inPageValue, xdotool, windowOf, openPrivateWindow } from './harness.mjs';

// Page downloads reach Downloads through the shell's download handler.
const shellSavesDownloads = existsSync(path.join(top, 'src', 'shell', 'downloads.cpp'));

let env;
let root;
let fixture;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
// A command's data, through the shell's own bridge object.
const invoke = (cmd, args) => inPage(`(cmd, args) => window.__VANTOREL__.core.invoke(cmd, args)
  .then((r) => (r && typeof r === 'object' && 'data' in r ? r.data : r))`, cmd, args);
const visible = (id) => inPage(`(id) => { const e = document.getElementById(id); return !!e && e.getClientRects().length > 0; }`, id);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(path.join(fixture, 'deep', 'inner'), { recursive: true });
      await writeFile(path.join(fixture, 'deep', 'inner', 'needle-report.txt'), 'x'.repeat(5000));
      await writeFile(path.join(fixture, 'other.bin'), 'y'.repeat(100));
    },
    booted: `() => !!(window.__treeView && window.app && window.app.openSmartTools)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('the volumes show in the drive menu and on the start page', async (t) => {
  const volumes = await invoke('list_drives');
  if (!volumes.some((v) => v.path === '/')) return t.skip('the root here is not a local block volume');
  const names = await waitFor('the start page volumes', () => inPage(`() => {
    const rows = [...document.querySelectorAll('#welcome-volumes .welcome-volume-name')].map((n) => n.textContent);
    return rows.length ? rows : null; }`));
  assert.ok(names.includes(volumes.find((v) => v.path === '/').name));
  await session.findElement(By.id('btn-drive')).click();
  const paths = await waitFor('the drive menu', () => inPage(`() => {
    const m = document.getElementById('drive-menu');
    const rows = [...m.querySelectorAll('.drive-item')].map((r) => r.dataset.path);
    return m.classList.contains('active') && rows.length ? rows : null; }`));
  assert.ok(paths.includes('/'));
  await session.findElement(By.css('#drive-menu .drive-item[data-path="/"]'));
  await session.findElement(By.id('btn-drive')).click();
});

test('starring the folder in the scan box bookmarks it under a name', async () => {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-fav')).click();
  const label = await waitFor('the favourite dialog', async () => (await visible('fav-label')) && session.findElement(By.id('fav-label')));
  await label.clear();
  await label.sendKeys('Fixture');
  await session.findElement(By.id('fav-save')).click();
  await waitFor('the star to fill', async () => (await session.findElement(By.id('btn-fav')).getText()) === '★');
  const stored = await waitFor('the favourite in the settings', async () => {
    const s = JSON.parse(await readFile(path.join(env.XDG_CONFIG_HOME, 'vantorel', 'settings.json'), 'utf8'));
    return Array.isArray(s.favorites) && s.favorites.length ? s.favorites : null;
  });
  assert.deepEqual(stored.map((f) => [f.path, f.label]), [[fixture, 'Fixture']]);
});

test('Ctrl+J finds a file of the scan and reveals it in the tree', async () => {
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to finish', () => inPage(`() => !!(window.app.state.currentScanResult && !window.app.state.isScanning)`));
  const id = await windowOf(program);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+j');
  await waitFor('the jump box', () => visible('jump-input'));
  await session.findElement(By.id('jump-input')).sendKeys('needle');
  await waitFor('the hit', () => inPage(`() => document.querySelectorAll('#jump-list .jump-row').length === 1`));
  await session.findElement(By.css('#jump-list .jump-row')).click();
  const target = path.join(fixture, 'deep', 'inner', 'needle-report.txt');
  await waitFor('the tree to reveal the file', () => inPage(`(target) => [...document.querySelectorAll('#tree-scroll .tree-row')]
    .some((r) => r.classList.contains('selected') && (r.querySelector('.node-name') || {}).textContent === 'needle-report.txt')`, target));
  assert.equal(await visible('jump-overlay'), false);
});

test('Scan Health shows the banner, or why a disk has no readings', async (t) => {
  const disks = await invoke('list_disks');
  if (!disks.length) return t.skip('no physical disk here');
  await inPage(`() => window.app.openSmartTools()`);
  const scan = await waitFor('Scan Health to enable', async () => {
    const b = await session.findElement(By.id('smart-scan'));
    return (await b.isEnabled()) && b;
  });
  await scan.click();
  const state = await waitFor('the banner or the reason', () => inPage(`() => {
    const b = document.querySelector('#smart-result .smart-banner .banner-status, #smart-result .smart-no-readings');
    return b ? b.textContent : null; }`));
  // A virtio disk, or one whose log page needs administrator rights, has no score.
  assert.match(state, /^(Healthy|Warning|Critical|Health data is not available for this disk: .+\.)$/);
  assert.equal(await inPage(`() => document.getElementById('smart-status').className`), 'smart-status');
});

test('the text report lands in Downloads', { skip: !shellSavesDownloads && 'this shell does not save page downloads yet' }, async (t) => {
  if (!(await invoke('list_disks')).length) return t.skip('no physical disk here');
  if (await inPage(`() => !!document.querySelector('#smart-result .smart-no-readings')`)) {
    await session.findElement(By.id('smart-close')).click();
    return t.skip('this disk gives no health readings to report');
  }
  await session.findElement(By.id('smart-export')).click();
  const downloads = path.join(root, 'Downloads');
  const saved = await waitFor('the report in Downloads', async () => {
    const names = await readdir(downloads).catch(() => []);
    return names.find((n) => /^smart-report-.*\.txt$/.test(n)) || null;
  });
  const text = await readFile(path.join(downloads, saved), 'utf8');
  const state = await inPage(`() => document.querySelector('#smart-result .banner-status').textContent`);
  assert.match(text, /^Vantorel S\.M\.A\.R\.T\. Report\nGenerated: /);
  assert.match(text, new RegExp('\\nStatus: ' + state + '\\n'));
  await session.findElement(By.id('smart-close')).click();
  assert.equal(await inPage(`() => document.getElementById('smart-overlay')`), null);
});
