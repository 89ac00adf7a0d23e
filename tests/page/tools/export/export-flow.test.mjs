// The Export dialog end to end in a window: every chunk of the scan is loaded
// before a whole-scan export, failures and cancels save nothing, and the
// scheduled report scans and saves by itself.
import test, { after } from 'node:test';
import assert from 'node:assert/strict';
import { setUp, text } from './export-support.mjs';
import { deferred } from '../../host-support.mjs';
import { servicesThroughWindow, translateWith } from '../../translator-support.mjs';

// This file's window.showToast and dialogs are the page's services.
servicesThroughWindow();
translateWith('en');

const env = setUp();
// The report keeps its object URLs alive for a while and the scheduler ticks:
// closing the window ends those timers, so the file can exit.
after(() => env.win.close());
const { win, downloads, toasts, emit, fakeHost } = env;
const { ChunkLoader } = await import('../../../../frontend/js/tree/chunk-loader.js');
const exp = await import('../../../../frontend/js/tools/export/export.js');
const { installDownloadEvents } = await import('../../../../frontend/js/ui/downloads.js');
const { pageState } = await import('../../../../frontend/js/lib/page-state.js');

const NO = 4294967295;
const CHUNK = 4;
// Ten nodes in three chunks of the back end: /scan/d0..d2 with files below.
function arena() {
  const nodes = [{ name: 'scan', parent: NO, node_type: 0, size: 90, file_count: 6, dir_count: 3 }];
  for (let d = 0; d < 3; d++) nodes.push({ name: 'd' + d, parent: 0, node_type: 0, size: 30, file_count: 2, dir_count: 0 });
  for (let f = 0; f < 6; f++) nodes.push({ name: `f,${f}`, parent: 1 + (f % 3), node_type: 1, size: 15, file_count: 0, dir_count: 0 });
  return nodes;
}
const NODES = arena();
const chunkReply = (c) => ({ chunk_id: c, start_index: c * CHUNK, nodes: NODES.slice(c * CHUNK, (c + 1) * CHUNK) });

async function freshLoader(replies = {}) {
  const calls = fakeHost({ get_chunk: (a) => chunkReply(a.chunkIndex), release_scan: { success: true }, ...replies });
  const loader = new ChunkLoader();
  loader.prepare(NODES.length, 3, 5, '/home/u/scan');
  await loader.loadChunk(0);  // what the page holds after a scan
  return { loader, calls };
}

const $ = (id) => win.document.getElementById(id);
const settle = () => new Promise((r) => setTimeout(r, 0));
async function exportVia(loader, format, { rows = '0', before } = {}) {
  const closed = exp.openExportDialog(win, loader);
  $('exp-format').value = format;
  $('exp-rows').value = rows;
  if (before) before();
  $('exp-ok').click();
  await closed;
}

test('a whole-scan CSV and JSON load every chunk first and hold every node', async () => {
  downloads.length = 0;
  pageState(win).currentStats = { total_files: 6 };
  const { loader, calls } = await freshLoader();
  await exportVia(loader, 'CSV');
  assert.deepEqual(calls.filter((c) => c.cmd === 'get_chunk').map((c) => c.args.chunkIndex).sort(), [0, 1, 2]);
  assert.equal(downloads.length, 1);
  assert.match(downloads[0].name, /^vantorel-export-\d+\.csv$/);
  assert.equal(downloads[0].blob.type, 'text/csv');
  const csv = await text(downloads[0]);
  assert.equal(csv.match(/\n/g).length, 1 + NODES.length);
  assert.ok(csv.includes('\n"/home/u/scan/d2/f,5",15,0,0,File\n'));
  emit('download-saved', { name: downloads[0].name, path: '/home/u/Downloads/' + downloads[0].name });
  await settle();
  assert.equal($('tree-status').textContent, 'Exported as CSV');
  assert.equal(win.localStorage.getItem('vantorel-export-preset'), 'CSV');

  await exportVia(loader, 'JSON');
  const doc = JSON.parse(await text(downloads[1]));
  assert.equal(doc.nodes.length, NODES.length);
  assert.ok(doc.nodes.every((n, i) => n && n.index === i));
  assert.equal(doc.scan_path, '/home/u/scan');
  assert.deepEqual(doc.stats, { total_files: 6 });
  // The scan box's text plays no part.
  $('scan-path').value = '/somewhere/else';
  await exportVia(loader, 'HTML');
  const html = await text(downloads[2]);
  assert.ok(html.includes('<p>Path: /home/u/scan</p>'));
  assert.equal(win.localStorage.getItem('vantorel-export-preset'), 'HTML');
  // The format is remembered, the boxes are not.
  const closed = exp.openExportDialog(win, loader);
  assert.equal($('exp-format').value, 'HTML');
  assert.equal($('exp-summary').checked, true);
  $('exp-cancel').click();
  await closed;
  assert.equal($('export-dialog'), null);
});

// A dialog like the others: the focus held in it, Escape cancels it and
// the focus goes back to what opened it.
test('the Export dialog holds the focus; Escape closes it and gives the focus back', async () => {
  const { loader } = await freshLoader();
  const opener = win.document.createElement('button');
  win.document.body.append(opener);
  opener.focus();
  const closed = exp.openExportDialog(win, loader);
  assert.equal(win.document.activeElement, $('exp-format'));
  opener.focus();
  assert.ok($('export-dialog').contains(win.document.activeElement), 'the focus stays in the dialog');
  win.document.activeElement.dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  await closed;
  assert.equal($('export-dialog'), null);
  assert.equal(win.document.activeElement, opener);
  opener.remove();
});

test('only the chunks under the rows option are loaded; Enter in the rows field exports', async () => {
  downloads.length = 0;
  const { loader, calls } = await freshLoader();
  const closed = exp.openExportDialog(win, loader);
  $('exp-format').value = 'CSV';
  $('exp-rows').value = '6';
  $('exp-rows').dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await closed;
  assert.deepEqual(calls.filter((c) => c.cmd === 'get_chunk').map((c) => c.args.chunkIndex), [0, 1]);
  assert.equal((await text(downloads[0])).match(/\n/g).length, 7);
});

test('rows whose folder sits in a later chunk wait for it and keep their whole path', async () => {
  downloads.length = 0;
  // Position 1 is a file inside folder 9, which only the last chunk brings.
  const nodes = [
    { name: 'scan', parent: NO, node_type: 0, size: 5, file_count: 1, dir_count: 1 },
    { name: 'deep.txt', parent: 9, node_type: 1, size: 5, file_count: 0, dir_count: 0 },
    ...Array.from({ length: 7 }, (_, k) => ({ name: 'g' + k, parent: 0, node_type: 1, size: 0, file_count: 0, dir_count: 0 })),
    { name: 'late', parent: 0, node_type: 0, size: 5, file_count: 1, dir_count: 0 },
  ];
  const replies = { get_chunk: (a) => ({ chunk_id: a.chunkIndex, start_index: a.chunkIndex * CHUNK, nodes: nodes.slice(a.chunkIndex * CHUNK, (a.chunkIndex + 1) * CHUNK) }) };
  fakeHost({ ...replies, release_scan: { success: true } });
  const loader = new ChunkLoader();
  loader.prepare(nodes.length, 3, 5, '/home/u/scan');
  await loader.loadChunk(0);
  for (const [format, want] of [['CSV', '\n/home/u/scan/late/deep.txt,5,0,0,File\n'], ['JSON', '"name": "deep.txt"']]) {
    downloads.length = 0;
    await exportVia(loader, format, { rows: format === 'CSV' ? '2' : '0' });
    assert.equal(downloads.length, 1, format);
    assert.ok((await text(downloads[0])).includes(want), format);
  }
});

test('a chunk that fails to load saves nothing and says why', async () => {
  downloads.length = 0;
  toasts.length = 0;
  const { loader } = await freshLoader({ get_chunk: (a) => (a.chunkIndex === 2 ? Promise.reject(new Error('Chunk not found')) : chunkReply(a.chunkIndex)) });
  await exportVia(loader, 'JSON');
  assert.equal(downloads.length, 0);
  assert.equal(toasts.length, 1);
  assert.equal(toasts[0].kind, 'error');
  assert.match(toasts[0].text, /^Export failed: .*Chunk not found/);
  assert.equal($('export-dialog'), null);
});

test('a scan released while chunks load, or a cancel, saves nothing', async () => {
  for (const how of ['release', 'cancel']) {
    downloads.length = 0;
    toasts.length = 0;
    const held = deferred();
    const { loader } = await freshLoader({ get_chunk: (a) => (a.chunkIndex === 1 ? held.promise : chunkReply(a.chunkIndex)) });
    const closed = exp.openExportDialog(win, loader);
    $('exp-format').value = 'CSV';
    $('exp-ok').click();
    await settle();
    assert.ok($('exp-progress').textContent.length > 0, 'the dialog shows the loading progress');
    if (how === 'release') await loader.release();
    else $('exp-cancel').click();
    held.resolve(chunkReply(1));
    await closed;
    await settle();
    assert.equal(downloads.length, 0, how);
    if (how === 'release') {
      assert.equal(toasts.length, 1);
      assert.match(toasts[0].text, /^Export failed: The scan was closed or replaced/);
    } else {
      assert.equal(toasts.length, 0);
      assert.equal($('tree-status').textContent, 'Export cancelled');
    }
  }
});

test('the shell\'s word on a save reaches the user: where it went, or why it failed', () => {
  toasts.length = 0;
  installDownloadEvents(win);
  emit('download-saved', { name: 'vantorel-report-1.html', path: '/home/u/Téléchargements/vantorel-report-1.html' });
  assert.deepEqual(toasts, [{ text: 'Saved to /home/u/Téléchargements/vantorel-report-1.html', kind: 'success' }]);
  toasts.length = 0;
  emit('download-failed', { name: 'vantorel-export-1.csv', error: 'write: No space left on device (os error 28)' });
  assert.deepEqual(toasts, [{ text: 'Export failed: vantorel-export-1.csv: write: No space left on device (os error 28)', kind: 'error' }]);
});

// The shell saves the file after the dialog has handed it over: only its
// word that the file is in place lets the status line say it was exported.
test('the status says "Exported as" only once the shell saved the file', async () => {
  installDownloadEvents(win);  // as the boot does; a second install adds nothing
  const { loader } = await freshLoader();
  const cases = [
    // [format, the shell's word, the status afterwards, the toasts]
    ['CSV', null, 'Ready', []],
    ['CSV', { event: 'download-failed', error: 'link: Operation not permitted (os error 1)' }, 'Ready',
      [{ text: 'Export failed: {name}: link: Operation not permitted (os error 1)', kind: 'error' }]],
    ['JSON', { event: 'download-saved' }, 'Exported as JSON',
      [{ text: 'Saved to /home/u/Downloads/{name}', kind: 'success' }]],
  ];
  for (const [format, word, status, said] of cases) {
    downloads.length = 0;
    toasts.length = 0;
    $('tree-status').textContent = 'Ready';
    await exportVia(loader, format);
    const { name } = downloads[0];
    assert.equal($('tree-status').textContent, 'Ready', `${format}: handed over, not yet saved`);
    if (word) emit(word.event, { name, path: '/home/u/Downloads/' + name, error: word.error });
    await settle();
    assert.equal($('tree-status').textContent, status, `${format} after ${word && word.event}`);
    assert.deepEqual(toasts, said.map((t) => ({ ...t, text: t.text.replace('{name}', name) })));
  }
  // A word about another file says nothing about this one.
  downloads.length = 0;
  $('tree-status').textContent = 'Ready';
  await exportVia(loader, 'CSV');
  emit('download-saved', { name: 'vantorel-export-1.csv', path: '/home/u/Downloads/vantorel-export-1.csv' });
  await settle();
  assert.equal($('tree-status').textContent, 'Ready');
});

test('the quick report takes the first 200 positions without a dialog', async () => {
  downloads.length = 0;
  const { loader } = await freshLoader();
  await exp.exportHtmlReport(win, loader);
  assert.equal(downloads.length, 1);
  assert.match(downloads[0].name, /^vantorel-report-\d+\.html$/);
  const html = await text(downloads[0]);
  assert.equal((html.match(/<tr><td>/g) || []).length, NODES.length);
  assert.ok(html.includes('<p>Path: /home/u/scan</p><p>Files: 6 | Dirs: 0 | Size: 0 B</p>'));
});

test('the scheduled report scans the path when due, then saves the report and its time', async () => {
  downloads.length = 0;
  toasts.length = 0;
  const saved = [];
  let settings = { report_schedule: { enabled: true, frequency: 'weekly', path: '/data', last_run: 1000 } };
  fakeHost({ load_settings: () => settings, save_settings: (a) => { saved.push(a.settings); return { success: true }; } });
  let now = 1000 + 6 * 86400000;
  const sched = exp.installScheduledReport(win, { now: () => now });
  win.clearTimeout(sched.first);
  let scans = 0;
  $('btn-scan').onclick = () => { scans++; };
  await sched.check();
  assert.equal(scans, 0, '6 days after a weekly report');
  now = 1000 + 7 * 86400000;
  $('btn-scan').disabled = true;
  await sched.check();
  assert.equal(scans, 0, 'not while a scan runs');
  $('btn-scan').disabled = false;
  await sched.check();
  assert.equal(scans, 1);
  assert.equal($('scan-path').value, '/data');
  assert.equal(sched.pending(), '/data');
  win.dispatchEvent(new win.CustomEvent('scan-complete', { detail: { path: '/other', stats: {} } }));
  await settle();
  assert.equal(downloads.length, 0, 'another path does not make the report');
  win.dispatchEvent(new win.CustomEvent('scan-complete', { detail: { path: '/data', stats: { total_files: 2, total_dirs: 1, total_size: 2048, top_files: [{ path: '/data/<x>', size: 7 }] } } }));
  await settle();
  await settle();
  assert.equal(downloads.length, 1);
  assert.equal(downloads[0].name, 'vantorel-report-' + new Date(now).toISOString().slice(0, 10) + '.html');
  assert.ok((await text(downloads[0])).includes('<td>/data/&lt;x&gt;</td><td>7</td>'));
  assert.deepEqual(saved, [{ report_schedule: { enabled: true, frequency: 'weekly', path: '/data', last_run: now } }]);
  assert.equal(toasts.at(-1).kind, 'success');
  assert.equal(sched.pending(), null);
  settings = { report_schedule: { enabled: false, path: '/data' } };
  await sched.check();
  assert.equal(scans, 1);
});

test('the export waits for an overdue frame, but not again and again in a window that draws none', async () => {
  // A window on a hand-turned clock: timers and frames run when the test says.
  const realNow = Date.now;
  let clock = 1000;
  Date.now = () => clock;
  try {
    const fakeWin = () => {
      const w = { frames: [], timers: [], asked: 0 };
      w.requestAnimationFrame = (fn) => { w.asked++; w.frames.push(fn); return w.asked; };
      w.setTimeout = (fn, ms) => { w.timers.push({ fn, at: clock + ms }); return w.timers.length; };
      w.draw = () => { for (const fn of w.frames.splice(0)) fn(); };
      w.runTimers = () => {
        const due = w.timers.filter((x) => x.at <= clock);
        w.timers = w.timers.filter((x) => x.at > clock);
        for (const x of due) x.fn();
      };
      return w;
    };
    const settled = (p) => { let done = false; p.then(() => { done = true; }); return () => done; };
    const flush = () => new Promise((r) => setImmediate(r));

    const shown = fakeWin();
    let pacer = exp.framePacer(shown);
    await pacer.whenDrawn();                 // a frame is not overdue yet
    clock += 150;
    let done = settled(pacer.whenDrawn());
    await flush();
    assert.equal(done(), false, 'waits while the frame is overdue');
    shown.draw();                            // the frame: its task ends the wait
    shown.runTimers();
    await flush();
    assert.equal(done(), true);
    pacer.stop();

    const hidden = fakeWin();
    pacer = exp.framePacer(hidden);
    clock += 150;
    done = settled(pacer.whenDrawn());
    await flush();
    assert.equal(done(), false);
    clock += 60;                             // no frame: the wait gives up
    hidden.runTimers();
    await flush();
    assert.equal(done(), true);
    // A slow window is still waited for; one that drew nothing for a second is not.
    const before = hidden.asked;
    pacer.whenDrawn();
    assert.equal(hidden.asked, before + 1, 'still waited for after 210 ms without a frame');
    clock += 900;
    hidden.runTimers();
    await flush();
    const asked = hidden.asked;
    for (let k = 0; k < 5; k++) {
      clock += 150;
      pacer.whenDrawn();  // a wait would ask for a frame at once
    }
    assert.equal(hidden.asked, asked, 'no more waits for a window that draws none');
    pacer.stop();
  } finally {
    Date.now = realNow;
  }
});

// Without a scan there is nothing to report: every export says so and saves
// nothing, rather than saving an empty report with a success toast.
test('without a scan no export saves anything, and each says a scan is needed', async () => {
  downloads.length = 0;
  toasts.length = 0;
  fakeHost({ release_scan: { success: true } });
  const released = new ChunkLoader();
  released.prepare(NODES.length, 3, 5, '/home/u/scan');
  await released.release();
  for (const [label, loader] of [['never scanned', new ChunkLoader()], ['scan cleared', released], ['no loader', undefined]]) {
    await exp.exportHtmlReport(win, loader);
    // The dialog, where CSV, JSON and HTML are chosen, does not open.
    const closed = exp.openExportDialog(win, loader);
    assert.equal($('export-dialog'), null, `${label}: no dialog`);
    await closed;
    assert.equal(downloads.length, 0, label);
    const said = { text: 'Nothing to export yet: scan a folder first.', kind: 'warning' };
    assert.deepEqual(toasts.splice(0), [said, said], label);
  }
});
