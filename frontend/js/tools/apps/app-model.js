// The application manager's data rules, free of the DOM: sorting,
// filtering, matching rows to package-manager updates, and which updates
// "Update All" may run.

const SELF_PREFIX = 'vantorel';
const BRACKETED_NOISE = /[([](?:x64|x86|64-bit|32-bit|user|current user|remove only)[)\]]/g;

const FIELD_OF_KEY = { name: 'name', publisher: 'publisher', version: 'version', date: 'install_date' };

function lowerText(value) {
  return typeof value === 'string' ? value.toLowerCase() : '';
}

function compareText(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The rows whose name holds the trimmed filter text (case ignored), ordered by `key` and `dir` (1 or -1).
export function visibleApps(apps, filter, key, dir) {
  const needle = String(filter || '').trim().toLowerCase();
  const rows = needle ? apps.filter((a) => lowerText(a.name).includes(needle)) : apps.slice();
  const field = FIELD_OF_KEY[key] || 'name';
  rows.sort((a, b) => {
    let c = key === 'size'
      ? (Number(a.install_size) || 0) - (Number(b.install_size) || 0)
      : compareText(lowerText(a[field]), lowerText(b[field]));
    if (c === 0) c = compareText(lowerText(a.name), lowerText(b.name));
    return c * dir;
  });
  return rows;
}

// A header click: the same key flips; another key starts descending for size and date.
export function nextSort(current, clicked) {
  if (current.key === clicked) return { key: clicked, dir: -current.dir };
  return { key: clicked, dir: clicked === 'size' || clicked === 'date' ? -1 : 1 };
}

export function normaliseAppName(text) {
  return String(text || '')
    .toLowerCase()
    .replace(BRACKETED_NOISE, ' ')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

// The first update entry whose normalised name equals the app's, or (longer
// than 3 characters) contains it or is contained in it; null when none.
export function findUpdate(app, updates) {
  const name = normaliseAppName(app.name);
  if (!name) return null;
  for (const u of updates || []) {
    const other = normaliseAppName(u && u.name);
    if (!other) continue;
    if (other === name || (other.length > 3 && (other.includes(name) || name.includes(other)))) return u;
  }
  return null;
}

// Rows to update: the ticked ones with an update, else all with one; this
// program's own rows are taken out (`skippedSelf` tells whether any were).
export function updateCandidates(apps) {
  const withUpdate = apps.filter((a) => a.update_id);
  const ticked = withUpdate.filter((a) => a.checked);
  const chosen = ticked.length ? ticked : withUpdate;
  const candidates = chosen.filter((a) => !lowerText(a.name).startsWith(SELF_PREFIX));
  return { candidates, skippedSelf: candidates.length !== chosen.length };
}

// Whether this program can remove the app: it has an uninstall command or is
// a store package. Packages of the system's package manager have neither.
export const canUninstallHere = (app) => !!app && (!!String(app.uninstall_string ?? '').trim()
  || !!String(app.quiet_uninstall ?? '').trim() || app.is_store_app === true);

// An install date as a date: "20240115" reads "2024-01-15"; other texts stay.
export function dateText(raw) {
  const s = String(raw ?? '');
  const m = /^(\d{4})(\d{2})(\d{2})$/.exec(s);
  return m ? `${m[1]}-${m[2]}-${m[3]}` : s;
}
