// The export formats, built without a document: whole-scan CSV and JSON as
// lists of UTF-8 pieces (one piece per slice of rows, never one growing text),
// and the HTML reports as single texts. Paths start from the scanned root.
import { escHtml, csvField, csvNeedsQuotes, CSV_HEADER } from '../../lib/format.js';
import { shownName, wellFormed } from '../../lib/path.js';

import { NO_NODE } from '../../tree/tree-model.js';

export { NO_NODE };
export const MAX_ANCESTORS = 1000;
export const DIALOG_HTML_ROWS = 500;
export const QUICK_HTML_ROWS = 200;
export const SCHEDULED_ROWS = 20;
export const LOGO = '◔';

const REPORT_STYLE = 'body{font-family:sans-serif;margin:20px;color:#333}h1{color:#2ea043}table{border-collapse:collapse;width:100%}'
  + 'th,td{padding:6px 10px;text-align:left;border-bottom:1px solid #eee}th{background:#f5f5f5}';
const QUICK_STYLE = REPORT_STYLE.replace('h1{color:#2ea043}', 'h1{color:var(--accent-green)}');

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

// Paths of the held folders, each made once from its parent's, so a million
// nodes cost one join each. A folder's entry is { text, quote } (quote: the
// path holds a character CSV must quote), with its UTF-8 bytes added when
// first written; null when it or an ancestor was dropped (a node below a
// dropped folder counts as dropped too: the tree moved its folder away);
// undefined when it or an ancestor was never loaded.
export class PathBook {
  constructor(nodes, rootPath) {
    this.nodes = nodes;
    this.rootPath = String(rootPath ?? '');
    this.known = new Map();  // index -> entry, or null when dropped
    this.lastMissing = undefined;  // the node whose absence made entry() give undefined
  }

  entry(i) {
    const hit = this.known.get(i);
    if (hit !== undefined) return hit;
    const chain = [];
    let k = i;
    let base;
    for (;;) {
      const node = this.nodes[k];
      if (node === undefined) {
        this.lastMissing = k;
        return undefined;
      }
      if (node === null) { base = null; break; }
      if (k !== i) {
        const known = this.known.get(k);
        if (known !== undefined) { base = known; break; }
      }
      if (isRoot(node)) {
        base = this.rootEntry();
        this.known.set(k, base);
        break;
      }
      if (chain.length > MAX_ANCESTORS) { base = this.rootEntry(); break; }
      chain.push(k);
      k = node.parent;
    }
    let entry = base;
    for (let c = chain.length - 1; c >= 0; c--) {
      if (entry !== null) {
        const name = String(this.nodes[chain[c]].name ?? '');
        entry = { text: entry.text + '/' + name, quote: entry.quote || csvNeedsQuotes(name), bytes: null };
      }
      this.known.set(chain[c], entry);
    }
    return entry;
  }

  rootEntry() {
    return { text: this.rootPath, quote: csvNeedsQuotes(this.rootPath), bytes: null };
  }

  // The first node that position i's row needs and the page does not hold:
  // i itself or a folder above it; undefined when nothing is missing.
  missing(i) {
    const node = this.nodes[i];
    if (node === undefined) return i;
    if (node === null || isRoot(node)) return undefined;
    return this.entry(node.parent) === undefined ? this.lastMissing : undefined;
  }

  // Whether node i was dropped, or lies below a dropped folder.
  dropped(i) {
    const node = this.nodes[i];
    if (node === null) return true;
    if (node === undefined || isRoot(node)) return false;
    return this.entry(node.parent) === null;
  }
}


// A growing byte buffer the rows are written into: texts as UTF-8 (a lone
// surrogate as U+FFFD, as a Blob of the text would have it), whole numbers
// as digits. The rows go straight to bytes because a Blob made of a million
// rows of text costs as much again to encode as to build.
class ByteWriter {
  constructor(size = 1 << 16) {
    this.buf = new Uint8Array(size);
    this.pos = 0;
  }

  ensure(n) {
    if (this.pos + n <= this.buf.length) return;
    const grown = new Uint8Array(Math.max(this.buf.length * 2, this.pos + n));
    grown.set(this.buf.subarray(0, this.pos));
    this.buf = grown;
  }

  // The bytes written so far. The writer starts over in a buffer as large,
  // or in the same one when the caller copies the bytes before it writes
  // again (fresh memory costs a page fault every 4 KiB).
  take(reuse = false) {
    const out = this.buf.subarray(0, this.pos);
    if (!reuse) this.buf = new Uint8Array(this.buf.length);
    this.pos = 0;
    return out;
  }

  bytes(a) {
    const n = a.length;
    this.ensure(n);
    const b = this.buf;
    let p = this.pos;
    if (n > 24) {
      b.set(a, p);
      this.pos = p + n;
      return;
    }
    for (let k = 0; k < n; k++) b[p++] = a[k];
    this.pos = p;
  }

  byte(c) {
    this.ensure(1);
    this.buf[this.pos++] = c;
  }

  text(s) {
    const n = s.length;
    this.ensure(n * 3);
    const b = this.buf;
    let p = this.pos;
    for (let k = 0; k < n; k++) {
      let c = s.charCodeAt(k);
      if (c < 0x80) {
        b[p++] = c;
        continue;
      }
      if (c < 0x800) {
        b[p++] = 0xc0 | (c >> 6);
        b[p++] = 0x80 | (c & 63);
        continue;
      }
      if (c >= 0xd800 && c <= 0xdfff) {
        const d = k + 1 < n ? s.charCodeAt(k + 1) : 0;
        if (c <= 0xdbff && d >= 0xdc00 && d <= 0xdfff) {
          const cp = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00);
          k++;
          b[p++] = 0xf0 | (cp >> 18);
          b[p++] = 0x80 | ((cp >> 12) & 63);
          b[p++] = 0x80 | ((cp >> 6) & 63);
          b[p++] = 0x80 | (cp & 63);
          continue;
        }
        c = 0xfffd;
      }
      b[p++] = 0xe0 | (c >> 12);
      b[p++] = 0x80 | ((c >> 6) & 63);
      b[p++] = 0x80 | (c & 63);
    }
    this.pos = p;
  }

  // A count as String() writes it: digits for a whole number below 2^53.
  number(v) {
    if (v >= 0 && v < 0x80000000 && (v | 0) === v) {
      // The usual count: small integer arithmetic only.
      this.ensure(10);
      const b = this.buf;
      if (v < 10) {
        b[this.pos++] = 48 + v;
        return;
      }
      let len = 2;
      for (let t = (v / 100) | 0; t > 0; t = (t / 10) | 0) len++;
      let p = this.pos + len;
      this.pos = p;
      do {
        const q = (v / 10) | 0;
        b[--p] = 48 + v - q * 10;
        v = q;
      } while (v > 0);
      return;
    }
    if (!(v >= 0 && Number.isSafeInteger(v))) {
      this.text(String(v));
      return;
    }
    let len = 1;
    for (let t = v; t >= 10; t = Math.floor(t / 10)) len++;
    this.ensure(len);
    const b = this.buf;
    let p = this.pos + len;
    this.pos = p;
    do {
      b[--p] = 48 + (v % 10);
      v = Math.floor(v / 10);
    } while (v > 0);
  }

  // A text that CSV needs not quote, as UTF-8; false (and nothing
  // written) for one holding a quote, a comma or a line break.
  csvPlain(s) {
    const n = s.length;
    const b = this.buf;
    const start = this.pos;
    if (start + n > b.length) {
      if (csvNeedsQuotes(s)) return false;
      this.text(s);
      return true;
    }
    let p = start;
    for (let k = 0; k < n; k++) {
      const c = s.charCodeAt(k);
      if (c >= 0x80) {
        // Other scripts: the general path, from this character on.
        if (csvNeedsQuotes(s)) return false;
        this.pos = p;
        this.text(k === 0 ? s : s.slice(k));
        return true;
      }
      if (c === 34 || c === 44 || c === 10 || c === 13) return false;
      b[p++] = c;
    }
    this.pos = p;
    return true;
  }

  // A JSON string: plain printable ASCII as it is, anything else through
  // the JSON writer.
  jsonString(s) {
    const n = s.length;
    this.ensure(n + 2);
    const b = this.buf;
    const start = this.pos;
    let p = start;
    b[p++] = 34;
    for (let k = 0; k < n; k++) {
      const c = s.charCodeAt(k);
      if (c < 0x20 || c === 34 || c === 92 || c >= 0x7f) {
        this.pos = start;
        this.text(JSON.stringify(s));
        return;
      }
      b[p++] = c;
    }
    b[p++] = 34;
    this.pos = p;
  }
}

// The UTF-8 bytes of a text, as the writer writes it.
function utf8(s) {
  const w = new ByteWriter(s.length * 3 + 1);
  w.text(s);
  return w.buf.slice(0, w.pos);
}

const CSV_FILE_END = utf8(',File\n');
const CSV_DIR_END = utf8(',Directory\n');
const JSON_NULL = utf8('    null');
const JSON_INDEX = utf8('    {\n      "index": ');
const JSON_NAME = utf8(',\n      "name": ');
const JSON_SIZE = utf8(',\n      "size": ');
const JSON_FILES = utf8(',\n      "file_count": ');
const JSON_DIRS = utf8(',\n      "dir_count": ');
const JSON_FILE_END = utf8(',\n      "type": "File"\n    }');
const JSON_DIR_END = utf8(',\n      "type": "Directory"\n    }');
const JSON_GONE = utf8(',\n      "name": null,\n      "size": null,\n      "file_count": null,\n      "dir_count": null,\n      "type": "Directory"\n    }');
const JSON_FIRST = utf8('\n');
const JSON_NEXT = utf8(',\n');
const SLASH = 47;
const COMMA = 44;

function writeCounts(w, node) {
  w.byte(COMMA);
  w.number(count(node.size));
  w.byte(COMMA);
  w.number(count(node.file_count));
  w.byte(COMMA);
  w.number(count(node.dir_count));
  w.bytes(node.node_type === 1 ? CSV_FILE_END : CSV_DIR_END);
}

// One CSV line for position i; nothing for a gap or a dropped node.
function writeCsvLine(w, book, i) {
  const node = book.nodes[i];
  if (!node) return;
  if (node.node_type === 1 && !isRoot(node)) {
    // A file: nobody's parent, so its path is not kept; its folder's bytes are.
    const folder = book.entry(node.parent);
    if (!folder) return;
    const name = String(node.name ?? '');
    if (folder.quote) {
      w.text(csvField(folder.text + '/' + name));
    } else {
      if (folder.bytes === null) folder.bytes = utf8(folder.text);
      const start = w.pos;
      w.bytes(folder.bytes);
      w.byte(SLASH);
      if (!w.csvPlain(name)) {
        w.pos = start;
        w.text(csvField(folder.text + '/' + name));
      }
    }
  } else {
    const entry = book.entry(i);
    if (!entry) return;
    w.text(entry.quote ? csvField(entry.text) : entry.text);
  }
  writeCounts(w, node);
}

// One entry of "nodes" at the indentation JSON.stringify(doc, null, 2) gives.
function writeJsonNode(w, book, i) {
  const node = book.nodes[i];
  if (node === undefined) {
    w.bytes(JSON_NULL);
    return;
  }
  w.bytes(JSON_INDEX);
  w.number(i);
  if (book.dropped(i)) {
    w.bytes(JSON_GONE);
    return;
  }
  w.bytes(JSON_NAME);
  w.jsonString(wellFormed(node.name));
  w.bytes(JSON_SIZE);
  w.number(count(node.size));
  w.bytes(JSON_FILES);
  w.number(count(node.file_count));
  w.bytes(JSON_DIRS);
  w.number(count(node.dir_count));
  w.bytes(node.node_type === 1 ? JSON_FILE_END : JSON_DIR_END);
}

const jstr = (v) => JSON.stringify(wellFormed(v));

export function jsonHead(exportTime, scanPath, stats) {
  const s = JSON.stringify(stats && typeof stats === 'object' ? stats : {}, null, 2).split('\n').join('\n  ');
  return '{\n  "export_time": ' + JSON.stringify(exportTime) + ',\n  "scan_path": ' + jstr(scanPath)
    + ',\n  "stats": ' + s + ',\n  "nodes": [';
}

export function jsonTail(empty) {
  return empty ? ']\n}' : '\n  ]\n}';
}

// Builds the pieces of a format for positions [0, R) as UTF-8 bytes (one
// Uint8Array a piece): rows are made in small batches, `pause` is awaited
// after each (it yields to the window when its time is up), and every
// `piece` rows become one piece, which `wrap` may turn into something else
// (a Blob, so the bytes leave the script heap as they are made). `stop`
// ends the work early by throwing. `need(k)`, when given, is awaited for a
// node a row needs that is not held yet (the position or a folder above
// it): true once it is there, false when it will not come. With `copied`,
// `wrap` copies the bytes it is given (as a Blob does), and every piece is
// written in the same buffer.
export async function buildPieces(format, {
  nodes, rootPath, stats, count: R, exportTime, pause, stop, need, wrap = (s) => s, copied = false, batch = 2000,
  piece = 20000,
}) {
  const book = new PathBook(nodes, rootPath);
  const csv = format === 'CSV';
  const parts = [wrap(utf8(csv ? CSV_HEADER : jsonHead(exportTime, rootPath, stats)))];
  const w = new ByteWriter();
  let rows = 0;
  const flush = () => {
    if (w.pos > 0) parts.push(wrap(w.take(copied)));
    rows = 0;
  };
  for (let i = 0; i < R;) {
    if (stop) stop();
    const from = i;
    const end = Math.min(R, i + batch);
    for (; i < end; i++) {
      if (need) {
        let k = book.missing(i);
        while (k !== undefined && (await need(k))) {
          const again = book.missing(i);
          if (again === k) break;  // said to be held, yet absent: the tree removed it
          k = again;
        }
      }
      if (csv) {
        writeCsvLine(w, book, i);
      } else {
        w.bytes(i === 0 ? JSON_FIRST : JSON_NEXT);
        writeJsonNode(w, book, i);
      }
    }
    rows += end - from;
    if (rows >= piece) flush();
    if (pause && i < R) await pause();
  }
  flush();
  if (stop) stop();
  if (!csv) parts.push(wrap(utf8(jsonTail(R === 0))));
  return parts;
}

function tableRows(nodes, R, cap) {
  const rows = [];
  for (let i = 0; i < Math.min(R, cap); i++) {
    const node = nodes[i];
    if (!node) continue;
    rows.push('<tr><td>' + escHtml(shownName(node.name ?? '')) + '</td><td>' + count(node.size) + '</td></tr>\n');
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
    + '</style></head><body><h1>' + LOGO + ' Vantorel Report</h1><p>Path: ' + escHtml(shownName(rootPath ?? '')) + '</p>';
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
    + '</style></head><body><h1>' + LOGO + ' Vantorel Report</h1><p>Path: ' + escHtml(shownName(rootPath ?? '')) + '</p>'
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
  const rows = top.map((f) => '<tr><td>' + escHtml(f && f.path != null ? shownName(f.path) : '?') + '</td><td>'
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
