// The Downloads tools: the clean-up panel of the Tools menu and the
// suggestions after a scan of a Downloads folder.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { fakeHost } from './host-support.mjs';
import {
  badgesOf, candidatesFrom, suggestCandidates, installerWords, countMoves, relativePath, NO_PARENT,
  isDownloadsFolder, unfinishedNames, NO_DOWNLOADS_FOLDER, skipLines, listedOutcome, withStamps,
} from '../../frontend/js/tools/downloads/model.js';
import { translateThroughWindow, servicesThroughWindow } from './translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const w = installDom('<!doctype html><html><body><input id="scan-path"><button id="btn-scan"></button><div class="status-bar"></div></body></html>');
const { openDownloadsCleanup } = await import('../../frontend/js/tools/downloads/cleanup.js');
const { offerDownloadsCleanup } = await import('../../frontend/js/tools/downloads/suggest.js');
const { pageState } = await import('../../frontend/js/lib/page-state.js');
const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
// A test that speaks another language leaves the page in its own again.
afterEach(() => setPageLanguage(null));

const flush = () => new Promise((r) => setTimeout(r, 0));
const toasts = [];
w.showToast = (text, kind) => toasts.push([text, kind]);
// Texts with their placeholders filled in, so the tests read what the user reads.
const EN = {
  'dlc.found': '{n} candidate(s) found', 'dlc.badge_old': '{n}d old', 'dlc.badge_temp': 'TEMP', 'dlc.badge_large': 'LARGE',
  'tools.failed_suffix': ' ({n} failed)', 'tools.files_moved_freed': '{done} file(s) moved to trash, freed {size}{failed}',
  'dlc.moved_failed': '{moved} moved to trash, {failed} failed', 'dlc.moved': '{n} file(s) moved to trash',
  'dlc.total': '{n} candidate(s) · {size} total', 'tools.no_cleanable': 'Nothing to clean.', 'toast.failed': 'Failed: {err}',
  'dlc.skipped_changed': 'Skipped, changed since it was listed: {names}', 'dlc.skipped_gone': 'Skipped, no longer there: {names}',
};
w.t = (key) => EN[key] ?? key;
w.__ = w.t;

test('badges come in the order TEMP, age, LARGE', () => {
  const cases = [
    [{ is_temp: true, is_old: true }, ['temp', 'old']],
    [{ is_large: true, is_old: true, is_temp: true }, ['temp', 'old', 'large']],
    [{ is_large: true }, ['large']],
    [{}, []],
  ];
  for (const [c, out] of cases) assert.deepEqual(badgesOf(c), out);
});

test('the candidate list is read from any of the answer shapes', () => {
  const rows = [{ name: 'a' }];
  for (const [answer, out] of [[rows, rows], [{ files: rows }, rows], [{ data: { files: rows } }, rows], [{ data: 1 }, []], [null, []]]) {
    assert.deepEqual(candidatesFrom(answer), out);
  }
});

const DAY = 86400;
const NOW = 1_800_000_000;
function tree(files) {
  const nodes = [{ name: '/home/u/Downloads', parent: NO_PARENT, node_type: 0 }];
  for (const [name, size, ageDays] of files) nodes.push({ name, parent: 0, node_type: 1, size, mtime: ageDays ? NOW - ageDays * DAY : 0 });
  return nodes;
}

test('suggestions: reasons and sizes', () => {
  const nodes = tree([
    ['setup.exe', 300, 0], ['notes (1).txt', 10, 0], ['cache.tmp', 20, 0], ['photo.jpg', 2 * 1048576, 90],
    ['report (3).zip', 5, 0], ['setup.msi', 2 * 1048576 + 1, 61], ['exact.bin', 1048576, 200], ['plain.txt', 9, 0],
  ]);
  const dir = '/home/u/Downloads';
  const got = suggestCandidates({ root: dir, downloadsDir: dir, nodes, platform: 'Win32', nowSeconds: NOW });
  assert.deepEqual(got.map((c) => [c.name, c.reason]), [
    ['setup.msi', 'old'], ['photo.jpg', 'old'], ['setup.exe', 'installer'], ['cache.tmp', 'temp'],
    ['notes (1).txt', 'duplicate'], ['report (3).zip', 'duplicate'],
  ]);
  const linux = suggestCandidates({ root: dir, downloadsDir: dir, nodes: tree([['tool.AppImage', 1, 0], ['a.deb', 2, 0]]), platform: 'Linux x86_64', nowSeconds: NOW });
  assert.deepEqual(linux.map((c) => c.reason), ['installer', 'installer']);
  assert.ok(!installerWords('Win32').includes('deb'));
  assert.deepEqual(installerWords('MacIntel').slice(0, 5), ['dmg', 'pkg', 'mpkg', 'dmgpart', 'toast']);
});

// The scanned folder must be the one the back end names as the Downloads
// folder, whatever it is called; a name that merely mentions "download", a
// folder below it, another letter case or a look-alike of a byte name is not.
test('suggestions only for the Downloads folder the back end names', () => {
  const cases = [
    ['/home/u/Herunterladen', '/home/u/Herunterladen', true],
    ['/home/u/Downloads/', '/home/u/Downloads', true],
    ['/home/u/Downloads', '/home/u/Downloads//', true],
    ['/x/downloads', '/home/u/Herunterladen', false],
    ['/home/u/downloads', '/home/u/Downloads', false],
    ['/home/u/Downloads/sub', '/home/u/Downloads', false],
    ['/home/u/Downloads ', '/home/u/Downloads', false],
    ['/home/u/D\ufffdl', '/home/u/D\udcffl', false],
    ['/home/u/D\udcffl', '/home/u/D\udcffl', true],
    ['/data', null, false],
    ['', '', false],
  ];
  const nodes = tree([['setup.exe', 300, 0]]);
  for (const [root, downloadsDir, offered] of cases) {
    assert.equal(isDownloadsFolder(root, downloadsDir), offered, `${root} / ${downloadsDir}`);
    const got = suggestCandidates({ root, downloadsDir, nodes, platform: 'Linux', nowSeconds: NOW });
    assert.equal(got.length, offered ? 1 : 0, `${root} / ${downloadsDir}`);
  }
});

// What is an unfinished download is the back end's word, the same one the
// Downloads clean-up panel shows: every file its list flags is offered too.
test('the unfinished downloads of the clean-up list are offered as temporary files', () => {
  const names = ['setup.EXE.CRDOWNLOAD', 'movie.Part', 'x.download', 'a.tmp', '.tmp', 'archive.tmp.zip', 'notes.partial', 'song.mp3'];
  const listing = {
    success: true,
    data: {
      path: '/home/u/Downloads',
      files: names.map((name) => ({ name, path: '/home/u/Downloads/' + name, size: 1, is_temp: /(\.crdownload|\.part|\.download|\.tmp)$/i.test(name) })),
    },
  };
  const unfinished = unfinishedNames(listing);
  assert.deepEqual([...unfinished].sort(), ['.tmp', 'a.tmp', 'movie.Part', 'setup.EXE.CRDOWNLOAD', 'x.download']);
  const dir = '/home/u/Downloads';
  const nodes = tree(names.map((name, i) => [name, 100 - i, 0]));
  const got = suggestCandidates({ root: dir, downloadsDir: dir, nodes, platform: 'Linux', nowSeconds: NOW, unfinished });
  assert.deepEqual(got.map((c) => [c.name, c.reason]), [
    ['setup.EXE.CRDOWNLOAD', 'temp'], ['movie.Part', 'temp'], ['x.download', 'temp'], ['a.tmp', 'temp'], ['.tmp', 'temp'],
    ['archive.tmp.zip', 'installer'],
  ]);
  const top = suggestCandidates({ root: dir, downloadsDir: dir, nodes: [], platform: 'Linux', unfinished,
    topFiles: [{ path: dir + '/movie.Part', size: 9 }, { path: dir + '/notes.partial', size: 8 }] });
  assert.deepEqual(top.map((c) => [c.name, c.reason]), [['movie.Part', 'temp']]);
  assert.deepEqual([...unfinishedNames({ success: false, error: 'x' })], []);
});

test('suggestions from the largest files when the tree is not loaded', () => {
  const got = suggestCandidates({
    root: '/home/u/Downloads/', downloadsDir: '/home/u/Downloads', nodes: [], platform: 'Linux',
    topFiles: [{ path: '/home/u/Downloads/sub/big.iso', size: 9 }, { path: '/home/u/Downloads', size: 1 }, '/home/u/Downloads/x (2).pdf',
      { path: '/home/u/Downloads2/other.iso', size: 50 }],
  });
  assert.deepEqual(got.map((c) => [c.name, c.reason, c.mtime]), [['sub/big.iso', 'installer', 0], ['x (2).pdf', 'duplicate', 0]]);
});

test('paths below the root skip the root name', () => {
  const nodes = [{ name: '/r', parent: NO_PARENT }, { name: 'a', parent: 0 }, { name: 'b.zip', parent: 1 }];
  assert.equal(relativePath(nodes, 2), 'a/b.zip');
  assert.deepEqual(countMoves([{ path: 'x', size: 2 }, { path: 'y', size: 3 }], [{ moved: true }, { failed: 'no' }]),
    { moved: ['x'], freed: 2, failed: 1, skipped: { changed: [], gone: [] } });
});

// The answers of trash_listed_file as the page receives them (a failure whole).
const MOVED = { moved: true, skipped: null };
const skippedFor = (why) => ({ moved: false, skipped: why });

function panelHost(files, deleteReplies) {
  const deleted = [];
  w.app = { deletePath: () => { throw new Error('asks once per file'); } };
  const removed = [];
  const removePaths = (paths) => removed.push(...paths);
  const calls = fakeHost({
    list_downloads_candidates: () => ({ path: '/d', files }), open_explorer: () => ({ success: true }),
    trash_listed_file: ({ path, stamp }) => { deleted.push([path, stamp]); return deleteReplies.shift(); },
  });
  return { deleted, removed, calls, services: { removePaths } };
}

const FILES = [
  { name: 'big.iso', path: '/d/big.iso', size: 300, size_human: '300 B', age_days: 100, is_temp: false, is_old: true, is_large: true, stamp: '1:11:300:5:0:5:0' },
  { name: 'a.part', path: '/d/a.part', size: 200, size_human: '200 B', age_days: 3, is_temp: true, is_old: false, is_large: false, stamp: '1:12:200:6:0:6:0' },
  { name: 'old.pdf', path: '/d/old.pdf', size: 100, size_human: '100 B', age_days: 95, is_temp: false, is_old: true, is_large: false, stamp: '1:13:100:7:0:7:0' },
];

// get_file_stamps as the back end answers it for the files of the loaded
// tree (the scan's folder `root`): each file as the scan saw it, with a
// stamp naming its path; `changes` (path -> row or null) says otherwise.
function stampsOfLoaded(changes = {}) {
  return ({ paths }) => paths.map((p) => {
    if (Object.hasOwn(changes, p)) return changes[p];
    const { loader } = pageState(w).views;
    const node = loader.allNodes.find((n) => n.parent !== NO_PARENT && loader.rootPath + '/' + n.name === p);
    return node ? { mtime: node.mtime, size: node.size, stamp: 'st:' + p } : null;
  });
}

const overlay = () => w.document.getElementById('downloads-cleanup-overlay');
const click = (sel) => overlay().querySelector(sel).click();
const ticked = () => [...overlay().querySelectorAll('.dlc-item input')].map((b) => b.checked);

test('the panel lists, badges and selects the old rows', async () => {
  panelHost(FILES, []);
  await openDownloadsCleanup(w);
  assert.equal(overlay().querySelector('.dlc-status').textContent, '3 candidate(s) found');
  const badges = [...overlay().querySelectorAll('.dlc-item')][0].querySelectorAll('.dlc-badge');
  assert.deepEqual([...badges].map((b) => b.textContent), ['100d old', 'LARGE']);
  assert.equal(overlay().querySelector('.dlc-total').textContent, '3 candidate(s) · 600 B total');
  click('.dlc-select-none');
  click('.dlc-select-old');
  assert.deepEqual(ticked(), [true, false, true]);
  click('.dlc-select-all');
  click('.dlc-select-old');
  assert.deepEqual(ticked(), [true, true, true]);
  overlay().querySelectorAll('.dlc-item')[1].querySelector('.dlc-name').click();
  assert.deepEqual(ticked(), [true, false, true], 'a click on the row flips its box');
  w.document.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(overlay(), null);
});

// Each file goes with the stamp it was listed with; what the back end
// skipped (replaced or written since, or gone) is named in the toast and
// neither freed nor dropped from the tree.
test('freed size and the tree count only the files really moved', async () => {
  const cases = [
    // [replies in list order, toast, paths the tree drops]
    [[MOVED, { success: false, error: 'cancelled' }, MOVED],
      ['2 file(s) moved to trash, freed 400 B (1 failed)', 'warning'], ['/d/big.iso', '/d/old.pdf']],
    [[skippedFor('changed'), MOVED, skippedFor('gone')],
      ['1 file(s) moved to trash, freed 200 B\nSkipped, changed since it was listed: big.iso\nSkipped, no longer there: old.pdf', 'warning'],
      ['/d/a.part']],
    [[skippedFor('changed'), skippedFor('changed'), { success: false, error: 'Permission denied' }],
      ['0 file(s) moved to trash, freed 0 B (1 failed)\nSkipped, changed since it was listed: big.iso, a.part', 'warning'], []],
    [[MOVED, MOVED, MOVED], ['3 file(s) moved to trash, freed 600 B', 'success'], ['/d/big.iso', '/d/a.part', '/d/old.pdf']],
  ];
  for (const [replies, toast, dropped] of cases) {
    const host = panelHost(FILES, [...replies]);
    const asked = [];
    w.confirmDialog = async (text) => { asked.push(text); return true; };
    toasts.length = 0;
    await openDownloadsCleanup(w, host.services);
    click('.dlc-select-all');
    await overlay().querySelector('.dlc-clean').dispatchEvent(new w.MouseEvent('click'));
    for (let i = 0; i < 10 && toasts.length === 0; i++) await flush();
    const label = JSON.stringify(replies);
    assert.equal(asked.length, 1, label);
    assert.deepEqual(host.deleted, FILES.map((f) => [f.path, f.stamp]), label);
    assert.deepEqual(toasts, [toast], label);
    assert.deepEqual(host.removed, dropped, label);
    overlay().remove();
  }
});

test('a toast names five skipped files at most', () => {
  const names = ['a', 'b', 'c', 'd', 'e', 'f ', 'g'];
  const selected = names.map((name) => ({ name, path: '/d/' + name, size: 1 }));
  const { skipped } = countMoves(selected, names.map(() => ({ skipped: 'gone' })));
  assert.deepEqual(skipLines(skipped, (k, v) => EN[k].replace('{names}', v.names)), ['Skipped, no longer there: a, b, c, d, e, …']);
  const few = countMoves(selected.slice(4, 6), [{ skipped: 'changed' }, { skipped: 'changed' }]).skipped;
  assert.deepEqual(skipLines(few, (k, v) => EN[k].replace('{names}', v.names)), ['Skipped, changed since it was listed: e, "f "']);
  const answers = [
    [{ moved: true, skipped: null }, { moved: true }], [{ moved: false, skipped: 'gone' }, { skipped: 'gone' }],
    [{ moved: false, skipped: 'changed' }, { skipped: 'changed' }], [{ moved: false, skipped: 'other' }, { failed: '' }],
    [{ success: false, error: 'Refused' }, { failed: 'Refused' }], [null, { failed: '' }],
  ];
  for (const [reply, outcome] of answers) assert.deepEqual(listedOutcome(reply), outcome, JSON.stringify(reply));
});

test('an empty folder and a failed listing', async () => {
  panelHost([], []);
  await openDownloadsCleanup(w);
  assert.equal(overlay().querySelector('.dlc-list').textContent, 'downloads.none');
  assert.equal(overlay().querySelector('.dlc-clean').disabled, true);
  // The list line says why, in the user's language when the reason is known;
  // the status beside the buttons does not repeat it as "Error".
  const cases = [
    ['Downloads folder not found', 'dlc.downloads_missing'],
    [NO_DOWNLOADS_FOLDER, 'dlc.no_downloads_folder'],
    ['Cleanup scan failed: EIO', 'status.error_prefixCleanup scan failed: EIO'],
  ];
  for (const [error, shown] of cases) {
    fakeHost({ list_downloads_candidates: () => ({ success: false, error }) });
    await openDownloadsCleanup(w);
    assert.equal(overlay().querySelector('.dlc-list').textContent, shown, error);
    assert.equal(overlay().querySelector('.dlc-status').textContent, '', error);
    assert.equal(overlay().querySelectorAll('.dlc-item').length, 0);
  }
  overlay().remove();
});

// A row's 📂 that opens nothing says why, as every open action of the page does.
test('a row\'s open button shows why nothing opened', async () => {
  panelHost(FILES, []);
  fakeHost({
    list_downloads_candidates: () => ({ path: '/d', files: FILES }),
    open_explorer: () => ({ success: false, error: 'Open failed: no file manager and no program for folders is installed' }),
  });
  await openDownloadsCleanup(w);
  toasts.length = 0;
  overlay().querySelector('.dlc-item .dlc-open').click();
  for (let i = 0; i < 10 && toasts.length === 0; i++) await flush();
  assert.deepEqual(toasts, [['Failed: Open failed: no file manager and no program for folders is installed', 'error']]);
  overlay().remove();
});

// The suggestion ticks only old files, asks once for the batch, never counts
// a declined batch as failed, and shows once per folder in a session.
test('the suggestion ticks old files only, asks once and shows once per folder', async () => {
  const box = w.document.getElementById('scan-path');
  box.value = '/elsewhere/downloads';
  pageState(w).views.loader = {
    rootPath: '/home/u/Downloads',
    allNodes: tree([['fresh.iso', 150 * 1048576, 1], ['tool.AppImage', 9000, 2], ['new.zip', 800, 3],
      ['ancient.zip', 700, 200], ['cache.tmp', 20, 0], ['old.log', 10, 150]]),
  };
  const questions = [];
  let answer = false;
  w.confirmDialog = async (q) => { questions.push(q); return answer; };
  w.app = { deletePath: () => { throw new Error('asks once per file'); } };
  let downloadsDir = '/home/u/Downloads';
  const calls = fakeHost({
    get_downloads_dir: () => ({ success: true, data: downloadsDir }),
    list_downloads_candidates: () => ({ success: true, data: { path: downloadsDir, files: [] } }),
    get_file_stamps: stampsOfLoaded(),
    trash_listed_file: ({ path }) => (path.endsWith('old.log') ? { success: false, error: 'Permission denied' } : MOVED),
  });
  let scans = 0;
  w.document.getElementById('btn-scan').onclick = () => { scans += 1; };
  toasts.length = 0;
  const shown = await offerDownloadsCleanup(w);
  assert.equal(shown.querySelector('.cleanup-title').textContent, '🧹 dlc.suggest_title');
  const ticked = [...shown.querySelectorAll('.cleanup-item')].filter((r) => r.querySelector('input').checked).map((r) => r.dataset.file);
  assert.deepEqual(ticked.sort(), ['ancient.zip', 'old.log']);

  shown.querySelector('#cleanup-move-trash').click();
  for (let i = 0; i < 10 && questions.length === 0; i++) await flush();
  await flush();
  assert.deepEqual(questions, ['tools.batch_move_confirm']);
  assert.deepEqual(calls.filter((c) => c.cmd === 'trash_listed_file'), []);
  assert.deepEqual(toasts, []);
  assert.ok(w.document.getElementById('cleanup-overlay'), 'a declined batch leaves the list open');
  assert.equal(scans, 0);

  answer = true;
  shown.querySelector('#cleanup-move-trash').click();
  for (let i = 0; i < 10 && scans === 0; i++) await flush();
  assert.deepEqual(calls.filter((c) => c.cmd === 'trash_listed_file').map((c) => [c.args.path, c.args.stamp]).sort(), [
    ['/home/u/Downloads/ancient.zip', 'st:/home/u/Downloads/ancient.zip'],
    ['/home/u/Downloads/old.log', 'st:/home/u/Downloads/old.log'],
  ]);
  assert.deepEqual(toasts, [['1 moved to trash, 1 failed', 'warning']]);
  assert.equal(w.document.getElementById('cleanup-overlay'), null);
  assert.equal(scans, 1);
  assert.equal(await offerDownloadsCleanup(w), null, 'the rescan of the same folder offers nothing again');

  pageState(w).views.loader = { rootPath: '/home/u/Downloads/other', allNodes: tree([['setup.exe', 300, 0], ['b.tmp', 2, 0]]) };
  assert.equal(await offerDownloadsCleanup(w), null, 'a folder below the Downloads folder is not offered');

  // Another Downloads folder (the desktop's setting changed), named without "download".
  downloadsDir = '/home/u/Herunterladen';
  pageState(w).views.loader = { rootPath: '/home/u/Herunterladen', allNodes: tree([['setup.exe', 300, 0], ['b.tmp', 2, 0]]) };
  const again = await offerDownloadsCleanup(w);
  assert.ok([...again.querySelectorAll('input')].every((b) => !b.checked));
  toasts.length = 0;
  again.querySelector('#cleanup-move-trash').click();
  assert.deepEqual(toasts, [['toast.no_items', 'warning']]);
  again.remove();

  // A Downloads folder with nothing in it to clean says so on the status line.
  downloadsDir = '/home/u/Empty';
  pageState(w).views.loader = { rootPath: '/home/u/Empty', allNodes: tree([]) };
  assert.equal(await offerDownloadsCleanup(w), null);
  assert.equal(w.document.querySelector('.status-bar').textContent, 'Nothing to clean.');

  box.value = '/data';
  pageState(w).views.loader = { rootPath: '/data', allNodes: tree([['setup.exe', 300, 0], ['b.tmp', 2, 0]]) };
  assert.equal(await offerDownloadsCleanup(w), null);
  // Without an answer from the back end nothing is offered.
  downloadsDir = null;
  pageState(w).views.loader = { rootPath: '/home/u/Elsewhere', allNodes: tree([['setup.exe', 300, 0], ['b.tmp', 2, 0]]) };
  assert.equal(await offerDownloadsCleanup(w), null);
});

// A size is written by the page's one formatter, in the page's language,
// never as the back end's own English text.
test('rows write sizes with the page\'s formatter, not the back end\'s text', async () => {
  const { fmtSize } = await import('../../frontend/js/lib/format.js');
  panelHost([{ ...FILES[0], size: 202675650, size_human: '193.29 MB (from the back end)' }], []);
  await openDownloadsCleanup(w);
  assert.equal(overlay().querySelector('.dlc-size').textContent, fmtSize(202675650));
  click('.dlc-close');
});

// The suggestion's summary counts its items in the language's form: one
// suggested file reads "1 item", and a German page groups its digits.
test('the suggestion\'s summary takes the plural form of its count', async () => {
  const { pageTables } = await import('./translator-support.mjs');
  const TEXTS = pageTables();
  const before = w.t;
  // Each folder is offered once a session: every case has its own.
  let dir = '';
  fakeHost({
    get_downloads_dir: () => ({ success: true, data: dir }),
    list_downloads_candidates: () => ({ success: true, data: { path: dir, files: [] } }),
    get_file_stamps: stampsOfLoaded(),
  });
  for (const [lang, files, want] of [
    ['en', [['setup.exe', 300, 0]], /^1 item · /],
    ['en', [['setup.exe', 300, 0], ['b.tmp', 2, 0]], /^2 items · /],
    ['de', [['setup.exe', 300, 0]], /^1 Element · /],
    ['de', Array.from({ length: 1200 }, (_, i) => ['x' + i + '.tmp', 1, 0]), /^1\.200 Elemente · /],
  ]) {
    setPageLanguage(() => lang);
    w.t = (k) => TEXTS[lang][k] ?? before(k);
    w.__ = w.t;
    dir = '/home/u/Dl-' + lang + files.length;
    pageState(w).views.loader = { rootPath: dir, allNodes: tree(files) };
    const shown = await offerDownloadsCleanup(w);
    assert.match(shown.querySelector('.cleanup-summary').textContent, want, lang);
    shown.remove();
  }
  delete w.I18N;
  w.t = before;
  w.__ = before;
});

// A file is moved only while it is the one offered: one that was replaced
// or is gone by the time the list is made is not tried, one replaced after
// it is skipped by the back end, and the toast names each with its reason.
test('the suggestion moves only the files it offered and names those it skipped', async () => {
  const dir = '/home/u/Dl-stamps';
  pageState(w).views.loader = {
    rootPath: dir,
    allNodes: tree([['installer.msi', 5 * 1048576, 120], ['gone.zip', 4 * 1048576, 120], ['grown.iso', 3 * 1048576, 120],
      ['kept.iso', 2 * 1048576, 120], ['swapped.deb', 1048577 + 1, 120]]),
  };
  const calls = fakeHost({
    get_downloads_dir: () => ({ success: true, data: dir }),
    list_downloads_candidates: () => ({ success: true, data: { path: dir, files: [] } }),
    get_file_stamps: stampsOfLoaded({ [dir + '/gone.zip']: null, [dir + '/grown.iso']: { mtime: 1, size: 9, stamp: 'st:grown' } }),
    trash_listed_file: ({ path }) => (path.endsWith('installer.msi') ? skippedFor('changed') : MOVED),
  });
  w.confirmDialog = async () => true;
  let scans = 0;
  w.document.getElementById('btn-scan').onclick = () => { scans += 1; };
  toasts.length = 0;
  const shown = await offerDownloadsCleanup(w);
  assert.equal(shown.querySelectorAll('.cleanup-item input:checked').length, 5);
  shown.querySelector('#cleanup-move-trash').click();
  for (let i = 0; i < 10 && scans === 0; i++) await flush();
  assert.deepEqual(calls.filter((c) => c.cmd === 'trash_listed_file').map((c) => c.args.path),
    [dir + '/installer.msi', dir + '/kept.iso', dir + '/swapped.deb']);
  assert.deepEqual(toasts, [['2 file(s) moved to trash\nSkipped, changed since it was listed: installer.msi, grown.iso\n'
    + 'Skipped, no longer there: gone.zip', 'warning']]);
  assert.equal(scans, 1);
});

test('the files offered carry their stamps only while they are as the scan saw them', () => {
  const offered = [{ name: 'a', size: 5, mtime: 100 }, { name: 'b', size: 5, mtime: 0 }, { name: 'c', size: 5, mtime: 100 },
    { name: 'd', size: 5, mtime: 100 }, { name: 'e', size: 5, mtime: 100 }];
  const now = [{ size: 5, mtime: 100, stamp: 's-a' }, { size: 5, mtime: 7, stamp: 's-b' }, { size: 6, mtime: 100, stamp: 's-c' },
    { size: 5, mtime: 101, stamp: 's-d' }, null];
  assert.deepEqual(withStamps(offered, now).map((c) => [c.name, c.stamp, c.stale]), [
    ['a', 's-a', undefined], ['b', 's-b', undefined], ['c', null, 'changed'], ['d', null, 'changed'], ['e', null, 'gone'],
  ]);
});

// Names that differ only in blanks, tabs or line breaks read apart in the
// clean-up panel's rows and tooltips, and in the suggestion's.
test('the clean-up panel and the suggestion draw look-alike names apart, tooltips too', async () => {
  const { LOOKALIKES, assertApart } = await import('./lookalike-names.mjs');
  const files = LOOKALIKES.map((name, i) => ({
    name, path: '/d/' + name, size: 100 - i, size_human: '1 B', age_days: 100, is_temp: false, is_old: true, is_large: false, stamp: 's' + i,
  }));
  panelHost(files, []);
  await openDownloadsCleanup(w);
  const rows = [...overlay().querySelectorAll('.dlc-item')];
  assertApart(rows.map((r) => r.querySelector('.dlc-name').textContent), 'a clean-up row');
  assertApart(rows.map((r) => r.title), 'a clean-up row\'s tooltip');

  const dir = '/home/names/Downloads';
  pageState(w).views.loader = { rootPath: dir, allNodes: tree(LOOKALIKES.map((name, i) => [name, 2 * 1048576 - i, 200])) };
  fakeHost({
    get_downloads_dir: () => ({ success: true, data: dir }),
    list_downloads_candidates: () => ({ success: true, data: { path: dir, files: [] } }),
    get_file_stamps: stampsOfLoaded(),
  });
  const shown = await offerDownloadsCleanup(w);
  const offered = [...shown.querySelectorAll('.cleanup-item')];
  const inOrder = LOOKALIKES.map((name) => offered.find((r) => r.dataset.file === name));
  assertApart(inOrder.map((r) => r.querySelector('.cleanup-name').textContent), 'a suggestion');
  assertApart(inOrder.map((r) => r.title), 'a suggestion\'s tooltip');
});
