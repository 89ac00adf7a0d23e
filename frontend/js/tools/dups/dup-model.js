// The duplicate finder's page logic without the document: progress figures
// by phase, the selection of copies to move (one copy per group is always
// kept), the moves in batches, and the texts of the summary and the result.
import { pluralForm, fill } from '../../lib/tr.js';
import { fmtCount } from '../../lib/format.js';

export const POLL_MS = 200;
export const CANCEL_POLL_MS = 100;
export const CANCEL_POLL_LIMIT = 300;  // 30 s of 100 ms polls
export const PAGE_LIMIT = 100;
export const MOVE_BATCH = 10;
export const ALREADY_RUNNING = 'Duplicate scan already running';

const IMAGE_EXT = /\.(png|jpe?g|gif|bmp|webp)$/i;

export const isImagePath = (path) => typeof path === 'string' && IMAGE_EXT.test(path);

// Width of the progress bar in percent for a phase and a file count. While
// the contents are compared (phases 2 and 3) the back end reports the work
// of that phase done so far and in all: the bar then moves with it, from a
// third to two thirds while the first mebibytes are read, and on to 95 %
// while whole files are read.
export function barPercent(phase, files, done, total) {
  const f = Number(files) || 0;
  const all = Number(total) || 0;
  const part = all > 0 ? Math.min(1, Math.max(0, (Number(done) || 0) / all)) : null;
  if (phase === 1) return Math.min(33, (f / 5000) * 33);
  if (phase === 2) return part === null ? Math.min(66, 33 + (f / 5000) * 33) : 33 + 33 * part;
  if (phase === 3) return part === null ? 95 : 66 + 29 * part;
  return Math.min(95, (f / 10000) * 100);
}

export function statusKey(phase) {
  if (phase === 3) return 'dup.processing';
  if (phase === 2) return 'dup.hashing';
  return 'dup.scanning';
}

// What the progress card shows for one get_dup_stats reply.
export function progressView(stats, locale) {
  const s = stats && typeof stats === 'object' ? stats : {};
  const num = (v) => (Number(v) || 0).toLocaleString(locale);
  const phase = Number(s.phase) || 0;
  return {
    phase,
    files: num(s.filesScanned),
    groups: num(s.groups),
    wastedBytes: Number(s.wastedBytes) || 0,
    currentFile: typeof s.currentFile === 'string' ? s.currentFile : '',
    statusKey: statusKey(phase),
    bar: barPercent(phase, s.filesScanned, s.workDone, s.workTotal),
  };
}

// Which copies of which groups are to be moved. Each group keeps its
// selected indexes in the order they were selected; no group may have every
// file selected. A file that is gone or changed since the search (noted on
// the group after a move) can be neither moved nor kept in its group's
// stead; a group the back end left alone starts with nothing selected.
export class DupSelection {
  constructor(groups) {
    this.sizes = groups.map((g) => (Array.isArray(g && g.files) ? g.files.length : 0));
    // Per group, which files are hard links of one file (the same id).
    this.ids = groups.map((g, n) => (Array.isArray(g && g.fileIds) && g.fileIds.length === this.sizes[n] ? g.fileIds : null));
    this.stale = groups.map((g) => new Set((Array.isArray(g && g.notes) ? g.notes : []).flatMap((note, i) => (note && note.stale ? [i] : []))));
    this.sets = this.sizes.map(() => []);
    this.selectAll();
    groups.forEach((g, n) => { if (g && g.skipped) this.sets[n] = []; });
  }

  // The files to move: only groups that keep a copy count (as requests).
  get count() {
    return this.sets.reduce((n, s, g) => n + (s.length < this.sizes[g] ? s.length : 0), 0);
  }

  has(g, i) {
    return this.sets[g].includes(i);
  }

  isStale(g, i) {
    return this.stale[g].has(i);
  }

  // Selects or unselects one file; false when that would select a group's
  // last file still as searched, or a file that is not (nothing changes then).
  set(g, i, on) {
    const set = this.sets[g];
    if (!on) {
      const at = set.indexOf(i);
      if (at >= 0) set.splice(at, 1);
      return true;
    }
    if (set.includes(i)) return true;
    if (this.isStale(g, i) || set.length + 1 >= this.sizes[g] - this.stale[g].size) return false;
    set.push(i);
    return true;
  }

  // Whether file i of group g is the kept file or one of its hard links
  // (moving such a link frees nothing).
  isKept(g, i, keep = this._firstKept(g)) {
    const ids = this.ids[g];
    return i === keep || (!!ids && ids[i] === ids[keep]);
  }

  // The group's box: every file but the first and its links, or none.
  setGroup(g, on) {
    this.sets[g] = on ? this._allButFirst(g) : [];
  }

  selectNone() {
    this.sets = this.sizes.map(() => []);
  }

  selectAll() {
    this.sets = this.sizes.map((_, g) => this._allButFirst(g));
  }

  // Keeps the first of the largest files of each group. The paths carry no
  // size of their own, so every copy compares equal and the first is kept.
  keepLargest(sizesOf = () => 0) {
    this.sets = this.sizes.map((n, g) => {
      let keep = this._firstKept(g);
      if (keep < 0) return [];
      for (let i = keep + 1; i < n; i++) if (!this.isStale(g, i) && sizesOf(g, i) > sizesOf(g, keep)) keep = i;
      return this._allBut(g, keep);
    });
  }

  // One move per group with something to move, in list order: the group's
  // files and the search's stamps as the back end gave them, and the indexes
  // to move in selection order. A group that would lose every copy is left out.
  requests(groups) {
    const out = [];
    this.sets.forEach((set, g) => {
      if (set.length === 0 || set.length >= this.sizes[g]) return;
      out.push({ g, files: groups[g].files, stamps: groups[g].stamps, move: [...set] });
    });
    return out;
  }

  // The paths to move, group by group in selection order.
  paths(groups) {
    return this.requests(groups).flatMap((r) => r.move.map((i) => r.files[i]));
  }

  // The bytes of the selected files, each file once: hard links of one file
  // (the same id) are one file's bytes.
  bytes(groups) {
    let total = 0;
    this.sets.forEach((set, g) => {
      if (set.length === 0 || set.length >= this.sizes[g]) return;
      const ids = this.ids[g];
      const files = new Set(set.map((i) => (ids ? ids[i] : i)));
      total += files.size * (Number(groups[g].size) || 0);
    });
    return total;
  }

  // The first file still as searched: the one kept by default; -1 when the
  // group has fewer than two such files and nothing can be moved.
  _firstKept(g) {
    if (this.sizes[g] - this.stale[g].size < 2) return -1;
    for (let i = 0; i < this.sizes[g]; i++) if (!this.isStale(g, i)) return i;
    return -1;
  }

  _allButFirst(g) {
    const keep = this._firstKept(g);
    return keep < 0 ? [] : this._allBut(g, keep);
  }

  // Every file still as searched but `keep` and its hard links.
  _allBut(g, keep) {
    const out = [];
    for (let i = 0; i < this.sizes[g]; i++) if (!this.isStale(g, i) && !this.isKept(g, i, keep)) out.push(i);
    return out;
  }
}

export const SKIP_REASONS = ['kept', 'changed', 'same'];
// Per reason: the result line's text (counted groups) and a group's own note.
const SKIP_TEXTS = { kept: 'dup.skipped_kept', changed: 'dup.skipped_changed', same: 'dup.skipped_same' };
const REASON_TEXTS = { kept: 'dup.reason_kept', changed: 'dup.reason_changed', same: 'dup.reason_same' };
export const reasonKey = (reason) => REASON_TEXTS[reason] || REASON_TEXTS.changed;

// Moves the copies of each request (DupSelection.requests) through `send`
// (request -> promise of a move_dup_copies reply), MOVE_BATCH groups at a
// time. A group the back end skipped moved nothing and is counted by its
// reason; a rejected call or a failed reply counts all its copies as failed.
// `notes` keeps, per group index, what the list shows about it afterwards:
// the reason it was skipped, its files gone or changed since the search,
// and why a copy could not be moved. `onBatch(done, total)` follows each
// batch, in files.
export async function moveGroups(requests, send, onBatch = () => {}) {
  const out = { moved: 0, failed: 0, skipped: Object.fromEntries(SKIP_REASONS.map((r) => [r, 0])), movedByGroup: new Map(), notes: new Map() };
  const total = requests.reduce((n, r) => n + r.move.length, 0);
  let processed = 0;
  for (let at = 0; at < requests.length; at += MOVE_BATCH) {
    const batch = requests.slice(at, at + MOVE_BATCH);
    const outcomes = await Promise.allSettled(batch.map((r) => Promise.resolve().then(() => send(r))));
    outcomes.forEach((o, n) => {
      const r = batch[n];
      // The bridge hands back a reply's "data"; a failure comes whole.
      const reply = o.status === 'fulfilled' ? o.value : null;
      const data = reply && typeof reply === 'object' && reply.success !== false ? ('data' in reply ? reply.data : reply) : null;
      if (!data || !Array.isArray(data.moved)) {
        out.failed += r.move.length;
        const why = reply && typeof reply === 'object' && typeof reply.error === 'string' ? reply.error : (o.reason && o.reason.message) || '';
        if (why) out.notes.set(r.g, { skipped: null, stale: [], errors: new Map(r.move.map((i) => [i, why])) });
        return;
      }
      const stale = Array.isArray(data.stale) ? data.stale.filter((i) => Number.isInteger(i) && i >= 0 && i < r.files.length) : [];
      if (SKIP_REASONS.includes(data.skipped)) {
        out.skipped[data.skipped]++;
        out.notes.set(r.g, { skipped: data.skipped, stale, errors: new Map() });
        return;
      }
      const moved = data.moved.filter((i) => r.move.includes(i));
      out.moved += moved.length;
      out.failed += r.move.length - moved.length;
      if (moved.length) out.movedByGroup.set(r.g, moved);
      const errors = new Map((Array.isArray(data.failed) ? data.failed : [])
        .filter((f) => f && r.move.includes(f.index) && typeof f.error === 'string').map((f) => [f.index, f.error]));
      if (errors.size || stale.length) out.notes.set(r.g, { skipped: null, stale, errors });
    });
    processed += batch.reduce((n, r) => n + r.move.length, 0);
    onBatch(Math.min(processed, total), total);
  }
  return out;
}

// The result page without the moved copies (`movedByGroup`: group index ->
// indexes moved). A group left with fewer than two different files goes;
// the others get their count and waste again. `notes` (moveGroups) stay on
// their groups: "skipped" (the reason), and per file ("notes", one per
// file) whether it is gone or changed ("stale") and why it was not moved
// ("error"). `fetched` keeps counting the groups the back end handed out, so
// "load more" asks for the right page; `removed` counts the groups and the
// waste that left the list, so the totals stay right when it comes.
export function withoutMoved(page, movedByGroup, fmt, notes = new Map()) {
  const groups = [];
  const start = Number(page.wastedBytes) || 0;
  let wasted = start;
  let gone = 0;
  page.groups.forEach((group, g) => {
    const moved = movedByGroup.get(g) || [];
    const note = notes.get(g);
    const noted = (g0) => {
      if (!note) return g0;
      const fileNotes = (g0.files || []).map((_, i) => {
        const stale = note.stale.includes(i);
        const error = note.errors.get(i);
        return stale || error ? { stale, error: error || '' } : null;
      });
      return { ...g0, skipped: note.skipped, notes: fileNotes };
    };
    if (moved.length === 0) {
      groups.push(noted(group));
      return;
    }
    const keep = (group.files || []).map((_, i) => i).filter((i) => !moved.includes(i));
    const pick = (list) => (Array.isArray(list) ? keep.map((i) => list[i]) : list);
    const ids = pick(group.fileIds);
    const distinct = Array.isArray(ids) ? new Set(ids).size : keep.length;
    const size = Number(group.size) || 0;
    const before = Number(group.wasted) || 0;
    if (distinct < 2) {
      wasted -= before;
      gone++;
      return;
    }
    const waste = (distinct - 1) * size;
    wasted -= before - waste;
    const annotated = noted(group);
    groups.push({ ...annotated, count: keep.length, files: pick(group.files), fileIds: ids, stamps: pick(group.stamps), notes: pick(annotated.notes), wasted: waste, wastedHuman: fmt(waste) });
  });
  const total = Number(page.totalGroups);
  return {
    ...page,
    groups,
    totalGroups: Number.isFinite(total) ? Math.max(groups.length, total - gone) : groups.length,
    wastedBytes: Math.max(0, wasted),
    fetched: fetchedOf(page),
    removed: { groups: removedOf(page).groups + gone, wasted: removedOf(page).wasted + (start - Math.max(0, wasted)) },
  };
}

// The groups and the waste that moves took out of the list so far.
const removedOf = (page) => ({ groups: Number(page && page.removed && page.removed.groups) || 0, wasted: Number(page && page.removed && page.removed.wasted) || 0 });

// How many groups of the back end's list the page has taken so far.
export const fetchedOf = (page) => (Number.isInteger(page && page.fetched) ? page.fetched : (page && Array.isArray(page.groups) ? page.groups.length : 0));

export const movePercent = (done, total) => (total > 0 ? Math.round((done / total) * 100) : 0);

// The arguments of the next result page after the `fetched` groups taken so far.
export function nextPageArgs(page, fetched) {
  return { offset: (Number(page && page.offset) || 0) + fetched, limit: PAGE_LIMIT };
}

// The page after "load more": the groups so far and the new ones, the first
// page's offset, the new totals (the old waste when the new page has none)
// less what moves took out of the list.
export function mergePages(first, next) {
  if (!next || !Array.isArray(next.groups)) throw new Error('Invalid duplicate result page');
  const removed = removedOf(first);
  const groups = [...(first.groups || []), ...next.groups];
  const total = Number(next.totalGroups);
  return {
    groups,
    fetched: fetchedOf(first) + next.groups.length,
    offset: first.offset,
    totalGroups: Number.isFinite(total) ? Math.max(groups.length, total - removed.groups) : next.totalGroups,
    hasMore: next.hasMore,
    filesSkipped: next.filesSkipped !== undefined ? next.filesSkipped : first.filesSkipped,
    wastedBytes: next.wastedBytes !== undefined ? Math.max(0, (Number(next.wastedBytes) || 0) - removed.wasted) : first.wastedBytes,
    removed,
  };
}

// A group's size as its card shows it: `bytes` formatted by `fmt` (the
// page's language, as the summary writes sizes); the back end's own text
// (`human`, written its one way) only when there is no byte count.
export function sizeLabel(bytes, human, fmt) {
  const n = typeof bytes === 'number' ? bytes : typeof bytes === 'string' && bytes.trim() !== '' ? Number(bytes) : NaN;
  if (Number.isFinite(n)) return fmt(n);
  return typeof human === 'string' && human ? human : fmt(0);
}

// The summary line: `t` translates, `fmt` formats a size.
export function summaryText(t, fmt, groupCount, wastedBytes, cancelled, skipped = 0) {
  const summary = fill(pluralForm(t('dup.summary'), groupCount), { groups: fmtCount(groupCount), size: fmt(wastedBytes || 0) }) +
    skippedNote(t, skipped);
  if (!cancelled) return summary;
  // Stopped before any group was found: that says nothing of whether there
  // are duplicates, so the line says only that it was cancelled.
  if (groupCount === 0) return t('dup.cancelled');
  return '⚠ ' + t('dup.cancelled') + ' — ' + summary + ' ' + t('dup.partial');
}

// " · N files changed during the search and were left out", or nothing:
// files the search could not compare as it had found them are said, so a
// result with fewer groups than expected says why.
export function skippedNote(t, skipped) {
  const n = Number(skipped) || 0;
  return n > 0 ? ' · ' + fill(pluralForm(t('dup.changed_skipped'), n), { n: fmtCount(n) }) : '';
}

// The text after the moves: what moved, what failed, and the groups left
// alone because they changed since the search, by reason.
export function moveResultText(t, moved, failed, skipped = {}) {
  const parts = [failed > 0
    ? fill(t('duplicates.delete_warning'), { n: fmtCount(moved), m: fmtCount(failed) })
    : fill(pluralForm(t('duplicates.delete_success'), moved), { n: fmtCount(moved) })];
  for (const reason of SKIP_REASONS) {
    const n = Number(skipped[reason]) || 0;
    if (n > 0) parts.push(fill(pluralForm(t(SKIP_TEXTS[reason]), n), { n: fmtCount(n) }));
  }
  return (cleanMove(failed, skipped) ? '✅ ' : '⚠ ') + parts.join(' · ');
}

// Whether every copy asked for moved.
export const cleanMove = (failed, skipped = {}) => failed === 0 && SKIP_REASONS.every((r) => !(Number(skipped[r]) > 0));
