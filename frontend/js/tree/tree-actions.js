// The tree's file actions: the context menu, moving rows to the Recycle Bin
// with the Undo offer, the multiple-selection bar and revealing a path that
// another panel names. Every path comes from the scanned root remembered by
// the loader, never from the scan box.
import { alertDialog, showToast } from '../lib/page-state.js';
import { fmtSize } from '../lib/format.js';
import { tr } from '../lib/tr.js';
import { parentPath, shownName } from '../lib/path.js';
import { elementIn } from '../lib/dom.js';
import { copyText } from '../lib/clipboard.js';
import { setStatus } from '../ui/status-line.js';
import { openOnDesktop } from '../ui/desktop-open.js';
import { handOver } from '../ui/downloads.js';
import { isDir, selectionCsv } from './tree-model.js';
import { buildMenu, labelMenu, placeMenu, closeOnOutside } from '../ui/context-menu.js';
import { putScanPath } from '../scan/scan-box.js';

// The actions that need the row's path; the scanned folder's own row has
// none, so there they are offered disabled, saying why.
const PATH_ACTIONS = new Set(['explorer', 'terminal', 'scan-here', 'properties', 'copy', 'delete']);

const MENU_ITEMS = [
  ['explorer', '📂 ', 'action.explorer'],
  ['terminal', '💻 ', 'action.terminal'],
  ['scan-here', '🔍 ', 'action.scan_here'],
  null,
  ['properties', '⚙️ ', 'action.properties'],
  ['copy', '📋 ', 'action.copy_path'],
  ['copy-size', '💰 ', 'action.copy_size'],
  ['delete', '🗑️ ', 'action.move_to_trash'],
];

function failed(win, text) {
  const msg = tr('toast.failed', { err: text });
  alertDialog(win, msg);
}


const writeClipboard = copyText;

export class TreeActions {
  // `view` is what the actions need of the tree view and the page: win (the
  // window), trash (the page's one move to the Recycle Bin, which tells
  // every view through the node store), pathOf(i), rebuild(), settled()
  // (the list drawn again after a removal), select(i), pin(indices) (rows
  // listed past their folder's page), listed(i) (whether the list shows
  // row i), selected() (the selected indices), expand(i) and
  // clearSelection().
  constructor(loader, view) {
    this.loader = loader;
    this.view = view;
    this.menu = null;
    this.menuIndex = null;
    this.batchBar = null;
    closeOnOutside(view.win.document, () => this.menu, () => this.hideMenu());
  }

  get doc() { return this.view.win.document; }

  _buildMenu() {
    if (this.menu) return this.menu;
    this.menu = buildMenu(this.doc, {
      className: 'tree-context-menu', id: 'tree-context-menu', prefix: 'tctx', items: MENU_ITEMS,
      pick: (action) => {
        const item = this.menu.querySelector(`[data-action="${action}"]`);
        if (item && item.getAttribute('aria-disabled') === 'true') return;
        const i = this.menuIndex;
        this.hideMenu();
        if (i !== null) this.run(action, i);
      },
    });
    return this.menu;
  }

  openMenu(i, x, y) {
    const menu = this._buildMenu();
    labelMenu(menu, 'tctx', tr);
    // Only a folder can be scanned.
    const scanHere = menu.querySelector('[data-action="scan-here"]');
    if (scanHere) scanHere.hidden = !isDir(this.loader.getNode(i));
    const noPath = !this.view.pathOf(i);
    for (const item of menu.querySelectorAll('.tctx-item')) {
      const off = noPath && PATH_ACTIONS.has(item.dataset.action);
      item.setAttribute('aria-disabled', off ? 'true' : 'false');
      item.title = off ? tr('sel.root_no_action') : '';
    }
    this.menuIndex = i;
    menu.style.display = 'block';
    placeMenu(this.view.win, menu, x, y);
  }

  hideMenu() {
    if (this.menu) this.menu.style.display = 'none';
    this.menuIndex = null;
  }

  async run(action, i) {
    const node = this.loader.getNode(i);
    if (!node) return;
    const path = this.view.pathOf(i);
    if (action === 'copy-size') {
      const text = fmtSize(node.size);
      await writeClipboard(text).catch(() => {});
      return setStatus(this.view.win, () => tr('status.copied', { path: text }));
    }
    if (action === 'delete') return this.moveToTrash(i);
    if (!path) return this._noPath();
    if (action === 'explorer' || action === 'properties') openOnDesktop(action === 'explorer' ? 'open_explorer' : 'open_properties', path, this.view.win);
    else if (action === 'terminal') openOnDesktop('open_terminal', isDir(node) ? path : parentPath(path), this.view.win);
    else if (action === 'copy') {
      await writeClipboard(path).catch(() => {});
      setStatus(this.view.win, () => tr('status.copied', { path: shownName(path) }));
    } else if (action === 'scan-here' && isDir(node)) {
      const box = this.doc.getElementById('scan-path');
      const btn = this.doc.getElementById('btn-scan');
      putScanPath(box, path);
      if (btn) btn.click();
    }
  }

  // A path action asked for on the scanned folder's own row (Delete or F2
  // there): the status line says why nothing happens.
  _noPath() {
    setStatus(this.view.win, () => tr('sel.root_no_action'));
  }

  async moveToTrash(i) {
    const node = this.loader.getNode(i);
    const path = node ? this.view.pathOf(i) : '';
    if (!node) return;
    if (!path) return this._noPath();
    let reply;
    try {
      reply = await this.view.trash.move(path);
    } catch (e) {
      return failed(this.view.win, e && e.message ? e.message : String(e));
    }
    // A declined confirmation is the user's choice, not a failure.
    if (reply && reply.cancelled === true) return;
    if (reply && reply.success === false) return failed(this.view.win, reply.error || 'unknown error');
    await this.view.settled();
    setStatus(this.view.win, () => tr('status.moved_to_trash', { name: shownName(node.name) || '?' }));
  }

  updateBatchBar() {
    const picked = this.view.selected();
    if (picked.length < 2) return this.hideBatchBar();
    if (!this.batchBar) this.batchBar = this._buildBatchBar();
    this.batchBar.querySelector('.batch-count').textContent = tr('tree.batch_selected', { n: picked.length });
  }

  hideBatchBar() {
    if (this.batchBar) this.batchBar.remove();
    this.batchBar = null;
  }

  _buildBatchBar() {
    const bar = elementIn(this.doc, 'div', 'tree-batch-bar');
    bar.id = 'tree-batch-bar';
    bar.appendChild(elementIn(this.doc, 'span', 'batch-count'));
    // The label keeps its key, so re-labelling translates it; the glyph stays outside.
    const add = (glyph, key, fn) => {
      const b = elementIn(this.doc, 'button', 'batch-btn', glyph);
      const label = elementIn(this.doc, 'span', null, tr(key));
      label.setAttribute('data-i18n', key);
      b.appendChild(label);
      b.type = 'button';
      b.addEventListener('click', fn);
      bar.appendChild(b);
    };
    add('📋 ', 'tree.copy_paths', () => this._copyPaths());
    add('📄 ', 'tree.export_csv', () => this._exportCsv());
    add('🗑 ', 'action.move_selected_to_trash', () => this._trashSelected());
    this.doc.body.appendChild(bar);
    return bar;
  }

  _selectedPaths() {
    return this.view.selected().map((i) => this.view.pathOf(i)).filter(Boolean);
  }

  async _copyPaths() {
    const paths = this._selectedPaths();
    try {
      await writeClipboard(paths.join('\n'));
      showToast(this.view.win, tr('tree.copied_paths', { n: paths.length }), 'success');
    } catch (e) {
      alertDialog(this.view.win, tr('tree.copy_failed', { error: e && e.message ? e.message : e }));
    }
  }

  _exportCsv() {
    const entries = this.view.selected().map((i) => ({ path: this.view.pathOf(i), node: this.loader.getNode(i) }));
    handOver(this.view.win, [selectionCsv(entries)], 'vantorel-selection-' + Date.now() + '.csv', 'text/csv');
  }

  async _trashSelected() {
    const picked = this.view.selected().map((i) => this.view.pathOf(i)).filter(Boolean);
    const moved = [];
    for (const path of picked) {
      let reply;
      try {
        reply = await this.view.trash.move(path, { undo: false });
      } catch {
        continue;
      }
      if (reply && reply.success === false) continue;
      moved.push(path);
    }
    this.view.clearSelection();
    this.hideBatchBar();
    await this.view.rebuild();
    setStatus(this.view.win, () => tr('status.moved_to_trash', { name: tr('tree.moved_items', { n: moved.length }) }));
    this.view.trash.offerUndo(moved);
  }

  // Reveals a path below the scanned root: opens each folder on the way
  // (the node store asks the back end for child lists the page does not
  // hold yet), lists it even past its folder's page, and selects it. A row
  // the list still does not show (a filter hides it, or the whole list is
  // full) is not selected: a selection the list does not show would be
  // what Delete then acts on. The user is told instead.
  async reveal(path) {
    if (!path) return console.log('[Vantorel] Jump: no loader data yet');
    if (!this.loader.rootPath) return console.log('[Vantorel] Jump: no scan path');
    const gen = this.loader.allNodes;
    const found = await this.loader.locate(path);
    if (this.loader.allNodes !== gen) return;
    if (found === null) return console.log('[Vantorel] Jump: could not find path in tree:', path);
    if (found === 0) return;
    const chain = [found];
    for (let k = this.loader.getNode(found).parent; this.loader.getNode(k); k = this.loader.getNode(k).parent) {
      this.view.expand(k);
      chain.push(k);
    }
    this.view.pin(chain);
    await this.view.rebuild();
    if (this.loader.allNodes !== gen) return;
    if (!this.view.listed(found)) {
      return showToast(this.view.win, tr('tree.jump_not_shown', { path: shownName(path) }), 'warning');
    }
    this.view.select(found);
    setStatus(this.view.win, () => tr('status.jumped', { path: shownName(path) }));
  }
}
