// The duplicate finder's panel on jsdom with a scripted host: progress by
// phase, the selection rules (one copy per group is always kept), the moves
// in batches, the end of a search and of a cancelled one.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost, fakeClock, flush, tableSource } from '../../document-support.mjs';
import { translateThroughWindow, servicesThroughWindow, pageTables } from '../../translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const HTML = '<!doctype html><html lang="en-US"><body><input id="scan-path" value="/data"><button id="btn-duplicates" hidden></button></body></html>';
installDom(HTML);
const { DupScanner } = await import('../../../../frontend/js/tools/dups/dup-scanner.js');
const { TRASH_CHANGED } = await import('../../../../frontend/js/lib/trash-restore.js');
const { barPercent, DupSelection, moveGroups } = await import('../../../../frontend/js/tools/dups/dup-model.js');
const { setPageLanguage, fmtSize } = await import('../../../../frontend/js/lib/format.js');
// A test that speaks another language leaves the page in its own again.
afterEach(() => setPageLanguage(null));
const { LOOKALIKES, assertApart } = await import('../../lookalike-names.mjs');
const TEXTS = pageTables();
const TOOL_TEXTS = pageTables();

// English texts as the page shows them: the language table and the tool's own.
function englishTable() {
  const w = installDom(HTML);
  w.eval(tableSource('en'));
  return { ...w.I18N_DATA.en, ...TEXTS.en, ...TOOL_TEXTS.en };
}
const EN = englishTable();

// Moves reach the back end as move_dup_copies, one call per group, after one
// question for the batch; the per-file confirmation of window.app.deletePath
// is never asked. By default every copy asked for is moved. Replies come as
// the bridge hands them on: the reply's "data", or a failure whole.
function page(replies = {}, { confirm = true } = {}) {
  const w = installDom(HTML);
  w.t = (k) => (k in EN ? EN[k] : k);
  const toasts = [];
  const alerts = [];
  const questions = [];
  w.showToast = (message, kind) => toasts.push({ message, kind });
  w.alertDialog = async (message) => { alerts.push(message); return true; };
  w.confirmDialog = async (message) => { questions.push(message); return confirm; };
  const moves = [];
  w.app = { deletePath: () => { throw new Error('asks once per file'); } };
  const calls = fakeHost(w, {
    move_dup_copies: (args) => {
      moves.push(...args.move.map((i) => args.files[i]));
      if (typeof replies.move === 'function') return replies.move(args);
      return { failed: [], moved: args.move, skipped: null };
    },
    ...replies,
  });
  const clock = fakeClock(w);
  const scanner = new DupScanner(w);
  const $ = (id) => w.document.getElementById(id);
  return { w, scanner, calls, clock, toasts, alerts, questions, moves, $ };
}

const group = (size, files, fileIds = files.map((_, i) => i)) => {
  const distinct = new Set(fileIds).size;
  const stamps = files.map((_, i) => `2049:${1000 + fileIds[i]}:${size}:1765000000:${i}`);
  return { count: files.length, fileIds, files, size, sizeHuman: size + ' B', stamps, wasted: (distinct - 1) * size, wastedHuman: (distinct - 1) * size + ' B' };
};

const fileBoxes = (p, g) => [...p.w.document.querySelectorAll(`.dup-group-card[data-group="${g}"] .dup-file-check`)];
const ticks = (p) => [...p.w.document.querySelectorAll('.dup-group-card')].map((card) =>
  [...card.querySelectorAll('.dup-file-check')].map((b) => (b.checked ? 1 : 0)).join(''));

test('bar width and status line by phase', async () => {
  const cases = [[1, 0, 0], [1, 2500, 16.5], [1, 99999, 33], [2, 0, 33], [2, 2500, 49.5], [2, 99999, 66], [3, 7, 95], [0, 5000, 50], [4, 99999, 95]];
  for (const [phase, files, width] of cases) assert.equal(barPercent(phase, files), width, `${phase}/${files}`);
  // While the files are compared, the work of the phase done so far moves the bar.
  const work = [[2, 0, 40, 33], [2, 10, 40, 41.25], [2, 40, 40, 66], [3, 0, 800, 66], [3, 200, 800, 73.25], [3, 800, 800, 95], [3, 900, 800, 95], [3, 5, 0, 95]];
  for (const [phase, done, total, width] of work) assert.equal(barPercent(phase, 99, done, total), width, `${phase}: ${done}/${total}`);

  const p = page();
  const statuses = { 1: 'dup.scanning', 2: 'dup.hashing', 3: 'dup.processing', 4: 'dup.scanning' };
  for (const [phase, key] of Object.entries(statuses)) {
    p.scanner._updateProgress({ phase: Number(phase), filesScanned: 12345, groups: 0, wastedBytes: 0, currentFile: '/data/x' });
    assert.equal(p.$('dup-progress-status').textContent, EN[key]);
  }
  assert.equal(p.$('dup-progress-files').textContent, '12,345');
  assert.equal(p.$('dup-progress-wasted').textContent, '0 B');
  assert.equal(p.$('dup-progress-file').textContent, '/data/x');
});

// The tables arrive after the card is made (it is built at boot): a search
// started in German shows German from its first moment, its sizes carry a
// unit, and the bar follows the work while the contents are compared.
test('the progress card speaks the page language from the start and its bar moves while Processing', async () => {
  const DE = { ...EN, ...TEXTS.de };
  let stats = { phase: 1, filesScanned: 0, groups: 0, wastedBytes: 0, currentFile: '' };
  const p = page({ find_duplicates: { success: true }, get_dup_stats: () => stats });
  p.w.t = (k) => (k in DE ? DE[k] : k);
  setPageLanguage(() => 'de');
  await p.scanner.start('/data');
  assert.equal(p.$('dup-progress-status').textContent, DE['dup.scanning']);
  assert.equal(p.$('dup-progress-wasted').textContent, '0 B');
  assert.equal(p.$('dup-progress-files').textContent, '0');
  const widths = [];
  for (const done of [0, 250, 500, 1000]) {
    stats = { phase: 3, filesScanned: 40, groups: 0, wastedBytes: 0, currentFile: '', workDone: done, workTotal: 1000 };
    p.clock.tick(200);
    await flush();
    widths.push(parseFloat(p.$('dup-progress-bar').style.width));
  }
  assert.equal(p.$('dup-progress-status').textContent, DE['dup.processing']);
  assert.equal(p.$('dup-progress-status').getAttribute('data-i18n'), 'dup.processing', 'a change of language redraws it');
  assert.deepEqual(widths, [66, 73.25, 80.5, 95]);
  // A reading of an earlier moment never moves the bar back within one search.
  stats = { phase: 2, filesScanned: 40, groups: 0, wastedBytes: 0, currentFile: '', workDone: 1, workTotal: 40 };
  p.clock.tick(200);
  await flush();
  assert.equal(parseFloat(p.$('dup-progress-bar').style.width), 95);
  p.scanner._running = false;
});

test('a search is followed to phase 4 and its first page shown', async () => {
  let phase = 1;
  const result = { groups: [group(10, ['/d/a', '/d/b', '/d/c'])], offset: 0, totalGroups: 1, hasMore: false, wastedBytes: 20 };
  const p = page({
    find_duplicates: { success: true },
    get_dup_stats: () => ({ phase, filesScanned: 3, groups: phase === 4 ? 1 : 0, wastedBytes: phase === 4 ? 20 : 0, currentFile: '' }),
    get_dup_result: result,
  });
  p.$('btn-duplicates').click();
  await flush();
  assert.deepEqual(p.calls[0], { cmd: 'find_duplicates', args: { path: '/data' } });
  assert.equal(p.scanner.overlay.style.display, 'flex');
  p.clock.tick(200);
  await flush();
  assert.equal(p.$('dup-progress-bar').style.width, (3 / 5000 * 33) + '%');
  phase = 4;
  p.clock.tick(200);
  await flush();
  assert.equal(p.scanner.overlay.style.display, 'none');
  assert.equal(p.$('dup-summary').textContent, '1 group · 20 B reclaimable');
  // The first file of a group is the one kept: unticked, marked.
  assert.deepEqual(ticks(p), ['011']);
  assert.match(p.w.document.querySelector('.dup-marker').textContent, /^🔙 /);
  assert.equal(p.$('dup-selected-count').textContent, '2');
  assert.equal(p.clock.pending(), 1, 'the poll timer stopped; only the card\'s fade-in is left');
});

test('a group\'s copies whose names differ only in blanks, tabs or line breaks read apart, tooltips too', () => {
  const p = page();
  p.scanner._showResults({ groups: [group(5, LOOKALIKES.map((n) => '/d/' + n))], wastedBytes: 5 }, false);
  const paths = [...p.w.document.querySelectorAll('.dup-path')];
  assertApart(paths.map((e) => e.textContent), 'a copy');
  assertApart(paths.map((e) => e.title), 'a copy\'s tooltip');
  // The progress card's line of the file being read.
  const reading = LOOKALIKES.map((n) => {
    p.scanner._updateProgress({ phase: 2, filesScanned: 1, groups: 0, wastedBytes: 0, currentFile: '/d/' + n });
    return p.$('dup-progress-file').textContent;
  });
  assertApart(reading, 'the file being read');
});

test('selection: None, All, Keep Largest, the group box and keep-one', () => {
  const p = page();
  p.scanner._showResults({ groups: [group(5, ['/a1', '/a2', '/a3']), group(3, ['/b1', '/b2'])], wastedBytes: 13 }, false);
  const count = () => p.$('dup-selected-count').textContent;
  assert.deepEqual(ticks(p), ['011', '01']);
  assert.equal(count(), '3');

  p.$('dup-select-none').click();
  assert.deepEqual(ticks(p), ['000', '00']);
  assert.equal(p.$('selall-0').checked, false);
  assert.equal(count(), '0');
  p.$('dup-select-all').click();
  assert.deepEqual(ticks(p), ['011', '01']);
  p.$('dup-select-none').click();
  p.$('dup-keep-largest').click();
  assert.deepEqual(ticks(p), ['011', '01']);

  // Select All and Keep Largest leave the group boxes as Select None left them.
  assert.equal(p.$('selall-0').checked, false);
  p.$('selall-0').click();
  assert.deepEqual(ticks(p), ['011', '01']);
  p.$('selall-0').click();
  assert.deepEqual(ticks(p), ['000', '01']);
  assert.equal(count(), '1');
  p.$('selall-0').click();
  assert.deepEqual(ticks(p), ['011', '01']);

  // Ticking the last unticked copy of a group is refused, by box or by row.
  fileBoxes(p, 1)[0].click();
  assert.deepEqual(ticks(p), ['011', '01']);
  fileBoxes(p, 0)[0].closest('.dup-file-row').querySelector('.dup-path').click();
  assert.deepEqual(ticks(p), ['011', '01']);
  assert.deepEqual(p.toasts.map((t) => [t.message, t.kind]), [[EN['dup.keep_one'], 'info'], [EN['dup.keep_one'], 'info']]);
  // Another copy may be kept instead: untick one, then the first may be ticked.
  fileBoxes(p, 0)[2].click();
  fileBoxes(p, 0)[0].click();
  assert.deepEqual(ticks(p), ['110', '01']);
  assert.equal(count(), '3');

  // Folding keeps the group box working.
  const head = p.w.document.querySelector('.dup-group-card .dup-group-title');
  head.click();
  assert.match(head.textContent, /^▶ 3 copies$/);
  p.$('selall-0').click();
  assert.deepEqual(ticks(p), ['000', '01']);
  head.click();
  assert.match(head.textContent, /^▼ 3 copies$/);
});

// The label of each row says what will happen to its file: a ticked file is
// moved, an unticked one kept, whichever index it has.
test('the Keep label follows the ticks', () => {
  const p = page();
  p.scanner._showResults({ groups: [group(5, ['/a1', '/a2', '/a3']), group(3, ['/b1', '/b2'])], wastedBytes: 13 }, false);
  const KEEP = '🔙 ' + EN['duplicates.keep'];
  const labels = (g) => [...p.w.document.querySelectorAll(`.dup-group-card[data-group="${g}"] .dup-marker`)].map((m) => m.textContent);
  assert.deepEqual(labels(0), [KEEP, '🗑', '🗑']);
  fileBoxes(p, 0)[2].click();
  assert.deepEqual(labels(0), [KEEP, '🗑', KEEP]);
  fileBoxes(p, 0)[0].click();
  assert.deepEqual(labels(0), ['🗑', '🗑', KEEP]);
  p.$('dup-select-none').click();
  assert.deepEqual([labels(0), labels(1)], [[KEEP, KEEP, KEEP], [KEEP, KEEP]]);
  p.$('selall-0').click();
  assert.deepEqual(labels(0), [KEEP, '🗑', '🗑']);
  p.$('dup-keep-largest').click();
  assert.deepEqual([labels(0), labels(1)], [[KEEP, '🗑', '🗑'], [KEEP, '🗑']]);
  const kept = [...p.w.document.querySelectorAll('.dup-group-card[data-group="0"] .dup-marker')].map((m) => m.classList.contains('dup-keep'));
  assert.deepEqual(kept, [true, false, false]);
});

// After a move, a group the back end left alone is shown unticked with its
// reason; a file of it that is gone or changed says so and cannot be
// ticked; a copy that failed to move shows why.
test('after a move a skipped group shows its reason, unticked, and a file gone or changed never reads Keep', async () => {
  const p = page({
    move: (args) => {
      if (args.files[0] === '/s/a') return { failed: [], moved: [], skipped: 'kept', stale: [0] };
      if (args.files[0] === '/c/a') return { failed: [], moved: [], skipped: 'changed', stale: [2] };
      if (args.files[0] === '/p/a') return { failed: [], moved: [], skipped: 'same', stale: [] };
      return { failed: [{ error: 'Permission denied', index: 1 }], moved: [2], skipped: null, stale: [] };
    },
  });
  p.scanner._showResults({
    groups: [group(9, ['/s/a', '/s/b', '/s/c']), group(8, ['/c/a', '/c/b', '/c/c']), group(7, ['/p/a', '/p/b']), group(6, ['/f/a', '/f/b', '/f/c'])],
    offset: 0, totalGroups: 4, hasMore: false, wastedBytes: 9 * 2 + 8 * 2 + 7 + 6 * 2,
  }, false);
  p.$('dup-delete-btn').click();
  for (let i = 0; i < 20; i++) await flush();

  const KEEP = '🔙 ' + EN['duplicates.keep'];
  const STALE = '⚠ ' + EN['dup.file_stale'];
  const card = (g) => p.w.document.querySelector(`.dup-group-card[data-group="${g}"]`);
  const labels = (g) => [...card(g).querySelectorAll('.dup-marker')].map((m) => m.textContent);
  const reason = (g) => card(g).querySelector('.dup-group-note')?.textContent ?? null;
  assert.deepEqual(ticks(p), ['000', '000', '00', '01']);
  assert.deepEqual([reason(0), reason(1), reason(2), reason(3)],
    ['⚠ ' + EN['dup.reason_kept'], '⚠ ' + EN['dup.reason_changed'], '⚠ ' + EN['dup.reason_same'], null]);
  assert.deepEqual(labels(0), [STALE, KEEP, KEEP]);
  assert.deepEqual(labels(1), [KEEP, KEEP, STALE]);
  assert.deepEqual(labels(3), [KEEP, '🗑']);
  assert.equal(card(3).querySelectorAll('.dup-file-row')[1].querySelector('.dup-row-note').textContent, 'Permission denied');
  assert.equal(fileBoxes(p, 0)[0].disabled, true);
  assert.equal(p.$('dup-selected-count').textContent, '1');
  assert.match(p.$('dup-move-result').textContent, /^⚠ 1 moved, 1 failed · /);
  assert.ok(p.$('dup-move-result').textContent.includes('1 group skipped: ' + EN['dup.skipped_same'].split('|')[0].split(': ').slice(1).join(': ')));

  // A file gone or changed is never ticked again, nor kept in its group's
  // stead: Select All keeps the first copy that is still as searched.
  fileBoxes(p, 0)[0].click();
  assert.deepEqual(ticks(p)[0], '000');
  p.$('dup-select-all').click();
  assert.deepEqual(ticks(p), ['001', '010', '01', '01']);
  assert.deepEqual(labels(0), [STALE, KEEP, '🗑']);
});

// Moving before every page is loaded: the groups not yet shown follow at
// once, "Load more" still works, and the selection line counts exactly
// what the question asks about.
test('a move before every page is loaded shows the remaining groups, which can be moved too', async () => {
  const all = Array.from({ length: 156 }, (_, g) => group(1000 + g, [`/m/${g}/a`, `/m/${g}/b`]));
  const wasted = all.reduce((n, g) => n + g.size, 0);
  const result = (args = {}) => {
    const offset = args.offset ?? 0;
    const limit = args.limit ?? 100;
    return { groups: all.slice(offset, offset + limit), offset, totalGroups: all.length, hasMore: offset + limit < all.length, wastedBytes: wasted };
  };
  const p = page({ get_dup_result: result });
  p.scanner._showResults(result(), false);
  const firstBytes = all.slice(0, 100).reduce((n, g) => n + g.size, 0);
  assert.equal(p.$('dup-selected-count').textContent, '100');
  assert.equal(p.$('dup-selected-size').textContent, fmtSize(firstBytes));
  p.$('dup-delete-btn').click();
  for (let i = 0; i < 40; i++) await flush();
  assert.deepEqual(p.questions, [`Move 100 files (${fmtSize(firstBytes)}) to Trash?`]);
  assert.deepEqual(p.calls.filter((c) => c.cmd === 'get_dup_result').map((c) => c.args), [{ offset: 100, limit: 100 }]);
  const shownGroups = [...p.w.document.querySelectorAll('.dup-group-card .dup-path')].map((e) => e.textContent);
  assert.equal(shownGroups.length, 56 * 2);
  assert.equal(shownGroups[0], '/m/100/a');
  assert.equal(p.w.document.querySelector('.dup-empty'), null);
  assert.equal(p.w.document.querySelector('.dup-load-more'), null);
  const restBytes = wasted - firstBytes;
  assert.equal(p.$('dup-summary').textContent, `56 groups · ${fmtSize(restBytes)} reclaimable`);
  assert.equal(p.$('dup-selected-size').textContent, fmtSize(restBytes));

  p.$('dup-delete-btn').click();
  for (let i = 0; i < 40; i++) await flush();
  assert.deepEqual(p.questions.at(-1), `Move 56 files (${fmtSize(restBytes)}) to Trash?`);
  assert.equal(p.moves.length, 156);
  assert.ok(p.moves.includes('/m/155/b'));
  assert.equal(p.$('dup-summary').textContent, '0 groups · 0 B reclaimable');
});

// When the groups shown all left and the next page cannot be had, the list
// offers it again instead of saying there is nothing left.
test('no group left shown while more wait: Load more, not "No duplicates"', async () => {
  let fail = true;
  const p = page({ get_dup_result: () => (fail ? Promise.reject(new Error('busy')) : { groups: [group(3, ['/n/a', '/n/b'])], offset: 1, totalGroups: 2, hasMore: false, wastedBytes: 4 }) });
  p.scanner._showResults({ groups: [group(1, ['/o/a', '/o/b'])], offset: 0, totalGroups: 2, hasMore: true, wastedBytes: 4 }, false);
  p.$('dup-delete-btn').click();
  for (let i = 0; i < 20; i++) await flush();
  assert.equal(p.w.document.querySelector('.dup-empty'), null);
  const more = p.w.document.querySelector('.dup-load-more');
  assert.ok(more, 'the next page is offered');
  fail = false;
  more.click();
  for (let i = 0; i < 5; i++) await flush();
  assert.deepEqual(p.calls.filter((c) => c.cmd === 'get_dup_result').map((c) => c.args), [{ offset: 1, limit: 100 }, { offset: 1, limit: 100 }]);
  assert.deepEqual(ticks(p), ['01']);
});

test('the model never hands out every copy of a group', () => {
  const groups = [group(1, ['/a', '/b']), group(1, ['/c', '/d', '/e'])];
  const sel = new DupSelection(groups);
  sel.sets[0] = [1, 0];  // as if forced from outside
  sel.sets[1] = [2, 1];
  assert.deepEqual(sel.paths(groups), ['/e', '/d']);
});

// `n` groups of two copies each, every second copy selected, moved.
async function moveAll(p, n) {
  const groups = Array.from({ length: n }, (_, g) => group(1, [`/m/${g}/keep`, `/m/${g}/copy`]));
  p.scanner._showResults({ groups, wastedBytes: n }, false);
  const btn = p.$('dup-delete-btn');
  const seen = [];
  const observer = new p.w.MutationObserver(() => seen.push([btn.textContent, p.$('dup-delete-progress-fill').style.width]));
  observer.observe(btn, { childList: true, characterData: true, subtree: true });
  btn.click();
  for (let i = 0; i < 20; i++) await flush();
  observer.disconnect();
  return { btn, seen };
}

test('25 moves run in batches of 10 groups with their progress, after one question', async () => {
  const p = page();
  const { seen } = await moveAll(p, 25);
  assert.deepEqual(p.questions, ['Move 25 files (25 B) to Trash?']);
  assert.equal(p.moves.length, 25);
  assert.ok(p.moves.every((path) => path.endsWith('/copy')), 'the kept copies are never moved');
  assert.deepEqual(seen.map(([text]) => text), ['Moving to Trash…', 'Moving 10/25...', 'Moving 20/25...', 'Moving 25/25...']);
  assert.deepEqual(seen.slice(1, 4).map(([, width]) => width), ['40%', '80%', '100%']);
  assert.equal(p.$('dup-delete-progress'), null, 'every group had one copy left and went');
  assert.equal(p.$('dup-move-result').textContent, '✅ 25 files moved to Trash');
  assert.ok(p.$('dup-move-result').classList.contains('dup-done'));
  assert.equal(p.$('dup-summary').textContent, '0 groups · 0 B reclaimable');
});

// An open Trash Recovery follows the Trash: a move that put copies there
// says so with the page's Trash event; one that moved nothing does not.
test('a move that put copies in the Trash tells the page the Trash changed', async () => {
  const cases = [
    ['all moved', {}, 1],
    ['none moved', { move: () => ({ failed: [{ error: 'Permission denied', index: 1 }], moved: [], skipped: null }) }, 0],
    ['declined', { confirm: false }, 0],
  ];
  for (const [what, options, told] of cases) {
    const { confirm, ...replies } = options;
    const p = page(replies, { confirm: confirm ?? true });
    let events = 0;
    p.w.addEventListener(TRASH_CHANGED, () => { events++; });
    await moveAll(p, 3);
    assert.equal(events, told, what);
  }
});

test('failed moves are counted; a declined batch moves nothing and is no failure', async () => {
  const failing = page({ move: (args) => (args.files[0] === '/m/2/keep' ? Promise.reject(new Error('io')) : args.files[0] === '/m/4/keep'
    ? Promise.resolve({ failed: [{ error: 'Permission denied', index: 1 }], moved: [], skipped: null })
    : Promise.resolve({ failed: [], moved: args.move, skipped: null })) });
  await moveAll(failing, 5);
  assert.equal(failing.$('dup-move-result').textContent, '⚠ 3 moved, 2 failed');
  assert.deepEqual(ticks(failing), ['01', '01'], 'the groups whose copy did not move stay');
  const declined = page({}, { confirm: false });
  const { btn } = await moveAll(declined, 2);
  assert.equal(declined.questions.length, 1);
  assert.deepEqual(declined.moves, []);
  assert.equal(btn.textContent, '🗑 ' + EN['action.move_selected_to_trash']);
  assert.equal(btn.disabled, false);
  assert.deepEqual(declined.toasts, []);
  assert.equal(declined.$('dup-move-result').style.display, 'none');
});

// After the moves the list shows what is left: moved copies go, a group left
// with one file goes, the waste is what remains, and the button works again.
// The question counts each file once, hard links of one file included; a
// group the back end left alone stays whole, with its reason in the result.
test('moved copies leave the list; the question counts a file once; skipped groups say why', async () => {
  const first = {
    groups: [
      group(10, ['/g0/a', '/g0/b', '/g0/c']),
      group(7, ['/g1/a', '/g1/b', '/g1/c', '/g1/d']),
      group(5, ['/g2/a', '/g2/b', '/g2/b-link'], [0, 1, 1]),
      group(3, ['/g3/a', '/g3/b']),
      group(2, ['/g4/a', '/g4/b']),
    ],
    offset: 0, totalGroups: 9, hasMore: true, wastedBytes: 60,
  };
  const p = page({
    move: (args) => {
      if (args.files[0] === '/g3/a') return { failed: [], moved: [], skipped: 'changed' };
      if (args.files[0] === '/g4/a') return { failed: [], moved: [], skipped: 'kept' };
      return { failed: [], moved: args.move, skipped: null };
    },
    get_dup_result: { groups: [group(1, ['/g5/a', '/g5/b'])], offset: 5, totalGroups: 9, hasMore: true, wastedBytes: 60 },
  });
  p.scanner._showResults(first, false);
  fileBoxes(p, 1)[3].click();  // /g1/d stays
  p.$('dup-delete-btn').click();
  for (let i = 0; i < 20; i++) await flush();

  // 8 files; /g2/b and /g2/b-link are one file of 5 bytes.
  assert.deepEqual(p.questions, [`Move 8 files (${2 * 10 + 2 * 7 + 5 + 3 + 2} B) to Trash?`]);
  const sent = p.calls.filter((c) => c.cmd === 'move_dup_copies').map((c) => c.args);
  assert.deepEqual(sent[1], { files: first.groups[1].files, stamps: first.groups[1].stamps, move: [1, 2] });
  assert.equal(sent.length, 5);

  const rows = [...p.w.document.querySelectorAll('.dup-group-card')].map((card) =>
    [...card.querySelectorAll('.dup-path')].map((e) => e.textContent));
  // Two groups left the list while more wait: the next page, after the
  // five groups the back end handed out, follows at once. The groups left
  // alone stay unticked.
  assert.deepEqual(p.calls.filter((c) => c.cmd === 'get_dup_result').map((c) => c.args), [{ offset: 5, limit: 100 }]);
  assert.deepEqual(rows, [['/g1/a', '/g1/d'], ['/g3/a', '/g3/b'], ['/g4/a', '/g4/b'], ['/g5/a', '/g5/b']]);
  assert.deepEqual(ticks(p), ['01', '00', '00', '01']);
  assert.equal(p.$('dup-summary').textContent, `7 groups · ${60 - 20 - 14 - 5} B reclaimable`);
  assert.equal(p.$('dup-move-result').textContent,
    '⚠ 6 files moved to Trash · 1 group skipped: the kept copy is gone or changed since the search · 1 group skipped: a copy changed since the search');
  const btn = p.$('dup-delete-btn');
  assert.equal(btn.disabled, false);
  assert.equal(btn.textContent, '🗑 ' + EN['action.move_selected_to_trash']);

  // Load more goes on after the six groups handed out so far.
  p.w.document.querySelector('.dup-load-more').click();
  await flush();
  assert.deepEqual(p.calls.at(-1), { cmd: 'get_dup_result', args: { offset: 6, limit: 100 } });
  assert.equal(p.w.document.querySelectorAll('.dup-group-card').length, 5);
  assert.equal(p.$('dup-summary').textContent, `7 groups · ${60 - 20 - 14 - 5} B reclaimable`);
  assert.match(p.$('dup-move-result').textContent, /^⚠ 6 files moved/, 'the result stays until the next search');
});

test('hard links of the kept file are not ticked; the summary counts every group', () => {
  const p = page();
  p.scanner._showResults({
    groups: [group(5, ['/a', '/a-link', '/b', '/b-link'], [0, 0, 1, 1]), group(3, ['/c', '/d'])],
    offset: 0, totalGroups: 317, hasMore: true, wastedBytes: 8,
  }, false);
  assert.deepEqual(ticks(p), ['0011', '01']);
  p.$('dup-select-none').click();
  p.$('dup-select-all').click();
  assert.deepEqual(ticks(p), ['0011', '01']);
  p.$('selall-0').click();  // Select None left it clear: this ticks the group again
  assert.deepEqual(ticks(p), ['0011', '01']);
  assert.equal(p.$('dup-summary').textContent, '317 groups · 8 B reclaimable');
  const markers = [...p.w.document.querySelectorAll('.dup-group-card[data-group="0"] .dup-marker')];
  assert.deepEqual(markers.map((m) => m.classList.contains('dup-keep')), [true, true, false, false]);
});

test('nothing selected: an alert, and nothing moves', async () => {
  const p = page();
  p.scanner._showResults({ groups: [group(1, ['/a', '/b'])], wastedBytes: 1 }, false);
  p.$('dup-select-none').click();
  p.$('dup-delete-btn').click();
  await flush();
  assert.deepEqual(p.alerts, ['No files selected.']);
  assert.equal(p.moves.length, 0);
  assert.equal(p.$('dup-delete-btn').disabled, false);
});

test('a cancel waits for phase 4 and shows that result as cancelled', async () => {
  let phase = 2;
  const partial = { groups: [group(4, ['/p/a', '/p/b'])], offset: 0, totalGroups: 1, hasMore: false, wastedBytes: 4 };
  const p = page({
    find_duplicates: { success: true }, cancel_dup_scan: { success: true },
    get_dup_stats: () => ({ phase, filesScanned: 2, groups: 0, wastedBytes: 0, currentFile: '' }),
    get_dup_result: () => (phase === 4 ? partial : { groups: [], totalGroups: 0 }),
  });
  await p.scanner.start('/p');
  const done = p.scanner.cancel();
  for (let i = 0; i < 3; i++) { await flush(); p.clock.tick(100); }
  assert.equal(p.scanner.overlay.style.display, 'flex', 'the card stays while the search winds down');
  phase = 4;
  for (let i = 0; i < 3; i++) { await flush(); p.clock.tick(100); }
  await done;
  assert.equal(p.scanner.overlay.style.display, 'none');
  assert.equal(p.$('dup-summary').textContent, '⚠ Duplicate search cancelled — 1 group · 4 B reclaimable (partial)');
  assert.ok(p.calls.some((c) => c.cmd === 'cancel_dup_scan'));
});

test('a search that never ends after a cancel shows an empty cancelled result after 30 s', async () => {
  const p = page({ cancel_dup_scan: { success: true }, get_dup_stats: { phase: 3, filesScanned: 1 } });
  p.scanner._running = true;
  const done = p.scanner.cancel();
  for (let i = 0; i < 300; i++) { await flush(1); p.clock.tick(100); }
  await done;
  assert.equal(p.calls.filter((c) => c.cmd === 'get_dup_stats').length, 300);
  // A search stopped before it found anything has not found that there are
  // none: the panel says it was cancelled, and nothing more.
  assert.equal(p.$('dup-summary').textContent, 'Duplicate search cancelled');
  assert.equal(p.w.document.querySelector('.dup-empty').textContent, '✨ Duplicate search cancelled');
  assert.ok(!p.w.document.getElementById('dup-results-panel').textContent.includes(EN['dup.no_duplicates']));
});

test('a start the back end refuses: the error as a toast; "already running" is followed', async () => {
  const p = page({ find_duplicates: { success: false, error: 'Failed to start duplicate scan thread' } });
  await p.scanner.start('/x');
  assert.equal(p.scanner.overlay.style.display, 'none');
  assert.deepEqual(p.toasts, [{ message: 'Could not start the duplicate search: Failed to start duplicate scan thread', kind: 'error' }]);

  const q = page({ find_duplicates: { success: false, error: 'Duplicate scan already running' }, get_dup_stats: { phase: 2, filesScanned: 9 } });
  await q.scanner.start('/x');
  q.clock.tick(200);
  await flush();
  assert.equal(q.scanner.overlay.style.display, 'flex');
  assert.equal(q.$('dup-progress-files').textContent, '9');
  assert.equal(q.toasts.length, 0);
});

test('load more appends the next page and brings back the default selection', async () => {
  const first = { groups: [group(9, ['/a', '/b'])], offset: 0, totalGroups: 2, hasMore: true, wastedBytes: 14 };
  const p = page({ get_dup_result: { groups: [group(5, ['/c', '/d'])], offset: 1, totalGroups: 2, hasMore: false, wastedBytes: 14 } });
  p.scanner._showResults(first, false);
  p.$('dup-select-none').click();
  p.w.document.querySelector('.dup-load-more').click();
  await flush();
  assert.deepEqual(p.calls.at(-1), { cmd: 'get_dup_result', args: { offset: 1, limit: 100 } });
  assert.deepEqual(ticks(p), ['01', '01']);
  assert.equal(p.w.document.querySelector('.dup-load-more'), null);
});

test('paths reach the page as text, never as markup', () => {
  const p = page();
  p.scanner._showResults({ groups: [group(1, ['/x/<img src=x onerror=alert(1)>.png', '/y'])], wastedBytes: 1 }, false);
  assert.equal(p.w.document.querySelectorAll('.dup-path img').length, 0);
  assert.equal(p.w.document.querySelector('.dup-path').textContent, '/x/<img src=x onerror=alert(1)>.png');
});

test('batches of groups settle together before the next starts', async () => {
  const requests = Array.from({ length: 12 }, (_, g) => ({ g, files: ['/k', `/c${g}`], stamps: ['1:1:1:1:0', `1:${g + 2}:1:1:0`], move: [1] }));
  const started = [];
  let open = 0;
  let most = 0;
  const { moved, failed } = await moveGroups(requests, async (r) => {
    started.push(r.g);
    most = Math.max(most, ++open);
    await Promise.resolve();
    open--;
    return r.g === 11 ? { success: false, error: 'x' } : { success: true, data: { failed: [], moved: r.move, skipped: null } };
  });
  assert.deepEqual([moved, failed], [11, 1]);
  assert.deepEqual(started, requests.map((r) => r.g));
  assert.equal(most, 10);
});

test('the results open with the focus inside; Tab stays there and Escape gives the focus back', async () => {
  const p = page();
  const opener = p.w.document.createElement('button');
  p.w.document.body.prepend(opener);
  opener.focus();
  p.scanner._showResults({ groups: [group(3, ['/c', '/d'])], offset: 0, totalGroups: 1, hasMore: false, wastedBytes: 3 }, false);
  await new Promise((r) => setTimeout(r, 0));
  const panel = p.$('dup-results-panel');
  assert.ok(panel.contains(p.w.document.activeElement), 'the results take the focus');
  opener.focus();
  p.w.document.activeElement.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }));
  assert.ok(panel.contains(p.w.document.activeElement), 'the first Tab goes into the results, not to the toolbar');
  p.w.document.activeElement.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(panel.style.display, 'none');
  assert.equal(p.w.document.activeElement, opener);
});

// The progress card is a dialog like the others: it holds the focus, and
// Escape cancels the search as its Cancel button does.
test('Escape on the progress card cancels the search', async () => {
  const p = page({ find_duplicates: { success: true }, cancel_dup_scan: { success: true }, get_dup_stats: { phase: 1, filesScanned: 0 } });
  const opener = p.w.document.createElement('button');
  p.w.document.body.prepend(opener);
  opener.focus();
  await p.scanner.start('/p');
  await new Promise((r) => setTimeout(r, 0));
  assert.ok(p.scanner.overlay.contains(p.w.document.activeElement), 'the card takes the focus');
  const e = new p.w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  p.w.document.activeElement.dispatchEvent(e);
  assert.equal(e.defaultPrevented, true);
  await flush();
  assert.ok(p.calls.some((c) => c.cmd === 'cancel_dup_scan'), 'Escape cancels');
});

// One group and one moved file read in the singular, and counts take the
// page's digit grouping: the tables' plural forms, picked by the count.
test('the summary and the move result take their counts\' plural forms', async () => {
  const { summaryText, moveResultText } = await import('../../../../frontend/js/tools/dups/dup-model.js');
  const table = (code) => TEXTS[code];
  const size = (b) => b + ' B';
  for (const [lang, groups, moved, summary, result, skippedText] of [
    ['en', 1, 1, '1 group · 5 B reclaimable', '✅ 1 file moved to Trash', '1 group skipped:'],
    ['en', 1200, 2, '1,200 groups · 5 B reclaimable', '✅ 2 files moved to Trash', '1,200 groups skipped:'],
    ['de', 1, 1, '1 Gruppe · 5 B freigebbar', '✅ 1 Datei in den Papierkorb verschoben', '1 Gruppe übersprungen:'],
    ['de', 1200, 1500, '1.200 Gruppen · 5 B freigebbar', '✅ 1.500 Dateien in den Papierkorb verschoben', '1.200 Gruppen übersprungen:'],
  ]) {
    const texts = table(lang);
    const t = (k) => texts[k] ?? k;
    setPageLanguage(() => lang);
    assert.equal(summaryText(t, size, groups, 5, false), summary, lang);
    assert.equal(moveResultText(t, moved, 0), result, lang);
    assert.ok(moveResultText(t, 0, 0, { kept: 0, changed: groups }).includes(skippedText), lang);
  }
  delete globalThis.window.I18N;
});

// Files the search left out because they changed while it read them are
// said beside the summary, in the count's plural form; none, nothing is said.
test('the summary says how many files changed during the search and were left out', async () => {
  const { summaryText } = await import('../../../../frontend/js/tools/dups/dup-model.js');
  const table = (code) => TEXTS[code];
  const size = (b) => b + ' B';
  for (const [lang, groups, skipped, want] of [
    ['en', 3, 0, '3 groups · 5 B reclaimable'],
    ['en', 0, 1, '0 groups · 5 B reclaimable · 1 file changed during the search and was left out'],
    ['en', 2, 1200, '2 groups · 5 B reclaimable · 1,200 files changed during the search and were left out'],
    ['de', 1, 2, '1 Gruppe · 5 B freigebbar · 2 Dateien haben sich während der Suche geändert und wurden ausgelassen'],
  ]) {
    const texts = table(lang);
    setPageLanguage(() => lang);
    assert.equal(summaryText((k) => texts[k] ?? k, size, groups, 5, false, skipped), want, lang);
  }
  delete globalThis.window.I18N;
});

// A card's sizes are the page's, as the summary writes them: the back end's
// own text (written its one way, "146.48 KB") only stands in for a group
// without a byte count.
test('a card writes its sizes in the page\'s language, the back end\'s text only without bytes', async () => {
  const { sizeLabel } = await import('../../../../frontend/js/tools/dups/dup-model.js');
  for (const [lang, bytes, human, want] of [
    ['de', 150000, '146.48 KB', '146,48 KB'],
    ['en', 150000, '146.48 KB', '146.48 KB'],
    ['de', '150000', '146.48 KB', '146,48 KB'],
    ['de', 0, '0 B', '0 B'],
    ['de', undefined, '146.48 KB', '146.48 KB'],
    ['de', null, '', '0 B'],
  ]) {
    setPageLanguage(() => lang);
    assert.equal(sizeLabel(bytes, human, (b) => fmtSize(b)), want, `${lang} ${bytes}`);
  }
});
