// The drive menu's and the start page's volume rules, free of the DOM: row
// labels, fill percentages and colours, and which volume the scan box is on.

export const USAGE_RED = '#f85149';
export const USAGE_AMBER = '#d29922';
export const USAGE_GREEN = '#3fb950';
export const START_PAGE_ROWS = 10;

// A volume shows its name, or its mount path.
export function driveLabel(volume) {
  const path = typeof volume.path === 'string' ? volume.path : '';
  return volume.name || path;
}

function num(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

// A byte count under its long key, else its short one.
export function bytesOf(volume, long, short) {
  const v = num(volume[long]);
  return v !== undefined ? v : num(volume[short]);
}

export function drivePercent(volume) {
  const full = num(volume.percentFull);
  if (full !== undefined && volume.percentFull !== null) return Math.round(full);
  const usage = num(volume.usage_pct);
  if (usage !== undefined && volume.usage_pct !== null) return Math.round(usage);
  const total = bytesOf(volume, 'total_bytes', 'total') || 0;
  const used = bytesOf(volume, 'used_bytes', 'used') || 0;
  return total > 0 ? Math.round((used / total) * 100) : 0;
}

export function usageColor(pct) {
  if (pct > 90) return USAGE_RED;
  if (pct > 70) return USAGE_AMBER;
  return USAGE_GREEN;
}

function underMount(text, path) {
  if (text === path) return true;
  return path.endsWith('/') ? text.startsWith(path) : text.startsWith(path + '/');
}

// The index of the one volume the scan box text lies on, or -1: a mount
// path matches when the text equals it or continues it after a "/", the
// longest such path winning (so "/home/x" is on "/home", not on "/").
// Texts are compared exactly; "/Home" is not on "/home".
export function activeVolumeIndex(volumes, text) {
  if (typeof text !== 'string' || !text) return -1;
  let best = -1;
  let bestLength = -1;
  volumes.forEach((v, i) => {
    const path = typeof v.path === 'string' ? v.path : '';
    if (!path) return;
    const length = underMount(text, path) ? path.length : -1;
    if (length > bestLength) {
      best = i;
      bestLength = length;
    }
  });
  return best;
}

// The start page's rows: entries with a total, a name or a path, at most ten.
export function startPageVolumes(volumes) {
  const shown = volumes.filter((v) => v && (bytesOf(v, 'total_bytes', 'total') || v.name || v.path));
  return { rows: shown.slice(0, START_PAGE_ROWS), more: Math.max(0, volumes.length - START_PAGE_ROWS) };
}

export function startPagePercent(volume) {
  const pick = [volume.usage_pct, volume.percentFull].map(num).find((n) => n !== undefined);
  return Math.max(0, Math.min(100, pick === undefined ? 0 : pick));
}
