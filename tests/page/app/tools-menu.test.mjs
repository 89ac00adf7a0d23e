// The Tools menu in the real page: a menu opened with the mouse closes on
// Escape wherever the focus is, and the focus goes back to its button.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key } from '../document-support.mjs';
import { translateThroughWindow } from '../translator-support.mjs';

// This file's fakes of window.t / window.__ are the page's translator.
translateThroughWindow();

const w = installDom();
const { initTools } = await import('../../../frontend/js/app/tools-menu.js');
// The boot hands the menu the app's operations.
const app = {};
initTools(w, { app, views: {} });
const $ = (id) => w.document.getElementById(id);

test('Escape closes the Tools menu however it was opened', () => {
  for (const [how, open, focus] of [
    ['mouse', () => $('btn-tools').click(), () => $('btn-tools')],
    ['keyboard', () => key(w, $('btn-tools'), 'ArrowDown'), () => w.document.activeElement],
  ]) {
    $('btn-tools').focus();
    open();
    assert.ok($('tools-menu').classList.contains('active'), how + ': open');
    const ev = key(w, focus(), 'Escape');
    assert.ok(!$('tools-menu').classList.contains('active'), how + ': closed');
    assert.equal(w.document.activeElement, $('btn-tools'), how + ': focus back on the button');
    assert.ok(ev.defaultPrevented, how);
  }
  // A closed menu leaves Escape to others.
  assert.equal(key(w, $('btn-tools'), 'Escape').defaultPrevented, false);
});

test('an open menu takes the height the window has: down to the memory bar, else to the window\'s foot', async () => {
  const { fitMenu } = await import('../../../frontend/js/app/tools-menu.js');
  const menu = $('tools-menu');
  const bar = $('ram-bar') || w.document.body.appendChild(Object.assign(w.document.createElement('div'), { id: 'ram-bar' }));
  const rect = (top, bottom) => ({ top, bottom, left: 1300, right: 1500, width: 200, height: bottom - top });
  menu.getBoundingClientRect = () => rect(70, 630);
  menu.classList.add('active');
  Object.defineProperty(w, 'innerHeight', { value: 650, configurable: true });
  try {
    // A menu drawn 560 px high (the height of its entries or a cap of the
    // style sheet) gets the whole room below its top: it scrolls only when
    // the window is shorter than its entries.
    for (const [shown, height, maxHeight] of [[true, 650, '550px'], [false, 650, '572px'], [false, 780, '702px'], [true, 780, '680px']]) {
      Object.defineProperty(w, 'innerHeight', { value: height, configurable: true });
      const barRect = rect(height - 22, height);
      bar.getClientRects = () => (shown ? [barRect] : []);
      bar.getBoundingClientRect = () => (shown ? barRect : rect(0, 0));
      fitMenu(w, menu);
      assert.equal(menu.style.maxHeight, maxHeight, `window ${height} px, memory bar shown: ${shown}`);
    }
  } finally {
    menu.classList.remove('active');
  }
});

// An entry chosen by keyboard opens its panel with the focus on the Tools
// button, not on the entry the closing menu hides: the panel gives the
// focus back there when it closes.
test('a panel opened from an entry by keyboard gives the focus back to the Tools button', async () => {
  const { holdFocus } = await import('../../../frontend/js/ui/dialogs.js');
  let release = null;
  Object.assign(app, { openMemoryPanel: () => {
    const panel = w.document.body.appendChild(w.document.createElement('div'));
    panel.innerHTML = '<button>a</button><button>b</button>';
    release = holdFocus(panel, { win: w });
  } });
  $('btn-tools').focus();
  key(w, $('btn-tools'), 'ArrowDown');
  const entry = w.document.querySelector('.tools-item[data-action="ram-optimize"]');
  entry.focus();
  key(w, entry, 'Enter');
  await new Promise((r) => setTimeout(r, 0));
  assert.ok(release, 'the panel opened');
  assert.equal(w.document.activeElement.textContent, 'a', 'the panel took the focus');
  release();
  assert.equal(w.document.activeElement, $('btn-tools'));
});

// "Open current folder" asks in the page's language, the path as it stands.
test('opening the current folder asks with its path and size in the page\'s language', async () => {
  const { fakeHost, flush } = await import('../document-support.mjs');
  const { englishFor, pageTable } = await import('../translator-support.mjs');
  const { setServices } = await import('../../../frontend/js/lib/page-state.js');
  const page = installDom();
  fakeHost(page, { get_dir_stats: { total_bytes: 2048 } });
  const asked = [];
  setServices(page, { confirmDialog: async (text) => { asked.push(text); return true; }, showToast: () => {} });
  const scanPath = page.document.getElementById('scan-path');
  const btnScan = page.document.getElementById('btn-scan');
  let scans = 0;
  btnScan.click = () => { scans += 1; };
  initTools(page, { app: {}, views: {}, scanPath, btnScan });
  const item = page.document.querySelector('#tools-menu [data-action="open-current"]');
  scanPath.value = '/home/u/a$&b';
  for (const [translate, expected] of [
    [englishFor('tools.open_current_confirm'), 'Open this folder?\n\n/home/u/a$&b\nSize: 2.00 KB'],
    [(k) => pageTable('de')[k] ?? k, 'Diesen Ordner öffnen?\n\n/home/u/a$&b\nGröße: 2.00 KB'],
  ]) {
    page.t = translate;
    item.click();
    await flush();
    assert.equal(asked.pop(), expected);
  }
  assert.equal(scans, 2, 'a yes scans the folder');
});

// The entries as the menu shows them: each glyph, a blank, its label, in
// the menu's order; the button says it opens a menu.
test('the Tools menu shows its 19 entries with their glyphs, a blank before each label', () => {
  const want = [
    ['exit', '🚪'], ['open-current', '📍'], ['scan-downloads', '📥'], ['scan-trash', '🗑️'], ['trash-recovery', '🗑️'],
    ['find-files', '🔎'], ['empty-folders', '📂'], ['cleanup-downloads', '🧹'], ['smart-tools', '🛡️'], ['browser-tools', '🧹'],
    ['apfs-snapshots', '💾'], ['duplicates', '🔍'], ['app-manager', '📦'], ['export-html', '📄'], ['settings', '⚙️'],
    ['reset-view', '🔄'], ['clear-scan', '🗑️'], ['trash', '🗑️'], ['ram-optimize', '🧹'],
  ];
  const entries = [...w.document.querySelectorAll('#tools-menu .tools-item')];
  assert.deepEqual(entries.map((e) => e.dataset.action), want.map(([a]) => a));
  for (const [i, [action, glyph]] of want.entries()) {
    const label = entries[i].querySelector('[data-i18n]');
    assert.equal(entries[i].textContent, glyph + ' ' + label.textContent, action);
  }
  assert.equal($('btn-tools').getAttribute('aria-haspopup'), 'menu');
  assert.ok($('btn-tools').textContent.trim().startsWith('🔧 '), $('btn-tools').textContent);
});

// A glyph no installed font has draws nothing: each entry's glyph must be in
// the fonts fontconfig lists (the window's). Variation selectors only pick
// the emoji form of the glyph before them.
test('every Tools entry\'s glyph is in an installed font', async (t) => {
  const { execFileSync } = await import('node:child_process');
  try { execFileSync('fc-list', ['--version']); } catch { return t.skip('fontconfig\'s fc-list is not installed'); }
  const inFonts = (cp) => execFileSync('fc-list', [':charset=' + cp.toString(16)], { encoding: 'utf8' }).trim() !== '';
  const missing = [];
  for (const glyph of w.document.querySelectorAll('#tools-menu .tools-item .tools-glyph')) {
    for (const ch of glyph.textContent) {
      const cp = ch.codePointAt(0);
      if (cp === 0xfe0f || cp === 0xfe0e) continue;
      if (!inFonts(cp)) missing.push(glyph.closest('.tools-item').dataset.action + ' U+' + cp.toString(16).toUpperCase());
    }
  }
  assert.deepEqual(missing, [], 'glyphs no installed font has');
});
