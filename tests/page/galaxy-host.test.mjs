// The galaxy view's host side: what it hands the view, the bundle loader,
// opening and closing with the mode buttons.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';

const win = installDom(`<!doctype html><html><head></head><body>
  <div id="toolbar"></div>
  <button class="diagram-mode active" data-mode="pie"></button><button class="diagram-mode" data-mode="bar"></button>
  <button class="diagram-mode" data-mode="galaxy"></button>
  <div id="diagram-container"></div><div id="galaxy-container" hidden></div></body></html>`);
after(() => win.close());
const { galaxyInput, loadGalaxyScripts, makeGalaxyHost, GALAXY_BUNDLE } = await import('../../frontend/js/tools/galaxy/galaxy-host.js');
const { pageState } = await import('../../frontend/js/lib/page-state.js');
const plain = (v) => JSON.parse(JSON.stringify(v));
const tick = (ms = 0) => new Promise((r) => win.setTimeout(r, ms));

test('the view gets the scanned root as scanPath and the top files at or above the filter', () => {
  const state = pageState(win);
  assert.equal(galaxyInput(win), null);
  const stats = { total_files: 3, top_files: [{ path: '/r/a', size: 10 }, { path: '/r/b', size: 5 }, { path: '/r/c' }] };
  state.currentStats = stats;
  state.views.loader = { rootPath: '/r' };
  state.minSizeBytes = 6;
  const [scanData, st, files, dups] = galaxyInput(win);
  assert.equal(scanData.scanPath, '/r');
  assert.equal(st.scanPath, '/r');
  assert.deepEqual(plain(files), [{ path: '/r/a', size: 10 }]);
  assert.equal(st.top_files.length, 3);
  assert.deepEqual(dups, []);
  assert.equal(stats.scanPath, undefined);
  state.currentScanResult = { stats, scan_id: 4 };
  assert.equal(galaxyInput(win)[0].scan_id, 4);
  state.minSizeBytes = 0;
  assert.equal(galaxyInput(win)[2].length, 3);
});

test('the loader appends the one bundle and reports once it ran, failed or was there already', () => {
  const errors = [];
  const consoleError = console.error;
  console.error = (...a) => errors.push(a.join(' '));
  try {
    const cases = [
      ['loads', (s) => { win.GalaxyView = { GalaxyView: function () {} }; s.onload(); }, []],
      ['fails', (s) => s.onerror(), [`Failed to load galaxy script: ${GALAXY_BUNDLE}`]],
      ['runs without the class', (s) => s.onload(), ['GalaxyView: the bundle ran without the view class']],
    ];
    for (const [name, settle, logged] of cases) {
      delete win.GalaxyView;
      errors.length = 0;
      let done = 0;
      loadGalaxyScripts(win, () => { done++; });
      const scripts = [...win.document.head.querySelectorAll('script')];
      assert.deepEqual(scripts.map((s) => s.getAttribute('src')), ['galaxyview/bundle.js'], name);
      settle(scripts[0]);
      assert.equal(done, 1, name);
      assert.deepEqual(errors, logged, name);
      for (const s of scripts) s.remove();
    }
    // With the class present nothing is loaded again.
    win.GalaxyView = { GalaxyView: function () {} };
    let again = 0;
    loadGalaxyScripts(win, () => { again++; });
    assert.equal(again, 1);
    assert.equal(win.document.head.querySelectorAll('script').length, 0);
  } finally {
    console.error = consoleError;
  }
});

class FakeView {
  constructor(box, options) { this.box = box; this.options = options; this.log = []; FakeView.made.push(this); }
  init() { this.log.push('init'); return this; }
  _resize() { this.log.push('resize'); }
  show() { this.log.push('show'); }
  hide() { this.log.push('hide'); }
  dispose() { this.log.push('dispose'); }
  loadData(...args) { this.log.push(['load', args[0].scanPath, args[2].length]); }
}
FakeView.made = [];

function wireModes(host, diagram) {
  for (const b of win.document.querySelectorAll('.diagram-mode')) {
    b.onclick = () => {
      for (const x of win.document.querySelectorAll('.diagram-mode')) x.classList.toggle('active', x === b);
      if (b.dataset.mode === 'galaxy') host.open(diagram);
      else { host.close(); diagram.mode = b.dataset.mode; }
    };
  }
}
const click = (mode) => win.document.querySelector(`.diagram-mode[data-mode="${mode}"]`).click();

test('opening creates one view, hands the scan over; closing from the view restores the previous mode', async () => {
  FakeView.made = [];
  win.GalaxyView = { GalaxyView: FakeView };
  Object.assign(pageState(win), { currentStats: { top_files: [{ path: '/r/a', size: 1 }] }, currentScanResult: null });
  const host = makeGalaxyHost(win);
  const diagram = { mode: 'bar' };
  wireModes(host, diagram);
  click('bar');
  click('galaxy');
  assert.equal(win.document.getElementById('diagram-container').hidden, true);
  await tick(80);
  const view = host.view;
  assert.deepEqual(plain(view.log), ['init', 'resize', 'resize', 'show', ['load', '/r', 1]]);
  click('galaxy');
  assert.equal(FakeView.made.length, 1);
  assert.deepEqual(plain(view.log.slice(-3)), ['resize', 'show', ['load', '/r', 1]]);
  view.onClose();
  assert.equal(host.view, null);
  assert.deepEqual(plain(view.log.slice(-2)), ['hide', 'dispose']);
  assert.equal(win.document.querySelector('.diagram-mode.active').dataset.mode, 'bar');
  assert.equal(win.document.getElementById('diagram-container').hidden, false);
  assert.equal(win.document.getElementById('galaxy-container').hidden, true);
});

test('a mode chosen while the scripts load wins: no view is shown', async () => {
  FakeView.made = [];
  delete win.GalaxyView;
  const host = makeGalaxyHost(win);
  const diagram = { mode: 'pie' };
  wireModes(host, diagram);
  click('galaxy');
  click('pie');
  const bundle = [...win.document.head.querySelectorAll('script')].pop();
  win.GalaxyView = { GalaxyView: FakeView };
  bundle.onload();
  await tick(80);
  assert.equal(FakeView.made.length, 0);
  assert.equal(host.view, null);
  assert.equal(win.document.getElementById('diagram-container').hidden, false);
});

test('the host hands what leaves the tree to the open view, from the node store it was given', async () => {
  FakeView.made = [];
  win.GalaxyView = { GalaxyView: FakeView };
  FakeView.prototype.dropPaths = function (paths) { this.log.push(['drop', ...paths]); };
  win.app = { state: { currentStats: { top_files: [{ path: '/r/a', size: 1 }] } } };
  const listeners = [];
  const removals = { onRemoved: (fn) => { listeners.push(fn); return () => {}; } };
  const host = makeGalaxyHost(win, { removals });
  assert.equal(listeners.length, 1, 'the host listens to the store it was handed');
  // No view yet: nothing to tell, nothing fails.
  listeners[0]({ paths: ['/r/x'], indices: [3] });
  wireModes(host, { mode: 'pie' });
  click('galaxy');
  await tick(80);
  listeners[0]({ paths: ['/r/a'], indices: [1] });
  assert.deepEqual(plain(host.view.log.at(-1)), ['drop', '/r/a']);
  host.close();
  delete FakeView.prototype.dropPaths;
});

// The view reads nothing of the page's globals: the host hands it, in one
// object, the page's translator and language, the back end of its window,
// the page's toasts and message dialog, and the page's deletion.
test('the host hands the view the page\'s services, each reaching what the page has', async () => {
  FakeView.made = [];
  win.GalaxyView = { GalaxyView: FakeView };
  const { setTranslator } = await import('../../frontend/js/lib/tr.js');
  const { setServices } = await import('../../frontend/js/lib/page-state.js');
  const shown = [];
  setServices(win, { showToast: (text, kind) => shown.push(['toast', text, kind]), alertDialog: (text) => shown.push(['alert', text]) });
  setTranslator((key) => ({ 'galaxy.demo': 'Demo-Galaxie' })[key] ?? key);
  const sent = [];
  win.__VANTOREL__ = { invoke: async (cmd, args) => { sent.push([cmd, args]); return ['row']; } };
  const moved = [];
  const moveToTrash = async (path) => { moved.push(path); return { success: true }; };
  Object.assign(pageState(win), { currentStats: { top_files: [] }, currentScanResult: null });
  const host = makeGalaxyHost(win, { moveToTrash });
  wireModes(host, { mode: 'pie' });
  click('galaxy');
  await tick(80);
  try {
    const [view] = FakeView.made;
    assert.equal(view.box, win.document.getElementById('galaxy-container'));
    const { services } = view.options;
    assert.deepEqual(Object.keys(services).sort(), ['alert', 'invoke', 'language', 'moveToTrash', 'open', 'toast', 'translate']);
    assert.equal(services.translate('galaxy.demo'), 'Demo-Galaxie');
    assert.equal(services.translate('galaxy.none'), 'galaxy.none');
    assert.equal(services.language(), 'en');
    assert.deepEqual(await services.invoke('search_tree', { query: 'a' }), ['row']);
    assert.deepEqual(sent, [['search_tree', { query: 'a' }]]);
    services.toast('Opened', 'success');
    services.alert('Info');
    assert.deepEqual(shown, [['toast', 'Opened', 'success'], ['alert', 'Info']]);
    assert.deepEqual(await services.moveToTrash('/r/a'), { success: true });
    assert.deepEqual(moved, ['/r/a']);
  } finally {
    host.close();
    setTranslator(null);
    delete win.__VANTOREL__;
  }
});
