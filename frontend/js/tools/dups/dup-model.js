// The duplicate finder's page logic without the document: progress figures
// by phase, the selection of copies to move (one copy per group is always
// kept), the moves in batches, and the texts of the summary and the result.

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

  // The paths to move, group by group in selection order; a group that would
  // lose every copy is skipped whole.
  paths(groups) {
    const out = [];
    this.sets.forEach((set, g) => {
      if (set.length === 0 || set.length >= this.sizes[g]) return;
      for (const i of set) out.push(groups[g].files[i]);
    });
    return out;
  }

  _allButFirst(g) {
    const out = [];
    for (let i = 1; i < this.sizes[g]; i++) if (!this.isKept(g, i)) out.push(i);
    return out;
  }
}

// Moves `paths` through `move` (path -> promise of a reply) in batches of
// MOVE_BATCH that run together; a rejection or a reply whose "success" is
// false counts as failed. `onBatch(done, total)` follows each batch.
export async function moveInBatches(paths, move, onBatch = () => {}) {
  let moved = 0;
  let failed = 0;
  let processed = 0;
  for (let at = 0; at < paths.length; at += MOVE_BATCH) {
    const batch = paths.slice(at, at + MOVE_BATCH);
    const outcomes = await Promise.allSettled(batch.map((p) => Promise.resolve().then(() => move(p))));
    for (const o of outcomes) {
      if (o.status === 'fulfilled' && o.value && o.value.success !== false) moved++;
      else failed++;
    }
    processed += batch.length;
    onBatch(Math.min(processed, paths.length), paths.length);
  }
  return { moved, failed };
}

export const movePercent = (done, total) => (total > 0 ? Math.round((done / total) * 100) : 0);

// The arguments of the next result page after `rendered` groups.
export function nextPageArgs(page, rendered) {
  return { offset: (Number(page && page.offset) || 0) + rendered, limit: PAGE_LIMIT };
}

// The page after "load more": the groups so far and the new ones, the first
// page's offset, the new totals (the old waste when the new page has none).
export function mergePages(first, next) {
  if (!next || !Array.isArray(next.groups)) throw new Error('Invalid duplicate result page');
  return {
    groups: [...(first.groups || []), ...next.groups],
    offset: first.offset,
    totalGroups: next.totalGroups,
    hasMore: next.hasMore,
    wastedBytes: next.wastedBytes !== undefined ? next.wastedBytes : first.wastedBytes,
  };
}

// The bytes the given paths of the groups take, each counted once.
export function pathsBytes(groups, paths) {
  const wanted = new Set(paths);
  let bytes = 0;
  for (const g of groups) for (const f of g.files || []) if (wanted.has(f)) bytes += Number(g.size) || 0;
  return bytes;
}

// The summary line: `t` translates, `fmt` formats a size.
export function summaryText(t, fmt, groupCount, wastedBytes, cancelled) {
  const summary = t('dup.summary').replace('{groups}', String(groupCount)).replace('{size}', fmt(wastedBytes || 0));
  if (!cancelled) return summary;
  if (groupCount === 0) return t('dup.cancelled') + ' — ' + t('dup.no_duplicates');
  return '⚠ ' + t('dup.cancelled') + ' — ' + summary + ' ' + t('dup.partial');
}

// The delete button's text after the moves.
export function moveResultText(t, moved, failed) {
  if (failed > 0) return '⚠ ' + t('duplicates.delete_warning').replace('{n}', String(moved)).replace('{m}', String(failed));
  return '✅ ' + t('duplicates.delete_success').replace('{n}', String(moved));
}
