import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  setupBridge, contractCheck, installContractCheck, fmtSize, fmtSpeed, debounce, escHtml, canvasShadowBlur,
} from '../../frontend/js/host/bridge.js';
import { publishBridge } from '../../frontend/js/app/publish.js';
import { READY_EVENT } from '../../frontend/js/host/host.js';


function page({ host, readyState = 'complete' } = {}) {
  const dom = new JSDOM('<!doctype html><body></body>');
  const win = dom.window;
  Object.defineProperty(win.document, 'readyState', { value: readyState, configurable: true });
  if (host !== undefined) win.__VANTOREL__ = host;
  return win;
}

function recordingHost(replies = {}) {
  const calls = [];
  const core = Object.freeze({
    invoke: (cmd, args) => {
      calls.push([cmd, args]);
      const r = replies[cmd];
      return r instanceof Error ? Promise.reject(r.message) : Promise.resolve(r);
    },
  });
  return { host: { core }, calls };
}

function captureConsole(method) {
  const lines = [];
  const original = console[method];
  console[method] = (...args) => lines.push(args);
  return { lines, restore: () => { console[method] = original; } };
}

test('ready at once with a host: flag, event and invoke installed', () => {
  const { host } = recordingHost();
  const win = page({ host });
  let events = 0;
  // The event's name is the one other scripts listen for.
  assert.equal(READY_EVENT, 'bridge-ready');
  win.addEventListener('bridge-ready', () => events++);
  publishBridge(win, setupBridge);
  assert.equal(host.__ready, true);
  assert.equal(events, 1);
  assert.equal(typeof host.invoke, 'function');
});

test('calls made before readiness wait and run in call order', async () => {
  const win = page({ host: {} });
  const { invoke } = publishBridge(win, setupBridge);
  assert.equal(win.__VANTOREL__.__ready, false);
  const first = invoke('get_app_version');
  const second = invoke('get_tray_enabled', { x: 1 });
  const calls = [];
  win.__VANTOREL__.core = { invoke: async (cmd, args) => { calls.push([cmd, args]); return { success: true, data: cmd }; } };
  assert.equal(await first, 'get_app_version');
  assert.equal(await second, 'get_tray_enabled');
  assert.deepEqual(calls, [['get_app_version', undefined], ['get_tray_enabled', { x: 1 }]]);
  assert.equal(win.__VANTOREL__.__ready, true);
});

test('a document still loading becomes ready at DOMContentLoaded', () => {
  const { host } = recordingHost();
  const win = page({ host, readyState: 'loading' });
  publishBridge(win, setupBridge);
  assert.equal(host.__ready, false);
  win.document.dispatchEvent(new win.Event('DOMContentLoaded'));
  assert.equal(host.__ready, true);
});

test('replies are unwrapped once; bare values and failures pass whole', async () => {
  const cases = [
    [null, null],
    [true, true],
    ['text', 'text'],
    [[1, 2], [1, 2]],
    [{ success: true }, { success: true }],
    [{ success: true, data: null }, null],
    [{ success: false, error: 'x' }, { success: false, error: 'x' }],
    [{ success: true, data: { data: 5 } }, { data: 5 }],
  ];
  for (const [reply, expected] of cases) {
    const win = page({ host: { core: { invoke: async () => reply } } });
    const { invoke } = publishBridge(win, setupBridge);
    assert.deepEqual(await invoke('cmd'), expected, JSON.stringify(reply));
  }
});

test('a refused call rejects with the host reason unchanged', async () => {
  const { host } = recordingHost({ nope: new Error('Command nope not found') });
  const { invoke } = publishBridge(page({ host }), setupBridge);
  await assert.rejects(invoke('nope'), (e) => e === 'Command nope not found');
});

test('without any host invoke a queued call waits; a performed call without one rejects', async () => {
  const host = { invoke: null };
  const win = page({ host });
  const { invoke } = publishBridge(win, setupBridge);
  let settled = false;
  invoke('x').then(() => { settled = true; }, () => { settled = true; });
  await new Promise((r) => setTimeout(r, 250));
  assert.equal(settled, false);
  win.close();  // stops the endless retry timer
});

test('a queued call that throws is logged and the next one still runs', async () => {
  const win = page({ host: {} });
  const { invoke } = publishBridge(win, setupBridge);
  const log = captureConsole('error');
  const bad = invoke('bad');
  const good = invoke('good');
  win.__VANTOREL__.core = { invoke: (cmd) => { if (cmd === 'bad') throw new Error('boom'); return Promise.resolve(1); } };
  try {
    await assert.rejects(bad, /boom/);
    assert.equal(await good, 1);
    assert.equal(log.lines[0][0], '[Vantorel] Pending invoke error:');
  } finally {
    log.restore();
  }
});

test('contract check: violations warn, failures and unknown commands pass', () => {
  const warn = captureConsole('warn');
  try {
    const cases = [
      ['get_children', [{ name: 'a' }], false, '[contract] get_children violated: [0] missing .node_type'],
      ['get_dup_result', { success: false, error: 'x' }, true, null],
      ['no_such_command', 42, true, null],
      ['get_trash_path', 5, false, '[contract] get_trash_path violated: expected a string'],
      ['get_app_version', { success: true }, false, '[contract] get_app_version violated: expected an object'],
      ['get_scan_result', { stats: {}, root_info: 3, scan_id: 1 }, false,
        '[contract] get_scan_result violated: .stats.total_files missing, .stats.total_dirs missing, .stats.total_size missing, .stats.scan_time_ms missing, .stats.size_human missing, .root_info is not an object'],
      ['list_disks', {}, false, '[contract] list_disks violated: expected an array'],
      ['get_app_data_dir', { path: '/x' }, true, null],
    ];
    for (const [cmd, value, ok, line] of cases) {
      warn.lines.length = 0;
      assert.equal(contractCheck(cmd, value), ok, cmd);
      assert.equal(warn.lines[0]?.[0] ?? null, line, cmd);
    }
  } finally {
    warn.restore();
  }
});

test('installed check wraps writable invokes, leaves a frozen core alone, swallows bad elements', async () => {
  const { host } = recordingHost({ get_children: [{ name: 'a' }], list_disks: [5] });
  const win = page({ host });
  publishBridge(win, setupBridge);
  const frozenInvoke = host.core.invoke;
  const warn = captureConsole('warn');
  try {
    win.__contract.install();
    assert.equal(host.core.invoke, frozenInvoke);
    assert.deepEqual(await host.invoke('get_children'), [{ name: 'a' }]);
    assert.equal(warn.lines.length, 1);
    assert.deepEqual(await host.invoke('list_disks'), [5]);
    assert.equal(warn.lines.length, 1);
  } finally {
    warn.restore();
  }
  const readOnly = { core: {} };
  Object.defineProperty(readOnly.core, 'invoke', { value: async () => 'x', writable: false, configurable: true });
  installContractCheck(readOnly);
  assert.equal(Object.getOwnPropertyDescriptor(readOnly.core, 'invoke').writable, true);
  assert.equal(await readOnly.core.invoke('get_home_dir'), 'x');
  assert.deepEqual(win.__contract.names, [...win.__contract.names].sort());
  assert.equal(win.__contract.names.length, 26);
});

test('fmtSize and fmtSpeed follow the examples', () => {
  const sizes = [
    [1024, '1.00 KB'], [1023, '1023 B'], [0, '0 B'], [-5, '0 B'], [undefined, '0 B'], [NaN, '0 B'],
    ['1536', '1.50 KB'], [1048575, '1024.00 KB'], [2 ** 60, '1024.00 PB'], [1048576, '1.00 MB'],
  ];
  for (const [input, expected] of sizes) assert.equal(fmtSize(input), expected, String(input));
  const speeds = [
    [1048576, '1.00 MB/s'], [15 * 1048576, '15.0 MB/s'], [10239, '10.00 KB/s'], [5, '5.00 B/s'],
    [512 * 1024, '512.0 KB/s'], [2 * 1024 ** 4, '2048.0 GB/s'], [0, '0 B/s'], [-1, '0 B/s'], [undefined, '0 B/s'],
  ];
  for (const [input, expected] of speeds) assert.equal(fmtSpeed(input), expected, String(input));
});

test('escHtml and canvasShadowBlur', () => {
  const cases = [
    [`a&b"c'<d>`, `a&amp;b&quot;c'&lt;d&gt;`],
    [null, 'null'],
    [undefined, 'undefined'],
    [escHtml('&'), '&amp;amp;'],
  ];
  for (const [input, expected] of cases) assert.equal(escHtml(input), expected);
  assert.equal(canvasShadowBlur(8), 8);
  assert.equal(canvasShadowBlur(0), 0);
  assert.equal(canvasShadowBlur(undefined), 0);
});

// The page publishes debounce as other scripts call it: a function and a
// delay, the page's own window keeping the time.
test('window.debounce(fn, delay) runs once after the last call, 150 ms by default', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const win = page({ host: recordingHost().host });
  win.setTimeout = (fn, ms) => setTimeout(fn, ms);
  win.clearTimeout = (h) => clearTimeout(h);
  publishBridge(win, setupBridge);
  const calls = [];
  const fn = win.debounce(function (x) { calls.push([this, x]); }, 150);
  const c = { id: 'c' };
  fn(1);
  t.mock.timers.tick(50);
  fn(2);
  t.mock.timers.tick(50);
  fn.call(c, 3);
  t.mock.timers.tick(149);
  assert.deepEqual(calls, []);
  t.mock.timers.tick(1);
  assert.deepEqual(calls, [[c, 3]]);
  const dflt = win.debounce(() => calls.push('d'));
  dflt();
  t.mock.timers.tick(149);
  assert.equal(calls.length, 1);
  t.mock.timers.tick(1);
  assert.equal(calls.at(-1), 'd');
});

test('debounce runs once after the last call with its arguments and this', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const calls = [];
  // The clock it is handed is the test's own, with its timers mocked.
  const fn = debounce(globalThis, function (x) { calls.push([this, x]); }, 150);
  const a = { id: 'a' };
  const c = { id: 'c' };
  fn.call(a, 1);
  t.mock.timers.tick(50);
  fn.call(a, 2);
  t.mock.timers.tick(50);
  fn.call(c, 3);
  t.mock.timers.tick(149);
  assert.equal(calls.length, 0);
  t.mock.timers.tick(1);
  assert.deepEqual(calls, [[c, 3]]);
  const dflt = debounce(globalThis, () => calls.push('d'));
  dflt();
  t.mock.timers.tick(150);
  assert.equal(calls.at(-1), 'd');
});
