// End to end: every Tools entry that opens a panel or a dialog, as a new user
// meets it in the real window, in English and German, at a common window
// size and at the least one, by keyboard and by mouse. Each one takes the
// focus when it opens, keeps Tab inside, lies wholly in the window, closes on
// Escape and gives the focus back to the Tools button; and walking them all
// changes nothing in the user's files.
// Runs with the release program only: a walk of the page, whose calls to
// the back end and the shell the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, truncate, utimes, link, readdir, lstat, rm, readFile, access } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, xdotool, windowOf, openPrivateWindow, resizeWindow, setPageLanguage } from './harness.mjs';

const DAY = 86400;

let env;
let root;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const resize = (width, height) => resizeWindow(session, width, height);
const setLanguage = (code, scanText) => setPageLanguage(session, code, scanText);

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
    const win = await windowOf(program);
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
  // The user clicks Tools once it shows uncovered: a panel that is closing
  // (its backdrop fading) or a toast may still lie over it for a moment.
  await waitFor('the Tools button uncovered', () => inPage(`() => { const b = document.getElementById('btn-tools');
    const r = b.getBoundingClientRect(); const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit && b.contains(hit) ? true : 'covered by ' + (hit ? hit.id || hit.className : 'nothing'); }`)
    .then((v) => (v === true ? true : Promise.reject(new Error(v)))));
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

// Marks the toasts shown now as seen; newToast() then gives the text of the
// first toast shown after, once there is one (toasts come and go).
const markToasts = () => inPage(`() => { for (const t of document.querySelectorAll('.toast-message')) t.dataset.seen = '1'; }`);
const newToast = (pattern = '') => inPage(`(p) => { const t = [...document.querySelectorAll('.toast-message:not([data-seen])')]
  .find((e) => new RegExp(p).test(e.textContent)); return t ? t.textContent : null; }`, pattern);

// The desktop's download folder for the rest of the walk: `line` is the
// XDG_DOWNLOAD_DIR value as bytes (a Buffer), or null for none set.
async function setDownloadFolder(line) {
  const file = path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs');
  if (line === null) await rm(file, { force: true });
  else await writeFile(file, Buffer.concat([Buffer.from('XDG_DOWNLOAD_DIR="'), line, Buffer.from('"\n')]));
}

// A Downloads folder whose name is not UTF-8: the quick HTML report of the
// Tools menu is saved there under its own name, the toast says so, and no
// temporary part file stays behind.
test('Export HTML Report saves into a Downloads folder whose name is not UTF-8', async () => {
  await setLanguage('en', 'Scan');
  await resize(1280, 780);
  const name = Buffer.from('T\xe9l\xfd', 'latin1');
  const folder = Buffer.concat([Buffer.from(root + '/'), name]);
  await mkdir(folder);
  await setDownloadFolder(Buffer.concat([Buffer.from('$HOME/'), name]));
  try {
    await markToasts();
    await openByMouse('export-html');
    const said = await waitFor('the toast about the report', () => newToast('vantorel-report-|Export failed'), 30000);
    const names = (await readdir(folder, { encoding: 'buffer' })).map((n) => n.toString('latin1'));
    assert.deepEqual(names.filter((n) => n.endsWith('.part')), [], `no part file left: ${names}`);
    assert.equal(names.filter((n) => /^vantorel-report-\d+\.html$/.test(n)).length, 1, `the report saved there: ${names}`);
    assert.match(said, /^Saved to .*vantorel-report-\d+\.html$/);
    const html = await readFile(Buffer.concat([folder, Buffer.from('/' + names.find((n) => n.endsWith('.html')))]), 'utf8');
    assert.ok(html.startsWith('<!DOCTYPE html>'), html.slice(0, 40));
  } finally {
    await setDownloadFolder(null);
  }
});

// The Trash inside the searched folder (this home's data folder holds it):
// the copies the program put in the Trash are no duplicates of the files
// left, so a duplicate search of the home never keeps the Trash's copy and
// moves the live one.
test('a duplicate search of a home holding the Trash keeps the live copies', async () => {
  await setLanguage('en', 'Scan');
  await resize(1280, 780);
  const live = [];
  for (let i = 0; i < 3; i++) {
    const content = `twin ${i} `.repeat(900 + i);
    for (const dir of ['twins', 'twins/old']) {
      await mkdir(path.join(root, dir), { recursive: true });
      await writeFile(path.join(root, dir, `t${i}.bin`), content);
    }
    live.push(path.join(root, 'twins', `t${i}.bin`));
  }
  // One copy of each to the Trash, by the program.
  for (let i = 0; i < 3; i++) {
    const reply = await inPage(`(p) => window.__VANTOREL__.invoke('delete_path', { path: p })`, path.join(root, 'twins/old', `t${i}.bin`));
    assert.notEqual(reply && reply.success, false, JSON.stringify(reply));
  }
  const trash = path.join(env.XDG_DATA_HOME, 'Trash');
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, root);
  await openByMouse('duplicates');
  try {
    await waitFor('the duplicate results', () => inPage(`() => { const e = document.getElementById('dup-results-panel'); return !!e && e.style.display !== 'none' && e.style.display !== ''; }`), 60000);
    const listed = await inPage(`() => [...document.querySelectorAll('#dup-groups-list .dup-path')].map((e) => e.textContent)`);
    assert.deepEqual(listed.filter((p) => p.startsWith(trash + '/')), [], 'no copy in the Trash is listed');
    if (await inPage(`() => document.querySelectorAll('#dup-groups-list .dup-file-check:checked').length > 0`)) {
      await session.findElement(By.id('dup-delete-btn')).click();
      await waitFor('the one question', () => inPage(`() => !!document.querySelector('.dlg-overlay .dlg-btn-primary')`));
      await session.findElement(By.css('.dlg-overlay .dlg-btn-primary')).click();
      await waitFor('the end of the moves', () => inPage(`() => /^(✅|⚠)/.test((document.getElementById('dup-move-result') || {}).textContent || '')`), 30000);
    }
    for (const file of live) await access(file);
  } finally {
    await inPage(`() => document.getElementById('dup-close-results')?.click()`);
    await waitFor('the duplicate results closed', () => inPage(`() => { const e = document.getElementById('dup-results-panel'); return !e || e.style.display === 'none' || e.style.display === ''; }`));
  }
});

// The start page's Scan Downloads takes the Tools menu's road: with no
// Downloads folder (the desktop names the home folder, or the folder it
// names is missing) it says so and scans nothing, not the scan box's folder.
test('the start page\'s Scan Downloads without a Downloads folder says so and scans nothing', async () => {
  await setLanguage('en', 'Scan');
  await resize(1280, 780);
  await openByMouse('clear-scan');
  await waitFor('the start page', () => inPage(`() => { const b = document.getElementById('welcome-downloads-btn'); return !!b && b.getClientRects().length > 0; }`));
  await inPage(`() => { window.__scanClicks = 0; document.getElementById('btn-scan').addEventListener('click', () => { window.__scanClicks += 1; }, true); }`);
  const cases = [
    ['$HOME', /^There is no Downloads folder: your desktop's download folder is set to your home folder/],
    ['$HOME/Nowhere', /^There is no Downloads folder: the folder your desktop names for downloads does not exist\.$/],
  ];
  try {
    for (const [value, said] of cases) {
      await setDownloadFolder(Buffer.from(value));
      await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, path.join(root, 'Pictures'));
      await markToasts();
      await session.findElement(By.id('welcome-downloads-btn')).click();
      const text = await waitFor(`${value}: the toast`, () => newToast());
      assert.match(text, said, value);
      assert.equal(await inPage(`() => window.__scanClicks`), 0, `${value}: nothing scanned`);
      assert.equal(await inPage(`() => document.getElementById('scan-path').value`), path.join(root, 'Pictures'), value);
    }
  } finally {
    await setDownloadFolder(null);
  }
});

// The Trash Recovery panel at the least window size, in German (the longer
// labels): its actions wrap among themselves, Close stays at the end of the
// first row; with an empty Trash the actions that need an item are off.
test('(de, 900×500) Trash Recovery keeps Close on its row; an empty Trash leaves the actions off', async () => {
  await setLanguage('de', 'Scannen');
  await resize(900, 500);
  await inPage(`() => window.__VANTOREL__.invoke('empty_trash', {})`);
  await openByMouse('trash-recovery');
  try {
    await waitFor('the empty listing', () => inPage(`() => !!document.querySelector('#trash-list .trash-empty')`), 15000);
    const where = await inPage(`() => {
      const top = (id) => Math.round(document.getElementById(id).getBoundingClientRect().top);
      const off = ['trash-select-all', 'trash-restore-all', 'trash-restore-selected', 'trash-delete-selected']
        .filter((id) => document.getElementById(id).disabled);
      return { close: top('trash-close'), first: top('trash-select-all'), off, closeOff: document.getElementById('trash-close').disabled };
    }`);
    assert.equal(where.close, where.first, 'Close on the first row of buttons');
    assert.deepEqual(where.off, ['trash-select-all', 'trash-restore-all', 'trash-restore-selected', 'trash-delete-selected']);
    assert.equal(where.closeOff, false);
  } finally {
    await inPage(`() => document.getElementById('trash-close')?.click()`);
    await setLanguage('en', 'Scan');
  }
});
