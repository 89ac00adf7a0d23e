// End to end: the explorer's rows as a new user meets them in the real
// window: a very long name is cut, never the indent of its row.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { app, privateEnv, waitFor, inPageValue, openWindow, closeWindow } from './harness.mjs';

const LONG = 'a-very-long-file-name-'.repeat(10) + '.txt';

let env;
let root;
let fixture;
let driver;
let session;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

before(async () => {
  ({ root, env } = await privateEnv({ VANTorel_CDP_PORT: '1', VT_APP: app }));
  env.VT_EXIT_FILE = path.join(root, 'exit-code');
  fixture = path.join(root, 'fixture');
  await mkdir(path.join(fixture, 'outer', 'inner'), { recursive: true });
  await writeFile(path.join(fixture, 'outer', 'inner', LONG), 'x');
  await writeFile(path.join(fixture, 'outer', 'inner', 'short.txt'), 'xy');
  await mkdir(path.join(env.XDG_CONFIG_HOME, 'vantorel'), { recursive: true });
  await writeFile(path.join(env.XDG_CONFIG_HOME, 'vantorel', 'settings.json'),
    JSON.stringify({ tips_dismissed: true, language: 'en' }));
  ({ driver, session } = await openWindow(env, { scriptMs: 30000 }));
});

after(() => closeWindow({ session, driver, env, root }));

test('a very long name is cut, never the indent of its row', async () => {
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000, 20);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the fixture\'s rows', () => inPage(`() => [...document.querySelectorAll('#tree-scroll .node-name')].some((e) => e.textContent === 'outer')`), 30000);
  for (const name of ['outer', 'inner']) {
    await inPage(`async (name) => {
      const tree = window.__treeView;
      await tree.toggleExpand(tree.visibleNodes.find((i) => window.__loader.getNode(i)?.name === name));
    }`, name);
  }
  const rows = await waitFor('the long row', () => inPage(`(longName) => {
    const rows = [...document.querySelectorAll('#tree-scroll .tree-row')];
    const of = (name) => rows.find((r) => r.querySelector('.node-name')?.textContent === name);
    const long = of(longName);
    const short = of('short.txt');
    if (!long || !short) return null;
    const box = (r, sel) => r.querySelector(sel).getBoundingClientRect();
    return { longIndent: box(long, '.indent').width, shortIndent: box(short, '.indent').width,
      nameCut: long.querySelector('.node-name').scrollWidth > long.querySelector('.node-name').clientWidth,
      longSize: box(long, '.node-size').right, shortSize: box(short, '.node-size').right };
  }`, LONG));
  // Depth 3: three steps of 18 pixels, on the long row as on its sibling.
  assert.equal(rows.shortIndent, 54, JSON.stringify(rows));
  assert.equal(rows.longIndent, 54, JSON.stringify(rows));
  assert.ok(rows.nameCut, JSON.stringify(rows));
  assert.ok(Math.abs(rows.longSize - rows.shortSize) < 1, 'the figures stay in their column: ' + JSON.stringify(rows));
});

test('at the least window size the Tools menu and Preferences lie wholly on screen', async () => {
  await session.manage().window().setRect({ width: 900, height: 500 });
  await waitFor('the smallest window', () => inPage(`() => window.innerWidth <= 900 && window.innerHeight <= 500`));
  await session.findElement(By.id('btn-tools')).click();
  const menu = await waitFor('the Tools menu', () => inPage(`() => {
    const menu = document.getElementById('tools-menu');
    if (!menu.classList.contains('active')) return null;
    const r = menu.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, w: window.innerWidth, h: window.innerHeight };
  }`));
  await inPage(`() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  assert.ok(menu.left >= 0 && menu.right <= menu.w && menu.top >= 0 && menu.bottom <= menu.h, JSON.stringify(menu));

  await inPage(`() => window.app.openSettings()`);
  const save = await waitFor('Preferences', () => inPage(`() => {
    const overlay = document.getElementById('settings-overlay');
    const btn = overlay && [...overlay.querySelectorAll('button')].find((b) => b.id === 'settings-save' || /save/i.test(b.id));
    if (!btn || overlay.style.display === 'none') return null;
    const r = btn.getBoundingClientRect();
    const card = overlay.querySelector('.settings-card').getBoundingClientRect();
    return { bottom: r.bottom, top: r.top, h: window.innerHeight, cardTop: card.top, cardBottom: card.bottom };
  }`));
  // The card fits the window, and Save shows without scrolling it.
  assert.ok(save.cardTop >= 0 && save.cardBottom <= save.h, JSON.stringify(save));
  assert.ok(save.top >= save.cardTop && save.bottom <= save.cardBottom, JSON.stringify(save));
});
