// Favourite folders: the star beside the scan box, the menu under it and the
// small dialog that names a bookmark. Kept in the settings key "favorites".
import { invoke } from '../../host/host.js';
import { mergeSaveArgs, onStoredChange, saveSettings } from '../../host/settings-store.js';
import { normalizeFavorites, entryFor, defaultLabel, indexOfPath } from './favorites-model.js';
import { tr } from '../../lib/tr.js';
import { el } from './page-text.js';
import { putScanPath, scanBoxPath, scanBoxUntypable } from '../../scan/scan-box.js';
import { showToast } from '../../lib/page-state.js';
import { shownLabel, shownName } from '../../lib/path.js';
import { holdFocus } from '../../ui/dialogs.js';

const STAR_ON = '★';
const STAR_OFF = '☆';
const BLUR_CLOSE_MS = 200;

class Favorites {
  constructor(win, scanBox, star) {
    this.win = win;
    this.doc = win.document;
    this.scanBox = scanBox;
    this.star = star;
    this.menu = this.doc.getElementById('fav-menu');
    this.list = [];
  }

  async install() {
    if (!this.scanBox || !this.star || !this.menu) return;
    this.star.addEventListener('click', (e) => { e.stopPropagation(); this.toggleStar(); });
    // The menu opens as the box takes the focus, and on every click into
    // it: a click into a box that has the focus already, or in a window
    // that is not the active one, brings no focus event.
    const open = () => {
      this.render();
      if (this.list.length) this.menu.classList.add('active');
    };
    this.scanBox.addEventListener('focus', open);
    this.scanBox.addEventListener('click', open);
    // Leaving the box closes the menu a moment later (a click on an entry
    // blurs the box first); back in the box by then, it stays open.
    this.scanBox.addEventListener('blur', () => this.win.setTimeout(() => {
      if (this.doc.activeElement !== this.scanBox) this.menu.classList.remove('active');
    }, BLUR_CLOSE_MS));
    this.scanBox.addEventListener('input', () => this.syncStar());
    // A click outside the box and the menu closes it; the click that put the
    // focus into the box (and opened the menu) is no such click.
    this.doc.addEventListener('click', (e) => {
      if (e.target !== this.scanBox && !this.menu.contains(e.target)) this.menu.classList.remove('active');
    });
    this.menu.addEventListener('click', (e) => this.onMenuClick(e));
    // The list as stored, whenever that may have changed: a favourite added
    // by hand or by another window, or a change of ours whose save failed.
    onStoredChange(this.win, (s) => this.showList(s.favorites));
    try {
      this.list = (await this.readStored()).list;
    } catch (err) {
      console.debug('[Vantorel] favorites not loaded:', err);
      this.list = [];
    }
    this.render();
  }

  // The list as stored now (another window or process may have changed it)
  // and the stored value it was made from.
  async readStored() {
    const settings = await invoke('load_settings', {});
    const raw = settings && Array.isArray(settings.favorites) ? settings.favorites : null;
    return { settings, list: normalizeFavorites(raw, new Date()) };
  }

  showList(stored) {
    this.list = normalizeFavorites(Array.isArray(stored) ? stored : null, new Date());
    this.render();
    this.syncStar();
  }

  syncStar() {
    this.star.textContent = indexOfPath(this.list, scanBoxPath(this.scanBox)) >= 0 ? STAR_ON : STAR_OFF;
  }

  // Makes one change (`edit` gives the new list from a copy of the stored
  // one) to the list as stored now, and saves it with the list it was made
  // from, so what another window added meanwhile is kept.
  async change(edit) {
    let stored = null;
    try {
      stored = await this.readStored();
    } catch (err) {
      console.error('[Vantorel] favorites not read before a change:', err);
    }
    this.list = edit((stored ? stored.list : this.list).slice());
    this.render();
    this.syncStar();
    // A save that fails is told to the user, and the menu and the star then
    // show the list as stored (onStoredChange).
    const args = mergeSaveArgs({ favorites: this.list }, stored && stored.settings);
    if (!(await saveSettings(args.settings, this.win, args))) console.error('Failed to save favorites');
  }

  // The star bookmarks the folder the box names, by its exact path; typed
  // text with a U+FFFD drawn for bytes that cannot be typed names none.
  async toggleStar() {
    if (scanBoxUntypable(this.scanBox)) {
      showToast(this.win, tr('toast.untypable_path'), 'error');
      return;
    }
    const path = scanBoxPath(this.scanBox);
    if (!path) return;
    if (indexOfPath(this.list, path) >= 0) {
      this.star.textContent = STAR_OFF;
      await this.change((list) => list.filter((f) => f.path !== path));
      return;
    }
    const entry = await this.dialog(path);
    if (!entry) return;
    this.star.textContent = STAR_ON;
    await this.change((list) => [entry, ...list.filter((f) => f.path !== path)]);
  }

  render() {
    this.menu.textContent = '';
    if (!this.list.length) {
      this.menu.classList.remove('active');
      this.menu.append(el(this.doc, 'div', 'fav-empty', tr('history.no_favorites')));
      return;
    }
    this.menu.append(el(this.doc, 'div', 'fav-hint', tr('history.favorites_hint')));
    this.list.forEach((f, i) => {
      const row = el(this.doc, 'div', 'fav-item');
      row.dataset.path = f.path;
      const text = el(this.doc, 'div', 'fav-text');
      text.append(el(this.doc, 'b', 'fav-label', shownLabel(f.label)), el(this.doc, 'div', 'fav-path', shownName(f.path)));
      if (f.note) text.append(el(this.doc, 'div', 'fav-note', f.note));
      const edit = el(this.doc, 'button', 'fav-edit', '✎');
      const del = el(this.doc, 'button', 'fav-del', '✕');
      for (const b of [edit, del]) { b.type = 'button'; b.dataset.idx = String(i); }
      row.append(text, edit, del);
      this.menu.append(row);
    });
  }

  async onMenuClick(e) {
    e.stopPropagation();
    const target = e.target instanceof this.win.Element ? e.target : null;
    if (!target) return;
    const del = target.closest('.fav-del');
    const edit = target.closest('.fav-edit');
    if (del || edit) {
      const i = Number((del || edit).dataset.idx);
      if (!Number.isInteger(i) || i < 0 || i >= this.list.length) return;
      const old = this.list[i];
      if (del) {
        await this.change((list) => list.filter((f) => f.path !== old.path));
        return;
      }
      const entry = await this.dialog(old.path, old);
      if (!entry) return;
      await this.change((list) => list.map((f) => (f.path === old.path ? entry : f)));
      return;
    }
    const row = target.closest('.fav-item');
    if (!row) return;
    putScanPath(this.scanBox, row.dataset.path || '');
    this.menu.classList.remove('active');
  }

  // Resolves with the new entry on Save, null on Cancel or a backdrop click.
  dialog(path, editing) {
    const doc = this.doc;
    return new Promise((resolve) => {
      const backdrop = el(doc, 'div', 'fav-dialog-backdrop');
      const card = el(doc, 'div', 'fav-dialog');
      card.setAttribute('role', 'dialog');
      card.setAttribute('aria-modal', 'true');
      card.append(el(doc, 'h3', 'fav-dialog-title', '⭐ ' + tr('fav.dialog_title')));
      const label = el(doc, 'input');
      label.id = 'fav-label';
      label.value = editing ? editing.label : defaultLabel(path);
      const note = el(doc, 'textarea');
      note.id = 'fav-note';
      note.rows = 3;
      note.value = editing ? editing.note : '';
      const field = (text, input) => {
        const l = el(doc, 'label', 'fav-field');
        l.append(el(doc, 'span', '', text), input);
        return l;
      };
      card.append(field(tr('fav.name'), label), field(tr('fav.note'), note),
        el(doc, 'p', 'fav-dialog-hint', tr('fav.saved_hint')));
      const buttons = el(doc, 'div', 'fav-dialog-buttons');
      const cancel = el(doc, 'button', 'btn', tr('btn.cancel'));
      cancel.id = 'fav-cancel';
      const save = el(doc, 'button', 'btn primary', tr('settings.save'));
      save.id = 'fav-save';
      for (const b of [cancel, save]) b.type = 'button';
      buttons.append(cancel, save);
      card.append(buttons);
      backdrop.append(card);
      let release = () => {};
      const done = (entry) => { release(); backdrop.remove(); resolve(entry); };
      cancel.addEventListener('click', () => done(null));
      backdrop.addEventListener('click', (e) => { if (e.target === backdrop) done(null); });
      save.addEventListener('click', () => done(entryFor(path, new Date(), label.value.trim() || defaultLabel(path),
        note.value.trim(), editing ? editing.createdAt : undefined)));
      doc.body.append(backdrop);
      release = holdFocus(backdrop, { win: this.win, initial: label, onEscape: () => done(null), defaultButton: save });
    });
  }
}

export function initFavorites(win, scanBox, star) {
  return new Favorites(win, scanBox, star).install();
}
