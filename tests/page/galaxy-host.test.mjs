// The galaxy view's host side: what it hands the view, the script loader
// with its fallback, opening and closing with the mode buttons.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './dom-support.mjs';

const win = installDom(`<!doctype html><html><head></head><body>
  <div id="toolbar"></div>
  <button class="diagram-mode active" data-mode="pie"></button><button class="diagram-mode" data-mode="bar"></button>
  <button class="diagram-mode" data-mode="galaxy"></button>
  <div id="diagram-container"></div><div id="galaxy-container" hidden></div></body></html>`);
after(() => win.close());
const { galaxyInput, loadGalaxyScripts, makeGalaxyHost, GALAXY_FILES } = await import('../../frontend/js/tools/galaxy/galaxy-host.js');
const plain = (v) => JSON.parse(JSON.stringify(v));
const tick = (ms = 0) => new Promise((r) => win.setTimeout(r, ms));

test('the view gets the scanned root as scanPath and the top files at or above the filter', () => {
  win.app = { state: { currentStats: null, currentScanResult: null } };
  assert.equal(galaxyInput(win), null);
  const stats = { total_files: 3, top_files: [{ path: '/r/a', size: 10 }, { path: '/r/b', size: 5 }, { path: '/r/c' }] };
  win.app.state.currentStats = stats;
  win.__loader = { rootPath: '/r' };
  win.__minSizeBytes = 6;
  const [scanData, st, files, dups] = galaxyInput(win);
  assert.equal(scanData.scanPath, '/r');
  assert.equal(st.scanPath, '/r');
  assert.deepEqual(plain(files), [{ path: '/r/a', size: 10 }]);
  assert.equal(st.top_files.length, 3);
  assert.deepEqual(dups, []);
  assert.equal(stats.scanPath, undefined);
  win.app.state.currentScanResult = { stats, scan_id: 4 };
  assert.equal(galaxyInput(win)[0].scan_id, 4);
  delete win.__minSizeBytes;
  assert.equal(galaxyInput(win)[2].length, 3);
});

test('the loader falls back to the single files in order when the bundle fails', async () => {
  delete win.GalaxyView;
  let done = 0;
  loadGalaxyScripts(win, () => { done++; });
  const bundle = [...win.document.head.querySelectorAll('script')].pop();
  assert.equal(bundle.getAttribute('src'), 'galaxyview/bundle.js');
  bundle.onerror();
  const singles = [...win.document.head.querySelectorAll('script')].slice(-GALAXY_FILES.length);
  assert.deepEqual(singles.map((s) => s.getAttribute('src')), GALAXY_FILES);
  assert.ok(singles.every((s) => s.async === false));
  assert.equal(GALAXY_FILES.at(-1), 'galaxyview.js');
  singles.slice(0, -1).forEach((s) => s.onload());
  win.GalaxyView = { GalaxyView: function () {} };
  singles.at(-1).onload();
  assert.equal(done, 1);
  let again = 0;
  loadGalaxyScripts(win, () => { again++; });
  assert.equal(again, 1);
  for (const s of win.document.head.querySelectorAll('script')) s.remove();
});

class FakeView {
  constructor(box) { this.box = box; this.log = []; FakeView.made.push(this); }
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
  win.app = { state: { currentStats: { top_files: [{ path: '/r/a', size: 1 }] } } };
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
