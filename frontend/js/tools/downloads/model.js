// The Downloads tools without the DOM: reading the back end's candidate
// list, the badges and selections of the clean-up panel, and the choice of
// files that the scan flow offers after a scan of a Downloads folder.

import { baseName, trimTrailingSeparators, shownName } from '../../lib/path.js';
import { NO_NODE } from '../../tree/tree-model.js';

// The scan's "no parent", under the name this model's callers know.
export { NO_NODE as NO_PARENT };
export const OLD_SUGGESTION_SECONDS = 60 * 86400;
export const OLD_SUGGESTION_MIN_BYTES = 1048576;
export const MAX_SUGGESTION_ROWS = 200;

// The panel's list from an answer of list_downloads_candidates: the array
// itself, its "files", or "data"."files"; anything else is empty.
export function candidatesFrom(answer) {
  if (Array.isArray(answer)) return answer;
  if (answer && Array.isArray(answer.files)) return answer.files;
  if (answer && answer.data && Array.isArray(answer.data.files)) return answer.data.files;
  return [];
}

// The back end's text when the desktop's download folder is the home folder
// or the root, which is no Downloads folder to clean.
export const NO_DOWNLOADS_FOLDER = "No Downloads folder: the desktop's download folder is the home folder or the root";

// The back end's text when the Downloads folder it names is not there
// (or no folder was named at all).
export const DOWNLOADS_NOT_FOUND = 'Downloads folder not found';

// Whether a failure only says there is no Downloads folder: the user's
// setting, not a fault.
export const isNoFolder = (error) => error === NO_DOWNLOADS_FOLDER || error === DOWNLOADS_NOT_FOUND || error === '';

// What the page shows for a failed look-up or listing: the translated text
// for a failure it knows, else the back end's own text after the error prefix.
export function failureMessage(error, t) {
  if (error === NO_DOWNLOADS_FOLDER) return t('dlc.no_downloads_folder');
  if (isNoFolder(error)) return t('dlc.downloads_missing');
  return t('status.error_prefix') + error;
}

// True when the answer is a failure envelope; its text, or '' when none.
export function failureOf(answer) {
  if (answer && typeof answer === 'object' && !Array.isArray(answer) && answer.success === false) {
    return { error: String(answer.error ?? '') };
  }
  return null;
}

// Badge kinds of one candidate, in display order.
export function badgesOf(c) {
  const out = [];
  if (c.is_temp) out.push('temp');
  if (c.is_old) out.push('old');
  if (c.is_large) out.push('large');
  return out;
}

export const sizeOf = (c) => Number(c && c.size) || 0;
export const sumSizes = (list) => list.reduce((sum, c) => sum + sizeOf(c), 0);

// What one answer of trash_listed_file says of its file: { moved: true },
// { skipped: 'changed' } (another file has its name now, or it was written
// since it was listed), { skipped: 'gone' }, or { failed: the reason }. A
// reply with "success" false counts as failed, as does any other answer.
export function listedOutcome(reply) {
  if (reply && typeof reply === 'object' && reply.success === false) return { failed: String(reply.error ?? '') };
  if (reply && typeof reply === 'object' && reply.moved === true) return { moved: true };
  if (reply && typeof reply === 'object' && Object.hasOwn(SKIP_KEYS, reply.skipped)) return { skipped: reply.skipped };
  return { failed: '' };
}

// The texts that say why files were left where they are, by reason.
const SKIP_KEYS = Object.freeze({ changed: 'dlc.skipped_changed', gone: 'dlc.skipped_gone' });
// A toast names this many skipped files at most, then "…".
export const MAX_NAMED_SKIPS = 5;

// The paths of the files that went to the Trash and their bytes (what was
// really freed), how many failed, and the names of the files skipped, by
// reason. `outcomes` are listedOutcome's, one per selected file.
export function countMoves(selected, outcomes) {
  const moved = [];
  const skipped = { changed: [], gone: [] };
  let freed = 0;
  let failed = 0;
  selected.forEach((c, i) => {
    const o = outcomes[i] || {};
    if (o.moved === true) {
      moved.push(c.path);
      freed += sizeOf(c);
    } else if (Object.hasOwn(skipped, o.skipped)) {
      skipped[o.skipped].push(String(c.name));
    } else {
      failed += 1;
    }
  });
  return { moved, freed, failed, skipped };
}

// One line for each reason files were skipped, naming them as the page
// draws names; `tr` (key, vars) gives a text.
export function skipLines(skipped, tr) {
  const names = (list) => list.slice(0, MAX_NAMED_SKIPS).map(shownName).join(', ') + (list.length > MAX_NAMED_SKIPS ? ', …' : '');
  return Object.entries(SKIP_KEYS).filter(([why]) => skipped[why]?.length).map(([why, key]) => tr(key, { names: names(skipped[why]) }));
}

// True when any file was skipped.
export const anySkipped = (skipped) => Object.values(skipped).some((list) => list.length > 0);

// ---- suggestions after a scan -------------------------------------------

const SHARED_INSTALLERS = ['iso', 'img', 'zip', 'tar', 'gz', 'bz2', 'xz', '7z', 'rar', 'zst'];
const WINDOWS_INSTALLERS = ['exe', 'msi', 'msp', 'msu', 'cab', 'application', 'vhd'];
const MAC_INSTALLERS = ['dmg', 'pkg', 'mpkg', 'dmgpart', 'toast'];
const LINUX_INSTALLERS = ['deb', 'rpm', 'appimage', 'flatpakref', 'snap', 'flatpak', 'run'];
export const TEMP_WORDS = Object.freeze(['log', 'tmp', 'temp', 'cache', 'bak', 'swp', 'swo', 'ds_store', 'thumbs', 'db']);

// The installer and archive words for the platform the web view reports.
export function installerWords(platform) {
  const p = String(platform || '').toLowerCase();
  if (p.startsWith('win')) return [...WINDOWS_INSTALLERS, ...SHARED_INSTALLERS];
  const mac = p.startsWith('mac') ? MAC_INSTALLERS : [];
  return [...mac, ...WINDOWS_INSTALLERS, ...LINUX_INSTALLERS, ...SHARED_INSTALLERS];
}

const NUMBERED_COPY = /\(\d+\)\.[a-z0-9]+$/i;
export const isNumberedCopy = (name) => NUMBERED_COPY.test(name);

function extensionOf(name) {
  const lower = name.toLowerCase();
  const dot = lower.lastIndexOf('.');
  return dot < 0 ? '' : lower.slice(dot + 1);
}

// True when the scanned folder is the Downloads folder the back end names:
// the texts as sent, only trailing "/" set aside (no case folding, no
// trimming of blanks; "\" is a name's own character).
export function isDownloadsFolder(root, downloadsDir) {
  if (typeof root !== 'string' || typeof downloadsDir !== 'string' || !root || !downloadsDir) return false;
  const plain = (p) => trimTrailingSeparators(p) || '/';
  return plain(root) === plain(downloadsDir);
}

// The names of the back end's clean-up list (list_downloads_candidates)
// that it flags as unfinished downloads: the one rule for what is one.
export function unfinishedNames(answer) {
  return new Set(candidatesFrom(answer).filter((c) => c && c.is_temp === true).map((c) => String(c.name)));
}

const isDirectory = (node) => node.node_type === 0 || node.node_type === 'Directory';

// The reason to offer a file, or null. `old` is left out when unknown;
// `unfinished` is the back end's word that it is an unfinished download.
function reasonFor(name, installers, old, unfinished = false) {
  const ext = extensionOf(name);
  if (isNumberedCopy(name)) return 'duplicate';
  if (unfinished || TEMP_WORDS.includes(ext)) return 'temp';
  if (old) return 'old';
  if (installers.includes(ext)) return 'installer';
  return null;
}

// The node's path below the scanned folder: its loaded ancestors' names up
// to the root, the root's own name left out, joined by "/".
export function relativePath(nodes, index) {
  const parts = [];
  const seen = new Set();
  let i = index;
  while (i !== NO_NODE && i !== undefined && i !== null && !seen.has(i)) {
    seen.add(i);
    const node = nodes[i];
    if (!node) break;
    if (node.parent === NO_NODE || node.parent === undefined || node.parent === null) break;
    parts.push(node.name);
    i = node.parent;
  }
  return parts.reverse().join('/');
}

function fromNodes(nodes, installers, now, unfinished) {
  const out = [];
  const taken = new Set();
  nodes.forEach((node, index) => {
    if (!node || isDirectory(node)) return;
    const name = String(node.name ?? '');
    const size = Number(node.size) || 0;
    const mtime = Number(node.mtime) || 0;
    const old = mtime > 0 && now - mtime > OLD_SUGGESTION_SECONDS && size > OLD_SUGGESTION_MIN_BYTES;
    const path = relativePath(nodes, index);
    const reason = reasonFor(name, installers, old, unfinished.has(path));
    if (!reason) return;
    if (!path || taken.has(path)) return;
    taken.add(path);
    // Only what is old is ticked for the user: a fresh download is kept.
    out.push({ name: path, size, reason, mtime, old: mtime > 0 && now - mtime > OLD_SUGGESTION_SECONDS });
  });
  return out;
}

function fromTopFiles(topFiles, root, installers, unfinished) {
  const out = [];
  const taken = new Set();
  const base = trimTrailingSeparators(root);
  for (const entry of topFiles || []) {
    const full = typeof entry === 'string' ? entry : String((entry && entry.path) ?? '');
    // Only files below the scanned folder: "/d/x" is not below "/d2".
    const rest = full.startsWith(base + '/') ? full.slice(base.length + 1) : '';
    if (!rest) continue;
    const leaf = baseName(rest);
    const reason = reasonFor(leaf, installers, false, unfinished.has(rest));
    if (!reason || taken.has(rest)) continue;
    taken.add(rest);
    out.push({ name: rest, size: Number(entry && entry.size) || 0, reason, mtime: 0, old: false });
  }
  return out;
}

// The files to offer, largest first; empty unless the scanned folder `root`
// is the Downloads folder `downloadsDir` (isDownloadsFolder). `unfinished`
// holds the names the back end's clean-up list flags as unfinished
// downloads (unfinishedNames). `nowSeconds` is the current Unix time.
export function suggestCandidates({ root, downloadsDir, nodes, topFiles, platform, nowSeconds, unfinished = new Set() }) {
  if (!isDownloadsFolder(root, downloadsDir)) return [];
  const installers = installerWords(platform);
  const loaded = (nodes || []).filter(Boolean).length;
  const list = loaded >= 2 ? fromNodes(nodes, installers, nowSeconds, unfinished)
    : fromTopFiles(topFiles, root, installers, unfinished);
  return list.sort((a, b) => b.size - a.size);
}

// The shown candidates with their files as they are now: the answer of
// get_file_stamps for them, one row per candidate in order. A file that is
// still the one the scan saw (the same size, and the same last write when
// the scan gave one) carries its stamp, which its move is checked against;
// any other is marked `stale` ('gone' or 'changed') and will not be moved.
export function withStamps(candidates, rows) {
  return candidates.map((c, i) => {
    const now = rows[i];
    if (!now || typeof now !== 'object') return { ...c, stamp: null, stale: 'gone' };
    const same = Number(now.size) === c.size && (!c.mtime || Number(now.mtime) === c.mtime);
    return same ? { ...c, stamp: String(now.stamp) } : { ...c, stamp: null, stale: 'changed' };
  });
}

// The full path of an offered file: the scanned folder joined with "/".
export const joinPath = (root, name) => trimTrailingSeparators(root) + '/' + name;
