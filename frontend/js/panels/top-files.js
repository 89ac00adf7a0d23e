// The largest-files table of the detail panel: the 50 largest files with a
// Recycle Bin button per row and a context menu. Paths come whole from the
// back end and are shown as text only.
import { alertDialog } from '../lib/page-state.js';
import { sharedIconCache } from '../tree/icon-cache.js';
import { fmtSize, fmtCount } from '../lib/format.js';
import { tr } from '../lib/tr.js';
import { parentPath, baseName, extensionOf, shownName, coveredByRemoval } from '../lib/path.js';
import { elementIn } from '../lib/dom.js';
import { copyText } from '../lib/clipboard.js';
import { setStatus } from '../ui/status-line.js';
import { openOnDesktop } from '../ui/desktop-open.js';
import { FIGURE_CELL, installCutTips } from '../ui/cut-figures.js';
import { buildMenu, labelMenu, placeMenu, closeOnOutside } from '../ui/context-menu.js';

const ROWS_SHOWN = 50;
export const BADGE_EXTS = new Set(['iso', 'vhd', 'vhdx', 'zip', 'rar', '7z', 'exe', 'dll', 'pdf', 'msi', 'crdownload', 'txt', 'log']);
const EMOJI = [
  [['iso'], '💿'], [['vhd', 'vhdx'], '📀'], [['zip', 'rar', '7z'], '📦'], [['exe', 'dll', 'msi'], '⚙️'],
  [['pdf', 'doc', 'docx'], '📄'], [['png', 'jpg', 'jpeg'], '🖼️'], [['mp4', 'avi', 'mkv'], '🎥'],
  [['mp3', 'wav', 'flac'], '🎵'], [['txt', 'log'], '📝'], [['crdownload'], '⏳'],
];
const MENU = [
  ['explorer', '📂 ', 'action.explorer'],
  ['terminal', '💻 ', 'action.terminal'],
  null,
  ['properties', '⚙️ ', 'action.properties'],
  ['copy', '📋 ', 'action.copy_path'],
  null,
  ['delete', '🗑️ ', 'action.move_to_trash'],
];

// Every row is a file: the back end lists files only. Its type is judged
// from its own name, the last part of its path, as a tree row's is, and
// never from the path's text: a blank name (" ") leaves a path that ends in
// "/ ", which read as text looks like a folder's, and a dot in a folder's
// name is no file's extension.
export function topFileIcon(path) {
  return [baseName(path), false];
}

const extOf = (path) => extensionOf(baseName(path));

export function topFileEmoji(path) {
  const ext = extOf(path);
  for (const [exts, emoji] of EMOJI) if (exts.includes(ext)) return emoji;
  return '📄';
}

export function badgeFor(path) {
  const ext = extOf(path).replace(/[^a-z0-9]/gi, '').toLowerCase();
  return BADGE_EXTS.has(ext) ? ext : null;
}

const entryPath = (entry) => (typeof entry === 'string' ? entry : entry && entry.path);

export class TopFilesPanel {
  // `removals`: the tree's node store; files that leave the tree leave the
  // table. `win`, `state` (the page's scan state) and `trash` (the page's
  // one move to the Recycle Bin) are handed in by the boot.
  constructor({ removals, win, state, trash }) {
    this.win = win;
    this.trash = trash;
    this.doc = win.document;
    this.state = state;
    this.body = this.doc.getElementById('topfiles-body');
    if (this.body) installCutTips(this.body);
    this.menu = null;
    this.menuPath = null;
    this.sortKey = 'rank';
    this.sortDesc = false;
    this._writeHeader();
    this.list = [];
    this.withActions = true;
    win.addEventListener('locale-changed', () => {
      this._writeHeader();
      this.render(this.list, this.withActions);
    });
    closeOnOutside(win.document, () => this.menu, () => this.hideMenu());
    if (removals) removals.onRemoved(({ paths }) => this._drop((p) => coveredByRemoval(paths, p)));
  }

  // An element of the panel's document; outside text goes in as text.
  el(tag, className, text) { return elementIn(this.doc, tag, className, text); }

  // Takes the entries whose path `gone` accepts out of the scan's list and
  // the table, and draws the table again (a later file moves up).
  _drop(gone) {
    const stats = this.state.currentStats;
    const source = stats && Array.isArray(stats.top_files) ? stats.top_files : this.list;
    const kept = source.filter((entry) => !gone(entryPath(entry)));
    if (stats && Array.isArray(stats.top_files)) stats.top_files = kept;
    if (kept.length !== this.list.length || source !== this.list) this.render(kept, this.withActions);
  }

  // The header sorts: "#" by the rank the back end gave (its order by
  // size; the ranks stay with their files), the name and size columns by
  // their value; each flips on a second click.
  _writeHeader() {
    const table = this.doc.getElementById('topfiles-table');
    const head = table && table.querySelector('thead tr');
    if (!head) return;
    const cell = (text, key) => {
      const th = this.el('th', 'tf-sortable', text);
      const on = this.sortKey === key;
      th.appendChild(this.el('span', 'sort-arrow', on ? (this.sortDesc ? ' ▼' : ' ▲') : ''));
      th.tabIndex = 0;
      th.setAttribute('aria-sort', on ? (this.sortDesc ? 'descending' : 'ascending') : 'none');
      const pick = () => this.sortBy(key);
      th.addEventListener('click', pick);
      th.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); pick(); }
      });
      return th;
    };
    const action = this.el('th', null, tr('action.action'));
    action.style.width = '40px';
    head.replaceChildren(cell('#', 'rank'), cell(tr('sel.name'), 'name'), cell(tr('sel.size'), 'size'), action);
  }

  sortBy(key) {
    if (this.sortKey === key) this.sortDesc = !this.sortDesc;
    else {
      this.sortKey = key;
      this.sortDesc = key === 'size';
    }
    this._writeHeader();
    this.render(this.list, this.withActions);
  }

  // The shown order: entries keep their rank (their place in the list).
  _ordered() {
    const ranked = this.list.slice(0, ROWS_SHOWN).map((entry, k) => ({ entry, k }));
    const sign = this.sortDesc ? -1 : 1;
    if (this.sortKey === 'name') {
      const name = (x) => baseName(String(entryPath(x.entry) || '')).toLowerCase();
      ranked.sort((a, b) => sign * name(a).localeCompare(name(b)) || a.k - b.k);
    } else if (this.sortKey === 'size') {
      const size = (x) => Number(x.entry && x.entry.size) || 0;
      ranked.sort((a, b) => sign * (size(a) - size(b)) || a.k - b.k);
    } else if (this.sortDesc) {
      ranked.reverse();
    }
    return ranked;
  }

  render(list, withActions) {
    if (!this.body) return;
    this.list = Array.isArray(list) ? list : [];
    this.withActions = !!withActions;
    this.body.replaceChildren();
    if (this.list.length === 0) {
      const tr0 = this.el('tr');
      const td = this.el('td', 'topfiles-empty', '📭 ' + tr('empty.topfiles'));
      td.colSpan = withActions ? 4 : 3;
      tr0.appendChild(td);
      this.body.appendChild(tr0);
      return;
    }
    for (const { entry, k } of this._ordered()) this.body.appendChild(this._row(entry, k));
  }

  _row(entry, k) {
    const path = entryPath(entry) || '?';
    const row = this.el('tr');
    row.setAttribute('aria-selected', 'false');
    const pathCell = this.el('td', 'topfiles-path');
    // Icon, path and badge share the cell's width: the path gives way, from
    // its start, so the file's own name stays in sight.
    const line = this.el('div', 'tf-line');
    const icon = this.el('span', 'tf-icon');
    const text = this.el('span', 'tf-path', shownName(path));
    text.title = text.textContent;
    line.append(icon, text);
    const badge = badgeFor(path);
    if (badge) {
      // A label of the file's kind, coloured by its extension (data-ext:
      // "7z" cannot be a class selector); the name already says it, so it
      // is not read out a second time.
      const mark = this.el('span', 'file-type-badge ' + badge, badge);
      mark.dataset.ext = badge;
      mark.setAttribute('aria-hidden', 'true');
      line.appendChild(mark);
    }
    pathCell.appendChild(line);
    const size = typeof entry === 'object' && entry ? fmtSize(entry.size) : '';
    row.append(this.el('td', 'tf-num ' + FIGURE_CELL, fmtCount(k + 1)), pathCell, this.el('td', 'tf-size ' + FIGURE_CELL, size));
    if (this.withActions) {
      const cell = this.el('td', 'tf-action');
      const btn = this.el('button', 'tf-trash', '🗑');
      btn.type = 'button';
      btn.title = tr('topfiles.move_to_trash') + shownName(path);
      btn.addEventListener('click', (e) => {
        e.stopPropagation();
        this.moveToTrash(path);
      });
      cell.appendChild(btn);
      row.appendChild(cell);
    }
    row.addEventListener('click', () => this._select(row, path));
    row.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      this.openMenu(path, e.clientX, e.clientY);
    });
    this._askIcon(icon, path);
    return row;
  }

  // A known icon is drawn at once; otherwise the emoji stands in until the
  // shell's icon comes.
  _askIcon(iconEl, path) {
    const cache = sharedIconCache(this.win);
    const [name, isDir] = topFileIcon(path);
    const known = cache ? cache.peek(name, isDir) : undefined;
    if (known) {
      cache.show(iconEl, known);
      return;
    }
    iconEl.textContent = topFileEmoji(path);
    if (!cache) return;
    cache.getIcon(name, isDir).then((icon) => cache.show(iconEl, icon));
  }

  _select(row, path) {
    for (const r of this.body.querySelectorAll('tr.selected')) {
      r.classList.remove('selected');
      r.setAttribute('aria-selected', 'false');
    }
    row.classList.add('selected');
    row.setAttribute('aria-selected', 'true');
    setStatus(this.win, () => tr('status.selected', { path: shownName(path) }));
  }

  // Through the page's one move, as the tree moves a row: it asks while
  // "confirm_delete" is on, every view (this table too) drops the file
  // through the node store's notice, and Undo is offered.
  async moveToTrash(path) {
    let reply;
    try {
      reply = await this.trash.move(path);
    } catch (e) {
      return this._failed(e && e.message ? e.message : String(e));
    }
    // A declined question is the user's choice, not a failure.
    if (reply && reply.cancelled === true) return;
    if (reply && reply.success === false) return this._failed(reply.error || 'unknown error');
    setStatus(this.win, () => tr('status.moved_to_trash', { name: shownName(path) }));
  }

  _failed(text) {
    alertDialog(this.win, tr('toast.failed', { err: text }));
  }

  _buildMenu() {
    if (this.menu) return this.menu;
    this.menu = buildMenu(this.doc, {
      className: 'topfiles-context-menu', prefix: 'tfctx', items: MENU,
      pick: (action) => {
        const path = this.menuPath;
        this.hideMenu();
        if (path) this.run(action, path);
      },
    });
    return this.menu;
  }

  openMenu(path, x, y) {
    const menu = this._buildMenu();
    labelMenu(menu, 'tfctx', tr);
    this.menuPath = path;
    menu.style.display = 'block';
    placeMenu(this.win, menu, x, y);
  }

  hideMenu() {
    if (this.menu) this.menu.style.display = 'none';
    this.menuPath = null;
  }

  async run(action, path) {
    if (action === 'explorer') openOnDesktop('open_explorer', path, this.win);
    else if (action === 'terminal') openOnDesktop('open_terminal', parentPath(path), this.win);
    else if (action === 'properties') openOnDesktop('open_properties', path, this.win);
    else if (action === 'delete') await this.moveToTrash(path);
    else if (action === 'copy') {
      await copyText(path).catch(() => {});
      setStatus(this.win, () => tr('status.copied', { path: shownName(path) }));
    }
  }
}
