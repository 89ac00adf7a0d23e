// The "Directory Tree" panel: the finished scan as an indented, sortable,
// filterable list drawn through the virtual scroll. Rows come from the
// chunk loader; the list logic lives in tree-model.js and the file actions
// in tree-actions.js.
import { promptDialog, pageState } from '../lib/page-state.js';
import { sharedIconCache } from './icon-cache.js';
import { invoke } from '../host/bridge.js';
import { fmtSize, fmtPercent, debounce } from '../lib/format.js';
import { tr, trCount, localNumber, resolvedLanguage } from '../lib/tr.js';
import { elementIn } from '../lib/dom.js';
import { shownName } from '../lib/path.js';
import { setStatus } from '../ui/status-line.js';
import { rowCells } from './row-cells.js';
import { VirtualScroll } from '../ui/virtual-scroll.js';
import { installCutTips, figureChanged } from '../ui/cut-figures.js';
import { nextFrame } from '../lib/frames.js';
import {
  isDir, nodePath, nodeDepth, buildRows, childPageQuery, nextSort, parseCustomTypes,
  formatDate, barColour, emojiForName, filterMatches, MAX_ROWS, NO_NODE,
} from './tree-model.js';
import { TreeActions } from './tree-actions.js';
import { renderSelectionCard } from './selection-card.js';

export const ROW_HEIGHT = 26;
const OVERSCAN = 15;
const INDENT_PX = 18;
const NAME_FILTER_DELAY_MS = 200;
const PAGE_STEP = 10;
// Keys pressed closer together than this are a held key (its repeat is
// 25-50 ms); a key that reaches the page this late after its press (three
// frames) finds the page behind.
const KEYS_QUIET_MS = 150;
const KEY_LATE_MS = 50;
// The keys the list acts on (_keyAct).
const TREE_KEYS = new Set(['ArrowDown', 'ArrowUp', 'ArrowRight', 'ArrowLeft', 'Enter', 'ContextMenu', 'Delete', 'F2', 'Home', 'End', 'PageDown', 'PageUp']);

export class TreeView {
  // `win` and `trash` (the page's one move to the Recycle Bin) are handed
  // in by the boot.
  constructor(_viewportId, loader, { win, trash }) {
    this.win = win;
    this.doc = win.document;
    this.loader = loader;
    this.visibleNodes = [];
    this.items = [];
    this.hiddenCount = 0;
    this._matches = null;
    this.expanded = new Set();
    this.selectedIndex = null;
    this.selectedIndices = new Set();
    this.scanStatus = null;
    this.onSelect = null;
    this.maxSize = 0;
    this.maxFileCount = 0;
    this.maxDirCount = 0;
    this.sortBy = 'size';
    this.sortDesc = true;
    this.nameFilter = '';
    this.typeFilter = 'all';
    this.pathCache = new Map();
    // The node a jump reveals and the folders above it: listed even past
    // their folder's page of children, so the row jumped to is shown.
    this.pinned = new Set();
    this._buildSeq = 0;
    this.scrollEl = this.$('tree-scroll');
    if (this.scrollEl) {
      this.vs = new VirtualScroll(win, this.scrollEl, {
        estimatedRowHeight: ROW_HEIGHT, overscan: OVERSCAN, renderCell: (p, rowEl) => this._renderRow(p, rowEl),
      });
      this._wireRows();
    }
    this._removalRebuild = Promise.resolve();
    // The opening or closing of a folder that later keys wait for (_onKey).
    this._keyWork = null;
    // The last key's time, and what follows the keys (_followKeys).
    this._lastKeyAt = -Infinity;
    this._followFrame = 0;
    this._followTimer = 0;
    this._paintFrame = 0;
    // Nodes leave the tree through the node store's one notice, whichever
    // view moved them away: they leave the open folders and the selection
    // (when the current row went, the Selection card and the breadcrumb
    // are emptied with it), and the list is drawn again.
    if (loader) loader.onRemoved(() => this._dropRemoved());
    this.actions = new TreeActions(loader, {
      win,
      trash,
      pathOf: (i) => this.pathOf(i),
      rebuild: () => this.rebuild(),
      settled: () => this._removalRebuild,
      select: (i) => this.select(i),
      pin: (indices) => { this.pinned = new Set(indices); },
      listed: (i) => this.visibleNodes.includes(i),
      selected: () => [...this.selectedIndices],
      expand: (i) => this.expanded.add(i),
      clearSelection: () => {
        this.selectedIndices.clear();
        this.selectedIndex = null;
      },
    });
    this._wireHeader();
    this._wireFilters();
    this._refitBreadcrumbOnResize();
    // The tree's keys belong to the list: they act while the focus is in it
    // (a click on a row puts it there, Tab reaches it) and never on a key
    // meant for a button, a field or a dialog elsewhere on the page.
    if (this.scrollEl) {
      if (!this.scrollEl.hasAttribute('tabindex')) this.scrollEl.tabIndex = 0;
      this.scrollEl.addEventListener('keydown', (e) => this._onKey(e));
    }
    win.addEventListener('diagram-jump-to-path', (e) => this.actions.reveal(e.detail && e.detail.path));
    // Rows, the count badge, the Selection card and the batch bar carry
    // translated texts; draw them again. The status line re-makes itself.
    win.addEventListener('locale-changed', () => {
      if (this.vs) this.vs.refresh();
      const badge = this.$('node-count');
      if (badge) badge.textContent = tr('tree.shown', { n: localNumber(this.visibleNodes.length) });
      if (this.selectedIndex !== null) renderSelectionCard(this.selectedIndex, this);
      this._renderBreadcrumb();
      this.actions.updateBatchBar();
    });
    this._loadSort();
  }

  $(id) { return this.doc.getElementById(id); }

  // An element of the tree's document; outside text goes in as text.
  el(tag, className, text) { return elementIn(this.doc, tag, className, text); }

  // The root remembered for the scan; every path is built from it.
  rootPath() {
    return this.loader.rootPath || '';
  }

  pathOf(i) {
    if (this.pathCache.has(i)) return this.pathCache.get(i);
    const p = nodePath(this.loader, i, this.rootPath());
    this.pathCache.set(i, p);
    return p;
  }

  async _loadSort() {
    try {
      const settings = await invoke('load_settings', {});
      const stored = settings && settings.tree;
      if (stored && typeof stored === 'object') {
        if (typeof stored.sort_by === 'string' && stored.sort_by) this.sortBy = stored.sort_by;
        if (typeof stored.sort_desc === 'boolean') this.sortDesc = stored.sort_desc;
      }
    } catch (e) {
      console.warn('[Vantorel] tree: settings read failed', e);
    }
    this._markSortHeader();
    this.rebuild();
  }

  // Ends once the list is drawn: by this build, or by a later one that
  // overtook it (a caller then reads that list, never the one before).
  async rebuild() {
    let run = this.build().then((show) => { if (show) show(); });
    this._lastRebuild = run;
    await run;
    while (this._lastRebuild !== run) {
      run = this._lastRebuild;
      await run;
    }
  }

  // The page of children an open folder asks for in the current order; the
  // root's is the first screen of a new result.
  childPageQuery() {
    return childPageQuery({ sortBy: this.sortBy, sortDesc: this.sortDesc });
  }

  // Works out the rows for the nodes and settings at hand without touching
  // the list, and answers the function that shows them (null when a later
  // build or another scan overtook this one): the scan's result view asks
  // for the rows first and shows them in the same step as the rest.
  async build() {
    const token = ++this._buildSeq;
    const gen = this.loader.allNodes;
    const keepScroll = this.scrollEl ? this.scrollEl.scrollTop : 0;
    const stale = () => token !== this._buildSeq || this.loader.allNodes !== gen;
    const matches = await this._filterMatches();
    if (stale()) return null;
    const opts = {
      expanded: this.expanded, sortBy: this.sortBy, sortDesc: this.sortDesc,
      nameFilter: this.nameFilter, minSize: pageState(this.win).minSizeBytes || 0, typeFilter: this.typeFilter, matches,
      pinned: this.pinned,
      sleep: (ms) => new Promise((r) => this.win.setTimeout(r, ms)),
    };
    let res = await buildRows(this.loader, opts).catch((e) => { console.error('[Vantorel] tree build failed', e); return null; });
    if (stale() || !res) return null;
    const loader = this.loader;
    if (res.rows.length === 0 && !loader.getNode(0) && loader.totalChunks > 0 && !loader.loadedChunks.has(0)) {
      await loader.loadChunk(0).catch((e) => console.error('[Vantorel] tree: chunk 0 failed', e));
      if (stale()) return null;
      res = await buildRows(loader, opts).catch(() => null);
      if (stale() || !res) return null;
    }
    // The first screen's icons are asked for now, side by side with what
    // the caller does before it shows the rows; the rows never wait for them.
    this._iconsFor(res, keepScroll);
    return () => { if (!stale()) this._apply(res, keepScroll); };
  }

  // Asks for the icons of the rows that will be on screen once `res` shows.
  _iconsFor(res, scrollTop) {
    const cache = sharedIconCache(this.win);
    const items = res.items || res.rows;
    if (!cache || !items.length) return;
    const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT));
    const height = this.scrollEl ? this.scrollEl.clientHeight : 0;
    const last = Math.min(items.length, first + Math.ceil(height / ROW_HEIGHT) + 1);
    const wanted = [];
    for (let p = first; p < last; p++) {
      const node = typeof items[p] === 'object' ? null : this.loader.getNode(items[p]);
      if (node) wanted.push(isDir(node) ? ['__folder__', true] : [node.name, false]);
    }
    cache.ask(wanted);
  }

  // The name filter looks through the whole scan, not only the nodes stored
  // so far: the back end names each match and the folders above it. One
  // answer per filter text and scan; on failure the stored nodes stand in.
  async _filterMatches() {
    const query = this.nameFilter;
    if (!query || this.loader.totalNodes === 0) return null;
    const key = this.loader.scanId + '\u0000' + query;
    if (this._matches && this._matches.key === key) return this._matches.value;
    let value = null;
    try {
      const rows = await invoke('search_tree', { query, limit: MAX_ROWS, ancestors: true, scanId: this.loader.scanId });
      value = filterMatches(rows, MAX_ROWS);
    } catch (e) {
      console.warn('[Vantorel] tree: name search failed', e);
    }
    if (this.nameFilter === query) this._matches = { key, value };
    return value;
  }

  _apply(res, keepScroll) {
    this.visibleNodes = res.rows;
    this.items = res.items || res.rows;
    this.hiddenCount = res.hidden || 0;
    this.maxSize = res.maxSize;
    this.maxFileCount = res.maxFileCount;
    this.maxDirCount = res.maxDirCount;
    this.pathCache.clear();
    const n = res.rows.length;
    // A list cut at its cap ends with a row that says how much it leaves out.
    const items = this.items.length + (this.hiddenCount > 0 ? 1 : 0);
    if (this.vs) {
      this.vs.setTotalItems(items, items * ROW_HEIGHT);
      if (keepScroll > 0) {
        this.scrollEl.scrollTop = keepScroll;
        this.vs.refresh();
      }
    }
    const badge = this.$('node-count');
    if (badge) badge.textContent = tr('tree.shown', { n: localNumber(n) });
    this._writeStatus();
  }

  // The status is written as a function of what holds now, so a language
  // change re-makes the same message in the new language.
  _writeStatus() {
    if (this.scanStatus && this.scanStatus.scanId !== this.loader.scanId) this.scanStatus = null;
    const n = this.visibleNodes.length;
    const scanStatus = this.scanStatus;
    // A scan's message is a text, or a function that makes it in the current language.
    if (scanStatus) return setStatus(this.win, typeof scanStatus.render === 'function' ? scanStatus.render : scanStatus.message);
    if (n === 0 && this.loader.loadedChunks.size < this.loader.totalChunks) {
      return setStatus(this.win, () => tr('tree.loading'));
    }
    setStatus(this.win, () => trCount('tree.visible', { n }));
  }

  clear() {
    this._buildSeq++;
    this.visibleNodes = [];
    this.items = [];
    this.hiddenCount = 0;
    this._matches = null;
    this.expanded.clear();
    this.selectedIndex = null;
    this.selectedIndices.clear();
    this.pinned = new Set();
    this.maxSize = this.maxFileCount = this.maxDirCount = 0;
    this.scanStatus = null;
    this.pathCache.clear();
    this.actions.hideBatchBar();
    this.actions.hideMenu();
    this._renderBreadcrumb();
    renderSelectionCard(null, this);
    if (this.vs) this.vs.setTotalItems(0);
    const badge = this.$('node-count');
    if (badge) badge.textContent = tr('tree.shown', { n: '0' });
  }

  // Opens the folders down to a path below the scanned root and selects it.
  reveal(path) {
    return this.actions.reveal(path);
  }

  // `via` says where the selection comes from. "pointer": a row picked
  // where it lies, which never moves, or the next click of the same user
  // would land on another row. "key": the list scrolls just enough to show
  // the row wholly. Anything else (a jump, the breadcrumb, another view):
  // a row not wholly in view is brought to a third of the way down.
  select(i, { via } = {}) {
    this.selectedIndex = i;
    this.selectedIndices = new Set([i]);
    this.actions.updateBatchBar();
    // The breadcrumb first: it keeps its line, so the list keeps its
    // height, but the row is placed in the list as it is afterwards.
    this._afterSelection();
    if (!this.vs) return;
    const pos = this.items.indexOf(i);
    if (pos >= 0 && via !== 'pointer') this.vs.revealIndex(pos, via === 'key' ? 'nearest' : 'third');
    // Drawn again whether listed or not: the highlight leaves the old row.
    this.vs.refresh();
  }

  // A key's selection, at the speed of a frame: the key moves the selection
  // at once, and the next frame draws it: the highlight moves among the rows
  // on screen and the list scrolls by arithmetic, nothing read from the
  // layout and no row drawn again. Keys that reach the page before that
  // frame (a held key on a busy machine) are drawn together in it, so they
  // never wait for a frame each and queue up.
  _selectByKey(i, pressedAt) {
    this.selectedIndex = i;
    this.selectedIndices = new Set([i]);
    if (this.vs && !this._paintFrame) {
      this._paintFrame = nextFrame(this.win, () => {
        this._paintFrame = 0;
        this._paintSelection();
      });
    }
    this._followKeys(pressedAt);
  }

  _paintSelection() {
    const pos = this.items.indexOf(this.selectedIndex);
    if (pos >= 0) this.vs.showIndex(pos, 'nearest');
    for (const [p, row] of this.vs.rows) {
      if (row.hasAttribute('data-index')) row.classList.toggle('selected', this.selectedIndices.has(this.items[p]));
    }
  }

  // The Selection card, the breadcrumb (which measures itself) and the
  // batch bar lay the page out again, which on a busy machine takes longer
  // than a held key's repeat: keys handled meanwhile would queue up and go
  // on moving the selection long after the key was let go. So they follow a
  // lone key in the frame after the one that draws it, and keys pressed
  // faster than KEYS_QUIET_MS (a held key), or reaching the page KEY_LATE_MS
  // after their press (more may be waiting), once the keys pause, for the
  // row current then. Keys are timed by their press (the event's time
  // stamp), not by when the page got to them.
  _followKeys(pressedAt) {
    const now = this.win.performance.now();
    const pressed = Number.isFinite(pressedAt) && pressedAt <= now ? pressedAt : now;
    const held = pressed - this._lastKeyAt < KEYS_QUIET_MS || now - pressed > KEY_LATE_MS;
    this._lastKeyAt = pressed;
    const follow = () => {
      this._followFrame = 0;
      this.actions.updateBatchBar();
      this._afterSelection();
    };
    if (this._followTimer) this.win.clearTimeout(this._followTimer);
    this._followTimer = 0;
    if (held) {
      this._followTimer = this.win.setTimeout(() => {
        this._followTimer = 0;
        if (!this._followFrame) this._followFrame = nextFrame(this.win, follow);
      }, KEYS_QUIET_MS);
    } else if (!this._followFrame) {
      // The frame after the one that draws the key: that one stays light.
      this._followFrame = nextFrame(this.win, () => { this._followFrame = nextFrame(this.win, follow); });
    }
  }

  _afterSelection() {
    renderSelectionCard(this.selectedIndex, this);
    this._renderBreadcrumb();
    // Hooks the boot may set (optional by design).
    if (typeof this.onSelect === 'function') this.onSelect(this.selectedIndex);
  }

  _toggleMulti(i) {
    if (this.selectedIndices.has(i)) this.selectedIndices.delete(i);
    else this.selectedIndices.add(i);
    this.selectedIndex = i;
    this.actions.updateBatchBar();
    if (this.vs) this.vs.refresh();
    this._afterSelection();
  }

  async toggleExpand(i) {
    const node = this.loader.getNode(i);
    if (!isDir(node)) return;
    // Opening asks the back end for the folder's first page of children
    // only (see buildRows); a folder of millions costs what the list shows.
    if (this.expanded.has(i)) this.expanded.delete(i);
    else this.expanded.add(i);
    await this.rebuild();
  }

  // Paths moved away by another part of the page leave the tree (and every
  // view) through the node store's notice.
  removePaths(paths) {
    return this.loader.removePaths(paths);
  }

  _dropRemoved() {
    const gone = (k) => !this.loader.getNode(k);
    for (const k of [...this.expanded]) if (gone(k)) this.expanded.delete(k);
    for (const k of [...this.selectedIndices]) if (gone(k)) this.selectedIndices.delete(k);
    this.pathCache.clear();
    if (this.selectedIndex !== null && gone(this.selectedIndex)) {
      this.selectedIndex = null;
      this._afterSelection();
    }
    this._removalRebuild = this.rebuild();
  }

  _wireRows() {
    installCutTips(this.scrollEl);
    const rowOf = (e) => {
      const rowEl = e.target.closest && e.target.closest('.tree-row');
      if (!rowEl || !this.scrollEl.contains(rowEl)) return null;
      // A row without an index (the "more entries" row, an emptied row)
      // stands for no node; Number(null) would read as the root.
      const text = rowEl.getAttribute('data-index');
      if (text === null || text === '') return null;
      const i = Number(text);
      return Number.isInteger(i) && i >= 0 ? i : null;
    };
    // Shift+click picks rows; the browser must not stretch its text
    // selection across them meanwhile.
    this.scrollEl.addEventListener('mousedown', (e) => {
      if (e.shiftKey && rowOf(e) !== null) e.preventDefault();
    });
    this.scrollEl.addEventListener('click', (e) => {
      const i = rowOf(e);
      if (i === null) return;
      if (e.target.closest('.toggle')) this.toggleExpand(i);
      else if (e.shiftKey) this._toggleMulti(i);
      else this.select(i, { via: 'pointer' });
    });
    this.scrollEl.addEventListener('dblclick', (e) => {
      const i = rowOf(e);
      if (i === null || e.target.closest('.toggle')) return;
      if (isDir(this.loader.getNode(i))) this.toggleExpand(i);
      else this.actions.run('explorer', i);
    });
    this.scrollEl.addEventListener('contextmenu', (e) => {
      const i = rowOf(e);
      if (i === null) return;
      e.preventDefault();
      this.select(i, { via: 'pointer' });
      this.actions.openMenu(i, e.clientX, e.clientY);
    });
  }

  // The row that ends an open folder's page, or the list, with what it
  // leaves out; a folder's row sits at its children's indent.
  _renderMoreRow(rowEl, n, depth = 0) {
    rowEl.className = 'tree-row tree-more-row';
    rowEl.removeAttribute('data-index');
    rowEl.removeAttribute('title');
    rowEl._cells = null;
    const text = this.el('span', 'node-name tree-more', tr('tree.not_shown', { n: localNumber(n) }));
    if (depth > 0) text.style.paddingLeft = 8 + depth * INDENT_PX + 'px';
    rowEl.replaceChildren(text);
  }

  _renderRow(p, rowEl) {
    if (p === this.items.length && this.hiddenCount > 0) return this._renderMoreRow(rowEl, this.hiddenCount);
    const i = this.items[p];
    if (i && typeof i === 'object') {
      const parent = this.loader.getNode(i.parent);
      return this._renderMoreRow(rowEl, i.n, parent ? nodeDepth(this.loader, parent) + 1 : 0);
    }
    const node = this.loader.getNode(i);
    if (!node) {
      rowEl.replaceChildren();
      rowEl.removeAttribute('data-index');
      rowEl._cells = null;
      return;
    }
    const dir = isDir(node);
    const selected = i === this.selectedIndex || this.selectedIndices.has(i);
    rowEl.className = selected ? 'tree-row selected' : 'tree-row';
    rowEl.setAttribute('data-index', String(i));
    rowEl.title = shownName(this.pathOf(i));
    const pct = this.maxSize > 0 ? (Number(node.size) || 0) / this.maxSize * 100 : 0;
    // A row element keeps its cells from one node to the next: only texts
    // and widths change while scrolling, never the row's make-up.
    const c = rowEl._cells || rowCells(rowEl);
    c.indent.style.width = nodeDepth(this.loader, node) * INDENT_PX + 'px';
    c.toggle.textContent = dir ? (this.expanded.has(i) ? '▼' : '▶') : '';

    c.fill.style.width = Math.max(1, pct) + '%';
    c.fill.style.background = barColour(pct);
    c.name.textContent = node.name ? shownName(node.name) : tr('tree.root');
    c.pct.textContent = fmtPercent(pct);
    c.size.textContent = fmtSize(node.size);
    c.files.textContent = dir ? localNumber(node.file_count) : '—';
    c.dirs.textContent = dir ? localNumber(node.dir_count) : '—';
    c.date.textContent = formatDate(node.mtime);
    for (const figure of [c.pct, c.size, c.files, c.dirs, c.date]) figureChanged(figure);
    this._askIcon(c.icon, dir ? '__folder__' : node.name, dir, rowEl, i);
  }

  // A known icon is drawn at once; otherwise the emoji stands in until the
  // shell's icon comes.
  _askIcon(iconEl, name, dir, rowEl, i) {
    const cache = sharedIconCache(this.win);
    const known = cache ? cache.peek(name, dir) : undefined;
    if (known) {
      cache.show(iconEl, known);
      return;
    }
    iconEl.textContent = dir ? '📁' : emojiForName(name);
    if (!cache) return;
    cache.getIcon(name, dir).then((icon) => {
      // The row element may have been reused for another node meanwhile.
      if (rowEl.getAttribute('data-index') !== String(i) || !iconEl.isConnected) return;
      cache.show(iconEl, icon);
    });
  }

  _renderBreadcrumb() {
    const bc = this.$('tree-breadcrumb');
    if (!bc) return;
    bc.replaceChildren();
    const i = this.selectedIndex;
    const node = i === null ? null : this.loader.getNode(i);
    // The page hides the element with its hidden attribute; a style alone
    // would leave it on and the filled breadcrumb without height.
    if (!node) {
      bc.hidden = true;
      return;
    }
    const chain = [];
    for (let k = i, steps = 0; steps < 1000 && k !== NO_NODE; steps++) {
      const n = this.loader.getNode(k);
      if (!n) break;
      chain.unshift(k);
      k = n.parent;
    }
    chain.forEach((k, pos) => {
      if (pos > 0) bc.appendChild(this.el('span', 'crumb-sep', '/'));
      const last = pos === chain.length - 1;
      const btn = this.el('button', last ? 'crumb-seg last' : 'crumb-seg', shownName(this.loader.getNode(k).name) || tr('tree.root'));
      btn.type = 'button';
      btn.setAttribute('data-idx', String(k));
      if (!last) btn.addEventListener('click', () => this.select(k));
      bc.appendChild(btn);
    });
    bc.hidden = false;
    this._fitBreadcrumb(bc);
  }

  // A wider or narrower breadcrumb shows more or fewer levels. Optional by
  // design: a document without ResizeObserver (jsdom) fits once per selection.
  _refitBreadcrumbOnResize() {
    const bc = this.$('tree-breadcrumb');
    const { win } = this;
    if (!bc || typeof win.ResizeObserver !== 'function') return;
    let width = bc.clientWidth;
    new win.ResizeObserver(() => {
      if (bc.hidden || bc.clientWidth === width) return;
      width = bc.clientWidth;
      win.requestAnimationFrame(() => this._renderBreadcrumb());
    }).observe(bc);
  }

  // The breadcrumb keeps one line: when the chain is wider than the
  // breadcrumb, the levels after the root give way to one "…" (its tooltip
  // the whole chain) and as many of the last levels as fit stay; the
  // selected name itself stays whole.
  _fitBreadcrumb(bc) {
    const avail = bc.clientWidth;
    if (!(avail > 0) || bc.scrollWidth <= avail) return;
    const parts = [...bc.children];
    const whole = parts.map((e) => e.textContent).join('');
    // The whole width of a part: the line's flex box squeezes the last name
    // while the line overflows, and a squeezed width would leave it cut
    // ("b." for "b.txt") once the other levels are fitted around it.
    const width = (e) => Math.max(e.getBoundingClientRect().width, e.scrollWidth || 0);
    const style = this.win.getComputedStyle(bc);
    const room = avail - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
    const gap = this.el('span', 'crumb-ellipsis', '…');
    gap.title = whole;
    const sep = this.el('span', 'crumb-sep', '/');
    bc.insertBefore(sep, parts[1]);
    bc.insertBefore(gap, parts[1]);
    // parts: root, then a separator and a segment per level.
    let used = width(parts[0]) + width(sep) + width(gap);
    let keepFrom = parts.length - 1;
    used += width(parts[keepFrom]) + width(parts[keepFrom - 1]);
    while (keepFrom - 2 > 0 && used + width(parts[keepFrom - 2]) + width(parts[keepFrom - 3]) <= room) {
      keepFrom -= 2;
      used += width(parts[keepFrom]) + width(parts[keepFrom - 1]);
    }
    // Hidden: every level between the root and the first one kept, with
    // its separator; parts[keepFrom - 1] separates "…" from the kept levels.
    if (keepFrom <= 2) {
      gap.remove();
      sep.remove();
      return;
    }
    for (let k = 1; k < keepFrom - 1; k++) parts[k].remove();
  }

  _wireHeader() {
    for (const cell of this.doc.querySelectorAll('.tree-col-sort')) {
      cell.tabIndex = 0;
      const activate = (e) => {
        if (e.target.closest && e.target.closest('.col-resize')) return;
        const next = nextSort(this, cell.getAttribute('data-col'));
        this.sortBy = next.sortBy;
        this.sortDesc = next.sortDesc;
        this._markSortHeader();
        this.rebuild();
        invoke('save_settings', { settings: { tree: { sort_by: this.sortBy, sort_desc: this.sortDesc } } }).catch(() => {});
      };
      cell.addEventListener('click', activate);
      cell.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          activate(e);
        }
      });
    }
    this._markSortHeader();
  }

  _markSortHeader() {
    for (const cell of this.doc.querySelectorAll('.tree-col-sort')) {
      const on = cell.getAttribute('data-col') === this.sortBy;
      cell.classList.remove('sort-desc', 'sort-asc');
      if (on) cell.classList.add(this.sortDesc ? 'sort-desc' : 'sort-asc');
      cell.setAttribute('aria-sort', on ? (this.sortDesc ? 'descending' : 'ascending') : 'none');
    }
  }

  _wireFilters() {
    const input = this.$('tree-filter');
    if (input) {
      const later = debounce(this.win, () => this.rebuild(), NAME_FILTER_DELAY_MS);
      input.addEventListener('input', () => {
        this.nameFilter = input.value.trim().toLowerCase();
        this._matches = null;
        later();
      });
    }
    const buttons = [...this.doc.querySelectorAll('.type-filter')];
    const press = (btn, filter) => {
      for (const b of buttons) {
        b.classList.toggle('active', b === btn);
        b.setAttribute('aria-pressed', b === btn ? 'true' : 'false');
      }
      this.typeFilter = filter;
      this.rebuild();
    };
    for (const btn of buttons) {
      btn.addEventListener('click', async () => {
        const ext = btn.getAttribute('data-ext') || 'all';
        if (ext !== 'custom') return press(btn, ext);
        const answer = await promptDialog(this.win, tr('tree.custom_prompt'), '');
        const parsed = parseCustomTypes(answer);
        if (parsed) press(btn, parsed);
      });
    }
  }

  // The context menu from the keyboard, beside the row's name.
  _menuAtRow(i) {
    if (!this.loader.getNode(i)) return;
    this.select(i, { via: 'key' });
    const rowEl = this.scrollEl && this.scrollEl.querySelector('.tree-row[data-index="' + i + '"]');
    const box = rowEl ? (rowEl.querySelector('.node-name') || rowEl).getBoundingClientRect() : { left: 0, bottom: 0 };
    this.actions.openMenu(i, Math.round(box.left), Math.round(box.bottom));
  }

  // Keys are taken in the order pressed. Opening or closing a folder waits
  // for its children; a key pressed meanwhile (Down right after Right, both
  // faster than the back end answers) acts once that is done, on the list as
  // it is then, not on the list as it was when the key came.
  _onKey(e) {
    if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return;
    // Shift+F10 is the keyboard's other way to the context menu.
    const key = e.key === 'F10' && e.shiftKey ? 'ContextMenu' : e.key;
    if (!TREE_KEYS.has(key)) return;
    if (!this._keyWork && this.visibleNodes.length === 0) return;
    e.preventDefault();
    const act = () => this._keyAct(key, e.timeStamp);
    const done = this._keyWork ? this._keyWork.then(act) : act();
    if (!done || typeof done.then !== 'function') return;
    const work = done
      .catch((err) => console.error('[Vantorel] tree key', key, err))
      .then(() => { if (this._keyWork === work) this._keyWork = null; });
    this._keyWork = work;
  }

  // Acts on one key with the list as it is now; gives the opening or
  // closing of a folder, which later keys wait for, and nothing otherwise.
  _keyAct(key, pressedAt) {
    const list = this.visibleNodes;
    if (list.length === 0) return undefined;
    const cur = this.selectedIndex ?? list[0];
    const pos = Math.max(0, list.indexOf(cur));
    const node = this.loader.getNode(cur);
    const go = (p) => { this._selectByKey(list[Math.max(0, Math.min(list.length - 1, p))], pressedAt); };
    const handlers = {
      ArrowDown: () => go(pos + 1),
      ArrowUp: () => go(pos - 1),
      // The tree pattern: Right opens a closed folder or moves into an open
      // one, Left closes an open folder or moves to the parent.
      ArrowRight: () => {
        if (!isDir(node)) return undefined;
        if (!this.expanded.has(cur)) return this.toggleExpand(cur);
        const next = list[pos + 1];
        const child = next === undefined ? null : this.loader.getNode(next);
        if (child && child.parent === cur) this._selectByKey(next, pressedAt);
        return undefined;
      },
      ArrowLeft: () => {
        if (isDir(node) && this.expanded.has(cur)) return this.toggleExpand(cur);
        if (node && node.parent !== NO_NODE && this.loader.getNode(node.parent)) this._selectByKey(node.parent, pressedAt);
        return undefined;
      },
      // Enter opens: a folder opens (an open one stays open), a file shows
      // in the file manager.
      Enter: () => {
        if (!isDir(node)) { this.actions.run('explorer', cur); return undefined; }
        return this.expanded.has(cur) ? undefined : this.toggleExpand(cur);
      },
      ContextMenu: () => { this._menuAtRow(cur); },
      Delete: () => { this.actions.moveToTrash(cur); },
      F2: () => { this.actions.run('copy', cur); },
      Home: () => go(0),
      End: () => go(list.length - 1),
      PageDown: () => go(pos + PAGE_STEP),
      PageUp: () => go(pos - PAGE_STEP),
    };
    return handlers[key]();
  }
}
