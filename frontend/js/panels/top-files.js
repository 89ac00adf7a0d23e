// The largest-files table of the detail panel: the 50 largest files with a
// Recycle Bin button per row and a context menu. Paths come whole from the
// back end and are shown as text only.
import { invoke } from '../host/bridge.js';
import { fmtSize } from '../lib/format.js';
import { tr } from '../lib/tr.js';
import { parentPath } from '../lib/path.js';
import { el, showIcon } from '../lib/dom.js';
import { copyText } from '../lib/clipboard.js';
import { setStatus } from '../ui/status-line.js';
import { buildMenu, labelMenu, placeMenu, closeOnOutside } from '../ui/context-menu.js';

const ROWS_SHOWN = 50;
const BADGE_EXTS = new Set(['iso', 'vhd', 'vhdx', 'zip', 'rar', '7z', 'exe', 'dll', 'pdf', 'msi', 'crdownload', 'txt', 'log']);
const EMOJI = [
  [['iso'], '💿'], [['vhd', 'vhdx'], '📀'], [['zip', 'rar', '7z'], '📦'], [['exe', 'dll', 'msi'], '⚙️'],
  [['pdf', 'doc', 'docx'], '📄'], [['png', 'jpg', 'jpeg'], '🖼️'], [['mp4', 'avi', 'mkv'], '🎥'],
  [['mp3', 'wav', 'flac'], '🎵'], [['txt', 'log'], '📝'], [['crdownload'], '⏳'],
];
const MENU = [
  ['explorer', '📂 ', 'action.explorer', 'Open in Explorer'],
  ['terminal', '💻 ', 'action.terminal', 'Open Terminal'],
  null,
  ['properties', '⚙️ ', 'action.properties', 'Properties'],
  ['copy', '📋 ', 'action.copy_path', 'Copy Path'],
  null,
  ['delete', '🗑️ ', 'action.move_to_trash', 'Move to Trash'],
];

function extOf(path) {
  const p = String(path ?? '');
  const dot = p.lastIndexOf('.');
  return dot >= 0 ? p.slice(dot + 1).toLowerCase() : '';
}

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
  constructor() {
    this.body = document.getElementById('topfiles-body');
    this.menu = null;
    this.menuPath = null;
    this._writeHeader();
    this.list = [];
    this.withActions = true;
    window.addEventListener('locale-changed', () => {
      this._writeHeader();
      this.render(this.list, this.withActions);
    });
    closeOnOutside(() => this.menu, () => this.hideMenu());
  }

  _writeHeader() {
    const table = document.getElementById('topfiles-table');
    const head = table && table.querySelector('thead tr');
    if (!head) return;
    const cell = (text, mark) => {
      const th = el('th', null, text);
      th.appendChild(el('span', 'sort-arrow', mark));
      return th;
    };
    const action = el('th', null, tr('action.action'));
    action.style.width = '40px';
    head.replaceChildren(cell('#', '▼'), cell(tr('sel.name'), '▲▼'), cell(tr('sel.size'), '▼'), action);
  }

  render(list, withActions) {
    if (!this.body) return;
    this.list = Array.isArray(list) ? list : [];
    this.withActions = !!withActions;
    this.body.replaceChildren();
    if (this.list.length === 0) {
      const tr0 = el('tr');
      const td = el('td', 'topfiles-empty', '📭 ' + tr('empty.topfiles'));
      td.colSpan = withActions ? 4 : 3;
      tr0.appendChild(td);
      this.body.appendChild(tr0);
      return;
    }
    this.list.slice(0, ROWS_SHOWN).forEach((entry, k) => this.body.appendChild(this._row(entry, k)));
  }

  _row(entry, k) {
    const path = entryPath(entry) || '?';
    const row = el('tr');
    row.setAttribute('aria-selected', 'false');
    const pathCell = el('td', 'topfiles-path');
    const icon = el('span', 'tf-icon', topFileEmoji(path));
    pathCell.append(icon, el('span', 'tf-path', path));
    pathCell.lastChild.title = path;
    const badge = badgeFor(path);
    if (badge) pathCell.appendChild(el('span', 'file-type-badge ' + badge, badge));
    const size = typeof entry === 'object' && entry ? (entry.size_human || fmtSize(entry.size)) : '';
    row.append(el('td', 'tf-num', String(k + 1)), pathCell, el('td', 'tf-size', size));
    if (this.withActions) {
      const cell = el('td', 'tf-action');
      const btn = el('button', 'tf-trash', '🗑');
      btn.type = 'button';
      btn.title = tr('topfiles.move_to_trash') + path;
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

  _askIcon(iconEl, path) {
    const cache = window.__ICON_CACHE__;
    if (!cache) return;
    cache.getIcon(path, false).then((icon) => showIcon(iconEl, icon));
  }

  _select(row, path) {
    for (const r of this.body.querySelectorAll('tr.selected')) {
      r.classList.remove('selected');
      r.setAttribute('aria-selected', 'false');
    }
    row.classList.add('selected');
    row.setAttribute('aria-selected', 'true');
    setStatus(() => tr('status.selected', { path }));
  }

  async moveToTrash(path) {
    let reply;
    try {
      reply = await invoke('delete_path', { path });
    } catch (e) {
      return this._failed(e && e.message ? e.message : String(e));
    }
    if (reply && reply.success === false) return this._failed(reply.error || 'unknown error');
    setStatus(() => tr('status.moved_to_trash', { name: path }));
    const stats = window.app && window.app.state && window.app.state.currentStats;
    const source = stats && Array.isArray(stats.top_files) ? stats.top_files : this.list;
    const kept = source.filter((entry) => entryPath(entry) !== path);
    if (stats && Array.isArray(stats.top_files)) stats.top_files = kept;
    this.render(kept, true);
  }

  _failed(text) {
    if (typeof window.alertDialog === 'function') window.alertDialog(tr('toast.failed', { err: text }, 'Failed: {err}'));
  }

  _buildMenu() {
    if (this.menu) return this.menu;
    this.menu = buildMenu({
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
    placeMenu(menu, x, y);
  }

  hideMenu() {
    if (this.menu) this.menu.style.display = 'none';
    this.menuPath = null;
  }

  async run(action, path) {
    const quiet = (cmd, p) => invoke(cmd, { path: p }).catch(() => {});
    if (action === 'explorer') quiet('open_explorer', path);
    else if (action === 'terminal') quiet('open_terminal', parentPath(path));
    else if (action === 'properties') quiet('open_properties', path);
    else if (action === 'delete') await this.moveToTrash(path);
    else if (action === 'copy') {
      await copyText(path).catch(() => {});
      setStatus(() => tr('status.copied', { path }));
    }
  }
}
