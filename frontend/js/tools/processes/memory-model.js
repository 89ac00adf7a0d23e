// The memory and processes panel's figures and texts, free of the DOM.
import { fmtPercent, pageLanguage } from '../../lib/format.js';

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The three figures and the bar's width from a get_memory_info answer; a
// missing or empty reading gives zeros and an empty bar.
export function memoryFigures(info) {
  const total = info && typeof info === 'object' ? num(info.total) : 0;
  if (total <= 0) return { used: 0, available: 0, total: 0, width: '0%' };
  const available = info.available != null ? num(info.available) : info.free != null ? num(info.free) : 0;
  const used = info.used != null ? num(info.used) : total - available;
  const pct = Math.min(100, Math.max(0, (used / total) * 100));
  // A CSS length, never shown as text: it takes a dot in every language.
  return { used, available, total, width: pct.toFixed(1) + '%' };
}

// The name a row shows, and uses in its confirmation.
export const displayName = (row) => (row && row.name ? String(row.name) : 'PID ' + (row ? row.pid : ''));

// "13%" for 12.6 ("13 %" in German); "0%" for null or anything that is not a number.
export const cpuText = (cpu, lang = pageLanguage()) => fmtPercent(typeof cpu === 'number' && Number.isFinite(cpu) ? Math.round(cpu) : 0, lang, 0);

// What the row's last cell holds: the crown for this program (even when it
// is also protected), the lock for system processes, else a Kill button.
export const lastCell = (row) => (row && row.self ? 'self' : row && row.protected ? 'protected' : 'kill');

// An answer that counts as none: a failure envelope or no value.
export const failed = (answer) => answer == null || (typeof answer === 'object' && !Array.isArray(answer) && answer.success === false);

// The available memory an Optimize answer read before and after it, or
// null when it does not carry both readings.
export function availableChange(result) {
  const ok = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
  return result && ok(result.before) && ok(result.after) ? { before: result.before, after: result.after } : null;
}

// The status line after optimizing: [key, vars, toast kind or null].
export function optimizeOutcome(result) {
  const freed = num(result && result.freed);
  const trimmed = num(result && result.trimmed);
  if (freed > 0) return ['mem.freed', { size: freed }, 'success'];
  if (trimmed > 0) return ['mem.trimmed', { n: trimmed }, null];
  return ['mem.nothing_freed', {}, null];
}
