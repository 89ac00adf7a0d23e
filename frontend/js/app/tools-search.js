// The two searches of the Tools menu over the loaded scan tree: Find Files
// and Empty Folders. DOM-free: nodes in, matches out.

import { trimTrailingSeparators } from '../lib/path.js';
import { fill } from '../lib/tr.js';
import { NO_NODE } from '../tree/tree-model.js';

export const FIND_BATCH = 50000;
// More parent links than a scan's depth can hold (16 bits) can only be a loop.
const MAX_STEPS = 65536;
const MB = 1048576;
const DAY_SECS = 86400;

export const isFolder = (node) => !!node && (node.node_type === 0 || node.node_type === 'Directory');

// "*" any run, "?" one character, the rest literal, in any case. A pattern
// with a wildcard matches the whole name; a plain text is a partial name and
// matches anywhere in it.
export function patternRegex(pattern) {
  const text = String(pattern || '*');
  const source = text.replace(/[.+^${}()|[\]\\*?]/g, (c) => {
    if (c === '*') return '.*';
    if (c === '?') return '.';
    return '\\' + c;
  });
  const whole = /[*?]/.test(text);
  try { return new RegExp(whole ? '^' + source + '$' : source, 'i'); } catch { return null; }
}

// The Find Files dialog's fields as search criteria.
export function criteriaFrom(fields) {
  const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  const min = num(fields.min);
  const max = num(fields.max);
  const days = num(fields.days);
  return {
    name: String(fields.name || '').trim() || '*',
    ext: String(fields.ext || '').trim().replace(/^\./, '').trim(),
    min: min > 0 ? min * MB : 0,
    max: max > 0 ? max * MB : 0,
    days: days > 0 ? Math.floor(days) : 0,
  };
}

export function fileMatches(node, c, re, nowSecs) {
  if (!node || !node.name || isFolder(node)) return false;
  const lower = String(node.name).toLowerCase();
  if (c.ext && !lower.endsWith('.' + c.ext.toLowerCase())) return false;
  const size = Number(node.size) || 0;
  if (c.min && size < c.min) return false;
  if (c.max && size > c.max) return false;
  if (c.days) {
    const mtime = Number(node.mtime) || 0;
    const age = nowSecs - mtime;
    if (!(mtime > 0) || age < 0 || age > c.days * DAY_SECS) return false;
  }
  return re.test(node.name);
}

// The names from the root down to the node, outermost first (the root
// included); null when the chain does not reach the root (an ancestor not
// loaded, a loop): a path with a name left out would name another file.
export function namesFromRoot(nodes, index) {
  const names = [];
  let i = index;
  for (let steps = 0; ; steps++) {
    const node = i === undefined || i === null || i === NO_NODE ? undefined : nodes[i];
    if (!node || steps > MAX_STEPS) return null;
    // The root's name is always first (nodePath drops it), even an empty one.
    if (node.parent === NO_NODE) return [String(node.name ?? ''), ...names];
    if (node.name) names.unshift(String(node.name));
    i = node.parent;
  }
}

// The path of a node below the root: the root's path and the names below
// it; '' when it has none (namesFromRoot).
export function nodePath(nodes, index, rootPath) {
  const names = namesFromRoot(nodes, index);
  if (!names) return '';
  const base = trimTrailingSeparators(rootPath || '');
  return [base, ...names.slice(1)].join('/');
}

export function relativePath(nodes, index) {
  const names = namesFromRoot(nodes, index);
  return names ? names.filter((n) => n !== '').join('/') : '';
}

// One batch of Find Files: the matches among nodes[from, from + FIND_BATCH).
export function findBatch(nodes, from, c, re, nowSecs, pathOf) {
  const out = [];
  const end = Math.min(nodes.length, from + FIND_BATCH);
  for (let i = from; i < end; i++) {
    const node = nodes[i];
    if (!fileMatches(node, c, re, nowSecs)) continue;
    // A node without a path (cut off from the root) names no file to show.
    const path = pathOf(i);
    if (path) out.push({ name: node.name, path, size: Number(node.size) || 0, index: i });
  }
  return { matches: out, next: end, percent: Math.round((end / Math.max(1, nodes.length)) * 100) };
}

// Leaf folders below the root with no files (or, with zeroBytes, no bytes).
// A folder's dir_count counts the folder itself: 1 means no subfolder.
export function emptyFolders(nodes, zeroBytes) {
  const out = [];
  nodes.forEach((node, i) => {
    if (!isFolder(node) || node.parent === NO_NODE || node.parent === undefined) return;
    if ((Number(node.dir_count) || 0) > 1) return;
    const empty = zeroBytes ? (Number(node.size) || 0) === 0 : (Number(node.file_count) || 0) === 0;
    if (empty) out.push({ name: node.name, rel: relativePath(nodes, i), index: i });
  });
  return out;
}

// A folder is moved only when the back end has just counted it whole and
// found no subfolder and no file; with zeroBytes, files are allowed as long
// as none holds a byte (they go to the Trash with their folder).
export function confirmedEmpty(stats, zeroBytes = false) {
  if (!stats || stats.dirs !== 0 || stats.errors || stats.truncated) return false;
  return zeroBytes ? stats.total_bytes === 0 : stats.files === 0;
}


// A removal that moved nothing is not a success, even when nothing failed.
export const removalKind = (done, failed) => (failed || !done ? 'warning' : 'success');

export function removalSummary(t, done, failed, skipped) {
  return fill(t('tools.moved_to_trash_summary'), {
    done,
    failed: failed ? fill(t('tools.moved_failed_suffix'), { n: failed }) : '',
    skipped: skipped ? fill(t('tools.moved_skipped_suffix'), { n: skipped }) : '',
  });
}
