// The tree's list logic without the document: which rows are listed, in what
// order, and the texts a row shows. The tree view drives it and draws the
// result; the tests drive it directly.
import { trimTrailingSeparators, extensionOf } from '../lib/path.js';
import { csvField, CSV_HEADER, fmtDecimal, pageLanguage } from '../lib/format.js';

// The node store's "no node" index.
export const NO_NODE = 4294967295;

// An open folder lists at most MAX_ROWS children; the whole list at most
// LIST_LIMIT rows.
export const MAX_ROWS = 5000;
export const LIST_LIMIT = 100000;
export const DESCENDANT_SEARCH_LIMIT = 50000;
const HIDDEN_COUNT_LIMIT = 2000000;
// More parent links than a scan's depth can hold (a node's depth is 16
// bits) can only be a loop.
const PATH_STEP_LIMIT = 65536;
const ROOT_WAIT_TRIES = 50;
const ROOT_WAIT_MS = 100;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export function isDir(node) {
  return !!node && (node.node_type === 0 || node.node_type === 'Directory');
}

// A node's full path from the scanned root. The root itself has no path, so
// path actions do nothing on it. A root of "/" trims to "" yet still names
// the file-system root, so its children read "/name", never "name".
export function nodePath(loader, i, rootPath) {
  const names = [];
  let k = i;
  for (let steps = 0; k !== 0 && k !== NO_NODE; steps++) {
    const node = loader.getNode(k);
    // A chain that does not reach the root (an ancestor not loaded, a loop)
    // gives no path: one with a name left out would name another file.
    if (!node || steps >= PATH_STEP_LIMIT) return '';
    names.push(String(node.name ?? ''));
    k = node.parent;
  }
  if (names.length === 0) return '';
  names.reverse();
  const root = String(rootPath ?? '');
  if (root === '') return names.join('/');
  return trimTrailingSeparators(root) + '/' + names.join('/');
}

export function nodeDepth(loader, node) {
  if (typeof node.depth === 'number') return node.depth;
  let d = 0;
  let k = node.parent;
  while (d < PATH_STEP_LIMIT && k !== NO_NODE && k !== undefined) {
    const up = loader.getNode(k);
    d++;
    if (!up) break;
    k = up.parent;
  }
  return d;
}

const SORT_KEYS = { pct: 'size', size: 'size', files: 'file_count', dirs: 'dir_count', date: 'mtime' };

export function compareNodes(a, b, sortBy) {
  if (!a || !b) return 0;
  if (sortBy === 'name') return String(a.name ?? '').localeCompare(String(b.name ?? ''));
  const key = SORT_KEYS[sortBy] || 'size';
  return (Number(a[key]) || 0) - (Number(b[key]) || 0);
}

// Sorted copy of a child list; the sort is stable, so equal keys keep the
// order in which the back end linked the children.
export function sortChildren(loader, indices, sortBy, sortDesc) {
  const sign = sortDesc ? -1 : 1;
  return indices.slice().sort((x, y) => sign * compareNodes(loader.getNode(x), loader.getNode(y), sortBy));
}

// The header click: the same column flips, a new column sorts descending.
export function nextSort(current, column) {
  if (current.sortBy === column) return { sortBy: column, sortDesc: !current.sortDesc };
  return { sortBy: column, sortDesc: true };
}

export function parseCustomTypes(answer) {
  if (answer === null || answer === undefined) return null;
  const parts = String(answer).split(',').map((p) => p.trim().toLowerCase()).filter(Boolean);
  return parts.length ? parts.join('|') : null;
}

// Size and type filters apply to files only; folders always pass.
export function passesFileFilters(node, minSize, typeFilter) {
  if (isDir(node)) return true;
  if ((Number(node.size) || 0) < (Number(minSize) || 0)) return false;
  if (typeFilter && typeFilter !== 'all') {
    return typeFilter.split('|').includes(extensionOf(node.name));
  }
  return true;
}

export function hasMatchingDescendant(loader, i, filter) {
  const stack = [...loader.getChildrenIndices(i)];
  let visited = 0;
  while (stack.length) {
    const k = stack.pop();
    if (++visited > DESCENDANT_SEARCH_LIMIT) return true;
    const node = loader.getNode(k);
    if (!node) continue;
    if (String(node.name ?? '').toLowerCase().includes(filter)) return true;
    for (const c of loader.getChildrenIndices(k)) stack.push(c);
  }
  return false;
}

// The page of an open folder's children the list asks for: the first
// MAX_ROWS in the list's order ({ sortBy, sortDesc }).
export function childPageQuery(order) {
  return { offset: 0, limit: MAX_ROWS, sortBy: order.sortBy, sortDesc: order.sortDesc };
}

// An open folder's children. The list learnt from stored chunks may miss
// children that sit in chunks not stored yet, so the back end is asked once
// per folder; when that call fails the known list stands in. A folder holds
// any number of children, the list at most MAX_ROWS rows: the back end sends
// the first MAX_ROWS in the list's order, and only a folder with more keeps
// the count of the rest (loader.childPages), asked again when the order
// changes.
async function childrenOf(loader, i, generation, order) {
  const known = loader.getChildrenIndices(i);
  if (loader.completeChildren.has(i)) return known;
  const page = loader.childPages.get(i);
  if (page && page.sortBy === order.sortBy && page.sortDesc === order.sortDesc) return known;
  let reply;
  try {
    reply = await loader.fetchChildrenPage(i, childPageQuery(order));
  } catch {
    return loader.allNodes === generation ? known : null;
  }
  if (loader.allNodes !== generation || !reply) return null;
  const stored = [];
  for (const r of reply.rows) {
    const k = loader.storeNode(r, r && r.arena_index);
    if (k !== null) stored.push(k);
  }
  const complete = reply.total <= reply.rows.length;
  loader.setChildrenIndices(i, stored, complete);
  if (!complete) loader.childPages.set(i, { total: reply.total, sortBy: order.sortBy, sortDesc: order.sortDesc });
  return stored;
}

// Children of an open folder the back end holds but the page has not
// fetched (past the first page).
function unfetched(loader, i) {
  const page = loader.childPages.get(i);
  return page ? Math.max(0, page.total - loader.getChildrenIndices(i).length) : 0;
}

// How many entries the list would show past its overall cap: the entries
// still to be listed and, below open folders, what they hold. Only what the
// page already knows is counted; a folder's unfetched children and the rest
// of a folder past its own page count by number.
function countHidden(loader, stack, expanded, filters) {
  let hidden = 0;
  const todo = [];
  for (const entry of stack) {
    if (entry.more) hidden += entry.more.n;
    else todo.push(entry[0]);
  }
  for (let steps = 0; todo.length && steps < HIDDEN_COUNT_LIMIT; steps++) {
    const i = todo.pop();
    const node = loader.getNode(i);
    if (!node || !passesFileFilters(node, filters.minSize, filters.typeFilter)) continue;
    if (filters.nameFilter && !isDir(node) && !String(node.name ?? '').toLowerCase().includes(filters.nameFilter)) continue;
    hidden++;
    if (!isDir(node) || !expanded.has(i)) continue;
    hidden += unfetched(loader, i);
    for (const k of loader.getChildrenIndices(i)) todo.push(k);
  }
  return hidden + todo.length;
}

// The back end's answer to the name filter as the list reads it: the hits,
// every folder above one, and whether the answer holds every match (when it
// fills its limit, folders found only in the stored nodes count as well).
export function filterMatches(rows, limit) {
  const hits = new Set();
  const above = new Set();
  for (const r of Array.isArray(rows) ? rows : []) {
    if (!r || !Number.isInteger(r.idx)) continue;
    hits.add(r.idx);
    for (const a of Array.isArray(r.ancestors) ? r.ancestors : []) above.add(a);
  }
  return { hits, above, complete: hits.size < limit };
}

function keptByName(loader, i, node, nameFilter, matches) {
  if (String(node.name ?? '').toLowerCase().includes(nameFilter)) return true;
  if (matches && matches.above.has(i)) return true;
  if (matches && matches.complete) return false;
  return hasMatchingDescendant(loader, i, nameFilter);
}

// Builds the listed rows from the root. Returns null when the loader's
// generation changed during a wait, so a stale build never reaches the list.
// An open folder lists at most MAX_ROWS of its children, followed by an
// entry { more: { parent, n } } that counts the rest; every other row stays.
// `items` holds the rows and those entries in list order, `rows` the rows
// alone; `hidden` counts what the overall cap of LIST_LIMIT rows leaves out.
// `matches` (filterMatches) is what the back end found for the name filter;
// `sleep(ms)` is the pause between looks for a root that is not stored yet.
// `pinned` (a set of indexes: a node jumped to and the folders above it)
// are listed after their folder's page when the page leaves them out; the
// folder's "more" entry counts them no longer.
export async function buildRows(loader, opts) {
  const { expanded, sortBy, sortDesc, nameFilter = '', minSize = 0, typeFilter = 'all', matches = null } = opts;
  const pinnedUnder = pinnedByParent(loader, opts.pinned);
  const wait = opts.sleep;
  const generation = loader.allNodes;
  const out = { rows: [], items: [], maxSize: 0, maxFileCount: 0, maxDirCount: 0, hidden: 0 };
  if (loader.totalNodes === 0) return out;
  for (let n = 0; n < ROOT_WAIT_TRIES && !loader.getNode(0); n++) {
    await wait(ROOT_WAIT_MS);
    if (loader.allNodes !== generation) return null;
  }
  const order = { sortBy, sortDesc };
  const stack = [[0, 0]];
  while (stack.length && out.rows.length < LIST_LIMIT) {
    const entry = stack.pop();
    if (entry.more) {
      out.items.push(entry.more);
      continue;
    }
    const [i, d] = entry;
    const node = loader.getNode(i);
    if (!node) continue;
    if (nameFilter && d > 0 && !keptByName(loader, i, node, nameFilter, matches)) continue;
    if (!passesFileFilters(node, minSize, typeFilter)) continue;
    out.rows.push(i);
    out.items.push(i);
    out.maxSize = Math.max(out.maxSize, Number(node.size) || 0);
    out.maxFileCount = Math.max(out.maxFileCount, Number(node.file_count) || 0);
    out.maxDirCount = Math.max(out.maxDirCount, Number(node.dir_count) || 0);
    if (!isDir(node) || !expanded.has(i)) continue;
    const kids = await childrenOf(loader, i, generation, order);
    if (kids === null || loader.allNodes !== generation) return null;
    const sorted = sortChildren(loader, kids.filter((k) => loader.getNode(k)), sortBy, sortDesc);
    let shown = sorted.length > MAX_ROWS ? sorted.slice(0, MAX_ROWS) : sorted;
    let more = sorted.length - shown.length + unfetched(loader, i);
    const extra = (pinnedUnder.get(i) || []).filter((k) => !shown.includes(k));
    if (extra.length) {
      shown = shown.concat(sortChildren(loader, extra, sortBy, sortDesc));
      more = Math.max(0, more - extra.length);
    }
    if (more > 0) stack.push({ more: { parent: i, n: more } });
    for (let k = shown.length - 1; k >= 0; k--) stack.push([shown[k], d + 1]);
  }
  out.hidden = stack.length ? countHidden(loader, stack, expanded, { nameFilter, minSize, typeFilter }) : 0;
  return out;
}

// The known pinned nodes by their parent's index.
function pinnedByParent(loader, pinned) {
  const out = new Map();
  for (const k of pinned || []) {
    const node = loader.getNode(k);
    if (!node || node.parent === NO_NODE) continue;
    if (!out.has(node.parent)) out.set(node.parent, []);
    out.get(node.parent).push(k);
  }
  return out;
}

// "7 Mar 2024": the day, the English month abbreviation and the year, the
// day and the year in the page's own digits like every other figure.
export function formatDate(mtime, lang = pageLanguage()) {
  if (!(Number(mtime) > 0)) return '—';
  const d = new Date(Number(mtime) * 1000);
  return fmtDecimal(d.getDate(), 0, lang) + ' ' + MONTHS[d.getMonth()] + ' ' + fmtDecimal(d.getFullYear(), 0, lang);
}

export function barColour(pct) {
  if (pct > 70) return 'linear-gradient(90deg, var(--accent-red), var(--accent-red))';
  if (pct > 40) return 'linear-gradient(90deg, var(--accent-orange), #bb8009)';
  if (pct > 10) return 'linear-gradient(90deg, #3fb950, var(--accent-green))';
  return 'var(--accent-green)';
}

const EXT_EMOJI = [
  ['jpg jpeg png gif bmp webp svg ico heic avif', '🖼️'],
  ['mp4 mov avi mkv wmv flv webm m4v', '🎬'],
  ['mp3 wav flac ogg aac m4a wma', '🎵'],
  ['zip tar gz bz2 7z rar dmg iso', '🗜️'],
  ['pdf', '📕'],
  ['doc docx xls xlsx ppt pptx pages numbers key', '📄'],
  ['exe msi dll app dmg pkg', '⚙️'],
  ['deb rpm apk', '📦'],
  ['txt md rtf csv log json xml yml yaml toml', '📝'],
  ['js ts py rs cpp c h hpp java go rb php swift kt', '💻'],
  ['html css scss less', '🌐'],
  ['ttf otf woff woff2', '🔤'],
].map(([list, emoji]) => [new Set(list.split(' ')), emoji]);

// Every extension the rows have an emoji of their own for: the types a tree
// meets most, whose shell icons the page asks for once it has booted.
export function rowEmojiExtensions() {
  return [...new Set(EXT_EMOJI.flatMap(([set]) => [...set]))];
}

export function emojiForName(name) {
  const ext = extensionOf(name);
  for (const [set, emoji] of EXT_EMOJI) if (set.has(ext)) return emoji;
  return '📄';
}

// The selection export: one line per known node that has a path.
export function selectionCsv(entries) {
  let out = CSV_HEADER;
  for (const { path, node } of entries) {
    if (!node || !path) continue;
    const type = node.node_type === 1 ? 'File' : 'Directory';
    out += [csvField(path), node.size || 0, node.file_count || 0, node.dir_count || 0, type].join(',') + '\n';
  }
  return out;
}

// Splits a path to reveal into the names below the scanned root, or null
// when it lies outside. The texts are compared exactly: case and backslashes
// belong to names, so "/Data" and "/data\\x" are not below "/data".
export function pathSegmentsBelow(rootPath, path) {
  const root = trimTrailingSeparators(rootPath);
  const target = String(path);
  if (!target.startsWith(root)) return null;
  const rest = target.slice(root.length);
  if (rest !== '' && root !== '' && !rest.startsWith('/')) return null;
  return rest.split('/').filter(Boolean);
}
