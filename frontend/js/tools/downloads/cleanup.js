// The Downloads clean-up panel of the Tools menu: the back end's list of
// unfinished, old and large downloads as a checklist; the ticked files go to
// the Trash one by one, each only while it is still the file listed (a file
// replaced or written since is skipped, and the toast says so).
import { confirmDialog, showToast } from '../../lib/page-state.js';
import { invoke } from '../../host/bridge.js';
import { fmtSize } from '../../lib/format.js';
import { shownName } from '../../lib/path.js';
import {
  candidatesFrom, failureOf, failureMessage, badgesOf, sizeOf, sumSizes, countMoves, skipLines, anySkipped,
} from './model.js';
import { moveListed } from './move.js';
import { trashChanged } from '../../lib/trash-restore.js';
// Every number this panel puts into a text is a count: written the page's way.
import { trCount as tr } from '../../lib/tr.js';
import { elementIn as make } from '../../lib/dom.js';
import { showPanel } from '../../ui/dialogs.js';
import { openOnDesktop } from '../../ui/desktop-open.js';

export const OVERLAY_ID = 'downloads-cleanup-overlay';

// One panel: its elements and the candidate list of the last load.
// `removePaths` (paths) drops files that went to the Trash from the page's
// views; the boot hands it in.
class DownloadsCleanup {
  constructor(win, { removePaths = () => {} } = {}) {
    this.win = win;
    this.doc = win.document;
    this.removePaths = removePaths;
    this.candidates = [];
  }

  open() {
    this.doc.getElementById(OVERLAY_ID)?.remove();
    this.build();
    this.hide = showPanel(this.win, this.overlay, () => this.close());
    return this.load();
  }

  close() {
    this.hide();
  }

  build() {
    const { doc } = this;
    this.overlay = make(doc, 'div', 'vt-overlay vt-overlay-dim');
    this.overlay.id = OVERLAY_ID;
    const card = make(doc, 'div', 'vt-card vt-card-xl dlc-card');
    const head = make(doc, 'div', 'dlc-head');
    head.append(make(doc, 'h3', 'dlc-title', '🧹 ' + tr('menu.cleanup_downloads')));
    const close = make(doc, 'button', 'dlc-close', '✕');
    close.setAttribute('aria-label', tr('trash.close'));
    head.append(close);
    const bar = make(doc, 'div', 'dlc-toolbar');
    const refresh = make(doc, 'button', 'dlc-refresh', '⟳ ' + tr('action.refresh'));
    const all = make(doc, 'button', 'dlc-select-all', tr('action.select_all'));
    const none = make(doc, 'button', 'dlc-select-none', tr('action.select_none'));
    const old = make(doc, 'button', 'dlc-select-old', tr('dlc.select_old'));
    this.status = make(doc, 'span', 'dlc-status');
    bar.append(refresh, all, none, old, this.status);
    this.list = make(doc, 'div', 'dlc-list');
    const foot = make(doc, 'div', 'dlc-footer');
    this.total = make(doc, 'span', 'dlc-total');
    this.clean = make(doc, 'button', 'dlc-clean', '🗑 ' + tr('action.move_selected_to_trash'));
    foot.append(this.total, this.clean);
    card.append(head, bar, this.list, foot);
    this.overlay.append(card);

    close.addEventListener('click', () => this.close());
    this.overlay.addEventListener('click', (e) => { if (e.target === this.overlay) this.close(); });
    refresh.addEventListener('click', () => this.load());
    all.addEventListener('click', () => this.tick(() => true));
    none.addEventListener('click', () => this.tick(() => false));
    old.addEventListener('click', () => this.tick((c, box) => (c.is_old ? true : box.checked)));
    this.clean.addEventListener('click', () => this.moveSelected());
  }

  boxes() {
    return [...this.list.querySelectorAll('.dlc-item')].map((row) => ({
      row, box: row.querySelector('input'), candidate: this.candidates[Number(row.dataset.idx)],
    }));
  }

  tick(rule) {
    for (const { box, candidate } of this.boxes()) box.checked = rule(candidate, box);
  }

  async load() {
    const { t } = this;
    this.status.textContent = '⏳ ' + tr('tools.scan_downloads') + '…';
    let answer;
    try {
      answer = await invoke('list_downloads_candidates', {});
    } catch (err) {
      return this.showError(String(err && err.message ? err.message : err));
    }
    const failed = failureOf(answer);
    if (failed) return this.showError(failed.error);
    this.candidates = candidatesFrom(answer);
    this.render();
    this.status.textContent = tr('dlc.found', { n: this.candidates.length });
  }

  // The list line says why; the status beside the buttons says nothing more
  // (an "Error" there only repeated it).
  showError(text) {
    this.candidates = [];
    this.list.replaceChildren(make(this.doc, 'div', 'dlc-empty', failureMessage(text, tr)));
    this.status.textContent = '';
  }

  render() {
    const { doc } = this;
    if (this.candidates.length === 0) {
      this.list.replaceChildren(make(doc, 'div', 'dlc-empty', tr('downloads.none')));
      this.total.textContent = '';
      this.clean.disabled = true;
      return;
    }
    this.list.replaceChildren(...this.candidates.map((c, i) => this.renderRow(c, i)));
    this.total.textContent = tr('dlc.total', { n: this.candidates.length, size: fmtSize(sumSizes(this.candidates)) });
    this.clean.disabled = false;
  }

  renderRow(c, index) {
    const { doc } = this;
    const row = make(doc, 'div', 'dlc-item');
    row.dataset.idx = String(index);
    row.title = shownName(c.path);
    const box = make(doc, 'input');
    box.type = 'checkbox';
    const name = make(doc, 'span', 'dlc-name', shownName(c.name));
    for (const kind of badgesOf(c)) {
      const text = kind === 'temp' ? tr('dlc.badge_temp') : kind === 'large' ? tr('dlc.badge_large')
        : tr('dlc.badge_old', { n: Number(c.age_days) || 0 });
      name.append(make(doc, 'span', 'dlc-badge dlc-badge-' + kind, text));
    }
    // The page's formatter writes sizes in the page's language; the back
    // end's "size_human" is English.
    const size = make(doc, 'span', 'dlc-size', fmtSize(sizeOf(c)));
    const openBtn = make(doc, 'button', 'dlc-open', '📂');
    openBtn.title = tr('action.open_containing');
    openBtn.setAttribute('aria-label', tr('action.open_containing'));
    openBtn.addEventListener('click', () => { openOnDesktop('open_explorer', String(c.path ?? ''), this.win); });
    row.addEventListener('click', (e) => {
      if (e.target === box || e.target === openBtn) return;
      box.checked = !box.checked;
    });
    row.append(box, name, size, openBtn);
    return row;
  }

  async moveSelected() {
    const selected = this.boxes().filter((b) => b.box.checked).map((b) => b.candidate);
    if (selected.length === 0) return showToast(this.win, tr('toast.nothing_selected'), 'warning');
    const total = fmtSize(sumSizes(selected));
    const ok = await confirmDialog(this.win, tr('tools.cleanup_confirm', { n: selected.length, size: total }));
    if (ok !== true) return undefined;
    this.clean.disabled = true;
    this.clean.textContent = '⏳ ' + tr('tools.cleaning');
    const outcomes = [];
    for (let i = 0; i < selected.length; i++) {
      this.clean.textContent = tr('tools.moving_progress', { n: i + 1, total: selected.length }) + '...';
      outcomes.push(await moveListed(selected[i].path, selected[i].stamp));  // asked once above
    }
    const { moved, freed, failed, skipped } = countMoves(selected, outcomes);
    if (moved.length) trashChanged(this.win);
    const failedText = failed ? tr('tools.failed_suffix', { n: failed }) : '';
    const told = [tr('tools.files_moved_freed', { done: moved.length, size: fmtSize(freed), failed: failedText }),
      ...skipLines(skipped, tr)];
    showToast(this.win, told.join('\n'), failed || anySkipped(skipped) ? 'warning' : 'success');
    this.clean.textContent = '🗑 ' + tr('action.move_selected_to_trash');
    this.clean.disabled = false;
    const reload = this.load();
    // The tree forgets only what really went to the Trash.
    if (moved.length) this.removePaths(moved);
    return reload;
  }
}

export function openDownloadsCleanup(win, services) {
  return new DownloadsCleanup(win, services).open();
}

// `services`: { removePaths }, as the panel takes them.
export function installDownloadsCleanup(win, services) {
  return { openDownloadsCleanup: () => openDownloadsCleanup(win, services) };
}
