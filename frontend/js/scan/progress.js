// The scan flow's arithmetic and texts, free of the document: which paths a
// scan box text names, the live counters, the percentage and remaining time,
// error texts, the retry time-out and the volume that holds the scan path.
import { tr, pluralS } from '../lib/tr.js';
import { baseName, shownName } from '../lib/path.js';
import { fmtDecimal } from '../lib/format.js';

export const MAX_SAMPLES = 40;
export const DEFAULT_TIMEOUT_SECS = 120;
export const MAX_TIMEOUT_SECS = 3600;
const ETA_CAP_SECS = 36000;
const MB = 1048576;

// The scan box text: trimmed, quotes stripped, then split at ";".
export function parseScanPaths(text) {
  const whole = String(text ?? '').trim().replace(/^["']+|["']+$/g, '');
  const parts = whole.split(';').map((p) => p.trim()).filter(Boolean);
  return { path: parts[0] || '', queue: parts.slice(1) };
}

export function timeoutFromSetting(v) {
  return Number.isInteger(v) && v >= 0 && v <= MAX_TIMEOUT_SECS ? v : DEFAULT_TIMEOUT_SECS;
}

export function retryTimeoutSecs(timeout) {
  return Math.min(MAX_TIMEOUT_SECS, Math.max(DEFAULT_TIMEOUT_SECS, 2 * timeout));
}

const two = (n) => String(n).padStart(2, '0');

export function clockText(secs) {
  const s = Math.max(0, Math.floor(Number(secs) || 0));
  return two(Math.floor(s / 60)) + ':' + two(s % 60);
}

export function speedText(bytes, elapsed, files) {
  if (!(elapsed > 0 && files > 0)) return { text: '—', colour: '#8b949e' };
  const v = bytes / elapsed / MB;
  const colour = v > 100 ? '#3fb950' : v > 30 ? '#d29922' : '#8b949e';
  return { text: fmtDecimal(v, v < 10 ? 2 : 1) + ' MB/s', colour };
}

export function smoothRate(r, files, elapsed) {
  const rate = elapsed > 0 ? files / elapsed : 0;
  if (!(rate > 0)) return r;
  return r === 0 ? rate : 0.8 * r + 0.2 * rate;
}

export function percentDone(files, dirs, elapsed) {
  const p = elapsed <= 5 ? (files / 5000) * 20 : Math.min(95, (files / Math.max(1, files + dirs)) * 50 + (elapsed / 1200) * 50);
  return Math.min(95, Math.max(1, p));
}

// Seconds left, or null when there is nothing to estimate from yet.
export function remainingSecs(files, dirs, elapsed, r) {
  const ratio = files / Math.max(1, files + dirs);
  if (!(elapsed > 5 && ratio > 0 && r > 0)) return null;
  const total = files / ratio;
  const t = Math.min(ETA_CAP_SECS, Math.max(0, total - files) / r);
  return Number.isFinite(t) ? t : null;
}

export function etaText(t) {
  return two(Math.floor(t / 60)) + ':' + two(Math.floor(t % 60));
}

// A directory the back end could not list, as it writes the line:
// 'openat: directory /srv/x: Permission denied (os error 13)'. The path runs
// to the last ": " before the system's message, which holds no ": " itself.
const ENUM_ERROR = /^(?:openat|getdents64): directory (.*): [^:]* \(os error (\d+)\)$/s;
// The codes of a refused access (EACCES, EPERM).
const DENIED_CODES = new Set(['13', '1']);

export function formatScanError(text) {
  const s = String(text ?? '');
  if (s.startsWith('Access denied: ')) return tr('error.access_denied') + ': ' + s.slice(15);
  if (s.startsWith('TIMEOUT: ')) return tr('error.timeout') + ': ' + s.slice(9);
  const m = ENUM_ERROR.exec(s);
  if (m) {
    const path = shownName(m[1]);
    return DENIED_CODES.has(m[2]) ? tr('error.access_denied') + ': ' + path : tr('error.some_folders_skipped') + ' (' + path + ')';
  }
  return s;
}

export function partialMessage(termination) {
  const keys = { cancelled: 'scan.partial_cancelled', timed_out: 'scan.partial_timed_out', limit_reached: 'scan.partial_limit' };
  return tr(keys[termination] || 'scan.partial_interrupted');
}

// How the scan ended: a known time-out wins, then the result, then the
// latest progress record; a scan without a result never counts as complete.
export function terminationOf({ timeoutLine, result, record }) {
  let t = timeoutLine ? 'timed_out'
    : (result && result.stats && result.stats.termination) || (record && record.termination) || 'interrupted';
  if (!(result && result.stats) && t === 'completed') t = 'interrupted';
  return t;
}

export function firstTimeoutLine(errors) {
  return (Array.isArray(errors) ? errors : []).find((e) => typeof e === 'string' && e.startsWith('TIMEOUT: ')) || null;
}

export function errorSummaryParts(summary) {
  const s = summary || {};
  const parts = [];
  const add = (n, key) => { if (Number(n) > 0) parts.push(tr(key) + ' x' + n); };
  add(s.permission_denied, 'error.access_denied');
  add(s.timeout, 'error.timeout');
  add(s.io_error, 'error.some_folders_skipped');
  add(s.other, 'error.more');
  return parts;
}

export function badgeText(count, summary) {
  let text = '⚠ ' + (pluralS(count) === '' ? tr('error.badge_one', { count }) : tr('error.badge', { count }));
  if (summary && count > 0) {
    text += ' (P:' + (summary.permission_denied || 0) + ' T:' + (summary.timeout || 0) + ' I:' + (summary.io_error || 0) + ')';
  }
  return text;
}

// The volume row whose mount point is the longest prefix of the scan path,
// compared exactly: letter case and backslashes belong to names.
export function volumeFor(scanPath, rows) {
  const norm = (p) => String(p ?? '');
  const target = norm(scanPath);
  let best = null;
  let bestLen = -1;
  for (const row of Array.isArray(rows) ? rows : []) {
    const mount = norm(row && (row.path ?? row.id));
    if (!mount || !target.startsWith(mount)) continue;
    // "/data" must not claim "/database": the prefix ends at a separator.
    const next = target.charAt(mount.length);
    if (next && !mount.endsWith('/') && next !== '/') continue;
    if (mount.length > bestLen) {
      best = row;
      bestLen = mount.length;
    }
  }
  return best;
}

export function freeSpaceText(row, fmtSize) {
  if (!row || row.free_bytes === undefined || row.free_bytes === null) return '';
  const free = tr('status.free_space', { size: fmtSize(row.free_bytes) });
  return ' · ' + (row.total_bytes ? free + ' / ' + fmtSize(row.total_bytes) : free);
}

export function nextHistory(list, path) {
  const old = Array.isArray(list) ? list : [];
  if (old[0] === path) return null;
  return [path, ...old.filter((p) => p !== path)].slice(0, 10);
}

export function progressFolder(currentDir) {
  return '📂 ' + shownName(baseName(currentDir));
}

export function speedColour(ratio) {
  return ratio > 0.8 ? '#f85149' : ratio > 0.4 ? '#3fb950' : '#d29922';
}
