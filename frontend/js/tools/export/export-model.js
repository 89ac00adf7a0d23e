// The export formats, built without a document: whole-scan CSV and JSON as
// lists of text pieces (one piece per slice of rows, never one growing text),
// and the HTML reports as single texts. Paths start from the scanned root.
import { escHtml } from '../../lib/format.js';

export const NO_NODE = 4294967295;
export const CSV_HEADER = 'Path,Size,File Count,Dir Count,Type\n';
export const MAX_ANCESTORS = 1000;
export const DIALOG_HTML_ROWS = 500;
export const QUICK_HTML_ROWS = 200;
export const SCHEDULED_ROWS = 20;
export const LOGO = '◔';

const REPORT_STYLE = 'body{font-family:sans-serif;margin:20px;color:#333}h1{color:#2ea043}table{border-collapse:collapse;width:100%}'
  + 'th,td{padding:6px 10px;text-align:left;border-bottom:1px solid #eee}th{background:#f5f5f5}';
const QUICK_STYLE = REPORT_STYLE.replace('h1{color:#2ea043}', 'h1{color:var(--accent-green)}');

export function csvField(text) {
  const s = String(text);
  return /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

// The rows option: a whole number; 0, a negative number or no number means all.
export function readTopN(text) {
  const n = parseInt(String(text ?? ''), 10);
  return Number.isFinite(n) ? n : 0;
}

export function exportCount(total, topN) {
  return topN > 0 ? Math.min(topN, total) : total;
}

const typeOf = (node) => (node.node_type === 1 ? 'File' : 'Directory');
const count = (v) => Number(v) || 0;
const isRoot = (node) => node.parent === NO_NODE || node.parent === undefined || node.parent === null;

// Paths of the held nodes, each made once from its parent's, so a million
// nodes cost one join each. A node below a dropped (null) node counts as
// dropped too: the tree moved its folder away.
export class PathBook {
  constructor(nodes, rootPath) {
    this.nodes = nodes;
    this.rootPath = String(rootPath ?? '');
    this.known = new Map();  // index -> path text, or null when dropped
  }

  // Whether node i was dropped, or lies below a dropped folder.
  dropped(i) {
    const node = this.nodes[i];
    if (node === null) return true;
    if (node === undefined || isRoot(node)) return false;
    return this.pathOf(node.parent) === null;
  }

  // The path of node i; null when it or an ancestor was dropped, undefined
  // when it or an ancestor was never loaded.
  pathOf(i) {
    const node = this.nodes[i];
    // The common case: the parent's path is known already.
    if (node && !isRoot(node)) {
      const above = this.known.get(node.parent);
      if (above !== undefined) {
        const path = above === null ? null : above + '/' + String(node.name ?? '');
        if (node.node_type !== 1) this.known.set(i, path);
        return path;
      }
    }
    if (this.known.has(i)) return this.known.get(i);
    const chain = [];
    let k = i;
    let base;
    for (;;) {
      const node = this.nodes[k];
      if (node === undefined) return undefined;
      if (node === null) { base = null; break; }
      if (k !== i && this.known.has(k)) { base = this.known.get(k); break; }
      if (isRoot(node)) { base = this.rootPath; this.known.set(k, base); break; }
      if (chain.length > MAX_ANCESTORS) { base = this.rootPath; break; }
      chain.push(k);
      k = node.parent;
    }
    let path = base;
    for (let c = chain.length - 1; c >= 0; c--) {
      const idx = chain[c];
      path = path === null ? null : path + '/' + String(this.nodes[idx].name ?? '');
      // Files are nobody's parent; only folders are worth keeping.
      if (this.nodes[idx].node_type !== 1) this.known.set(idx, path);
    }
    return path;
  }
}

// One CSV line for position i, or '' for a gap or a dropped node.
export function csvLine(book, i) {
  const node = book.nodes[i];
  if (!node) return '';
  const path = book.pathOf(i);
  if (path === null || path === undefined) return '';
  return csvField(path) + ',' + count(node.size) + ',' + count(node.file_count) + ',' + count(node.dir_count) + ',' + typeOf(node) + '\n';
}

const jstr = (v) => JSON.stringify(String(v ?? ''));

// One entry of "nodes" at the indentation JSON.stringify(doc, null, 2) gives.
export function jsonNode(book, i) {
  const node = book.nodes[i];
  if (node === undefined) return '    null';
  const gone = book.dropped(i);
  if (gone) {
    return '    {\n      "index": ' + i + ',\n      "name": null,\n      "size": null,\n      "file_count": null,\n'
      + '      "dir_count": null,\n      "type": "Directory"\n    }';
  }
  return '    {\n      "index": ' + i + ',\n      "name": ' + jstr(node.name) + ',\n      "size": ' + count(node.size)
    + ',\n      "file_count": ' + count(node.file_count) + ',\n      "dir_count": ' + count(node.dir_count)
    + ',\n      "type": "' + typeOf(node) + '"\n    }';
}

export function jsonHead(exportTime, scanPath, stats) {
  const s = JSON.stringify(stats && typeof stats === 'object' ? stats : {}, null, 2).split('\n').join('\n  ');
  return '{\n  "export_time": ' + JSON.stringify(exportTime) + ',\n  "scan_path": ' + jstr(scanPath)
    + ',\n  "stats": ' + s + ',\n  "nodes": [';
}

export function jsonTail(empty) {
  return empty ? ']\n}' : '\n  ]\n}';
}

// Builds the pieces of a format for positions [0, R): rows are made in
// small batches, `pause` is awaited after each (it yields to the window when
// its time is up), and every `piece` rows are joined into one piece, which
// `wrap` may turn into something else (a Blob, so the text leaves the script
// heap as it is made). `stop` ends the work early by throwing.
export async function buildPieces(format, {
  nodes, rootPath, stats, count: R, exportTime, pause, stop, wrap = (s) => s, batch = 2000, piece = 20000,
}) {
  const book = new PathBook(nodes, rootPath);
  const csv = format === 'CSV';
  const parts = [wrap(csv ? CSV_HEADER : jsonHead(exportTime, rootPath, stats))];
  let lines = [];
  let first = true;
  const flush = () => {
    if (lines.length === 0) return;
    const text = csv ? lines.join('') : (first ? '\n' : ',\n') + lines.join(',\n');
    first = false;
    lines = [];
    parts.push(wrap(text));
  };
  for (let i = 0; i < R;) {
    if (stop) stop();
    const end = Math.min(R, i + batch);
    for (; i < end; i++) {
      if (csv) {
        const line = csvLine(book, i);
        if (line) lines.push(line);
      } else {
        lines.push(jsonNode(book, i));
      }
    }
    if (lines.length >= piece) flush();
    if (pause && i < R) await pause();
  }
  flush();
  if (stop) stop();
  if (!csv) parts.push(wrap(jsonTail(R === 0)));
  return parts;
}

function tableRows(nodes, R, cap) {
  const rows = [];
  for (let i = 0; i < Math.min(R, cap); i++) {
    const node = nodes[i];
    if (!node) continue;
    rows.push('<tr><td>' + escHtml(node.name ?? '') + '</td><td>' + count(node.size) + '</td></tr>\n');
  }
  return rows.join('');
}

const statsOf = (stats) => {
  const s = stats && typeof stats === 'object' ? stats : {};
  return { files: s.total_files ?? 0, dirs: s.total_dirs ?? 0, human: s.size_human ?? '0 B' };
};

const isChart = (url) => typeof url === 'string' && url.startsWith('data:image/');

// The Export dialog's report.
export function reportHtml({ nodes, rootPath, stats, count: R, includeSummary, includeChart, chartUrl }) {
  const s = statsOf(stats);
  let out = '<!DOCTYPE html><html><head><meta charset="UTF-8"><title>Vantorel Report</title><style>' + REPORT_STYLE
    + '</style></head><body><h1>' + LOGO + ' Vantorel Report</h1><p>Path: ' + escHtml(rootPath ?? '') + '</p>';
  if (includeSummary) {
    out += '<div style="margin:16px 0;padding:12px 14px;background:#f6f8fa;border:1px solid #e5e7eb;border-radius:8px">'
      + '<b>Summary</b><br>Files: ' + escHtml(s.files) + '<br>Dirs: ' + escHtml(s.dirs) + '<br>Size: ' + escHtml(s.human) + '</div>';
  }
  if (includeChart && isChart(chartUrl)) {
    out += '<div style="margin:16px 0"><img src="' + escHtml(chartUrl)
      + '" style="max-width:600px;border-radius:8px;border:1px solid #e5e7eb"></div>';
  }
  out += '<h2>Files</h2><table><tr><th>Name</th><th>Size</th></tr>' + tableRows(nodes, R, DIALOG_HTML_ROWS)
    + '</table><p style="color:#999;font-size:11px;margin-top:20px">Generated by Vantorel</p></body></html>';
  return out;
}

// The Tools menu's quick report: no options, 200 rows, the totals on one line.
export function quickReportHtml({ nodes, rootPath, stats, chartUrl }) {
  const s = statsOf(stats);
  let out = '<!DOCTYPE html><html><head><meta charset="UTF-8"><title>Vantorel Report</title><style>' + QUICK_STYLE
    + '</style></head><body><h1>' + LOGO + ' Vantorel Report</h1><p>Path: ' + escHtml(rootPath ?? '') + '</p>'
    + '<p>Files: ' + escHtml(s.files) + ' | Dirs: ' + escHtml(s.dirs) + ' | Size: ' + escHtml(s.human) + '</p>';
  if (isChart(chartUrl)) out += '<img src="' + escHtml(chartUrl) + '" style="max-width:600px">';
  out += '<h2>Files</h2><table><tr><th>Name</th><th>Size</th></tr>' + tableRows(nodes, nodes.length, QUICK_HTML_ROWS)
    + '</table><p style="color:#999;font-size:11px;margin-top:20px">Generated by Vantorel</p></body></html>';
  return out;
}

// The scheduled report: totals and the 20 largest files of the scan.
export function scheduledReportHtml(stats, fmtSize) {
  const s = stats && typeof stats === 'object' ? stats : {};
  const top = Array.isArray(s.top_files) ? s.top_files.slice(0, SCHEDULED_ROWS) : [];
  const rows = top.map((f) => '<tr><td>' + escHtml(f && f.path != null ? f.path : '?') + '</td><td>'
    + count(f && f.size) + '</td></tr>').join('');
  return '<!DOCTYPE html><html><head><meta charset="UTF-8"><title>Vantorel Scheduled Report</title></head>'
    + '<body style="font-family:sans-serif;margin:20px;"><h1>Vantorel Scheduled Report</h1><p>Files: '
    + escHtml(s.total_files ?? 0) + ' | Dirs: ' + escHtml(s.total_dirs ?? 0) + ' | Size: ' + escHtml(fmtSize(s.total_size ?? 0))
    + "</p><table border='1' cellpadding='6'><tr><th>Path</th><th>Size</th></tr>" + rows + '</table></body></html>';
}

export const DAY_MS = 86400000;

// Whether the schedule wants a report now; the Scan button's state is the caller's.
export function reportDue(schedule, now) {
  if (!schedule || typeof schedule !== 'object' || schedule.enabled !== true) return false;
  if (typeof schedule.path !== 'string' || schedule.path === '') return false;
  const period = schedule.frequency === 'weekly' ? 7 * DAY_MS : DAY_MS;
  if (typeof schedule.last_run === 'number' && now - schedule.last_run < period) return false;
  return true;
}

export function utcDate(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

export const FILE_NAMES = {
  CSV: (ms) => 'vantorel-export-' + ms + '.csv',
  JSON: (ms) => 'vantorel-export-' + ms + '.json',
  HTML: (ms) => 'vantorel-report-' + ms + '.html',
  scheduled: (ms) => 'vantorel-report-' + utcDate(ms) + '.html',
};

export const MEDIA_TYPES = { CSV: 'text/csv', JSON: 'application/json', HTML: 'text/html' };
