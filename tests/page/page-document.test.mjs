// The entry document: the fixed ids other modules look up, the Tools menu,
// the translation keys in the markup, and the stuck-warning inline script.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { pageTables } from './translator-support.mjs';
import { HOST_GLOBAL, READY_EVENT } from '../../frontend/js/host/host.js';

const FIXED_IDS = `toolbar main-layout left-column welcome-placeholder tree-panel h-splitter diagram-panel
  progress-overlay tip-overlay settings-overlay about-overlay ram-bar ram-detail-panel
  drive-selector btn-drive drive-selected drive-menu scan-path btn-fav fav-menu btn-browse btn-scan btn-rescan
  btn-cancel btn-tools tools-menu btn-export btn-lang lang-menu lang-filter lang-list btn-theme
  welcome-onboarding welcome-star-rating welcome-close start-page welcome-volumes start-history welcome-scan-btn
  welcome-browse-btn welcome-downloads-btn welcome-about-btn
  node-count type-filters tree-filter min-size-filter tree-container tree-breadcrumb tree-header tree-scroll
  tree-viewport tree-status diagram-header diagram-title theme-hint diagram-labels zoom-label diagram-container
  galaxy-container v-splitter detail-panel stats-content stat-files stat-dirs stat-size stat-time
  selection-content sel-name sel-size sel-files sel-type tf-splitter topfiles-card topfiles-container
  topfiles-table topfiles-body
  progress-status progress-path progress-files progress-dirs progress-speed-val progress-elapsed-val
  progress-eta-val progress-dir progress-pct-text progress-pct-bar speed-chart progress-raw progress-engine
  progress-cancel tip-dont-show tip-close
  settings-default-path settings-scan-timeout settings-scan-timeout-help settings-theme settings-language
  settings-presets settings-terminal settings-diagram settings-accent settings-confirm-delete settings-disable-tray
  settings-autostart settings-follow-symlinks settings-sched-enabled settings-sched-freq settings-sched-path
  settings-sched-last settings-close settings-save
  btn-about-close-x about-logo-img about-brand-name about-tab-about about-tab-changelog about-tab-credits
  about-update-check btn-about-close
  ram-app-fill ram-app-text ram-sys-fill ram-sys-text btn-ram-detail btn-ram-detail-close ram-detail-app
  ram-detail-sys-used ram-detail-sys-free ram-detail-sys-total ram-detail-app-pct ram-detail-sys-pct`.split(/\s+/);

const TOOLS = ['exit', 'open-current', 'scan-downloads', 'scan-trash', 'find-files', 'empty-folders',
  'cleanup-downloads', 'smart-tools', 'browser-tools', 'apfs-snapshots', 'duplicates', 'export-html', 'settings',
  'reset-view', 'clear-scan', 'trash', 'ram-optimize'];

test('the document holds every fixed id exactly once', () => {
  const w = installDom();
  const missing = FIXED_IDS.filter((id) => w.document.querySelectorAll('#' + id).length !== 1);
  assert.deepEqual(missing, []);
  const all = [...w.document.querySelectorAll('[id]')].map((e) => e.id);
  assert.equal(new Set(all).size, all.length, 'duplicate ids');
});

test('controls start in their documented state', () => {
  const d = installDom().document;
  for (const id of ['btn-rescan', 'btn-cancel', 'btn-export']) assert.equal(d.getElementById(id).disabled, true, id);
  assert.ok([...d.querySelectorAll('.sel-action')].every((b) => b.disabled));
  assert.equal(d.querySelectorAll('.sel-action').length, 5);
  assert.equal(d.querySelector('.diagram-mode.active').dataset.mode, 'pie');
  assert.equal(d.querySelector('.zoom-btn.active').dataset.zoom, '1');
  assert.equal(d.querySelector('.type-filter.active').dataset.ext, 'all');
  assert.equal(d.getElementById('tip-overlay').style.display, 'none');
  assert.equal(d.getElementById('settings-overlay').style.display, 'none');
  assert.equal(d.getElementById('settings-scan-timeout').value, '120');
  assert.equal(d.getElementById('settings-accent').value, '#58a6ff');
  assert.equal(d.getElementById('settings-confirm-delete').checked, true);
  assert.equal(d.documentElement.lang, 'en');
  assert.equal(d.querySelector('.status-bar').id, 'tree-status');
  assert.equal(d.querySelector('.status-bar').textContent, 'Ready');
});

// The progress card may show before the scan flow has written it (a scan
// that starts with the program): its figures start as the flow resets them,
// so nothing changes under the user's eyes at the first write.
test('the progress card starts with the figures a new scan resets it to', async () => {
  const w = installDom();
  const d = w.document;
  const ids = ['progress-files', 'progress-dirs', 'progress-speed-val', 'progress-elapsed-val', 'progress-eta-val', 'progress-dir'];
  const texts = () => ids.map((id) => [id, d.getElementById(id).textContent]);
  const before = texts();
  const { resetProgressCard } = await import('../../frontend/js/scan/scan-ui.js');
  resetProgressCard(w, '/home');
  assert.deepEqual(before, texts());
});

test('the Tools menu lists its 17 actions with separators after the first and the eleventh', () => {
  const d = installDom().document;
  const items = [...d.querySelectorAll('#tools-menu > *')];
  const actions = items.filter((e) => e.classList.contains('tools-item')).map((e) => e.dataset.action);
  assert.deepEqual(actions, TOOLS);
  const seps = items.map((e, i) => (e.classList.contains('tools-sep') ? i : -1)).filter((i) => i >= 0);
  assert.deepEqual(seps, [1, 12]);
  assert.ok(items.filter((e) => e.classList.contains('tools-item')).every((e) => e.tabIndex === 0));
});

test('every translation key in the markup exists in every language table', () => {
  const w = installDom();
  const tables = pageTables();
  // data-key: an option with a glyph, labelled by the settings dialog.
  const attrs = ['data-i18n', 'data-i18n-title', 'data-i18n-placeholder', 'data-i18n-aria-label', 'data-key'];
  const missing = [];
  let seen = 0;
  for (const a of attrs) {
    for (const el of w.document.querySelectorAll('[' + a + ']')) {
      seen += 1;
      for (const [code, table] of Object.entries(tables)) {
        if (!(el.getAttribute(a) in table)) missing.push(code + ': ' + el.getAttribute(a));
      }
    }
  }
  assert.ok(seen > 10, 'the scan finds the labelled elements');
  assert.deepEqual(missing, []);
});

test('a collapsible card header keeps its arrow beside the title key', () => {
  const d = installDom().document;
  for (const header of d.querySelectorAll('.collapsible .card-header')) {
    assert.ok(header.querySelector('[data-i18n]'));
    assert.equal(header.querySelector('.collapse-arrow').textContent, '▼');
    assert.equal(header.hasAttribute('data-i18n'), false, 're-labelling the header itself would drop the arrow');
  }
});

// The inline script runs with a hand-driven timer so the 12 s pass at once.
function runStuckScript({ bridge, statusText, readyBeforeTimer }) {
  const w = installDom();
  const scripts = [...w.document.querySelectorAll('script:not([src])')];
  assert.equal(scripts.length, 1, 'one inline script');
  let fire = null;
  let cleared = false;
  w.setTimeout = (fn, ms) => { assert.equal(ms, 12000); fire = fn; return 1; };
  w.clearTimeout = () => { cleared = true; };
  if (bridge) w[HOST_GLOBAL] = bridge;
  w.document.querySelector('.status-bar').textContent = statusText;
  w.eval(scripts[0].textContent);
  if (readyBeforeTimer) w.dispatchEvent(new w.Event(READY_EVENT));
  if (!cleared && fire) fire();
  return w.document.querySelector('.status-bar');
}

test('the stuck warning shows only when the bridge never came and the line still reads Ready', () => {
  const cases = [
    [{ bridge: null, statusText: 'Ready' }, 'App is stuck - check console for errors'],
    [{ bridge: null, statusText: 'Connecting…' }, 'Connecting…'],
    [{ bridge: { invoke() {} }, statusText: 'Ready' }, 'Ready'],
    [{ bridge: null, statusText: 'Ready', readyBeforeTimer: true }, 'Ready'],
  ];
  for (const [input, expected] of cases) {
    const bar = runStuckScript(input);
    assert.equal(bar.textContent, expected, JSON.stringify(input));
    if (expected.startsWith('App is stuck')) assert.equal(bar.style.color, 'rgb(248, 81, 73)');
  }
});

// Every language's table and the page scripts' sources.
async function tablesAndScripts() {
  const { readdirSync, readFileSync } = await import('node:fs');
  const dir = new URL('../../frontend/js/', import.meta.url);
  const files = readdirSync(dir, { recursive: true }).filter((f) => f.endsWith('.js'));
  const scripts = files.map((file) => [file, readFileSync(new URL(file, dir), 'utf8')]);
  return { tables: pageTables(), scripts };
}

test('every translation key the page scripts look up exists in every language table', async () => {
  const { tables, scripts } = await tablesAndScripts();
  const lookup = /\b(?:t|tr|__)\((?:win,\s*)?'([a-z0-9_]+\.[a-z0-9_.]+)'/g;
  const missing = [];
  let seen = 0;
  for (const [file, text] of scripts) {
    for (const [, k] of text.matchAll(lookup)) {
      seen += 1;
      for (const [code, table] of Object.entries(tables)) if (!(k in table)) missing.push(`${file} ${code}: ${k}`);
    }
  }
  assert.ok(seen > 10, 'the scan finds the lookups');
  assert.deepEqual(missing, []);
});

// Keys also travel in tables and attributes ("action.explorer" in a menu
// list, a preset's data-i18n) before a lookup sees them: every quoted text
// shaped like a key of one of the English groups must be a key.
test('every key-shaped text in the page scripts names a text of every language', async () => {
  const { tables, scripts } = await tablesAndScripts();
  const groups = new Set(Object.keys(tables.en).map((k) => k.split('.')[0]));
  const literal = /(['"`])([a-z][a-z0-9_]*\.[a-z0-9_.]*[a-z0-9_])\1/g;
  const missing = [];
  let seen = 0;
  for (const [file, text] of scripts) {
    for (const [, , k] of text.matchAll(literal)) {
      if (!groups.has(k.split('.')[0])) continue;
      seen += 1;
      for (const [code, table] of Object.entries(tables)) if (!(k in table)) missing.push(`${file} ${code}: ${k}`);
    }
  }
  assert.ok(seen > 100, 'the scan finds the keys');
  assert.deepEqual(missing, []);
});

test('the document runs the English table, then the application script, both after parsing', () => {
  const w = installDom();
  const scripts = [...w.document.querySelectorAll('script[src]')].map((s) => [s.getAttribute('src'), s.defer]);
  assert.deepEqual(scripts, [['i18n/en.js', true], ['core.bundle.js', true]]);
});
