// The page's copy of the finished scan's node arena. The back end keeps the
// whole arena; the page pulls it in chunks and child lists only as the tree
// needs them. The identity of `allNodes` is the generation: every reply is
// checked against the array captured before its call, so a reply that comes
// back after prepare() or release() is dropped instead of mixing two scans.
import { invoke } from '../host/bridge.js';
import { NO_NODE, nodePath, pathSegmentsBelow } from './tree-model.js';

export const CHUNK_SIZE = 10000;

// Chunks are asked for in the back end's short form: "nodes" holds one
// column of values per field, in this order, about a third of the text of
// NodeRow objects and no object per row to parse. The loader makes the rows
// every other part of the page reads from them.
const ROW_FIELDS = ['depth', 'dir_count', 'file_count', 'first_child', 'mtime', 'name', 'next_sibling', 'node_type', 'parent', 'size'];
const ROW_FIELDS_TEXT = ROW_FIELDS.join();

// The rows of a reply in columns, or null when its columns are not whole.
function rowsOfColumns(cols, first, chunkId) {
  if (!Array.isArray(cols) || cols.length !== ROW_FIELDS.length || !cols.every(Array.isArray)) return null;
  const [depth, dirs, files, firstChild, mtime, name, nextSibling, type, parent, size] = cols;
  const n = name.length;
  if (!cols.every((c) => c.length === n)) return null;
  const rows = new Array(n);
  for (let k = 0; k < n; k++) {
    rows[k] = {
      arena_index: first + k, chunk_id: chunkId, depth: depth[k], dir_count: dirs[k], file_count: files[k],
      first_child: firstChild[k], mtime: mtime[k], name: name[k], next_sibling: nextSibling[k], node_type: type[k],
      parent: parent[k], size: size[k], _arenaIndex: first + k,
    };
  }
  return rows;
}

function logReject(cmd, err) {
  console.error('[Vantorel] ' + cmd + ' failed:', err);
}

// One chunk of a scan's nodes from the back end, as rows in columns.
export function askChunk(scanId, c) {
  return invoke('get_chunk', { scanId, chunkIndex: c, rows: 'columns' });
}

// The head of the arena: the root and the nodes after it, as many as the
// back end's smallest chunk holds. A first screen needs the root's own row
// from it, not the ten thousand rows of chunk 0 (half a megabyte of text to
// send, parse and store before anything shows).
export const HEAD_SIZE = 500;

export function askHead(scanId) {
  return invoke('get_chunk', { scanId, chunkIndex: 0, rows: 'columns', settings: { chunk_size: HEAD_SIZE } });
}

// One page of a folder's children in the list's order, as get_children
// answers it: `query` is { offset, limit, sortBy, sortDesc }.
export function askChildrenPage(scanId, i, { offset = 0, limit, sortBy, sortDesc }) {
  return invoke('get_children', {
    nodeIndex: i, scanId, offset, limit, sortBy, sortOrder: sortDesc ? 'desc' : 'asc',
  });
}

const sameQuery = (a, b) => a.offset === b.offset && a.limit === b.limit && a.sortBy === b.sortBy && !!a.sortDesc === !!b.sortDesc;

export class ChunkLoader {
  constructor() {
    this.onProgress = null;
    this._cancelled = false;
    // Views that show nodes by path (largest files and folders, the
    // diagram) listen here to drop what leaves the tree.
    this._removalListeners = new Set();
    this._reset(0, 0, null, '');
  }

  _reset(totalNodes, totalChunks, scanId, rootPath) {
    this.scanId = scanId;
    this.totalNodes = totalNodes;
    this.totalChunks = totalChunks;
    // The scanned root as the scan flow started it; file actions build their
    // paths from it, never from whatever the scan box holds later.
    this.rootPath = rootPath || '';
    this.allNodes = [];
    this.parentMap = new Map();
    this.loadedChunks = new Set();
    // Nodes the tree removed after a move to the Recycle Bin; a chunk stored
    // later must not bring them back.
    this.removed = new Set();
    // Folders whose child list came whole from the back end. Children learnt
    // from chunks alone may be partial: a folder's children need not sit in
    // the chunks stored so far.
    this.completeChildren = new Set();
    // Folders of which only the first page of children is stored: the
    // number of children the back end holds and the order of that page.
    this.childPages = new Map();
    // Child pages asked for before the scan's totals were known (the
    // landing asks for the root's beside the result): node -> { query, asked }.
    this.earlyPages = new Map();
  }

  prepare(totalNodes, totalChunks, scanId, rootPath) {
    this._reset(Number(totalNodes) || 0, Number(totalChunks) || 0, scanId ?? null, rootPath);
  }

  async release() {
    this._cancelled = true;
    const oldId = this.scanId;
    this._reset(0, 0, null, '');
    try {
      if (oldId !== null && oldId !== undefined) {
        await invoke('release_scan', { scanId: oldId }).catch((e) => logReject('release_scan', e));
      }
    } finally {
      this._cancelled = false;
    }
  }

  // A node is listed under its parent only once it is stored, so a node seen
  // for the first time cannot be listed yet; only a node stored again needs
  // the search, which keeps a folder of many thousand children linear.
  _link(node, i, seenBefore) {
    const parent = node.parent;
    if (parent === NO_NODE || parent === undefined || parent === null) return;
    let list = this.parentMap.get(parent);
    if (!list) {
      list = [];
      this.parentMap.set(parent, list);
    }
    if (!seenBefore || !list.includes(i)) list.push(i);
  }

  _put(node, i) {
    if (this.removed.has(i)) return false;
    const seenBefore = this.allNodes[i] !== undefined;
    node._arenaIndex = i;
    this.allNodes[i] = node;
    this._link(node, i, seenBefore);
    return true;
  }

  // `asked` may be a get_chunk request for chunk c already on its way (sent
  // before the scan's result told the totals); an unusable answer to it is
  // asked for again. `quiet` leaves the progress hook out: a chunk loaded
  // behind a shown result does not overwrite its status line.
  async loadChunk(c, asked = null, { quiet = false } = {}) {
    if (this._cancelled || this.loadedChunks.has(c)) return;
    if (!Number.isInteger(c) || c < 0 || c >= this.totalChunks) {
      console.warn('[Vantorel] loadChunk: index out of range', c);
      return;
    }
    const reply = await this._rowsReply(asked, () => askChunk(this.scanId, c));
    if (!reply || !this._store(reply, c)) return;
    this.loadedChunks.add(c);
    // Hooks the boot may set (optional by design).
    if (!quiet && typeof this.onProgress === 'function') this.onProgress(this.loadedChunks.size, this.totalChunks);
  }

  // The head of the arena (askHead): the root's row and those after it,
  // stored without counting chunk 0 as loaded, so the whole chunk can still
  // be loaded later. `asked` as for loadChunk.
  async loadHead(asked = null) {
    if (this._cancelled || this.loadedChunks.has(0) || this.totalChunks === 0) return;
    const reply = await this._rowsReply(asked, () => askHead(this.scanId));
    if (reply) this._store(reply, 0);
  }

  // The answer to `asked`, or to ask() when that answer is unusable; null
  // when the scan changed meanwhile. Throws when ask() fails.
  async _rowsReply(asked, ask) {
    const generation = this.allNodes;
    let reply = asked ? await asked.catch(() => null) : null;
    if (this.allNodes !== generation) return null;
    try {
      if (!reply || !Array.isArray(reply.nodes)) reply = await ask();
    } catch (e) {
      logReject('get_chunk', e);
      throw e;
    }
    if (this.allNodes !== generation) return null;
    return reply;
  }

  // Stores the rows of a get_chunk answer for chunk c; false when they are unreadable.
  _store(reply, c) {
    if (!reply || !Array.isArray(reply.nodes)) {
      console.warn('[Vantorel] loadChunk: invalid chunk payload for', c);
      return false;
    }
    const first = typeof reply.start_index === 'number' ? reply.start_index : c * CHUNK_SIZE;
    // A back end that answers objects is read as it is.
    let rows = reply.nodes;
    if (Array.isArray(reply.fields)) {
      const chunkId = typeof reply.chunk_id === 'number' ? reply.chunk_id : c;
      rows = reply.fields.join() === ROW_FIELDS_TEXT ? rowsOfColumns(reply.nodes, first, chunkId) : null;
      if (!rows) {
        console.warn('[Vantorel] loadChunk: unreadable columns for', c);
        return false;
      }
    }
    for (let k = 0; k < rows.length; k++) {
      const i = first + k;
      if (i >= this.totalNodes) {
        console.warn('[Vantorel] loadChunk: arena index out of bounds', i);
        break;
      }
      const row = rows[k];
      if (row && typeof row === 'object') this._put(row, i);
    }
    return true;
  }

  getNode(i) {
    return this.allNodes[i] || null;
  }

  storeNode(node, i) {
    if (!node || typeof node !== 'object') return null;
    if (!Number.isInteger(i) || i < 0 || i >= this.totalNodes) return null;
    return this._put(node, i) ? i : null;
  }

  getChildrenIndices(i) {
    return this.parentMap.get(i) || [];
  }

  setChildrenIndices(i, list, complete = false) {
    this.parentMap.set(i, list);
    if (complete) {
      this.completeChildren.add(i);
      this.childPages.delete(i);
    }
  }

  async fetchChildren(i) {
    const known = this.getChildrenIndices(i);
    if (known.length > 0) return known.slice();
    if (this._cancelled) return [];
    return this.fetchChildrenBackend(i);
  }

  async fetchChildrenBackend(i) {
    if (i === NO_NODE) return [];
    const generation = this.allNodes;
    let rows;
    try {
      rows = await invoke('get_children', { nodeIndex: i, scanId: this.scanId });
    } catch (e) {
      logReject('get_children', e);
      throw e;
    }
    if (this.allNodes !== generation || !Array.isArray(rows)) return [];
    return rows.filter((r) => r && !this.removed.has(r.arena_index));
  }

  // One page of a folder's children in the list's order: { rows, total },
  // rows not stored. A back end that answers the whole list (an array)
  // gives every row, and total is its length.
  // A page asked for early (expectChildrenPage) answers the first fetch of
  // the same page in its place.
  async fetchChildrenPage(i, query) {
    if (i === NO_NODE) return { rows: [], total: 0 };
    const generation = this.allNodes;
    const early = this.earlyPages.get(i);
    if (early) this.earlyPages.delete(i);
    let reply = early && sameQuery(early.query, query) ? await early.asked.catch(() => null) : null;
    if (this.allNodes !== generation) return null;
    if (!this._usablePage(i, reply)) {
      try {
        reply = await askChildrenPage(this.scanId, i, query);
      } catch (e) {
        logReject('get_children', e);
        throw e;
      }
      if (this.allNodes !== generation) return null;
    }
    const rows = Array.isArray(reply) ? reply : (reply && Array.isArray(reply.rows) ? reply.rows : []);
    const total = Array.isArray(reply) ? reply.length : Number(reply && reply.total) || rows.length;
    return { rows: rows.filter((r) => r && !this.removed.has(r.arena_index)), total };
  }

  // `asked` (askChildrenPage) is the page `query` of node i, sent before
  // prepare(); the tree's first fetch of that page takes its answer.
  expectChildrenPage(i, query, asked) {
    if (asked) this.earlyPages.set(i, { query, asked });
  }

  // An early page is usable when it is a page, and not an empty one for a
  // folder the stored nodes say has children (a back end that had not
  // stored the result yet answers every folder as empty).
  _usablePage(i, reply) {
    if (!reply || !Array.isArray(reply.rows)) return false;
    if (Number(reply.total) > 0) return true;
    const node = this.getNode(i);
    return !!node && node.first_child === NO_NODE;
  }

  async ensureChunks(from, to) {
    const loads = [];
    for (let c = Math.max(0, from); c < to && c < this.totalChunks; c++) {
      if (!this.loadedChunks.has(c)) loads.push(this.loadChunk(c).catch(() => {}));
    }
    await Promise.all(loads);
  }

  // Calls `fn` with { paths, indices } each time nodes leave the tree:
  // `paths` holds the full path of each removed top node (what lies below
  // a path went with it), `indices` every arena index removed. Answers the
  // function that stops listening.
  onRemoved(fn) {
    this._removalListeners.add(fn);
    return () => this._removalListeners.delete(fn);
  }

  _announceRemoval(paths, indices) {
    const removal = { paths, indices };
    for (const fn of [...this._removalListeners]) {
      try {
        fn(removal);
      } catch (e) {
        console.error('[Vantorel] a view failed to drop removed nodes:', e);
      }
    }
  }

  // The arena index of `path`, a node of this scan below its root (the
  // root itself is 0), asking the back end for the child lists on the way
  // that the page does not hold yet; null when the path is not below the
  // root, is not in the scan, a list could not be had, or another scan
  // replaced this one meanwhile. Names compare exactly, as the bytes they are.
  async locate(path) {
    const segments = this.rootPath ? pathSegmentsBelow(this.rootPath, path) : null;
    if (segments === null) return null;
    const generation = this.allNodes;
    const named = (k, name) => this.getNode(k) && this.getNode(k).name === name;
    let cur = 0;
    for (const name of segments) {
      let next = this.getChildrenIndices(cur).find((k) => named(k, name));
      if (next === undefined) {
        let rows;
        try {
          rows = await this.fetchChildrenBackend(cur);
        } catch {
          return null;
        }
        if (this.allNodes !== generation) return null;
        const stored = rows.map((r) => this.storeNode(r, r.arena_index)).filter((k) => k !== null);
        this.setChildrenIndices(cur, stored);
        next = stored.find((k) => named(k, name));
      }
      if (next === undefined) return null;
      cur = next;
    }
    return cur;
  }

  // Takes what was moved away (full paths, from any view) out of the page's
  // copy, and tells every view through the one removal notice. A path the
  // tree cannot place (outside the scanned root, or gone from the scan) is
  // announced all the same, so views that show it by path drop it too.
  // Answers how many of the paths were nodes of the tree.
  async removePaths(paths) {
    let found = 0;
    for (const path of paths) {
      const i = await this.locate(path);
      if (i !== null && i !== 0) {
        this.removeSubtree(i);
        found++;
      } else {
        this._announceRemoval([String(path)], []);
      }
    }
    return found;
  }

  // Drops a node and every known descendant from the page's copy and tells
  // the views that listen. The ancestors keep their sizes: the back end's
  // arena is not changed.
  removeSubtree(i) {
    const top = this.getNode(i);
    const topPath = top ? nodePath(this, i, this.rootPath) : '';
    const queue = [i];
    const gone = [];
    for (let head = 0; head < queue.length; head++) {
      const k = queue[head];
      if (this.removed.has(k)) continue;
      this.removed.add(k);
      gone.push(k);
      for (const child of this.getChildrenIndices(k)) queue.push(child);
      this.parentMap.delete(k);
      if (k < this.allNodes.length) this.allNodes[k] = null;
    }
    const parent = top ? top.parent : undefined;
    const siblings = this.parentMap.get(parent);
    if (siblings) this.parentMap.set(parent, siblings.filter((k) => k !== i));
    if (gone.length) this._announceRemoval(topPath ? [topPath] : [], gone);
    return gone;
  }
}
