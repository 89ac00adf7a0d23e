// End to end: every Tools entry that opens a panel or a dialog, as a new user
// meets it in the real window, in English and German, at a common window
// size and at the least one, by keyboard and by mouse. Each one takes the
// focus when it opens, keeps Tab inside, lies wholly in the window, closes on
// Escape and gives the focus back to the Tools button; and walking them all
// changes nothing in the user's files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, truncate, utimes, link, readdir, lstat } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, xdotool, windowsNamed, openPrivateWindow } from './harness.mjs';

const DAY = 86400;

let env;
let root;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

async function put(rel, bytes = 0, ageDays = 0) {
  const file = path.join(root, rel);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, bytes > 0 && bytes < 4096 ? 'x'.repeat(bytes) : '');
  if (bytes >= 4096) await truncate(file, bytes);
  if (ageDays) {
    const t = Date.now() / 1000 - ageDays * DAY;
    await utimes(file, t, t);
  }
}

// The private home: Downloads with old, unfinished and large files, empty
// folders and folders of empty files, duplicates with a hard link, a Trash
// with a folder and two report.txt from different places, a Firefox profile.
async function makeHome() {
  await put('Downloads/old-invoice.pdf', 2 * 1024 * 1024, 120);
  await put('Downloads/movie.part', 500);
  await put('Downloads/setup.crdownload', 700);
  await put('Downloads/big.iso', 150 * 1024 * 1024);
  await put('Downloads/fresh.txt', 10);
  await mkdir(path.join(root, 'Downloads/empty-a'), { recursive: true });
  await mkdir(path.join(root, 'Downloads/empty-b/inner'), { recursive: true });
  await put('Downloads/zero1/a.txt');
  await put('Downloads/zero2/b.txt');
  await put('Pictures/photo.JPG', 2048);
  await put('Pictures/copy/photo.JPG', 2048);
  await link(path.join(root, 'Pictures/photo.JPG'), path.join(root, 'Pictures/photo-link.JPG'));
  const trash = path.join(env.XDG_DATA_HOME, 'Trash');
  await mkdir(path.join(trash, 'info'), { recursive: true });
  const trashed = [['report.txt', `${root}/work/report.txt`], ['report.2.txt', `${root}/home/report.txt`], ['old-folder', `${root}/old-folder`]];
  for (const [name, from] of trashed) {
    if (name === 'old-folder') await put(path.relative(root, path.join(trash, 'files', name, 'inside.txt')), 100);
    else await put(path.relative(root, path.join(trash, 'files', name)), 30);
    await writeFile(path.join(trash, 'info', name + '.trashinfo'), `[Trash Info]\nPath=${from}\nDeletionDate=2026-01-01T10:00:00\n`);
  }
  await mkdir(path.join(root, '.mozilla/firefox/abcd1234.default-release'), { recursive: true });
  await writeFile(path.join(root, '.mozilla/firefox/profiles.ini'), '[Profile0]\nName=Work\nIsRelative=1\nPath=abcd1234.default-release\n');
  await put('.mozilla/firefox/abcd1234.default-release/cookies.sqlite', 64);
  env.VANTOREL_DPKG_STATUS = path.join(root, 'dpkg-status');
  await writeFile(env.VANTOREL_DPKG_STATUS, 'Package: zsh\nStatus: install ok installed\nVersion: 5.9\nInstalled-Size: 200\n\n');
}

// Every file and folder under `dir` with its size and link count.
async function snapshot(dir) {
  const out = [];
  const walk = async (d) => {
    for (const name of (await readdir(d)).sort()) {
      const p = path.join(d, name);
      const st = await lstat(p);
      // A folder's link count follows its subfolders, which the program's own may add to.
      out.push(`${path.relative(root, p)} ${st.isDirectory() ? 'dir' : `${st.size} ${st.nlink}`}`);
      if (st.isDirectory()) await walk(p);
    }
  };
  await walk(dir);
  return out.filter((line) => !/^(config|cache|run|data\/vantorel|exit-code)\b/.test(line));
}

let before0;

before(async () => {
  program = await openPrivateWindow({
    env: { PATH: '/usr/bin:/bin' },
    settings: { tips_dismissed: true, language: 'en' },
    prepare: async (home) => {
      ({ root, env } = home);
      await makeHome();
      before0 = await snapshot(root);
    },
    scriptMs: 30000,
    booted: `() => !!(window.app && window.app.initTools && window.__treeView && window.I18N)`,
  });
  ({ driver, session } = program);
  // A scanned home, so that the searches of the tree open their dialogs.
  await waitFor('the Scan button to be usable', () => inPage(`() => !document.getElementById('btn-scan').disabled`), 30000);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, root);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to finish', () => inPage(`() => !!(window.__loader && window.__loader.allNodes && window.__loader.allNodes.length > 10) && !window.app.state.isScanning`), 60000);
});

after(() => program?.close());

async function resize(width, height) {
  await session.manage().window().setRect({ width, height });
  await waitFor(`a ${width}×${height} window`, () => inPage(`(w, h) => window.innerWidth <= w && window.innerWidth > w - 40
    && window.innerHeight <= h && window.innerHeight > h - 80`, width, height));
}

async function setLanguage(code, scanText) {
  await inPage(`async (code) => { await window.I18N.setLocale(code); }`, code);
  await waitFor(`the page in ${code}`, () => inPage(`(text) => document.getElementById('btn-scan').textContent.trim() === text`, scanText));
}

// What holds the focus now: the fixed layer around it (the panel's overlay),
// whether every control of that layer a user can reach lies in the window
// or can be scrolled into it: a control in a scrolling list counts where
// its list can bring it, on the axis the list scrolls (and so on for a list
// inside another), so a long list of processes or files lies inside when
// the list itself does.
const FOCUS_STATE = `() => {
  const active = document.activeElement;
  const inMenu = !!(active && active.closest('#tools-menu'));
  let layer = active;
  while (layer && layer !== document.body && getComputedStyle(layer).position !== 'fixed') layer = layer.parentElement;
  if (!layer || layer === document.body) return { active: active ? (active.id || active.className || active.tagName) : null, layer: null, inMenu };
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const reach = (el) => {
    const r = el.getBoundingClientRect();
    const box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    const bring = (from, to, lo, hi) => {
      if (box[from] >= lo - 0.5 && box[to] <= hi + 0.5) return;
      const size = Math.min(box[to] - box[from], hi - lo);
      box[from] = lo;
      box[to] = lo + size;
    };
    for (let p = el.parentElement; p && p !== layer.parentElement; p = p.parentElement) {
      const s = getComputedStyle(p);
      const b = p.getBoundingClientRect();
      if (/(auto|scroll)/.test(s.overflowY) && p.scrollHeight > p.clientHeight + 1) bring('top', 'bottom', b.top, b.bottom);
      if (/(auto|scroll)/.test(s.overflowX) && p.scrollWidth > p.clientWidth + 1) bring('left', 'right', b.left, b.right);
    }
    return box;
  };
  const outside = [];
  const controls = [...layer.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])')].filter(shown);
  for (const el of controls) {
    const box = reach(el);
    if (box.left < -0.5 || box.top < -0.5 || box.right > window.innerWidth + 0.5 || box.bottom > window.innerHeight + 0.5) {
      outside.push((el.id || el.className || el.tagName) + ' ' + JSON.stringify([box.left, box.top, box.right, box.bottom].map(Math.round)));
    }
  }
  if (!layer.dataset.walk) layer.dataset.walk = String(Math.random());
  return { active: active.id || active.className || active.tagName, layer: layer.dataset.walk, layerId: layer.id || layer.className,
    controls: controls.length, outside, inMenu };
}`;

const activeId = () => inPage(`() => { const a = document.activeElement; return a ? (a.id || a.getAttribute('data-action') || a.className) : null; }`);

async function press(key, shift = false) {
  if (shift) {
    // As the keyboard sends it: X gives Shift+Tab as ISO_Left_Tab.
    const [win] = await windowsNamed('Vantorel');
    await xdotool('windowfocus', '--sync', win);
    await xdotool('key', '--clearmodifiers', 'shift+Tab');
    return;
  }
  await (await session.switchTo().activeElement()).sendKeys(key);
}

// Opens the Tools menu by keyboard and runs the entry `action`.
async function openByKeyboard(action) {
  await inPage(`() => document.getElementById('btn-tools').focus()`);
  await press(Key.ARROW_DOWN);
  await waitFor('the menu open with an entry focused', () => inPage(`() => !!document.activeElement.closest('#tools-menu')`));
  for (let i = 0; i < 30; i++) {
    if ((await activeId()) === action) break;
    await press(Key.ARROW_DOWN);
  }
  assert.equal(await activeId(), action, 'the entry is reached by the arrow keys');
  await press(Key.ENTER);
}

async function openByMouse(action) {
  await session.findElement(By.id('btn-tools')).click();
  const item = await waitFor('the entry', async () => {
    const e = await session.findElement(By.css(`#tools-menu .tools-item[data-action="${action}"]`));
    return (await e.isDisplayed()) && e;
  });
  // At the least window size the menu scrolls: the user wheels the entry into sight first.
  await inPage(`(a) => document.querySelector('#tools-menu .tools-item[data-action="' + a + '"]').scrollIntoView({ block: 'nearest' })`, action);
  try {
    await item.click();
  } catch (err) {
    const where = await inPage(`(a) => { const e = document.querySelector('#tools-menu .tools-item[data-action="' + a + '"]'); const r = e.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return JSON.stringify({ r: [r.left, r.top, r.right, r.bottom], hit: hit && (hit.id || hit.className), h: window.innerHeight }); }`, action);
    throw new Error(`${action}: the entry could not be clicked: ${err.name} ${where}`);
  }
}

// The panel that took the focus, once it shows (a loading panel may take a
// moment; the duplicate search's progress card, a dialog of its own, gives
// way to the results).
async function panelOpened(action) {
  return waitFor(`${action}: the focus inside what it opened`, async () => {
    const s = await inPage(FOCUS_STATE);
    return s.layer && !s.inMenu && s.layerId !== 'dup-progress-overlay' && s;
  }, 15000);
}

// Tab and Shift+Tab go round inside the panel, never out of it: a few
// steps from where the focus starts, then past the last control and back
// before the first, where the panel must turn the focus round.
async function tabStaysInside(action, layer) {
  const edge = (which) => inPage(`(w, which) => {
    const layer = document.querySelector('[data-walk="' + w + '"]');
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden' && !el.disabled;
    const all = [...layer.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])')].filter(shown);
    const el = which === 'last' ? all[all.length - 1] : all[0];
    if (el) el.focus();
    return !!el;
  }`, layer, which);
  const steps = [[false, null], [false, null], [false, null], [true, null], [true, null], [false, 'last'], [true, 'first']];
  for (const [i, [shift, from]] of steps.entries()) {
    if (from) await edge(from);
    await press(Key.TAB, shift);
    const s = await inPage(FOCUS_STATE);
    if (process.env.VT_WALK_DEBUG) console.error(action, shift, i, JSON.stringify(s));
    assert.equal(s.layer, layer, `${action}: ${shift ? 'Shift+' : ''}Tab${from ? ' from the ' + from + ' control' : ''} left the panel for ${s.active}`);
  }
}

// Entries that open a panel or a dialog, with what closes it for the mouse walk.
const ENTRIES = [
  ['open-current', '.dlg-buttons button:first-child'],
  ['trash-recovery', '#trash-close, .trash-close'],
  ['find-files', '#ff-cancel'],
  ['empty-folders', '#ef-cancel'],
  ['cleanup-downloads', '.dlc-close'],
  ['smart-tools', '#smart-close'],
  ['browser-tools', '#browser-close'],
  ['apfs-snapshots', '.apfs-header button:last-child'],
  ['duplicates', '#dup-close-results, #dup-cancel-btn'],
  ['app-manager', '.am-close'],
  ['settings', '#settings-close'],
  ['trash', '.dlg-buttons button:first-child'],
  ['ram-optimize', '.mem-close'],
];

for (const [lang, scanText] of [['en', 'Scan'], ['de', 'Scannen']]) {
  for (const [width, height] of [[1280, 780], [900, 500]]) {
    test(`(${lang}, ${width}×${height}) by keyboard: each panel takes the focus, keeps Tab, fits, closes on Escape and gives the focus back`, async () => {
      await setLanguage(lang, scanText);
      await resize(width, height);
      const faults = [];
      for (const [action] of ENTRIES) {
        await openByKeyboard(action);
        const s = await panelOpened(action);
        if (s.outside.length) faults.push(`${action}: outside the window: ${s.outside.join(', ')}`);
        await tabStaysInside(action, s.layer);
        await press(Key.ESCAPE);
        await waitFor(`${action}: closed by Escape, the focus on the Tools button`, async () => ((await activeId()) === 'btn-tools' || (process.env.VT_WALK_DEBUG && console.error('focus on', await activeId())))
          && !(await inPage(`(w) => !!document.querySelector('[data-walk="' + w + '"]') && document.querySelector('[data-walk="' + w + '"]').getClientRects().length > 0`, s.layer)), 5000);
      }
      assert.deepEqual(faults, []);
    });

    test(`(${lang}, ${width}×${height}) by mouse: each panel opens with the focus inside and closes by its button`, async () => {
      await setLanguage(lang, scanText);
      await resize(width, height);
      for (const [action, closeCss] of ENTRIES) {
        await openByMouse(action);
        const s = await panelOpened(action);
        const closer = await waitFor(`${action}: its close button`, async () => {
          for (const e of await session.findElements(By.css(`[data-walk="${s.layer}"] :is(${closeCss})`))) if (await e.isDisplayed()) return e;
          return null;
        });
        await closer.click();
        await waitFor(`${action}: closed`, () => inPage(`(w) => { const l = document.querySelector('[data-walk="' + w + '"]'); return !l || l.getClientRects().length === 0; }`, s.layer), 5000);
      }
    });
  }
}

// The panels that fill a list after they open: where their close button
// shows first is where it stays once the list is filled, so a click as soon
// as it shows lands on it. Emptying the filled list puts the panel back as it
// opened.
const LIST_PANELS = [
  ['ram-optimize', '.mem-close', '#mem-list'],
  ['app-manager', '.am-close', '.am-list'],
  ['trash-recovery', '#trash-close, .trash-close', '#trash-list'],
  ['cleanup-downloads', '.dlc-close', '.dlc-list'],
  ['browser-tools', '#browser-close', '#browser-list'],
];

test('(en, 1280×780) a panel that fills a list keeps its close button where it showed', async () => {
  await setLanguage('en', 'Scan');
  await resize(1280, 780);
  const moved = [];
  for (const [action, closeCss, listCss] of LIST_PANELS) {
    await openByMouse(action);
    const s = await panelOpened(action);
    await waitFor(`${action}: its list filled`, () => inPage(`(w, css) => { const l = document.querySelector('[data-walk="' + w + '"] ' + css); return !!l && l.childElementCount > 0; }`, s.layer, listCss), 15000);
    const where = await inPage(`(w, closeCss, listCss) => {
      const layer = document.querySelector('[data-walk="' + w + '"]');
      const closer = [...layer.querySelectorAll(closeCss)].find((e) => e.getClientRects().length > 0);
      const list = layer.querySelector(listCss);
      const at = () => { const r = closer.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top)]; };
      const filled = at();
      const rows = [...list.childNodes];
      list.replaceChildren();
      const empty = at();
      list.replaceChildren(...rows);
      return { filled, empty };
    }`, s.layer, closeCss, listCss);
    if (String(where.filled) !== String(where.empty)) moved.push(`${action}: ${where.empty} while empty, ${where.filled} when filled`);
    await press(Key.ESCAPE);
    await waitFor(`${action}: closed`, () => inPage(`(w) => { const l = document.querySelector('[data-walk="' + w + '"]'); return !l || l.getClientRects().length === 0; }`, s.layer), 5000);
  }
  assert.deepEqual(moved, []);
});

test('walking every panel changed nothing in the user\'s files', async () => {
  assert.deepEqual(await snapshot(root), before0);
});

// Empty Folders with "only 0-byte files" ticked, in the real window: the
// folders listed are the ones a user expects, and the move takes exactly
// those, with their empty files, and nothing else of Downloads.
test('Empty Folders moves exactly the listed folders, the ones of empty files with their files', async () => {
  await setLanguage('en', 'Scan');
  await resize(1280, 780);
  const downloads = path.join(root, 'Downloads');
  const before1 = await snapshot(downloads);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, downloads);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the Downloads scan', () => inPage(`(p) => !window.app.state.isScanning && !!window.__loader && window.__loader.rootPath === p
    && window.__loader.allNodes.filter(Boolean).some((n) => n.name === 'zero2')`, downloads), 60000);
  // A scan of the Downloads folder offers its clean-up, unfinished downloads included.
  const offered = await waitFor('the clean-up suggestions', () => inPage(`() => {
    const items = [...document.querySelectorAll('#cleanup-overlay .cleanup-item')];
    return items.length ? items.map((r) => r.dataset.file) : null;
  }`));
  for (const name of ['movie.part', 'setup.crdownload', 'old-invoice.pdf']) assert.ok(offered.includes(name), `${name} offered: ${offered}`);
  await session.findElement(By.id('cleanup-close-btn')).click();
  await openByMouse('empty-folders');
  const zero = await waitFor('the option', async () => {
    const e = await session.findElement(By.id('ef-zero'));
    return (await e.isDisplayed()) && e;
  });
  await zero.click();
  await session.findElement(By.id('ef-ok')).click();
  const listed = await waitFor('the listed folders', async () => {
    const rows = await inPage(`() => [...document.querySelectorAll('.empty-folder-item .ef-cb')].map((b) => b.dataset.path)`);
    return rows.length && rows;
  });
  const want = ['empty-a', 'empty-b/inner', 'zero1', 'zero2'].map((d) => path.join(downloads, d));
  assert.deepEqual([...listed].sort(), want);
  await session.findElement(By.css('.ef-delete-btn')).click();
  const asked = await waitFor('the question', async () => {
    const text = await inPage(`() => { const d = [...document.querySelectorAll('.dlg-overlay')].pop(); return d ? d.querySelector('.dlg-body').textContent : null; }`);
    return text;
  });
  assert.match(asked, /4/);
  await session.findElement(By.css('.dlg-overlay .dlg-btn-primary')).click();
  await waitFor('the list to close', async () => !(await inPage(`() => !!document.querySelector('.empty-folder-item')`)));
  const gone = new Set(['empty-a', 'empty-b/inner', 'zero1', 'zero1/a.txt', 'zero2', 'zero2/b.txt'].map((d) => `Downloads/${d}`));
  const after1 = await waitFor('the folders moved', async () => {
    const now = await snapshot(downloads);
    return now.length === before1.length - gone.size && now;
  }, 10000).catch(async () => snapshot(downloads));
  assert.deepEqual(after1, before1.filter((line) => !gone.has(line.split(' ')[0])));
  const trashed = (await readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files'))).sort();
  for (const name of ['empty-a', 'inner', 'zero1', 'zero2']) assert.ok(trashed.includes(name), `${name} in the Trash: ${trashed}`);
  assert.deepEqual((await readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files', 'zero1'))), ['a.txt']);
});
