// The Trash Recovery panel: the Trash's items with a filter, a type choice
// and an order; restoring chosen items where they came from and deleting
// chosen items for good. One panel for the life of the page.
//
// While it is open it follows the Trash: the page's own restores and moves
// say so with the Trash event, and another program's are seen when the
// window comes back to the front or is shown again; each lists the Trash
// anew, keeping the ticks of the items still there. An act works on the
// items its question named, whatever listing comes in meanwhile, and says
// plainly which of them were no longer in the Trash.
import { alertDialog, confirmDialog, showToast } from '../../lib/page-state.js';
import { invoke } from '../../host/bridge.js';
import { fmtSize, fmtCount, debounce } from '../../lib/format.js';
import { elementIn as el } from '../../lib/dom.js';
import { shownName } from '../../lib/path.js';
import { pathCell, folderOf } from '../path-cell.js';
import { PAGE_ROWS, visibleRows, summary, deleteToast, leftNames, keptSelection, goneFrom } from './trash-model.js';
import { restoreToast, restoreInBatches, reasonOf, placeNote, trashChanged, TRASH_CHANGED } from '../../lib/trash-restore.js';
import { fill, tr, trCount } from '../../lib/tr.js';
import { holdWhileShown } from '../../ui/dialogs.js';

const FILTER_DELAY_MS = 150;
const DATE_CHARS = 10;
const NAMED_MAX = 10;  // items named in a question or a failure; the rest counted

function option(doc, label, value) {
  const o = el(doc, 'option', null, label);
  o.value = value;
  return o;
}

function control(doc, tag, id, cls) {
  const e = el(doc, tag, cls);
  e.id = id;
  if (tag === 'button') e.type = 'button';
  return e;
}

export class TrashRecovery {
  // `win`: the page's window, handed in through the Tools menu.
  constructor(win) {
    this.win = win;
    this.doc = win.document;
    this._items = [];
    this._selected = new Set();
    this._filter = '';
    this._type = 'all';
    this._sort = 'name';
    this._shownCount = PAGE_ROWS;
    this._texts = [];  // sets the panel's fixed texts again after a language change
    this._build();
    this._emptied = null;  // the outcome of an Empty Trash that left items, until the next listing
    this._asked = 0;       // the last listing asked for: only its answer is shown
    this._acting = false;  // a restore or deletion runs; it lists the Trash itself when done
    const follow = () => { if (this.isOpen() && !this._acting) this._follow(); };
    win.addEventListener(TRASH_CHANGED, follow);
    win.addEventListener('focus', follow);
    this.doc.addEventListener('visibilitychange', () => { if (this.doc.visibilityState !== 'hidden') follow(); });
    win.addEventListener('locale-changed', () => {
      this._texts.forEach((apply) => apply());
      this._showNote();
      if (this._shown === 'list') this._render();
      else if (this._shown === 'failed') this._showFailed();
    });
  }

  // Sets a text now and again in each new language.
  _say(apply) {
    apply();
    this._texts.push(apply);
  }

  // A dialog over the window like the other tools, so opening it never
  // squeezes the main view; a click beside the card closes it.
  _build() {
    const layer = el(this.doc, 'div', 'vt-overlay trash-overlay');
    layer.setAttribute('role', 'dialog');
    layer.setAttribute('aria-modal', 'true');
    layer.style.display = 'none';
    layer.addEventListener('click', (e) => { if (e.target === layer) this._close(); });
    const panel = control(this.doc, 'div', 'trash-panel', 'vt-card vt-card-xl trash-panel');
    layer.appendChild(panel);
    const title = panel.appendChild(el(this.doc, 'h3'));
    this._say(() => { title.textContent = tr('trash.title'); });
    const bar = el(this.doc, 'div', 'trash-controls');
    this.search = control(this.doc, 'input', 'trash-search');
    this.search.type = 'text';
    this._say(() => { this.search.placeholder = '🔍 ' + tr('trash.filter'); });
    this.type = control(this.doc, 'select', 'trash-type');
    for (const [v, key] of [['all', 'trash.type_all'], ['file', 'sel.files'], ['dir', 'stats.directories']]) {
      const o = this.type.appendChild(option(this.doc, '', v));
      this._say(() => { o.textContent = tr(key); });
    }
    this.sort = control(this.doc, 'select', 'trash-sort');
    for (const [v, key] of [['name', 'trash.sort_name'], ['size', 'trash.sort_size'], ['date', 'trash.sort_date']]) {
      const o = this.sort.appendChild(option(this.doc, '', v));
      this._say(() => { o.textContent = tr(key); });
    }
    bar.append(this.search, this.type, this.sort);
    this.note = control(this.doc, 'div', 'trash-note', 'trash-note');
    this.note.style.whiteSpace = 'pre-line';
    this.summaryEl = control(this.doc, 'div', 'trash-summary');
    this.list = control(this.doc, 'div', 'trash-list');
    this.list.style.maxHeight = '400px';
    this.list.style.overflowY = 'auto';
    // The actions wrap among themselves; Close keeps its place at the
    // row's end, never on a line of its own.
    const buttons = control(this.doc, 'div', 'trash-buttons', 'trash-buttons');
    const actions = el(this.doc, 'div', 'trash-actions');
    buttons.appendChild(actions);
    const add = (id, text, fn, into = actions) => {
      const b = control(this.doc, 'button', id, 'btn');
      this._say(() => { b.textContent = text(); });
      b.addEventListener('click', fn);
      into.appendChild(b);
      return b;
    };
    // The actions that need an item; an empty Trash leaves them nothing to do.
    this._itemActions = [
      add('trash-select-all', () => tr('trash.select_all'), () => this._toggleAll()),
      add('trash-restore-all', () => '♻️ ' + tr('trash.restore_all'), () => this._restoreAll()),
      add('trash-restore-selected', () => tr('trash.restore_selected'), () => this._restoreSelected()),
      add('trash-delete-selected', () => tr('trash.delete_permanently'), () => this._deleteSelected()),
    ];
    add('trash-close', () => tr('trash.close'), () => this._close(), buttons);
    // The buttons sit above the list: the toasts rise from the window's foot.
    panel.append(bar, buttons, this.note, this.summaryEl, this.list);
    this.doc.body.appendChild(layer);
    this.layer = layer;
    this.panel = panel;
    holdWhileShown(layer, { win: this.win, onEscape: () => this._close() });

    this.search.addEventListener('input', debounce(this.win, () => {
      this._filter = this.search.value.toLowerCase();
      this._render();
    }, FILTER_DELAY_MS));
    this.type.addEventListener('change', () => { this._type = this.type.value; this._render(); });
    this.sort.addEventListener('change', () => { this._sort = this.sort.value; this._render(); });
  }

  isOpen() {
    return this.layer.style.display !== 'none';
  }

  _close() {
    this.layer.style.display = 'none';
  }

  async open() {
    if (!this.isOpen()) {
      this.layer.style.display = '';
    }
    this._emptied = null;
    this._showNote();
    this._shown = 'loading';
    this.list.replaceChildren(el(this.doc, 'div', 'trash-loading', tr('trash.loading')));
    const items = await this._list();
    if (items !== undefined) this._take(items, new Set());
  }

  // The Trash changed while the panel is open: its listing anew, in place,
  // with the ticks of the items still there (none while an opening, which
  // starts with none, is still listing).
  async _follow() {
    const items = await this._list();
    if (items === undefined) return;
    // Nothing changed (the window only came back to the front): the rows
    // stay as they are, the focus and the scroll with them.
    if (this._shown === 'list' && items && JSON.stringify(items) === JSON.stringify(this._items)) return;
    const shown = this._shown === 'list' ? [...this._selected].map((i) => this._items[i]) : [];
    this._take(items, new Set(shown.filter(Boolean)));
  }

  // The Trash's items; null when they could not be listed; undefined when
  // another listing was asked meanwhile (the one asked last is shown).
  async _list() {
    const asked = ++this._asked;
    let items;
    try { items = await invoke('list_trash', {}); } catch { items = null; }
    if (asked !== this._asked) return undefined;
    return Array.isArray(items) ? items : null;
  }

  // Shows `items` (null: the listing failed), ticking those of `ticked`
  // (items of the listing before) that are still there.
  _take(items, ticked) {
    if (!items) {
      this._items = [];
      this._selected = new Set();
      this._showFailed();
      return;
    }
    this._selected = keptSelection(items, ticked);
    this._items = items;
    this._shown = 'list';
    this._render();
  }

  // After an Empty Trash that removed only part (`outcome` of emptyOutcome):
  // the panel lists what is left and says how many went and which stayed.
  async showEmptied(outcome) {
    await this.open();
    this._emptied = outcome;
    this._showNote();
  }

  _showNote() {
    const o = this._emptied;
    if (!o) {
      this.note.textContent = '';
      return;
    }
    const head = trCount('trash.emptied_partly', { removed: o.removed, left: o.notRemoved.length + o.more });
    const names = leftNames(this._items, o.notRemoved).map((n) => shownName(n));
    if (o.more) names.push('+ ' + fmtCount(o.more));
    this.note.textContent = [head, ...names].join('\n');
  }

  _showFailed() {
    this._shown = 'failed';
    this._enableActions();
    const failed = el(this.doc, 'div', 'trash-failed', tr('trash.failed'));
    failed.style.color = 'var(--accent-red, red)';
    this.list.replaceChildren(failed);
  }

  _visible() {
    return visibleRows(this._items, { filter: this._filter, type: this._type, sort: this._sort });
  }

  _row({ item, index }) {
    const row = el(this.doc, 'div', 'trash-item');
    row.dataset.idx = String(index);
    if (item.original_path) row.title = tr('trash.original') + ': ' + shownName(item.original_path);
    const box = el(this.doc, 'input');
    box.type = 'checkbox';
    box.checked = this._selected.has(index);
    box.addEventListener('change', () => {
      if (box.checked) this._selected.add(index); else this._selected.delete(index);
      this._updateSummary();
    });
    row.append(box, el(this.doc, 'span', 'trash-icon', item.is_dir ? '📁' : '📄'), el(this.doc, 'span', 'trash-name', shownName(item.name || '?')));
    // The folder it came from, cut in its middle: rows of one name differ
    // by the end of their folder, not its start.
    if (item.original_path) row.appendChild(pathCell(this.doc, 'trash-from', folderOf(item.original_path)));
    const size = fmtSize(Number(item.size) || 0);
    row.append(el(this.doc, 'span', 'trash-size', size), el(this.doc, 'span', 'trash-date', String(item.deleted_at ?? '').slice(0, DATE_CHARS)));
    row.addEventListener('click', (e) => {
      if (e.target === box) return;
      box.checked = !box.checked;
      box.dispatchEvent(new this.win.Event('change'));
    });
    return row;
  }

  _enableActions() {
    for (const b of this._itemActions) b.disabled = this._items.length === 0;
  }

  _render() {
    this._enableActions();
    const rows = this._visible();
    if (!rows.length) {
      this.list.replaceChildren(el(this.doc, 'div', 'trash-empty', '🗑️ ' + tr('trash.empty')));
      this.summaryEl.textContent = trCount('trash.items', { n: this._items.length });
      return;
    }
    const shown = rows.slice(0, this._shownCount);
    this.list.replaceChildren(...shown.map((r) => this._row(r)));
    if (rows.length > shown.length) {
      const more = control(this.doc, 'button', 'trash-show-more', 'btn');
      more.textContent = trCount('trash.show_more', { n: rows.length - shown.length });
      more.addEventListener('click', () => { this._shownCount += PAGE_ROWS; this._render(); });
      this.list.appendChild(more);
    }
    this._updateSummary(rows);
  }

  _updateSummary(rows = this._visible()) {
    const s = summary(this._items, rows, this._shownCount, this._selected);
    const vars = { ...s.vars, size: fmtSize(s.vars.size) };
    this.summaryEl.textContent = trCount(s.key, vars);
  }

  _toggleAll() {
    for (const { index } of this._visible()) this._selected.add(index);
    this._render();
  }

  // Runs `act` with the panel's own following held back: the act lists the
  // Trash when it is done.
  async _acted(act) {
    this._acting = true;
    try {
      return await act();
    } finally {
      this._acting = false;
    }
  }

  // The listing when the panel shows one (the items gone are judged by it),
  // else null.
  _listed() {
    return this._shown === 'list' ? this._items : null;
  }

  async _restoreIndices(indexes) {
    if (!indexes.length) return alertDialog(this.win, tr('trash.no_selection'));
    const chosen = indexes.map((i) => this._items[i]);
    const ok = await confirmDialog(this.win, trCount('trash.restore_confirm', { n: chosen.length }));
    if (ok !== true) return undefined;
    return this._acted(async () => {
      const restore = (item) => invoke('restore_trash', { trashPath: item.path, originalPath: item.original_path || '' });
      const failures = [];
      const result = await restoreInBatches(chosen, chosen.map((_, k) => k), restore, (item, why) => {
        console.error('Restore failed:', item && item.name, why);
        failures.push({ item, why });
      });
      if (result.restored) trashChanged(this.win);
      await this.open();
      // A failure on an item the Trash no longer holds says that, not the
      // back end's words about a missing file.
      const gone = goneFrom(this._listed(), failures.map((f) => f.item));
      const reasons = failures.map(({ item, why }) => ((item && item.name) || '?') + ': '
        + (gone.has(item) ? tr('trash.gone') : reasonOf(why, tr('trash.failed'))));
      const toast = restoreToast(result.restored, chosen.length, result.failed);
      const moved = result.elsewhere.map(placeNote).map((n) => fill(tr(n.key), n.vars));
      showToast(this.win, [trCount(toast.key, toast.vars), ...named(moved), ...named(reasons)].join('\n'), toast.kind);
      return undefined;
    });
  }

  _restoreSelected() {
    return this._restoreIndices([...this._selected].sort((a, b) => a - b));
  }

  _restoreAll() {
    if (!this._items.length) return alertDialog(this.win, tr('trash.empty'));
    return this._restoreIndices(this._items.map((_, i) => i));
  }

  // One question names every item by its original place; then each goes,
  // and one message at the end tells what stayed and why. The Trash is
  // listed first: an item no longer there (restored or removed by another
  // program, or its place taken by another item) is left alone.
  async _deleteSelected() {
    const picked = [...this._selected].sort((a, b) => a - b);
    if (!picked.length) return alertDialog(this.win, tr('trash.no_selection'));
    const chosen = picked.map((i) => this._items[i]);
    const placeOf = (item) => shownName((item && (item.original_path || item.name)) || '?');
    const question = trCount('trash.delete_confirm', { n: chosen.length }) + '\n\n' + named(chosen.map(placeOf)).join('\n');
    if ((await confirmDialog(this.win, question, { irreversible: true })) !== true) return undefined;
    return this._acted(async () => {
      let now;
      try { now = await invoke('list_trash', {}); } catch { now = null; }
      const goneBefore = goneFrom(now, chosen);
      let done = 0;
      const failures = [];
      for (const item of chosen) {
        if (goneBefore.has(item)) {
          failures.push({ item, gone: true });
          continue;
        }
        let reply;
        try {
          reply = await invoke('delete_permanent', { path: item.path });
        } catch (err) {
          reply = { success: false, error: reasonOf(err, tr('trash.failed')) };
        }
        if (reply && reply.success === false) failures.push({ item, why: reply });
        else done++;
      }
      if (done) trashChanged(this.win);
      const outcome = deleteToast(done, chosen.length);
      const head = trCount(outcome.key, outcome.vars);
      await this.open();
      const goneAfter = goneFrom(this._listed(), failures.map((f) => f.item));
      const left = failures.map(({ item, why, gone }) => placeOf(item) + ': '
        + (gone || goneAfter.has(item) ? tr('trash.gone') : reasonOf(why, tr('trash.failed'))));
      // What could not be removed stays on screen until it is read.
      if (left.length) return alertDialog(this.win, [head, '', ...named(left)].join('\n'));
      showToast(this.win, head, outcome.kind);
      return undefined;
    });
  }
}

// The first NAMED_MAX lines, then "+ n more".
function named(lines) {
  if (lines.length <= NAMED_MAX) return lines;
  return [...lines.slice(0, NAMED_MAX), '+ ' + (lines.length - NAMED_MAX)];
}

let panel = null;

export function getTrashRecovery(win) {
  // One panel per page; a page loaded anew (its own window) builds its own.
  if (!panel || panel.win !== win) panel = new TrashRecovery(win);
  return panel;
}

// After the Trash changed elsewhere (Empty Trash): an open panel lists it again.
export function reloadTrashRecovery() {
  if (panel && panel.isOpen()) return panel.open();
  return undefined;
}
