// The export formats: CSV quoting and paths from the scanned root, JSON in
// its fixed key order, the HTML reports and the schedule's due check.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  buildPieces, reportHtml, quickReportHtml, scheduledReportHtml, reportDue, readTopN, exportCount, FILE_NAMES, DAY_MS,
} from '../../../../frontend/js/tools/export/export-model.js';
import { fmtSize } from '../../../../frontend/js/lib/format.js';

const NO = 4294967295;
const dir = (name, parent, extra = {}) => ({ name, parent, node_type: 0, size: 0, file_count: 0, dir_count: 0, ...extra });
const file = (name, parent, size) => ({ name, parent, node_type: 1, size, file_count: 0, dir_count: 0 });

// Arena order is not size order: the root, a folder with awkward names, then files.
function tree() {
  return [
    dir('root', NO, { size: 700, file_count: 5, dir_count: 2 }),
    dir('dösen, "quoted"', 0, { size: 300, file_count: 3, dir_count: 1 }),
    file('a,b.txt', 1, 100),
    file('say "hi".txt', 1, 50),
    file('line\nfeed', 0, 400),
    file('<b>bold</b>.html', 1, 150),
    dir('sub', 1, { size: 0 }),
  ];
}

// The pieces are UTF-8 bytes; the file is their concatenation.
const joined = (pieces) => Buffer.concat(pieces.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength))).toString('utf8');
const build = async (format, nodes, extra = {}) => joined(await buildPieces(format, {
  nodes, rootPath: extra.rootPath ?? '/home/u/data', stats: extra.stats ?? {}, count: extra.count ?? nodes.length,
  exportTime: '2026-01-02T03:04:05.678Z', batch: extra.batch ?? 2, piece: extra.piece ?? 3, pause: async () => {},
}));

test('CSV: header, the root row as the scanned path, nested paths and quoting', async () => {
  const csv = await build('CSV', tree());
  assert.equal(csv, 'Path,Size,File Count,Dir Count,Type\n'
    + '/home/u/data,700,5,2,Directory\n'
    + '"/home/u/data/dösen, ""quoted""",300,3,1,Directory\n'
    + '"/home/u/data/dösen, ""quoted""/a,b.txt",100,0,0,File\n'
    + '"/home/u/data/dösen, ""quoted""/say ""hi"".txt",50,0,0,File\n'
    + '"/home/u/data/line\nfeed",400,0,0,File\n'
    + '"/home/u/data/dösen, ""quoted""/<b>bold</b>.html",150,0,0,File\n'
    + '"/home/u/data/dösen, ""quoted""/sub",0,0,0,Directory\n');
  assert.ok(!csv.includes('\r'));
  const root = await buildPieces('CSV', { nodes: [dir('r', NO)], rootPath: 'C:\\a,b', count: 1 });
  assert.equal(joined(root), 'Path,Size,File Count,Dir Count,Type\n"C:\\a,b",0,0,0,Directory\n');
});

test('the rows option takes the first positions of the arena', async () => {
  for (const [input, want] of [['0', 7], ['', 7], ['-3', 7], ['abc', 7], ['2', 2], ['10', 7]]) {
    const csv = await build('CSV', tree(), { count: exportCount(7, readTopN(input)) });
    assert.equal(csv.match(/,(File|Directory)\n/g).length, want, `rows ${JSON.stringify(input)}`);
  }
  const two = await build('CSV', tree(), { count: 2 });
  assert.match(two, /^Path.*\n\/home\/u\/data,700.*\n"\/home\/u\/data\/dösen.*\n$/);
});

test('dropped nodes and everything below them leave CSV and are null in JSON; gaps are null', async () => {
  const nodes = tree();
  nodes[1] = null;             // the folder moved to the Recycle Bin
  const withGap = [...nodes];
  delete withGap[4];            // never loaded
  const csv = await build('CSV', withGap);
  assert.equal(csv, 'Path,Size,File Count,Dir Count,Type\n/home/u/data,700,5,2,Directory\n');
  const doc = JSON.parse(await build('JSON', withGap));
  assert.deepEqual(doc.nodes.map((n) => (n === null ? null : n.name)), ['root', null, null, null, null, null, null]);
  assert.equal(doc.nodes[4], null);
  assert.deepEqual(doc.nodes[2], { index: 2, name: null, size: null, file_count: null, dir_count: null, type: 'Directory' });
});

test('JSON: keys in order, the same text as a two-space JSON writer, names through the writer', async () => {
  const stats = { total_files: 5, total_dirs: 2, total_size: 700, size_human: '700 B', top_files: [{ path: '/x', size: 1 }] };
  for (const [batch, piece] of [[1, 1], [2, 3], [3, 2], [100, 100]]) {
    const slice = `${batch}/${piece}`;
    const text = await build('JSON', tree(), { stats, batch, piece });
    const doc = JSON.parse(text);
    assert.equal(text, JSON.stringify(doc, null, 2), `slice ${slice}`);
    assert.deepEqual(Object.keys(doc), ['export_time', 'scan_path', 'stats', 'nodes']);
    assert.deepEqual(Object.keys(doc.nodes[0]), ['index', 'name', 'size', 'file_count', 'dir_count', 'type']);
    assert.equal(doc.export_time, '2026-01-02T03:04:05.678Z');
    assert.equal(doc.scan_path, '/home/u/data');
    assert.deepEqual(doc.stats, stats);
    assert.equal(doc.nodes[4].name, 'line\nfeed');
    assert.deepEqual(doc.nodes[5], { index: 5, name: '<b>bold</b>.html', size: 150, file_count: 0, dir_count: 0, type: 'File' });
  }
  const empty = await build('JSON', [], { count: 0 });
  assert.equal(empty, JSON.stringify({ export_time: '2026-01-02T03:04:05.678Z', scan_path: '/home/u/data', stats: {}, nodes: [] }, null, 2));
});

test('rows are written as the UTF-8 of their text: other scripts, emoji, a lone surrogate, control characters, large counts', async () => {
  const nodes = [
    dir('root', NO, { size: 2 ** 53 + 2 }),
    dir('日本', 0, { size: '12', file_count: Number.NaN }),
    file('📁 x', 1, 1e21),
    file('\uD800a', 1, 5),
    file('tab\there\x7f', 0, 0),
    file('back\\slash', 0, 7),
  ];
  const csv = await build('CSV', nodes, { rootPath: '/r' });
  assert.equal(csv, 'Path,Size,File Count,Dir Count,Type\n/r,9007199254740994,0,0,Directory\n/r/日本,12,0,0,Directory\n'
    + '/r/日本/📁 x,1e+21,0,0,File\n/r/日本/\uFFFDa,5,0,0,File\n/r/tab\there\x7f,0,0,0,File\n/r/back\\slash,7,0,0,File\n');
  const text = await build('JSON', nodes, { rootPath: '/r' });
  assert.equal(text, JSON.stringify(JSON.parse(text), null, 2));
  assert.deepEqual(JSON.parse(text).nodes.map((n) => [n.name, n.size]),
    [['root', 2 ** 53 + 2], ['日本', 12], ['📁 x', 1e21], ['\uFFFDa', 5], ['tab\there\x7f', 0], ['back\\slash', 7]]);
  // Exports hold the name as shown: U+FFFD for a byte that is not UTF-8.
  assert.ok(text.includes('"name": "\uFFFDa"') && text.includes('"name": "tab\\there\x7f"'));
  // Below a root whose path needs quoting every path is quoted, files too.
  const quoted = await build('CSV', nodes.slice(0, 3), { rootPath: '/a "b"' });
  assert.ok(quoted.endsWith('"/a ""b""/日本/📁 x",1e+21,0,0,File\n'));
});

const many = (n) => [dir('root', NO), ...Array.from({ length: n - 1 }, (_, i) => file('f' + i, 0, i))];
const rowsIn = (html) => (html.match(/<tr><td>/g) || []).length;

test('HTML report: escaping, the 500-row cap and the summary and chart options', () => {
  const stats = { total_files: 3, total_dirs: 1, size_human: '1.00 KB' };
  const base = { nodes: tree(), rootPath: '/p/<x>&"y"', stats, count: 7 };
  const full = reportHtml({ ...base, includeSummary: true, includeChart: true, chartUrl: 'data:image/png;base64,AAAA' });
  assert.ok(full.startsWith('<!DOCTYPE html><html><head><meta charset="UTF-8"><title>Vantorel Report</title><style>body{font-family:sans-serif;'));
  assert.ok(full.includes('h1{color:#2ea043}'));
  assert.ok(full.includes('<p>Path: /p/&lt;x&gt;&amp;&quot;y&quot;</p>'));
  assert.ok(full.includes('<td>&lt;b&gt;bold&lt;/b&gt;.html</td><td>150</td></tr>\n'));
  assert.ok(full.includes('<td>dösen, &quot;quoted&quot;</td>'));
  assert.ok(full.includes('<b>Summary</b><br>Files: 3<br>Dirs: 1<br>Size: 1.00 KB</div>'));
  assert.ok(full.includes('<img src="data:image/png;base64,AAAA"'));
  assert.ok(full.endsWith('Generated by Vantorel</p></body></html>'));
  assert.ok(!full.replace(/\n/g, '').includes('\n'));
  const bare = reportHtml({ ...base, includeSummary: false, includeChart: false, chartUrl: 'data:image/png;base64,AAAA' });
  assert.ok(!bare.includes('Summary') && !bare.includes('<img'));
  const noCanvas = reportHtml({ ...base, stats: {}, includeSummary: true, includeChart: true, chartUrl: null });
  assert.ok(noCanvas.includes('Files: 0<br>Dirs: 0<br>Size: 0 B') && !noCanvas.includes('<img'));
  assert.equal(rowsIn(reportHtml({ nodes: many(800), rootPath: '/', stats, count: 800 })), 500);
  assert.equal(rowsIn(reportHtml({ nodes: many(800), rootPath: '/', stats, count: 10 })), 10);
});

test('quick report: 200 rows, totals on one line, a plain chart image, the page variable for the heading', () => {
  const html = quickReportHtml({ nodes: many(300), rootPath: '/r', stats: { total_files: 9, total_dirs: 2, size_human: '9 B' }, chartUrl: 'data:image/png;base64,QQ' });
  assert.equal(rowsIn(html), 200);
  assert.ok(html.includes('h1{color:var(--accent-green)}') && !html.includes('#2ea043'));
  assert.ok(html.includes('<p>Path: /r</p><p>Files: 9 | Dirs: 2 | Size: 9 B</p><img src="data:image/png;base64,QQ" style="max-width:600px">'));
  assert.ok(!html.includes('Summary'));
  const none = quickReportHtml({ nodes: [], rootPath: '', stats: null, chartUrl: 'javascript:alert(1)' });
  assert.ok(none.includes('Files: 0 | Dirs: 0 | Size: 0 B') && !none.includes('<img'));
});

test('scheduled report: 20 of the largest files, escaped, "?" for a missing path', () => {
  const top = Array.from({ length: 25 }, (_, i) => ({ path: `/d/<f${i}>`, size: 1000 - i }));
  top[1] = { size: 5 };
  const html = scheduledReportHtml({ total_files: 4, total_dirs: 1, total_size: 1024, top_files: top }, fmtSize);
  assert.equal(rowsIn(html), 20);
  assert.ok(html.includes('<title>Vantorel Scheduled Report</title></head><body style="font-family:sans-serif;margin:20px;">'));
  assert.ok(html.includes('<p>Files: 4 | Dirs: 1 | Size: 1.00 KB</p><table border=\'1\' cellpadding=\'6\'>'));
  assert.ok(html.includes('<tr><td>/d/&lt;f0&gt;</td><td>1000</td></tr><tr><td>?</td><td>5</td></tr>'));
  assert.equal(rowsIn(scheduledReportHtml({}, fmtSize)), 0);
});

test('the schedule is due after its period only, never when disabled or without a path', () => {
  const now = Date.UTC(2026, 0, 10);
  const cases = [
    [{ enabled: true, frequency: 'weekly', path: '/d', last_run: now - 6 * DAY_MS }, false],
    [{ enabled: true, frequency: 'weekly', path: '/d', last_run: now - 7 * DAY_MS }, true],
    [{ enabled: true, frequency: 'daily', path: '/d', last_run: now - DAY_MS + 1 }, false],
    [{ enabled: true, frequency: 'daily', path: '/d', last_run: now - DAY_MS }, true],
    [{ enabled: true, frequency: 'hourly?', path: '/d', last_run: now - DAY_MS }, true],
    [{ enabled: true, frequency: 'weekly', path: '/d' }, true],
    [{ enabled: true, frequency: 'daily', path: '' }, false],
    [{ enabled: false, frequency: 'daily', path: '/d' }, false],
    [{ enabled: 'true', frequency: 'daily', path: '/d' }, false],
    [undefined, false],
  ];
  for (const [schedule, due] of cases) assert.equal(reportDue(schedule, now), due, JSON.stringify(schedule));
});

test('file names: time stamps, and one name per UTC day for the scheduled report', () => {
  assert.equal(FILE_NAMES.CSV(1700000000123), 'vantorel-export-1700000000123.csv');
  assert.equal(FILE_NAMES.JSON(5), 'vantorel-export-5.json');
  assert.equal(FILE_NAMES.HTML(5), 'vantorel-report-5.html');
  const morning = Date.UTC(2026, 2, 3, 0, 5);
  assert.equal(FILE_NAMES.scheduled(morning), 'vantorel-report-2026-03-03.html');
  assert.equal(FILE_NAMES.scheduled(morning + 23 * 3600000), FILE_NAMES.scheduled(morning));
});

// The reports are read in a browser, which folds blanks and line breaks:
// names that differ only in these read apart there, as in the page.
test('the HTML reports draw names that differ only in blanks, tabs or line breaks apart', async () => {
  const { JSDOM } = await import('jsdom');
  const { LOOKALIKES, assertApart } = await import('../../lookalike-names.mjs');
  const cells = (html) => [...new JSDOM(html).window.document.querySelectorAll('tr td:first-child')].map((td) => td.textContent);
  const pathLine = (html) => new JSDOM(html).window.document.querySelector('p').textContent;
  const nodes = [dir('root', NO), ...LOOKALIKES.map((name) => file(name, 0, 1))];
  const stats = { total_files: 1, total_dirs: 1, size_human: '1 B' };
  assertApart(cells(reportHtml({ nodes, rootPath: '/r', stats, count: nodes.length })).slice(1), 'the report');
  assertApart(cells(quickReportHtml({ nodes, rootPath: '/r', stats })).slice(1), 'the quick report');
  // The scheduled report lists twenty files: twenty at a time.
  for (let from = 0; from < LOOKALIKES.length; from += 20) {
    const part = LOOKALIKES.slice(from, from + 20);
    const top_files = part.map((name) => ({ path: '/d/' + name, size: 1 }));
    assertApart(cells(scheduledReportHtml({ top_files }, fmtSize)), 'the scheduled report', part);
  }
  assertApart(LOOKALIKES.map((name) => pathLine(reportHtml({ nodes, rootPath: '/d/' + name, stats, count: 1 }))), 'the report\'s path');
});
