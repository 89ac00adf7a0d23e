// The Trash Recovery panel's state logic, free of the DOM.
import { trCount } from '../../lib/tr.js';
import { fmtCount } from '../../lib/format.js';
import { shownName } from '../../lib/path.js';

export const PAGE_ROWS = 200;

// Items with their listing index: name filter, type, then the chosen order.
export function visibleRows(items, { filter = '', type = 'all', sort = 'name' } = {}) {
  let rows = items.map((item, index) => ({ item, index }));
  if (filter) rows = rows.filter(({ item }) => String(item.name ?? '').toLowerCase().includes(filter));
  if (type === 'file') rows = rows.filter(({ item }) => !item.is_dir);
  else if (type === 'dir') rows = rows.filter(({ item }) => !!item.is_dir);
  const byName = (a, b) => String(a.item.name ?? '').localeCompare(String(b.item.name ?? ''));
  if (sort === 'size') rows.sort((a, b) => (Number(b.item.size) || 0) - (Number(a.item.size) || 0));
  else if (sort === 'date') rows.sort((a, b) => String(b.item.deleted_at ?? '').localeCompare(String(a.item.deleted_at ?? '')));
  else rows.sort(byName);
  return rows;
}

// One Trash item's identity: its place in the Trash, where it came from and
// when it was deleted. A place in the Trash freed by a restore may hold
// another item later, which is not the one listed before.
const itemKey = (it) => [it.path, it.original_path, it.deleted_at].map((v) => String(v ?? '')).join('\u0000');

export const sameItem = (a, b) => !!a && !!b && itemKey(a) === itemKey(b);

// The indexes in `items` of the items of `ticked` (records of an earlier
// listing) that the listing still holds.
export function keptSelection(items, ticked) {
  const keys = new Set([...ticked].filter(Boolean).map(itemKey));
  const out = new Set();
  items.forEach((it, i) => { if (it && keys.has(itemKey(it))) out.add(i); });
  return out;
}

// The records of `chosen` that `items` (a listing) no longer holds; none
// when there is no listing to judge by.
export function goneFrom(items, chosen) {
  if (!Array.isArray(items)) return new Set();
  const there = new Set(items.filter(Boolean).map(itemKey));
  return new Set(chosen.filter((c) => c && !there.has(itemKey(c))));
}

export const sizeOf = (items) => items.reduce((s, it) => s + (Number(it && it.size) || 0), 0);

// The summary line: {key, vars} for the translation of the moment.
export function summary(items, rows, shown, selected) {
  const rendered = rows.slice(0, shown);
  if (selected.size) {
    return { key: 'trash.summary_selected', vars: { n: rendered.length, size: sizeOf([...selected].map((i) => items[i])), count: selected.size } };
  }
  const size = sizeOf(rendered.map((r) => r.item));
  if (rows.length === items.length) return { key: 'trash.summary_all', vars: { n: rendered.length, size } };
  return { key: 'trash.summary_all_total', vars: { n: rendered.length, size, total: items.length } };
}

// The toast after a permanent deletion of `asked` items, `done` of them gone.
export function deleteToast(done, asked) {
  const failed = asked - done;
  return failed
    ? { key: 'trash.deleted_failed', vars: { done, asked, failed }, kind: 'warning' }
    : { key: 'trash.deleted', vars: { done, asked }, kind: 'success' };
}

// The back end's reply to an Empty Trash that removed only part of the
// Trash: after its first line, "Removed: {n}", then "Not removed: {path}"
// for each item left (the first ten) and "and {n} more". Gives {removed,
// notRemoved: [trash paths], more}, or null for a reply without the count.
const REMOVED_LINE = /^Removed: (\d+)$/;
const NOT_REMOVED = 'Not removed: ';
const MORE_LINE = /^and (\d+) more$/;

export function emptyOutcome(error) {
  const lines = String(error ?? '').split('\n');
  const count = lines.map((l) => REMOVED_LINE.exec(l)).find(Boolean);
  if (!count) return null;
  const notRemoved = lines.filter((l) => l.startsWith(NOT_REMOVED)).map((l) => l.slice(NOT_REMOVED.length));
  const more = lines.map((l) => MORE_LINE.exec(l)).find(Boolean);
  return { removed: Number(count[1]), notRemoved, more: more ? Number(more[1]) : 0 };
}

// What the Trash panel names for each item left: where it came from, else
// its name, found by its path in the listing; a path the listing does not
// hold is named as it is.
export function leftNames(items, notRemoved) {
  const byPath = new Map(items.map((it) => [it && it.path, it]));
  return notRemoved.map((path) => {
    const it = byPath.get(path);
    return it ? it.original_path || it.name || path : path;
  });
}

// The toast of an Empty Trash that removed only part, in the page's
// language: how many went and how many stayed, then the path of each one
// left as the back end names it, and how many more.
export function emptiedPartlyText(o) {
  const head = trCount('trash.emptied_partly', { removed: o.removed, left: o.notRemoved.length + o.more });
  return [head, ...o.notRemoved.map((p) => shownName(p)), ...(o.more ? ['+ ' + fmtCount(o.more)] : [])].join('\n');
}
