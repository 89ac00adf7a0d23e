import test, { afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { setup, settle } from '../drives/support.mjs';
import { translateThroughWindow, servicesThroughWindow } from '../../translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const { openMemoryPanel } = await import('../../../../frontend/js/tools/processes/memory-panel.js');
const { setPageLanguage } = await import('../../../../frontend/js/lib/format.js');
// A test that speaks another language leaves the page in its own again.
afterEach(() => setPageLanguage(null));

const rows = [
  { cpu: 12.6, memory: 2048, name: 'vantorel', pid: 40, protected: true, self: true },
  { cpu: null, memory: 1024, name: '', pid: 41, protected: false, self: false },
  { cpu: 0, memory: 0, name: 'init', pid: 1, protected: true, self: false },
];
const info = { available: 768, free: 768, percentUsed: 25, total: 1024, used: 256 };

function start(replies) {
  const env = setup(undefined, replies);
  const toasts = [];
  env.w.t = (k) => ({
    'mem.processes': 'Processes by RAM', 'mem.killed': 'Terminated {name}', 'mem.kill_failed': 'Could not terminate {name} - {error}',
    'mem.kill_confirm': 'Terminate {name} (PID {pid})?', 'mem.nothing_freed': 'Memory is already optimized',
  }[k] || k);
  env.w.showToast = (text, kind) => toasts.push([text, kind]);
  env.confirms = [];
  env.confirmOptions = [];
  env.w.confirmDialog = async (text, options) => { env.confirms.push(text); env.confirmOptions.push(options); return true; };
  env.toasts = toasts;
  return env;
}

const texts = (doc, sel) => [...doc.querySelectorAll(sel)].map((n) => n.textContent);

test('opening shows the figures, the bar and one row per process with crown, Kill and lock', async () => {
  const env = start({ get_memory_info: info, list_processes: rows });
  await openMemoryPanel(env.w);
  const { doc } = env;
  assert.equal(doc.activeElement.className, 'mem-close');
  assert.deepEqual([doc.getElementById('mem-used'), doc.getElementById('mem-avail'), doc.getElementById('mem-total')].map((n) => n.textContent),
    ['256 B', '768 B', '1.00 KB']);
  assert.equal(doc.querySelector('.mem-bar-fill').style.width, '25%');
  assert.deepEqual(texts(doc, '.mem-name'), ['vantorel', 'PID 41', 'init']);
  assert.deepEqual(texts(doc, '.mem-last'), ['👑', 'mem.kill', '🔒']);
  assert.deepEqual([...doc.querySelectorAll('.mem-row')].map((r) => [...r.querySelectorAll('.mem-cell')].map((c) => c.textContent)),
    [['40', '13%', '2.00 KB'], ['41', '0%', '1.00 KB'], ['1', '0%', '0 B']]);
  assert.equal(doc.getElementById('mem-status').textContent, '3 Processes by RAM');
  // Opening again replaces the panel.
  await openMemoryPanel(env.w);
  assert.equal(doc.querySelectorAll('#mem-overlay').length, 1);
});

test('either half of a load may fail alone', async () => {
  const env = start({ get_memory_info: { success: false, error: 'x' }, list_processes: () => Promise.reject(new Error('gone')) });
  await openMemoryPanel(env.w);
  const { doc } = env;
  assert.deepEqual(texts(doc, '.mem-value'), ['0 B', '0 B', '0 B']);
  assert.equal(doc.querySelector('.mem-bar-fill').style.width, '0%');
  assert.deepEqual(texts(doc, '.mem-empty'), ['mem.no_processes']);
  assert.equal(doc.getElementById('mem-status').textContent, 'mem.no_processes');
});

test('Kill confirms with "PID n", reports the answer and reloads only on success', async () => {
  let kill = { killed: true, name: 'sleepy', pid: 41 };
  const env = start({ get_memory_info: info, list_processes: rows, kill_process: () => kill });
  await openMemoryPanel(env.w);
  const { doc } = env;
  doc.querySelector('.mem-kill').click();
  await settle(10);
  assert.deepEqual(env.confirms, ['Terminate PID 41 (PID 41)?']);
  assert.deepEqual(env.confirmOptions, [{ irreversible: true }], 'ending a process starts on Cancel');
  assert.deepEqual(env.calls.filter((c) => c.cmd === 'kill_process').map((c) => c.args), [{ pid: 41 }]);
  assert.deepEqual(env.toasts, [['Terminated sleepy', 'success']]);
  assert.equal(env.calls.filter((c) => c.cmd === 'list_processes').length, 2);

  kill = { success: false, error: 'The process no longer exists' };
  doc.querySelector('.mem-kill').click();
  await settle(10);
  assert.equal(doc.getElementById('mem-status').textContent, 'Could not terminate PID 41 - The process no longer exists');
  assert.deepEqual(env.toasts.at(-1), ['Could not terminate PID 41 - The process no longer exists', 'error']);
  assert.equal(env.calls.filter((c) => c.cmd === 'list_processes').length, 2);

  env.w.confirmDialog = async () => false;
  doc.querySelector('.mem-kill').click();
  await settle(10);
  assert.equal(env.calls.filter((c) => c.cmd === 'kill_process').length, 2);
});

test('Optimize with nothing trimmed says so without a toast and reloads', async () => {
  const env = start({ get_memory_info: info, list_processes: rows, optimize_memory: { after: 5, before: 6, freed: 0, trimmed: 0 } });
  env.w.setTimeout = (fn) => { fn(); return 0; };
  await openMemoryPanel(env.w);
  const { doc } = env;
  const button = doc.getElementById('mem-optimize');
  const statuses = [];
  const seen = new env.w.MutationObserver(() => statuses.push(doc.getElementById('mem-status').textContent));
  seen.observe(doc.getElementById('mem-status'), { childList: true, characterData: true, subtree: true });
  button.click();
  assert.equal(button.disabled, true);
  await settle(10);
  // The outcome has a line of its own, which the reload leaves alone.
  assert.equal(doc.getElementById('mem-result').textContent, 'Memory is already optimized', statuses.join('|'));
  assert.deepEqual(env.toasts, []);
  assert.equal(button.disabled, false);
  assert.equal(env.calls.filter((c) => c.cmd === 'list_processes').length, 2);
  doc.querySelector('.mem-close').click();
  assert.equal(doc.getElementById('mem-overlay'), null);
});

// The outcome of Optimize stays on its own line after the reload that
// follows; the next Optimize replaces it.
test('the Optimize outcome stays readable after the reload', async () => {
  const outcomes = [{ freed: 0, trimmed: 3 }, { freed: 0, trimmed: 0 }];
  const env = start({ get_memory_info: info, list_processes: rows, optimize_memory: () => outcomes.shift() });
  env.w.t = ((t) => (k) => ({ 'mem.trimmed': 'Trimmed {n} processes' }[k] || t(k)))(env.w.t);
  await openMemoryPanel(env.w);
  const { doc } = env;
  for (const want of ['Trimmed 3 processes', 'Memory is already optimized']) {
    doc.getElementById('mem-optimize').click();
    await settle(10);
    assert.equal(env.calls.filter((c) => c.cmd === 'list_processes').length >= 2, true);
    assert.equal(doc.getElementById('mem-status').textContent, '3 Processes by RAM', 'the reload is done');
    assert.equal(doc.getElementById('mem-result').textContent, want);
  }
});

// Linux frees nothing, so the readings are what Optimize has to show: the
// available memory before and after, on the outcome's line, which stays
// above the list through the reload; an answer without both readings (or
// a failure) shows none, and the next Optimize replaces them.
test('Optimize shows the available memory before and after, and keeps it in view', async () => {
  const outcomes = [
    { after: 2048, before: 3072, freed: 0, trimmed: 0 },
    { freed: 0, trimmed: 0 },
    { success: false, error: 'busy' },
  ];
  const env = start({ get_memory_info: info, list_processes: rows, optimize_memory: () => outcomes.shift() });
  env.w.t = ((t) => (k) => ({ 'mem.available_change': 'Available: {before} before, {after} after' }[k] || t(k)))(env.w.t);
  await openMemoryPanel(env.w);
  const { doc } = env;
  for (const [outcome, readings] of [
    ['Memory is already optimized', 'Available: 3.00 KB before, 2.00 KB after'],
    ['Memory is already optimized', ''],
    ['busy', ''],
  ]) {
    doc.getElementById('mem-optimize').click();
    await settle(10);
    assert.equal(doc.getElementById('mem-status').textContent, '3 Processes by RAM', 'the reload is done');
    assert.equal(doc.getElementById('mem-result').textContent, outcome);
    const line = doc.getElementById('mem-result-available');
    assert.equal(line.textContent, readings, outcome);
    assert.equal(line.hidden, readings === '', outcome);
  }
  // The outcome's line stands between the buttons and the list, outside
  // the list that each load rebuilds.
  const outcomeLine = doc.getElementById('mem-result').parentElement;
  const list = doc.getElementById('mem-list');
  assert.equal(outcomeLine.contains(list) || list.contains(outcomeLine), false);
  assert.ok(outcomeLine.compareDocumentPosition(list) & env.w.Node.DOCUMENT_POSITION_FOLLOWING);
});

// Every row's last cell has one fixed width, crown, lock or Kill button
// alike, so the figures before it stay in their columns.
test('the last cell of every row is one fixed width, whatever it holds', async () => {
  const env = start({ get_memory_info: info, list_processes: rows });
  await openMemoryPanel(env.w);
  const cells = [...env.doc.querySelectorAll('.mem-row .mem-last')];
  assert.equal(cells.length, 3);
  for (const c of cells) {
    assert.equal(c.style.flex, '0 0 84px', c.textContent);
    assert.equal(parseFloat(c.style.minWidth), 0, c.textContent);
    assert.equal(c.style.overflow, 'hidden', c.textContent);
  }
  assert.equal(env.doc.querySelector('.mem-kill').style.maxWidth, '100%');
});

// Counts read in the page's language: "1 process" takes the singular form
// of the table's text, and a German page groups the process count.
test('the Optimize outcome and the process count follow the language', async () => {
  const many = Array.from({ length: 1234 }, (_, i) => ({ cpu: 0, memory: 0, name: 'p' + i, pid: 100 + i, protected: false, self: false }));
  for (const [lang, trimmed, outcome, count] of [
    ['en', 1, 'Trimmed 1 process', '1,234 Processes by RAM'],
    ['en', 2, 'Trimmed 2 processes', '1,234 Processes by RAM'],
    ['de', 1, '1 Prozess verkleinert', '1.234 Processes by RAM'],
  ]) {
    const env = start({ get_memory_info: info, list_processes: many, optimize_memory: { freed: 0, trimmed } });
    setPageLanguage(() => lang);
    const table = { en: 'one:Trimmed {n} process|other:Trimmed {n} processes', de: 'one:{n} Prozess verkleinert|other:{n} Prozesse verkleinert' };
    env.w.t = ((t) => (k) => (k === 'mem.trimmed' ? table[lang] : t(k)))(env.w.t);
    await openMemoryPanel(env.w);
    const { doc } = env;
    doc.getElementById('mem-optimize').click();
    await settle(10);
    assert.equal(doc.getElementById('mem-result').textContent, outcome, lang);
    assert.equal(doc.getElementById('mem-status').textContent, count, lang);
  }
});
