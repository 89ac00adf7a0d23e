import { pageState } from '../../frontend/js/lib/page-state.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { fakeHost, deferred } from './host-support.mjs';
import { translateThroughWindow, servicesThroughWindow, englishFor } from './translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const HTML = `<!doctype html><html><body>
<input id="scan-path"><button id="btn-browse"></button><button id="btn-scan"></button>
<button id="btn-rescan" disabled></button><button id="btn-cancel" disabled></button><button id="btn-export" disabled></button>
<input type="checkbox" id="chk-follow-symlinks">
<div id="progress-overlay"><span id="progress-status"></span><span id="progress-path"></span><span id="progress-files"></span>
<span id="progress-dirs"></span><span id="progress-speed-val"></span><span id="progress-elapsed-val"></span><span id="progress-eta-val"></span>
<span id="progress-dir"></span><span id="progress-pct-text"></span><div id="progress-pct-bar"></div><canvas id="speed-chart"></canvas>
<div id="progress-raw" hidden></div><div id="progress-engine"></div><button id="progress-cancel"></button><div id="scan-errors"></div></div>
<div id="tree-panel"><div class="panel-header"></div><span id="node-count"></span><div id="tree-scroll"></div>
<div id="tree-status" class="status-bar">Ready</div></div></body></html>`;

installDom(HTML);
const P = await import('../../frontend/js/scan/progress.js');
const { ChunkLoader } = await import('../../frontend/js/tree/chunk-loader.js');
const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
const { followLocale } = await import('../../frontend/js/ui/status-line.js');
const { initScan, SHORT_SCAN_GRACE_MS } = await import('../../frontend/js/scan/scan-flow.js');
const { scanTimeoutSeconds } = await import('../../frontend/js/host/settings-store.js');
const { showLaunchScan } = await import('../../frontend/js/app/launch-scan.js');
const { publishScanPathArg } = await import('../../frontend/js/app/publish.js');

test('scan box texts', () => {
  const cases = [
    ['  "C:\\Data"  ', { path: 'C:\\Data', queue: [] }],
    ['C:\\A; ;D:\\B;E:\\C', { path: 'C:\\A', queue: ['D:\\B', 'E:\\C'] }],
    [" '/home/u' ", { path: '/home/u', queue: [] }],
    ['  ;  ', { path: '', queue: [] }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(P.parseScanPaths(text), expected, text);
});

test('progress arithmetic', () => {
  assert.equal(P.percentDone(2500, 0, 3), 10);
  assert.equal(P.percentDone(9000, 1000, 600), 70);
  assert.equal(P.percentDone(0, 0, 1), 1);
  assert.equal(P.percentDone(10 ** 7, 0, 10 ** 5), 95);
  assert.equal(P.etaText(P.remainingSecs(2000, 500, 10, 200)), '00:02');
  assert.equal(P.etaText(P.remainingSecs(1, 10 ** 9, 10, 1)), '600:00');
  assert.equal(P.remainingSecs(2000, 500, 5, 200), null);
  assert.deepEqual(P.speedText(0, 0, 5), { text: '—', colour: '#8b949e' });
  assert.deepEqual(P.speedText(150 * 1048576, 1, 5), { text: '150.0 MB/s', colour: '#3fb950' });
  assert.deepEqual(P.speedText(5 * 1048576, 1, 5), { text: '5.00 MB/s', colour: '#8b949e' });
  assert.equal(P.clockText(125), '02:05');
  assert.equal(P.smoothRate(0, 100, 10), 10);
  assert.equal(P.smoothRate(10, 200, 10), 12);
  const cases = [[120, 240], [3000, 3600], [30, 120]];
  for (const [t, expected] of cases) assert.equal(P.retryTimeoutSecs(t), expected);
  const settings = [[3601, 120], [-1, 120], [2.5, 120], ['120', 120], [0, 0], [300, 300]];
  for (const [v, expected] of settings) assert.equal(P.timeoutFromSetting(v), expected, String(v));
});

test('error texts, terminations and the volume of a path', () => {
  // Lines as the back end writes them on Linux.
  const denied = 'openat: directory /srv/a: b: Permission denied (os error 13)';
  const notPermitted = 'getdents64: directory /srv/x: Operation not permitted (os error 1)';
  const eio = 'getdents64: directory /srv/x: Input/output error (os error 5)';
  const tooLong = 'openat: directory /srv/x: File name too long (os error 36)';
  const cases = [
    ['Access denied: /root', 'error.access_denied: /root'],
    ['TIMEOUT: no progress for 120s', 'error.timeout: no progress for 120s'],
    [denied, 'error.access_denied: /srv/a: b'],
    [notPermitted, 'error.access_denied: /srv/x'],
    [eio, 'error.some_folders_skipped (/srv/x)'],
    [tooLong, 'error.some_folders_skipped (/srv/x)'],
    ['something else', 'something else'],
  ];
  for (const [text, expected] of cases) assert.equal(P.formatScanError(text), expected);
  const terms = [
    [{ timeoutLine: 'TIMEOUT: x', result: { stats: { termination: 'completed' } } }, 'timed_out'],
    [{ result: { stats: { termination: 'cancelled' } } }, 'cancelled'],
    [{ result: null, record: { termination: 'completed' } }, 'interrupted'],
    [{ result: null, record: { termination: 'failed' } }, 'failed'],
    [{ result: null, record: null }, 'interrupted'],
  ];
  for (const [input, expected] of terms) assert.equal(P.terminationOf(input), expected);
  const rows = [{ path: '/', free_bytes: 1, total_bytes: 2 }, { path: '/data', free_bytes: 3 }, { id: 'C:\\', free_bytes: 4 }];
  assert.equal(P.volumeFor('/data/x', rows).free_bytes, 3);
  assert.equal(P.volumeFor('/database', rows).free_bytes, 1);
  assert.equal(P.volumeFor('c:/Users', rows), null);
  assert.equal(P.volumeFor('C:\\', rows).free_bytes, 4);
  assert.equal(P.volumeFor('relative', rows), null);
  assert.equal(P.freeSpaceText(null, String), '');
  assert.equal(P.progressFolder('/home/u/Music'), '📂 Music');
  assert.equal(P.progressFolder('/home/u/a\\b'), '📂 a\\b');
  assert.deepEqual(P.nextHistory(['/b', '/a'], '/a'), ['/a', '/b']);
  assert.equal(P.nextHistory(['/a'], '/a'), null);
  assert.equal(P.badgeText(3, { permission_denied: 2 }), '⚠ error.badge (P:2 T:0 I:0)');
});

function views() {
  const log = [];
  const rec = (name) => (...args) => log.push([name, ...args]);
  return {
    log,
    treeView: {
      clear: rec('tree.clear'), expanded: new Set(), rebuild: async () => log.push(['tree.rebuild']),
      build: async () => () => log.push(['tree.rows']), visibleNodes: [0, 1], scanStatus: null,
      childPageQuery: () => ({ offset: 0, limit: 5000, sortBy: 'size', sortDesc: true }),
    },
    statsPanel: { render: rec('stats.render'), updateLive: rec('stats.live'), clear: rec('stats.clear') },
    diagram: { setData: rec('diagram.setData') },
    topFiles: { render: rec('top.render') },
  };
}

function setupFlow(replies, sleep = () => Promise.resolve(), bridge = null, { settings, onReady, launch, english = [], overlayChanged } = {}) {
  installDom(HTML);
  // The English texts of these keys, as the user reads them (every other key as itself).
  if (english.length) window.t = englishFor(...english);
  if (bridge) window.__VANTOREL__ = bridge;
  if (launch !== undefined) {
    // What the shell's document-start script leaves for a command-line folder.
    window.__VANTOREL_LAUNCH__ = { path: launch };
    showLaunchScan(window, window.__VANTOREL_LAUNCH__);
    publishScanPathArg(window);
  }
  const calls = fakeHost({ load_settings: {}, save_settings: { success: true }, request_permissions: {}, list_drives: [], cancel_scan: true, ...replies });
  const v = views();
  const loader = new ChunkLoader();
  window.app = {
    state: { isScanning: false, currentStats: null, currentScanResult: null, currentScanId: 0 },
    getSetting: async (key, fallback) => fallback, heldSettings: () => null, scanTimeoutSeconds, renderStartHistory: () => {},
  };
  const toasts = [];
  window.showToast = (text, kind) => toasts.push([text, kind]);
  const $ = (id) => document.getElementById(id);
  if (onReady) window.addEventListener('scan-ready', onReady, { once: true });
  const flow = initScan({
    loader, ...v, scanPath: $('scan-path'), btnBrowse: $('btn-browse'), btnScan: $('btn-scan'), btnRescan: $('btn-rescan'),
    btnCancel: $('btn-cancel'), btnExport: $('btn-export'), progressOverlay: $('progress-overlay'), progressPath: $('progress-path'),
    chkFollow: $('chk-follow-symlinks'), errDisplay: $('scan-errors'), app: window.app, hideWelcome: () => {}, showWelcome: () => {},
    sleep, settings, overlayChanged,
  }, window);
  return { calls, v, loader, toasts, flow, $ };
}

const STATS = { total_files: 1234, total_dirs: 5, total_size: 10, scan_time_ms: 5, top_files: [{ path: '/data/a', size: 10 }], termination: 'completed' };
const doneRecord = (extra = {}) => ({ files_found: 1234, dirs_found: 5, bytes_found: 10, is_running: false, phase: 3, elapsed_secs: 2, errors: [], ...extra });

test('a finished scan fills the views and keeps its root for the tree', async () => {
  const { calls, v, loader, $ } = setupFlow({
    start_scan: { status: 'started', scan_id: 4 },
    get_scan_progress: doneRecord(),
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 4 },
    get_chunk: { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] },
  });
  let completed = null;
  window.addEventListener('scan-complete', (e) => { completed = e.detail; });
  $('scan-path').value = '  "/data"  ';
  const redrawn = [];
  window.app.renderStartHistory = () => redrawn.push(calls.filter((c) => c.cmd === 'save_settings').length);
  const done = deferred();
  v.treeView.build = async () => () => { done.resolve(); };
  $('btn-scan').click();
  await done.promise;
  await new Promise((r) => setTimeout(r, 0));
  const start = calls.find((c) => c.cmd === 'start_scan');
  assert.deepEqual(start.args, { path: '/data', followSymlinks: false, timeoutSecs: 120 });
  assert.equal(loader.rootPath, '/data');
  assert.equal(loader.scanId, 4);
  assert.equal(loader.getNode(1).name, 'a');
  assert.ok(v.treeView.expanded.has(0));
  assert.deepEqual(completed.path, '/data');
  assert.equal(window.app.state.currentScanResult.scan_id, 4);
  assert.equal($('tree-status').textContent, 'status.complete');
  assert.equal($('btn-export').disabled, false);
  assert.equal($('btn-scan').disabled, false);
  assert.equal($('btn-cancel').disabled, true);
  assert.equal($('progress-files').textContent, '1,234');
  assert.deepEqual(calls.find((c) => c.cmd === 'save_settings').args, { settings: { scan_history: ['/data'] } });
  assert.deepEqual(redrawn, [1], 'the start history is drawn again once the new entry is saved');
});

test('the tree\'s paths start from the folder the back end walked', async () => {
  const { calls, loader, v, $ } = setupFlow({
    start_scan: { status: 'started', scan_id: 4 },
    get_scan_progress: doneRecord(),
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, root_path: '/r/elsewhere', total_nodes: 2, total_chunks: 1 }, scan_id: 4 },
    get_chunk: { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'victim.txt', parent: 0, node_type: 1 }] },
  });
  const done = deferred();
  v.treeView.build = async () => () => { done.resolve(); };
  $('scan-path').value = '/data/lnk/..';
  $('btn-scan').click();
  await done.promise;
  assert.deepEqual(calls.find((c) => c.cmd === 'start_scan').args.path, '/data/lnk/..');
  assert.equal(loader.rootPath, '/r/elsewhere');
  const { nodePath } = await import('../../frontend/js/tree/tree-model.js');
  assert.equal(nodePath(loader, 1, loader.rootPath), '/r/elsewhere/victim.txt');
});

test('the result, its first rows, its errors and its volume\'s free space land in one step', async () => {
  const chunk = deferred();
  const drives = deferred();
  const { v, $ } = setupFlow({
    start_scan: { status: 'started', scan_id: 4 },
    get_scan_progress: doneRecord({ errors: ['IO: /data/x: denied'], errors_summary: { io_error: 1 } }),
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 4 },
    get_chunk: () => chunk.promise,
    list_drives: () => drives.promise,
  });
  window.t = englishFor('status.free_space');
  let built = false;
  v.treeView.build = async () => { built = true; return () => v.log.push(['tree.rows']); };
  const drawn = () => v.log.filter((e) => ['stats.render', 'diagram.setData', 'top.render', 'tree.rows'].includes(e[0]) && e[1] !== null);
  const shownBefore = () => drawn().length;
  $('scan-path').value = '/data';
  $('btn-scan').click();
  for (let k = 0; k < 100 && window.app.state.currentScanId !== 4; k++) await new Promise((r) => setTimeout(r, 1));
  const cleared = shownBefore();
  await new Promise((r) => setTimeout(r, 5));
  drives.resolve([{ path: '/', total_bytes: 4096, free_bytes: 1024 }, { path: '/data', total_bytes: 2048, free_bytes: 512 }]);
  await new Promise((r) => setTimeout(r, 5));
  // The volume is in, the first rows are not: the window still shows the scan.
  assert.equal(built, false);
  assert.equal(shownBefore(), cleared);
  assert.ok($('progress-overlay').classList.contains('active'));
  assert.equal($('tree-status').textContent, 'progress.scanning');
  assert.equal($('scan-error-badge'), null);
  chunk.resolve({ start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] });
  for (let k = 0; k < 100 && window.app.state.isScanning; k++) await new Promise((r) => setTimeout(r, 1));
  assert.equal(built, true);
  assert.deepEqual(drawn().slice(cleared).map((e) => e[0]), ['stats.render', 'diagram.setData', 'top.render', 'tree.rows']);
  assert.equal($('progress-overlay').classList.contains('active'), false);
  assert.match($('tree-status').textContent, /^status\.scan_finished_errorsIO: \/data\/x: denied · Free: 512 B \/ 2.00 KB$/);
  assert.ok($('scan-error-badge'));
});

// The largest files' icons are asked for when the result is in, but a
// shell that never answers them holds nothing back.
test('the result lands without waiting for icon replies that never come', async () => {
  const { v, calls, $ } = setupFlow({
    start_scan: { status: 'started', scan_id: 4 },
    get_scan_progress: doneRecord(),
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 4 },
    get_chunk: { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] },
    get_icon: () => new Promise(() => {}),
  });
  const landed = deferred();
  v.treeView.build = async () => () => { v.log.push(['tree.rows']); landed.resolve(true); };
  $('scan-path').value = '/data';
  $('btn-scan').click();
  // Far longer than the landing of a scan whose every other reply is ready.
  const shown = await Promise.race([landed.promise, new Promise((r) => setTimeout(() => r(false), 1000))]);
  assert.equal(shown, true, 'the result waited on the icons');
  // Asked as the largest files' table asks for it: by the file's own name.
  assert.ok(calls.some((c) => c.cmd === 'get_icon' && c.args.path === 'a'), 'the largest file\'s icon was asked for');
  assert.ok(v.log.some((e) => e[0] === 'top.render'));
});

test('a path handed over before the flow works takes the boot\'s time-out; a later scan the settings the page holds, else reads them', async () => {
  const asked = [];
  const replies = {
    start_scan: { status: 'started', scan_id: 4 }, get_scan_progress: doneRecord(),
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 0, total_chunks: 0 }, scan_id: 4 },
  };
  const onReady = () => { document.getElementById('scan-path').value = '/launch'; document.getElementById('btn-scan').click(); };
  const { calls, $ } = setupFlow(replies, undefined, null, { settings: { scan_timeout_secs: 300 }, onReady });
  // A read of the settings that never answers: a start that waits for it never goes out.
  window.app.getSetting = (key) => { asked.push(key); return new Promise(() => {}); };
  const starts = () => calls.filter((c) => c.cmd === 'start_scan').map((c) => [c.args.path, c.args.timeoutSecs]);
  const scan = async (n) => {
    for (let k = 0; k < 100 && window.app.state.isScanning; k++) await new Promise((r) => setTimeout(r, 1));
    $('btn-scan').click();
    for (let k = 0; k < 100 && starts().length < n; k++) await new Promise((r) => setTimeout(r, 1));
  };
  for (const [held, timeout] of [[{ scan_timeout_secs: 45 }, 45], [{}, 120], [{ scan_timeout_secs: 'x' }, 120]]) {
    window.app.heldSettings = () => held;
    await scan(starts().length + 1);
    assert.deepEqual(starts().at(-1), ['/launch', timeout], JSON.stringify(held));
  }
  assert.deepEqual(starts()[0], ['/launch', 300]);
  assert.deepEqual(asked, [], 'no trip while the page holds the settings');
  // Without them (a save on its way) the start reads them.
  window.app.heldSettings = () => null;
  window.app.getSetting = async (key) => { asked.push(key); return 600; };
  await scan(5);
  assert.deepEqual(starts().at(-1), ['/launch', 600]);
  assert.deepEqual(asked, ['scan_timeout_secs']);
});

test('after the page is loaded again, the scan the back end holds is shown again with a toast', async () => {
  for (const [label, progress, result, toastKey] of [
    ['finished', doneRecord(), { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 9 }, 'toast.page_reloaded_scan'],
    ['none', doneRecord(), { success: false, error: 'No scan result' }, 'toast.page_reloaded'],
  ]) {
    const { v, loader, toasts, flow, $ } = setupFlow({
      get_scan_progress: progress, get_scan_result: result, load_settings: { scan_history: ['/data', '/older'] },
      get_chunk: { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] },
    });
    let rebuilt = 0;
    v.treeView.build = async () => () => { rebuilt++; };
    await flow.resumeAfterReload();
    assert.deepEqual(toasts[0], [toastKey, 'warning'], label);
    if (label === 'none') {
      assert.equal(rebuilt, 0, label);
      assert.equal(loader.scanId, null, label);
      continue;
    }
    assert.equal(rebuilt, 1, label);
    assert.equal(loader.scanId, 9);
    assert.equal(loader.rootPath, '/data');
    assert.equal(loader.getNode(1).name, 'a');
    assert.equal($('scan-path').value, '/data');
    assert.equal(window.app.state.isScanning, false);
    assert.equal($('btn-scan').disabled, false);
  }
});

test('queued paths scan one after another; a failure shows the error and ends', async () => {
  let n = 0;
  const { calls, toasts, v, $ } = setupFlow({
    start_scan: () => (++n === 2 ? { success: false, error: 'Scan already running' } : { status: 'started', scan_id: n }),
    get_scan_progress: doneRecord({ termination: 'cancelled' }),
    get_scan_result: { success: false, error: 'No scan result' },
  });
  $('scan-path').value = '/a;/b';
  $('btn-scan').click();
  for (let k = 0; k < 50 && !toasts.some(([t]) => t.includes('Scan already running')); k++) await new Promise((r) => setTimeout(r, 1));
  assert.deepEqual(calls.filter((c) => c.cmd === 'start_scan').map((c) => c.args.path), ['/a', '/b']);
  // The refused start shows its error as a toast; the first scan's result and status stay.
  assert.deepEqual(toasts, [['scan.partial_cancelled', 'warning'], ['status.error_prefixScan already running', 'error']]);
  assert.equal($('tree-status').textContent, 'scan.partial_cancelled');
  const fallback = v.log.find((e) => e[0] === 'stats.render' && e[1]);
  assert.deepEqual([fallback[1].total_files, fallback[1].total_size, fallback[1].termination], [1234, 0, 'cancelled']);
  assert.equal($('btn-scan').disabled, false);
});

test('a cancel before start_scan calls nothing and leaves the queue alone', async () => {
  const held = deferred();
  const { calls, $ } = setupFlow({});
  window.app.getSetting = () => held.promise;
  $('scan-path').value = '/a;/b';
  $('btn-scan').click();
  assert.equal($('btn-cancel').disabled, false);
  $('btn-cancel').click();
  held.resolve(120);
  for (let k = 0; k < 50 && $('btn-scan').disabled; k++) await new Promise((r) => setTimeout(r, 1));
  assert.equal($('tree-status').textContent, 'status.scan_cancelled');
  assert.equal(calls.filter((c) => c.cmd === 'start_scan' || c.cmd === 'cancel_scan').length, 0);
  assert.deepEqual(pageState(window).pendingScans, []);
});

test('errors line keeps its pressed button; the modal lists 200 errors and counts the rest', async () => {
  installDom(HTML);
  const calls = fakeHost({ restart_as_admin: { success: false, error: 'Admin elevation is not available in the Store build' } });
  const UI = await import('../../frontend/js/scan/scan-ui.js');
  const box = document.getElementById('scan-errors');
  const rec = { error_count: 2, errors_summary: { permission_denied: 2 }, last_error: '<i>x</i>' };
  UI.showErrorsLine(box, rec, '/data');
  assert.equal(box.style.display, 'block');
  assert.ok(box.textContent.includes('error.access_denied x2'));
  box.querySelector('.retry-admin-btn').click();
  await new Promise((r) => setTimeout(r, 0));
  UI.showErrorsLine(box, { ...rec, errors_summary: {} }, '/data');
  const btn = box.querySelector('.retry-admin-btn');
  assert.equal(btn.disabled, true);
  assert.equal(btn.textContent, 'toast.failed');
  assert.ok(box.textContent.includes('<i>x</i>'));
  assert.equal(box.querySelectorAll('i').length, 0);
  // Only the button's own call: an earlier test's scan may still load its chunk 0 a frame late.
  assert.deepEqual(calls.filter((c) => c.cmd === 'restart_as_admin').map((c) => c.args), [{ deviceId: '' }]);
  UI.showErrorsLine(box, { error_count: 0 }, '/data');
  assert.equal(box.style.display, 'none');
  for (const [n, more] of [[200, null], [201, '+1 error.more']]) {
    const errors = Array.from({ length: n }, (_, k) => 'Access denied: /p' + k);
    UI.showErrorBadge(window, errors, { permission_denied: n });
    assert.equal(document.querySelectorAll('#scan-error-badge').length, 1);
    document.getElementById('scan-error-badge').click();
    const modal = document.querySelector('.scan-errors-modal');
    assert.equal(modal.querySelectorAll('.scan-errors-row').length, 200);
    assert.equal(modal.querySelector('.scan-errors-more')?.textContent ?? null, more);
    modal.querySelector('.sb-close').click();
    assert.equal(document.querySelector('.scan-errors-modal'), null);
  }
  // The badge stays after its scan; a language change counts again in the new language.
  window.__ = (key) => ({ 'error.badge': '{count} Fehler' }[key] || key);
  window.dispatchEvent(new window.CustomEvent('locale-changed', { detail: { locale: 'de', raw: 'de' } }));
  assert.equal(document.getElementById('scan-error-badge').textContent, '⚠ 201 Fehler (P:201 T:0 I:0)');
  assert.equal(document.getElementById('scan-error-badge').getAttribute('data-i18n-title'), 'progress.view_errors');
  window.__ = (key) => key;
});

test('the back end\'s "scan:complete" ends the wait for the next poll at once', async () => {
  const listeners = {};
  const bridge = { event: { listen: (name, fn) => { listeners[name] = fn; return Promise.resolve(() => {}); } } };
  let running = true;
  const polls = [];
  // A poll that never ends by itself: only the event can cut it short.
  const slowSleep = (ms) => (ms >= 1000 ? new Promise(() => {}) : Promise.resolve());
  const { calls, $ } = setupFlow({
    start_scan: { status: 'started', scan_id: 9 },
    get_scan_progress: () => { polls.push(running); return running ? { files_found: 1, is_running: true, phase: 1, elapsed_secs: 0 } : doneRecord(); },
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 0, total_chunks: 0 }, scan_id: 9 },
  }, slowSleep, bridge);
  $('scan-path').value = '/data';
  $('btn-scan').click();
  for (let k = 0; k < 50 && window.app.state.currentScanId !== 9; k++) await new Promise((r) => setTimeout(r, 1));
  assert.equal(typeof listeners['scan:complete'], 'function');
  running = false;
  listeners['scan:complete']({ payload: { scan_id: 8, phase: 3 } });
  await new Promise((r) => setTimeout(r, 5));
  assert.equal(calls.filter((c) => c.cmd === 'get_scan_result').length, 0, 'another scan\'s event is ignored');
  listeners['scan:complete']({ payload: { scan_id: 9, phase: 3, is_running: false } });
  for (let k = 0; k < 50 && window.app.state.isScanning; k++) await new Promise((r) => setTimeout(r, 1));
  assert.equal(window.app.state.isScanning, false);
  assert.equal($('tree-status').textContent, 'status.complete');
});

test('once the end is announced, the result, its first screen and its volume are asked for beside the last poll; chunk 0 after the rows', async () => {
  const RESULT = { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 9 };
  const ROOT = { name: '', parent: 4294967295, node_type: 0, first_child: 1 };
  const HEAD = { start_index: 0, nodes: [ROOT, { name: 'a', parent: 0, node_type: 1 }] };
  const PAGE = { offset: 0, rows: [{ arena_index: 1, name: 'a', parent: 0, node_type: 1, size: 10 }], total: 1 };
  const NOT_YET = { success: false, error: 'No scan result' };
  // What the back end answers for a folder before the result is stored.
  const EMPTY = { offset: 0, rows: [], total: 0 };
  const QUERY = { offset: 0, limit: 5000, sortBy: 'size', sortDesc: true };
  // The early answers are the result and its first screen, or come before the result was stored and are asked for again.
  for (const [label, results, heads, pages, asks] of [
    ['stored', [RESULT], [HEAD], [PAGE], 1],
    ['not yet stored', [NOT_YET, RESULT], [NOT_YET, HEAD], [EMPTY, PAGE], 2],
  ]) {
    const bridge = { event: { listen: (name, fn) => { if (name === 'scan:complete') bridge.complete = fn; return Promise.resolve(() => {}); } } };
    const lastPoll = deferred();
    let polls = 0;
    const answered = { result: 0, head: 0, page: 0 };
    const next = (list, key) => list[Math.min(answered[key]++, list.length - 1)];
    const slowSleep = (ms) => (ms >= 1000 ? new Promise(() => {}) : Promise.resolve());
    const { calls, loader, v, $ } = setupFlow({
      start_scan: { status: 'started', scan_id: 9 },
      get_scan_progress: () => (++polls === 1 ? lastPoll.promise : doneRecord()),
      get_scan_result: () => next(results, 'result'),
      get_chunk: (args) => (args.settings ? next(heads, 'head') : { start_index: 0, nodes: [ROOT, { name: 'a', parent: 0, node_type: 1 }] }),
      get_children: () => next(pages, 'page'),
    }, slowSleep, bridge);
    const asked = (cmd) => calls.filter((c) => c.cmd === cmd);
    // The tree's build fetches the root's first page as the list does.
    let shown = null;
    v.treeView.build = async () => {
      const page = await loader.fetchChildrenPage(0, QUERY);
      const atRows = { root: loader.getNode(0) && loader.getNode(0).first_child, page: page.rows.map((r) => r.name), chunks: asked('get_chunk').map((c) => c.args) };
      return () => { shown = atRows; };
    };
    let offeredWith = null;
    window.app.offerDownloadsCleanup = () => { offeredWith = loader.loadedChunks.has(0); };
    $('scan-path').value = '/data';
    $('btn-scan').click();
    for (let k = 0; k < 50 && window.app.state.currentScanId !== 9; k++) await new Promise((r) => setTimeout(r, 1));
    bridge.complete({ payload: { scan_id: 9, phase: 3, is_running: false } });
    for (let k = 0; k < 50 && !polls; k++) await new Promise((r) => setTimeout(r, 1));
    await new Promise((r) => setTimeout(r, 5));
    assert.deepEqual(asked('get_scan_result').map((c) => c.args), [{ scanId: 9 }], label + ': result asked while the poll is out');
    assert.deepEqual(asked('get_chunk').map((c) => c.args), [{ scanId: 9, chunkIndex: 0, rows: 'columns', settings: { chunk_size: 500 } }],
      label + ': the head of the arena too, not the whole chunk');
    assert.deepEqual(asked('get_children').map((c) => c.args), [{ nodeIndex: 0, scanId: 9, offset: 0, limit: 5000, sortBy: 'size', sortOrder: 'desc' }],
      label + ': and the root\'s first page in the list\'s order');
    assert.equal(asked('list_drives').length, 1, label + ': and the volume');
    lastPoll.resolve(doneRecord({ errors: ['IO: /data/x: denied'] }));
    for (let k = 0; k < 100 && window.app.state.isScanning; k++) await new Promise((r) => setTimeout(r, 1));
    assert.equal($('tree-status').textContent, 'status.scan_finished_errorsIO: /data/x: denied', label);
    assert.deepEqual(shown.root, 1, label + ': the root\'s row is there with the rows');
    assert.deepEqual(shown.page, ['a'], label);
    assert.ok(shown.chunks.every((a) => a.settings), label + ': no whole chunk is asked for before the rows show');
    assert.deepEqual([asked('get_scan_result').length, answered.head, asked('get_children').length], [asks, asks, asks], label);
    // The ended scan's last poll is its word on the errors: the landing asks for neither again.
    assert.deepEqual([asked('get_scan_progress').length, asked('list_drives').length], [1, 1], label);
    // Once the rows are drawn, the whole chunk 0 comes for the page's searches
    // and tools, without touching the status line; the Downloads offer reads it.
    for (let k = 0; k < 200 && offeredWith === null; k++) await new Promise((r) => setTimeout(r, 1));
    assert.deepEqual(asked('get_chunk').filter((c) => !c.args.settings).map((c) => c.args), [{ scanId: 9, chunkIndex: 0, rows: 'columns' }], label);
    assert.equal(offeredWith, true, label + ': the offer comes with chunk 0 stored');
    assert.equal($('tree-status').textContent, 'status.scan_finished_errorsIO: /data/x: denied', label);
  }
});

test('the progress card is drawn with the emptied views once the back end has taken the path, or when it is slow to', async () => {
  for (const [label, answerAfterMs] of [['at once', 5], ['slow', 400]]) {
    let cardAtStart = null;
    const reply = deferred();
    const { v, $ } = setupFlow({
      start_scan: () => { cardAtStart = [$('progress-overlay').classList.contains('active'), $('progress-path').textContent]; return reply.promise; },
      get_scan_progress: doneRecord(),
      get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 0, total_chunks: 0 }, scan_id: 4 },
    }, (ms) => (ms >= 1000 ? new Promise(() => {}) : Promise.resolve()));
    $('progress-path').textContent = 'the last scan';
    $('scan-path').value = '/data';
    $('btn-scan').click();
    for (let k = 0; k < 50 && cardAtStart === null; k++) await new Promise((r) => setTimeout(r, 1));
    assert.deepEqual(cardAtStart, [false, 'the last scan'], label + ': the path goes out first');
    await new Promise((r) => setTimeout(r, answerAfterMs));
    const waiting = $('progress-overlay').classList.contains('active');
    assert.equal(waiting, label === 'slow', label + ': a back end slow to answer shows the card all the same');
    if (waiting) assert.equal($('progress-path').textContent, 'progress.scanning_path', label);
    assert.deepEqual(v.log.filter((e) => e[0] === 'tree.clear'), [], label + ': the views wait for the back end');
    // Card and emptied views in the same task: one frame. The observer runs
    // once the task that changed the card has done its synchronous work.
    let atAnswer = null;
    const watch = new window.MutationObserver(() => {
      if (atAnswer === null) atAnswer = [$('progress-overlay').classList.contains('active'), v.log.some((e) => e[0] === 'tree.clear')];
    });
    watch.observe($('progress-overlay'), { attributes: true, attributeFilter: ['class'] });
    watch.observe($('tree-status'), { childList: true, characterData: true, subtree: true });
    reply.resolve({ status: 'started', scan_id: 4 });
    for (let k = 0; k < 50 && atAnswer === null; k++) await new Promise((r) => setTimeout(r, 1));
    watch.disconnect();
    assert.deepEqual(atAnswer, [true, true], label);
    assert.equal($('progress-path').textContent, 'progress.scanning_path', label);
  }
});

test('a scan whose end comes with its start goes from the previous result to the new one without empty views between', async () => {
  const RESULT = { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 9 };
  const CHUNK = { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] };
  const OLD = { total_files: 1 };
  for (const ending of ['lands', 'progress unavailable']) {
    const bridge = { event: { listen: (name, fn) => { if (name === 'scan:complete') bridge.complete = fn; return Promise.resolve(() => {}); } } };
    const started = deferred();
    const lastPoll = deferred();
    const { v, loader, $ } = setupFlow({
      start_scan: () => started.promise,
      get_scan_progress: () => lastPoll.promise,
      get_scan_result: RESULT,
      get_chunk: CHUNK,
      get_children: { offset: 0, rows: [], total: 0 },
    }, (ms) => (ms >= 1000 ? new Promise(() => {}) : Promise.resolve()), bridge);
    loader.prepare(5, 1, 3, '/old');
    window.app.state.currentStats = OLD;
    $('scan-path').value = '/data';
    $('btn-scan').click();
    for (let k = 0; k < 50 && !bridge.complete; k++) await new Promise((r) => setTimeout(r, 1));
    // The end is announced before the page reads start_scan's reply.
    bridge.complete({ payload: { scan_id: 9, phase: 3, is_running: false } });
    started.resolve({ status: 'started', scan_id: 9 });
    for (let k = 0; k < 50 && window.app.state.currentScanId !== 9; k++) await new Promise((r) => setTimeout(r, 1));
    await new Promise((r) => setTimeout(r, 5));
    assert.deepEqual(v.log.filter((e) => e[0] === 'tree.clear'), [], ending + ': the views still show the previous result');
    assert.equal($('progress-overlay').classList.contains('active'), false, ending + ': with no progress card over it');
    assert.deepEqual([window.app.state.currentStats, loader.rootPath, loader.scanId], [OLD, '/old', 3], ending + ': and the node store holds it');
    if (ending === 'lands') lastPoll.resolve(doneRecord());
    else lastPoll.reject(new Error('gone'));
    for (let k = 0; k < 200 && window.app.state.isScanning; k++) await new Promise((r) => setTimeout(r, 1));
    const order = v.log.map((e) => e[0] + (e[0] === 'stats.render' ? (e[1] ? ':new' : ':none') : '')).filter((n) => n.startsWith('tree.') || n.startsWith('stats.render'));
    if (ending === 'lands') {
      assert.deepEqual(order, ['tree.clear', 'stats.render:none', 'stats.render:new', 'tree.rows'], ending);
      assert.deepEqual([loader.rootPath, loader.scanId, window.app.state.currentScanId], ['/data', 9, 9], ending);
      assert.equal($('tree-status').textContent, 'status.complete', ending);
    } else {
      // The views never keep the previous result beside a scan that replaced it.
      assert.deepEqual(order, ['tree.clear', 'stats.render:none'], ending);
      assert.deepEqual([loader.rootPath, loader.scanId, window.app.state.currentStats], ['', 9, null], ending);
    }
    assert.equal($('btn-scan').disabled, false, ending);
  }
});

// A short scan's end comes a moment after the back end took the path: the
// flow waits that moment before it draws the card and empties the views.
// The sleep stands for the window's timer; the test lets the grace run out.
function graceFlow(replies, options = {}) {
  const bridge = { event: { listen: (name, fn) => { if (name === 'scan:complete') bridge.complete = fn; return Promise.resolve(() => {}); } } };
  const grace = deferred();
  let graceAsked = false;
  const sleep = (ms) => {
    if (ms === SHORT_SCAN_GRACE_MS) { graceAsked = true; return grace.promise; }
    return ms >= 1000 ? new Promise(() => {}) : Promise.resolve();
  };
  const flow = setupFlow(replies, sleep, bridge, options);
  const cards = [];
  new window.MutationObserver(() => cards.push(flow.$('progress-overlay').classList.contains('active')))
    .observe(flow.$('progress-overlay'), { attributes: true, attributeFilter: ['class'] });
  return { ...flow, bridge, grace, cards, graceAsked: () => graceAsked };
}

const until = async (done) => { for (let k = 0; k < 200 && !done(); k++) await new Promise((r) => setTimeout(r, 1)); };

test('a scan whose end comes within the grace goes from the previous result to the new one; a longer one shows the card, then lands', async () => {
  const RESULT = { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 9 };
  const CHUNK = { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] };
  const OLD = { total_files: 1 };
  for (const ending of ['within the grace', 'after the grace']) {
    const { v, loader, bridge, grace, cards, graceAsked, $ } = graceFlow({
      start_scan: { status: 'started', scan_id: 9 },
      get_scan_progress: doneRecord(),
      get_scan_result: RESULT,
      get_chunk: CHUNK,
      get_children: { offset: 0, rows: [], total: 0 },
    });
    loader.prepare(5, 1, 3, '/old');
    window.app.state.currentStats = OLD;
    $('btn-export').disabled = false;
    $('scan-path').value = '/data';
    $('btn-scan').click();
    await until(graceAsked);
    assert.ok(graceAsked(), ending + ': the flow waits for the end once the back end has the path');
    await new Promise((r) => setTimeout(r, 5));
    // During the grace the window still shows the previous result, whole.
    assert.deepEqual(cards, [], ending + ': no card yet');
    assert.deepEqual(v.log.filter((e) => e[0] === 'tree.clear'), [], ending + ': the views keep the previous result');
    assert.deepEqual([window.app.state.currentStats, loader.rootPath, loader.scanId], [OLD, '/old', 3], ending);
    // The back end has let go of that result: nothing exports it now.
    assert.deepEqual([$('btn-scan').disabled, $('btn-cancel').disabled, $('btn-export').disabled], [true, false, true], ending);
    if (ending === 'after the grace') {
      grace.resolve();
      await until(() => cards.length > 0);
      assert.deepEqual(cards, [true], ending + ': the card shows');
      assert.equal(v.log.filter((e) => e[0] === 'tree.clear').length, 1, ending + ': with the emptied views');
      assert.equal($('tree-status').textContent, 'progress.scanning', ending);
    }
    bridge.complete({ payload: { scan_id: 9, phase: 3, is_running: false } });
    await until(() => !window.app.state.isScanning);
    const order = v.log.map((e) => e[0] + (e[0] === 'stats.render' ? (e[1] ? ':new' : ':none') : '')).filter((n) => n.startsWith('tree.') || n.startsWith('stats.render'));
    assert.deepEqual(order, ['tree.clear', 'stats.render:none', 'stats.render:new', 'tree.rows'], ending);
    assert.deepEqual(cards, ending === 'after the grace' ? [true, false] : [], ending);
    assert.deepEqual([loader.rootPath, loader.scanId, window.app.state.currentScanId], ['/data', 9, 9], ending);
    assert.equal($('tree-status').textContent, 'status.complete', ending);
    assert.equal($('btn-scan').disabled, false, ending);
  }
});

// The boot hands the flow what shows a page kept undrawn for a folder from
// the command line: the flow calls it before the card first changes, so the
// page first draws the card of a scan that runs on, or, for a short scan,
// the result, with no card between.
test('the page hears of each change of the card before it is made: the card of a long scan, the result of a short one', async () => {
  const RESULT = { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 9 };
  const CHUNK = { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] };
  for (const ending of ['within the grace', 'after the grace']) {
    const told = [];
    let flow;
    const landed = () => flow.v.log.filter((e) => e[0] === 'tree.rows' || (e[0] === 'stats.render' && e[1])).length;
    flow = graceFlow({
      start_scan: { status: 'started', scan_id: 9 },
      get_scan_progress: doneRecord(),
      get_scan_result: RESULT,
      get_chunk: CHUNK,
      get_children: { offset: 0, rows: [], total: 0 },
    }, { overlayChanged: () => told.push({ card: flow.$('progress-overlay').classList.contains('active'), cards: flow.cards.length, landed: landed() }) });
    flow.$('scan-path').value = '/data';
    flow.$('btn-scan').click();
    await until(flow.graceAsked);
    assert.deepEqual(told, [], ending + ': nothing changes during the grace');
    if (ending === 'after the grace') {
      flow.grace.resolve();
      await until(() => flow.cards.length > 0);
      assert.deepEqual(told, [{ card: false, cards: 0, landed: 0 }], ending + ': heard before the card shows');
    }
    flow.bridge.complete({ payload: { scan_id: 9, phase: 3, is_running: false } });
    await until(() => !window.app.state.isScanning);
    assert.equal(landed(), 2, ending);
    // The landing's own call: the card (if any) still up, nothing landed yet.
    const cardUp = ending === 'after the grace';
    assert.ok(told.some((t) => t.landed === 0 && t.card === cardUp && t.cards === (cardUp ? 1 : 0)),
      ending + ': heard before the result lands ' + JSON.stringify(told));
  }
});

test('a cancel before the back end has taken the path or during the grace cancels the scan, shows it at once and drops the queue', async () => {
  for (const when of ['before the reply', 'during the grace']) {
    const reply = deferred();
    const { calls, v, toasts, bridge, cards, graceAsked, $ } = graceFlow({
      start_scan: () => reply.promise,
      get_scan_progress: doneRecord({ termination: 'cancelled' }),
      get_scan_result: { stats: { ...STATS, termination: 'cancelled' }, root_info: { root_index: 0, total_nodes: 0, total_chunks: 0 }, scan_id: 9 },
    });
    $('scan-path').value = '/data;/next';
    $('btn-scan').click();
    await until(() => calls.some((c) => c.cmd === 'start_scan'));
    if (when === 'during the grace') {
      reply.resolve({ status: 'started', scan_id: 9 });
      await until(graceAsked);
      assert.ok(graceAsked(), when + ': the flow waits for the end once the back end has the path');
    }
    $('btn-cancel').click();
    if (when === 'before the reply') reply.resolve({ status: 'started', scan_id: 9 });
    await until(() => cards.length > 0);
    assert.equal(calls.filter((c) => c.cmd === 'cancel_scan').length, 1, when + ': the back end is told');
    assert.deepEqual(cards, [true], when + ': the card shows without waiting for the grace');
    assert.equal($('progress-status').textContent, 'status.cancelling', when);
    assert.equal($('btn-cancel').disabled, true, when);
    assert.equal(v.log.filter((e) => e[0] === 'tree.clear').length, 1, when);
    bridge.complete({ payload: { scan_id: 9, phase: 3, is_running: false } });
    await until(() => !window.app.state.isScanning);
    assert.deepEqual(toasts, [['scan.partial_cancelled', 'warning']], when);
    assert.equal($('tree-status').textContent, 'scan.partial_cancelled', when);
    assert.equal($('btn-scan').disabled, false, when);
    // The cancel dropped the paths queued behind this one.
    await new Promise((r) => setTimeout(r, 5));
    assert.deepEqual(calls.filter((c) => c.cmd === 'start_scan').map((c) => c.args.path), ['/data'], when);
    assert.deepEqual(pageState(window).pendingScans, [], when);
  }
});

test('a scan started from a focused Scan keeps the focus on a button that acts: Cancel while it runs, Scan after', async () => {
  const progress = deferred();
  const { v, $ } = setupFlow({
    start_scan: { status: 'started', scan_id: 4 },
    get_scan_progress: () => progress.promise,
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 2, total_chunks: 1 }, scan_id: 4 },
    get_chunk: { start_index: 0, nodes: [{ name: '', parent: 4294967295, node_type: 0 }, { name: 'a', parent: 0, node_type: 1 }] },
  });
  const done = deferred();
  v.treeView.build = async () => () => { done.resolve(); };
  $('scan-path').value = '/data';
  $('btn-scan').focus();
  $('btn-scan').click();
  for (let k = 0; k < 50 && $('btn-cancel').disabled; k++) await new Promise((r) => setTimeout(r, 1));
  assert.equal(document.activeElement, $('btn-cancel'), 'the disabled Scan hands the focus to Cancel');
  progress.resolve(doneRecord());
  await done.promise;
  for (let k = 0; k < 50 && !$('btn-cancel').disabled; k++) await new Promise((r) => setTimeout(r, 1));
  assert.equal(document.activeElement, $('btn-scan'), 'the focus comes back to Scan once it acts again');

  // A focus the user moved elsewhere during the scan stays where it is.
  const again = deferred();
  v.treeView.build = async () => () => { again.resolve(); };
  $('btn-scan').focus();
  $('btn-scan').click();
  for (let k = 0; k < 50 && $('btn-cancel').disabled; k++) await new Promise((r) => setTimeout(r, 1));
  $('scan-path').focus();
  await again.promise;
  for (let k = 0; k < 50 && !$('btn-cancel').disabled; k++) await new Promise((r) => setTimeout(r, 1));
  assert.equal(document.activeElement, $('scan-path'));
});

test('a start the back end refuses keeps the current result and says why in a toast', async () => {
  const { v, loader, toasts, $ } = setupFlow({ start_scan: { success: false, error: 'Path is not a folder' } });
  loader.prepare(5, 1, 3, '/kept');
  window.app.state.currentStats = STATS;
  $('btn-export').disabled = false;
  $('scan-path').value = '/no/such/folder';
  $('btn-scan').click();
  assert.equal($('btn-export').disabled, true, 'nothing exports a result the back end may let go of');
  for (let k = 0; k < 50 && !toasts.length; k++) await new Promise((r) => setTimeout(r, 1));
  assert.deepEqual(toasts, [['status.error_prefixPath is not a folder', 'error']]);
  assert.equal(loader.rootPath, '/kept');
  assert.equal(loader.totalNodes, 5);
  assert.equal(window.app.state.currentStats, STATS);
  assert.deepEqual(v.log.filter((e) => ['tree.clear', 'stats.render', 'diagram.setData', 'top.render'].includes(e[0])), []);
  assert.equal($('tree-status').textContent, 'Ready');
  assert.equal($('btn-scan').disabled, false);
  assert.equal($('btn-export').disabled, false, 'the result it keeps is exportable again');
  assert.equal(window.app.state.isScanning, false);
});

test('the errors status line and the errors badge follow a language change and count one error as one', async () => {
  const { $ } = setupFlow({
    start_scan: { status: 'started', scan_id: 4 },
    get_scan_progress: doneRecord({ errors: ['IO: /data/x: denied'], errors_summary: { io_error: 1 } }),
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 0, total_chunks: 0 }, scan_id: 4 },
  });
  const tables = {
    en: { 'status.scan_finished_errors': 'Scan finished with errors: ', 'error.badge_one': '{count} error', 'error.badge': '{count} errors' },
    de: { 'status.scan_finished_errors': 'Scan mit Fehlern beendet: ', 'error.badge_one': '{count} Fehler', 'error.badge': '{count} Fehler' },
  };
  let lang = 'en';
  window.__ = (k) => tables[lang][k] || k;
  setPageLanguage(() => lang);
  followLocale(window);
  $('scan-path').value = '/data';
  $('btn-scan').click();
  for (let k = 0; k < 100 && !$('scan-error-badge'); k++) await new Promise((r) => setTimeout(r, 1));
  assert.match($('tree-status').textContent, /^Scan finished with errors: /);
  assert.match($('scan-error-badge').textContent, /^⚠ 1 error \(/);
  lang = 'de';
  window.dispatchEvent(new CustomEvent('locale-changed'));
  assert.match($('tree-status').textContent, /^Scan mit Fehlern beendet: /);
  assert.match($('scan-error-badge').textContent, /^⚠ 1 Fehler \(/);
  window.__ = (k) => k;
  setPageLanguage(null);
});

test('the progress card labels the bytes-per-second figure with its own unit', async () => {
  const { readFile } = await import('node:fs/promises');
  const html = await readFile(new URL('../../frontend/index.html', import.meta.url), 'utf8');
  const figure = html.match(/<span id="progress-speed-val"[^>]*>[^<]*<\/span><span class="pf-label" data-i18n="([^"]+)">/);
  assert.ok(figure, 'the speed figure has a label');
  assert.notEqual(figure[1], 'progress.files_per_sec');
  assert.match(P.speedText(10 * 1024 * 1024, 1, 5).text, / MB\/s$/);
});

test('a folder from the command line is scanned exactly as given, shown as drawn, and a rescan takes it again', async () => {
  const replies = {
    start_scan: { status: 'started', scan_id: 4 }, get_scan_progress: doneRecord(),
    get_scan_result: { stats: { ...STATS }, root_info: { root_index: 0, total_nodes: 0, total_chunks: 0 }, scan_id: 4 },
  };
  const scanningText = englishFor('progress.scanning_path')('progress.scanning_path');
  assert.match(scanningText, /\{path\}/);
  const cases = [
    // [path given, the box's text, the card's text when not the box's]
    ['/srv/a;b', '/srv/a;b'],
    ['/srv/line\nbreak', '/srv/linebreak', '/srv/line\u21B5break'],
    ['/srv/T\uDCE9l', '/srv/T\uFFFDl', '/srv/T\u20390xE9\u203Al'],
    [' /srv/blank ', ' /srv/blank ', '" "/srv/"blank "'],
    ['"/srv/quoted"', '"/srv/quoted"', '"""/srv/quoted"'],
  ];
  const starts = (calls) => calls.filter((c) => c.cmd === 'start_scan').map((c) => c.args.path);
  // The card shows the folder from the first frame, before the flow is wired.
  installDom(HTML);
  window.__VANTOREL_LAUNCH__ = { path: '/srv/T\uDCE9l' };
  showLaunchScan(window, window.__VANTOREL_LAUNCH__);
  assert.equal(document.getElementById('progress-path').textContent, '/srv/T\u20390xE9\u203Al');
  for (const [given, shown, drawn = shown] of cases) {
    const { calls, $ } = setupFlow(replies, undefined, null, { launch: given, english: ['progress.scanning_path'] });
    for (let k = 0; k < 100 && (starts(calls).length < 1 || window.app.state.isScanning); k++) await new Promise((r) => setTimeout(r, 1));
    assert.equal($('scan-path').value, shown, JSON.stringify(given));
    assert.equal($('progress-path').textContent, scanningText.replace('{path}', drawn), JSON.stringify(given));
    $('btn-rescan').click();
    for (let k = 0; k < 100 && starts(calls).length < 2; k++) await new Promise((r) => setTimeout(r, 1));
    assert.deepEqual(starts(calls), [given, given], JSON.stringify(given));
    for (let k = 0; k < 100 && window.app.state.isScanning; k++) await new Promise((r) => setTimeout(r, 1));
    // What the user types is taken as typed text again: trimmed and split at ";".
    $('scan-path').value = ' /typed/a ; /typed/b ';
    $('btn-scan').click();
    for (let k = 0; k < 100 && starts(calls).length < 3; k++) await new Promise((r) => setTimeout(r, 1));
    assert.equal(starts(calls)[2], '/typed/a');
    for (let k = 0; k < 100 && window.app.state.isScanning; k++) await new Promise((r) => setTimeout(r, 1));
  }
});

