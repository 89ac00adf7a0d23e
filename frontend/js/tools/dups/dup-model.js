// The duplicate finder's page logic without the document: progress figures
// by phase, the selection of copies to move (one copy per group is always
// kept), the moves in batches, and the texts of the summary and the result.
import { pluralForm } from '../../lib/tr.js';
import { fmtCount } from '../../lib/format.js';

export const POLL_MS = 200;
export const CANCEL_POLL_MS = 100;
export const CANCEL_POLL_LIMIT = 300;  // 30 s of 100 ms polls
export const PAGE_LIMIT = 100;
export const MOVE_BATCH = 10;
export const ALREADY_RUNNING = 'Duplicate scan already running';

const IMAGE_EXT = /\.(png|jpe?g|gif|bmp|webp)$/i;

export const isImagePath = (path) => typeof path === 'string' && IMAGE_EXT.test(path);

// Width of the progress bar in percent for a phase and a file count.
export function barPercent(phase, files) {
  const f = Number(files) || 0;
  if (phase === 1) return Math.min(33, (f / 5000) * 33);
  if (phase === 2) return Math.min(66, 33 + (f / 5000) * 33);
  if (phase === 3) return 95;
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
    bar: barPercent(phase, s.filesScanned),
  };
}

// Which copies of which groups are to be moved. Each group keeps its
// selected indexes in the order they were selected; no group may have every
// file selected.
export class DupSelection {
  constructor(groups) {
    this.sizes = groups.map((g) => (Array.isArray(g && g.files) ? g.files.length : 0));
    // Per group, which files are hard links of one file (the same id).
    this.ids = groups.map((g, n) => (Array.isArray(g && g.fileIds) && g.fileIds.length === this.sizes[n] ? g.fileIds : null));
    this.sets = this.sizes.map(() => []);
    this.selectAll();
  }

  get count() {
    return this.sets.reduce((n, s) => n + s.length, 0);
  }

  has(g, i) {
    return this.sets[g].includes(i);
  }

  // Selects or unselects one file; false when that would select a group's
  // last unselected file (nothing changes then).
  set(g, i, on) {
    const set = this.sets[g];
    if (!on) {
      const at = set.indexOf(i);
      if (at >= 0) set.splice(at, 1);
      return true;
    }
    if (set.includes(i)) return true;
    if (set.length + 1 >= this.sizes[g]) return false;
    set.push(i);
    return true;
  }

  // Whether file i of group g is the kept file or one of its hard links
  // (moving such a link frees nothing).
  isKept(g, i, keep = 0) {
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
      let keep = 0;
      for (let i = 1; i < n; i++) if (sizesOf(g, i) > sizesOf(g, keep)) keep = i;
      const out = [];
      for (let i = 0; i < n; i++) if (!this.isKept(g, i, keep)) out.push(i);
      return out;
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

  _allButFirst(g) {
    const out = [];
    for (let i = 1; i < this.sizes[g]; i++) if (!this.isKept(g, i)) out.push(i);
    return out;
  }
}

// Moves the copies of each request (DupSelection.requests) through `send`
// (request -> promise of a move_dup_copies reply), MOVE_BATCH groups at a
// time. A group the back end skipped moved nothing and is counted by its
// reason; a rejected call or a failed reply counts all its copies as failed.
// `onBatch(done, total)` follows each batch, in files.
export async function moveGroups(requests, send, onBatch = () => {}) {
  const out = { moved: 0, failed: 0, skipped: { kept: 0, changed: 0 }, movedByGroup: new Map() };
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
        return;
      }
      if (data.skipped === 'kept' || data.skipped === 'changed') {
        out.skipped[data.skipped]++;
        return;
      }
      const moved = data.moved.filter((i) => r.move.includes(i));
      out.moved += moved.length;
      out.failed += r.move.length - moved.length;
      if (moved.length) out.movedByGroup.set(r.g, moved);
    });
    processed += batch.reduce((n, r) => n + r.move.length, 0);
    onBatch(Math.min(processed, total), total);
  }
  return out;
}

// The result page without the moved copies (`movedByGroup`: group index ->
// indexes moved). A group left with fewer than two different files goes;
// the others get their count and waste again. `fetched` keeps counting the
// groups the back end handed out, so "load more" asks for the right page.
export function withoutMoved(page, movedByGroup, fmt) {
  const groups = [];
  let wasted = Number(page.wastedBytes) || 0;
  let gone = 0;
  page.groups.forEach((group, g) => {
    const moved = movedByGroup.get(g);
    if (!moved || moved.length === 0) {
      groups.push(group);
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
    groups.push({ ...group, count: keep.length, files: pick(group.files), fileIds: ids, stamps: pick(group.stamps), wasted: waste, wastedHuman: fmt(waste) });
  });
  const total = Number(page.totalGroups);
  return {
    ...page,
    groups,
    totalGroups: Number.isFinite(total) ? Math.max(groups.length, total - gone) : groups.length,
    wastedBytes: Math.max(0, wasted),
    fetched: fetchedOf(page),
  };
}

// How many groups of the back end's list the page has taken so far.
export const fetchedOf = (page) => (Number.isInteger(page && page.fetched) ? page.fetched : (page && Array.isArray(page.groups) ? page.groups.length : 0));

export const movePercent = (done, total) => (total > 0 ? Math.round((done / total) * 100) : 0);

// The arguments of the next result page after the `fetched` groups taken so far.
export function nextPageArgs(page, fetched) {
  return { offset: (Number(page && page.offset) || 0) + fetched, limit: PAGE_LIMIT };
}

// The page after "load more": the groups so far and the new ones, the first
// page's offset, the new totals (the old waste when the new page has none).
export function mergePages(first, next) {
  if (!next || !Array.isArray(next.groups)) throw new Error('Invalid duplicate result page');
  return {
    groups: [...(first.groups || []), ...next.groups],
    fetched: fetchedOf(first) + next.groups.length,
    offset: first.offset,
    totalGroups: next.totalGroups,
    hasMore: next.hasMore,
    wastedBytes: next.wastedBytes !== undefined ? next.wastedBytes : first.wastedBytes,
  };
}

// The summary line: `t` translates, `fmt` formats a size.
export function summaryText(t, fmt, groupCount, wastedBytes, cancelled) {
  const summary = pluralForm(t('dup.summary'), groupCount).replace('{groups}', fmtCount(groupCount)).replace('{size}', fmt(wastedBytes || 0));
  if (!cancelled) return summary;
  if (groupCount === 0) return t('dup.cancelled') + ' — ' + t('dup.no_duplicates');
  return '⚠ ' + t('dup.cancelled') + ' — ' + summary + ' ' + t('dup.partial');
}

// The text after the moves: what moved, what failed, and the groups left
// alone because they changed since the search, by reason.
export function moveResultText(t, moved, failed, skipped = { kept: 0, changed: 0 }) {
  const parts = [failed > 0
    ? t('duplicates.delete_warning').replace('{n}', fmtCount(moved)).replace('{m}', fmtCount(failed))
    : pluralForm(t('duplicates.delete_success'), moved).replace('{n}', fmtCount(moved))];
  if (skipped.kept > 0) parts.push(pluralForm(t('dup.skipped_kept'), skipped.kept).replace('{n}', fmtCount(skipped.kept)));
  if (skipped.changed > 0) parts.push(pluralForm(t('dup.skipped_changed'), skipped.changed).replace('{n}', fmtCount(skipped.changed)));
  const clean = failed === 0 && skipped.kept === 0 && skipped.changed === 0;
  return (clean ? '✅ ' : '⚠ ') + parts.join(' · ');
}
