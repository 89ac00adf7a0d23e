// The duplicate finder's panel: a progress card while a search runs, then
// the groups of identical files, where the user picks the copies to move to
// the Trash (one copy of every group is always kept). Opened by a click on
// the hidden #btn-duplicates (the Tools menu and Ctrl+D click it) or by
// window.app.openDuplicates().
import { alertDialog, showToast } from '../../lib/page-state.js';
import { tr } from '../../lib/tr.js';
import { invoke, hostBridge } from '../../host/host.js';
import { fmtSize, fmtCount } from '../../lib/format.js';
import { shownName } from '../../lib/path.js';
import {
  POLL_MS, CANCEL_POLL_MS, CANCEL_POLL_LIMIT, ALREADY_RUNNING, progressView, DupSelection, moveGroups, movePercent,
  nextPageArgs, mergePages, summaryText, skippedNote, moveResultText, isImagePath, withoutMoved, fetchedOf, cleanMove, reasonKey,
  sizeLabel,
} from './dup-model.js';
import { PreviewLoader } from './dup-previews.js';
import { trashChanged } from '../../lib/trash-restore.js';
import { confirmBatchMove } from '../batch.js';
import { scanBoxPath, scanBoxUntypable } from '../../scan/scan-box.js';
import { holdWhileShown } from '../../ui/dialogs.js';
import { openOnDesktop } from '../../ui/desktop-open.js';

const ELLIPSIS_AT = 90;

function el(doc, tag, props = {}, ...children) {
  const node = doc.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'class') node.className = v;
    else if (k === 'i18n') node.setAttribute('data-i18n', v);
    else if (k === 'i18nTitle') node.setAttribute('data-i18n-title', v);
    else if (k in node) node[k] = v;
    else node.setAttribute(k, v);
  }
  for (const c of children) node.append(c);
  return node;
}

const cut = (text) => (text.length > ELLIPSIS_AT ? '…' + text.slice(-(ELLIPSIS_AT - 1)) : text);
const sleep = (win, ms) => new Promise((r) => win.setTimeout(r, ms));

export class DupScanner {
  constructor(win) {
    this.win = win;
    this.doc = win.document;
    this._running = false;
    this._cancelling = false;
    this._thumbTitles = new WeakMap();  // each thumbnail's own tooltip, under a placeholder's
    // Thumbnails kept for the life of the page, each drawn on the row shown
    // for its path; one not drawn now is asked again slowly while the
    // results are open.
    this._previews = new PreviewLoader((path) => invoke('get_file_preview', { path }), (img, outcome) => this._drawPreview(img, outcome), {
      wait: (ms) => sleep(win, ms),
      isOpen: () => this.resultsPanel.style.display !== 'none',
    });
    this._texts = [];       // redraws the composed texts of the results after a language change
    this._page = null;      // the rendered result page
    this._cancelled = false;
    this.overlay = this._buildOverlay();
    this.resultsPanel = this._buildResults();
    this.doc.body.append(this.overlay, this.resultsPanel);
    // Both are dialogs: Escape cancels the search, or closes the results.
    holdWhileShown(this.overlay, { win, onEscape: () => this.cancel() });
    holdWhileShown(this.resultsPanel, { win, onEscape: () => this.hideResults() });
    const btn = this.doc.getElementById('btn-duplicates');
    if (btn) btn.addEventListener('click', () => this.open());
    this._moveResult = null;  // how the last moves went, shown until the next search
    this._drawMoveResult();
    win.addEventListener('locale-changed', () => {
      this._texts.forEach((fn) => fn());
      this._drawMoveResult();
    });
  }

  _fmtSize(bytes) {
    return fmtSize(bytes);
  }

  _toast(message, kind) {
    showToast(this.win, message, kind);
  }

  _buildOverlay() {
    const d = this.doc;
    const counter = (id, key) => el(d, 'div', { class: 'dup-counter' }, el(d, 'span', { i18n: key, textContent: tr(key) }), el(d, 'b', { id }));
    this._cancelBtn = el(d, 'button', { id: 'dup-cancel-btn', type: 'button', class: 'btn', i18n: 'btn.cancel', textContent: tr('btn.cancel') });
    this._cancelBtn.addEventListener('click', () => this.cancel());
    const card = el(d, 'div', { class: 'dup-progress-card', role: 'dialog', 'aria-modal': 'true' },
      el(d, 'h3', { i18n: 'dup.title', textContent: tr('dup.title') }),
      el(d, 'div', { id: 'dup-progress-status', class: 'dup-progress-status' }),
      el(d, 'div', { class: 'dup-counters' }, counter('dup-progress-files', 'progress.files'), counter('dup-progress-groups', 'dup.groups'),
        counter('dup-progress-wasted', 'dup.wasted')),
      el(d, 'div', { id: 'dup-progress-bar-wrap', class: 'dup-progress-bar-wrap' }, el(d, 'div', { id: 'dup-progress-bar', class: 'dup-progress-bar' })),
      el(d, 'div', { id: 'dup-progress-file', class: 'dup-progress-file' }),
      this._cancelBtn);
    const overlay = el(d, 'div', { id: 'dup-progress-overlay', class: 'dup-progress-overlay' }, card);
    overlay.style.display = 'none';
    this._resetProgress(overlay);
    return overlay;
  }

  // The card as a search begins: no file yet, sizes with their unit, the
  // status in the page's language now (the card is built before the tables
  // arrive) and marked with its key, so a change of language redraws it.
  _resetProgress(root = this.overlay) {
    const $ = (id) => root.querySelector('#' + id);
    $('dup-progress-files').textContent = fmtCount(0);
    $('dup-progress-groups').textContent = fmtCount(0);
    $('dup-progress-wasted').textContent = this._fmtSize(0);
    $('dup-progress-file').textContent = '';
    $('dup-progress-file').title = '';
    this._setStatus('dup.scanning', root);
    this._barWidth = 0;
    const bar = $('dup-progress-bar');
    if (bar) bar.style.width = '0%';
  }

  _setStatus(key, root = this.overlay) {
    const status = root.querySelector('#dup-progress-status');
    status.setAttribute('data-i18n', key);
    status.textContent = tr(key);
  }

  _buildResults() {
    const d = this.doc;
    const close = el(d, 'button', { id: 'dup-close-results', type: 'button', class: 'btn', i18n: 'trash.close', textContent: tr('trash.close') });
    close.addEventListener('click', () => this.hideResults());
    const card = el(d, 'div', { class: 'dup-results-card', role: 'dialog' },
      el(d, 'div', { class: 'dup-results-head' },
        el(d, 'h3', { i18n: 'dup.results_title', textContent: tr('dup.results_title') }),
        el(d, 'span', { id: 'dup-summary', class: 'dup-summary' }), close),
      el(d, 'div', { id: 'dup-move-result', class: 'dup-move-result' }),
      el(d, 'div', { id: 'dup-groups-list', class: 'dup-groups-list' }));
    const panel = el(d, 'div', { id: 'dup-results-panel', class: 'dup-results-panel' }, card);
    panel.addEventListener('click', (e) => { if (e.target === panel) this.hideResults(); });
    panel.style.display = 'none';
    return panel;
  }

  hideResults() {
    this.resultsPanel.style.display = 'none';
  }

  // The folder of the scan box, else the home folder.
  async open() {
    const box = this.doc.getElementById('scan-path');
    if (scanBoxUntypable(box)) {
      this._toast(tr('toast.untypable_path'), 'error');
      return;
    }
    let path = scanBoxPath(box);
    if (!path) {
      let answer;
      try {
        answer = await invoke('get_home_dir');
      } catch {
        const host = hostBridge(this.win);
        // The host object comes from the shell and may lack homeDir.
        if (!host || typeof host.homeDir !== 'function') {
          this._toast(tr('toast.select_folder_first'), 'info');
          return;
        }
        try { answer = await host.homeDir(); } catch { answer = null; }
      }
      path = typeof answer === 'string' ? answer : (answer && typeof answer.data === 'string' ? answer.data : '');
      if (!path) return;
    }
    await this.start(path);
  }

  async start(path) {
    this.overlay.style.display = 'flex';
    this.hideResults();
    this._setMoveResult(null);
    this._cancelBtn.disabled = false;
    this._resetProgress();
    this._running = true;
    this._cancelling = false;
    let reply;
    try {
      reply = await invoke('find_duplicates', { path });
    } catch (err) {
      this._running = false;
      this.overlay.style.display = 'none';
      console.error('Failed to start duplicate scan:', err);
      return;
    }
    // "Already running": follow the search that runs. Any other refusal is shown.
    if (reply && reply.success === false && reply.error !== ALREADY_RUNNING) {
      this._running = false;
      this.overlay.style.display = 'none';
      this._toast(tr('dup.start_failed', { error: String(reply.error || '') }), 'error');
      return;
    }
    this._poll();
  }

  _poll() {
    let inFlight = false;
    const timer = this.win.setInterval(async () => {
      if (!this._running) { this.win.clearInterval(timer); return; }
      if (inFlight) return;
      inFlight = true;
      try {
        const stats = await invoke('get_dup_stats', {});
        if (!this._running) return;
        if (stats) this._updateProgress(stats);
        const phase = Number(stats && stats.phase) || 0;
        if (phase >= 4) {
          this.win.clearInterval(timer);
          this.overlay.style.display = 'none';
          try {
            const page = await invoke('get_dup_result', {});
            if (page && page.groups) this._showResults(page, false);
          } catch (err) {
            console.error('Failed to get dup result:', err);
          }
        } else if (phase === 0) {
          this.win.clearInterval(timer);
          this.overlay.style.display = 'none';
        }
      } catch (err) {
        console.debug('[Vantorel] duplicate progress poll failed:', err);
      } finally {
        inFlight = false;
      }
    }, POLL_MS);
  }

  // The bar of one search only moves on: a reading taken a moment earlier
  // (the phase and its work are read one after the other) never sets it back.
  _setBar(percent) {
    this._barWidth = Math.max(this._barWidth || 0, percent);
    const bar = this.doc.getElementById('dup-progress-bar');
    if (bar) bar.style.width = this._barWidth + '%';
  }

  _updateProgress(stats) {
    const v = progressView(stats, this.doc.documentElement.lang || undefined);
    const $ = (id) => this.doc.getElementById(id);
    $('dup-progress-files').textContent = v.files;
    $('dup-progress-groups').textContent = v.groups;
    $('dup-progress-wasted').textContent = this._fmtSize(v.wastedBytes);
    // The file being read, drawn as every name is.
    $('dup-progress-file').textContent = cut(shownName(v.currentFile));
    $('dup-progress-file').title = shownName(v.currentFile);
    this._setStatus(v.statusKey);
    this._setBar(v.bar);
  }

  // Stops following, asks the search to stop, waits for it to end (at most
  // 30 s) and shows what it had found, marked as cancelled.
  async cancel() {
    if (this._cancelling) return;
    this._running = false;
    this._cancelling = true;
    this._cancelBtn.disabled = true;
    try { await invoke('cancel_dup_scan', {}); } catch { /* the search ends on its own */ }
    let page = null;
    for (let i = 0; i < CANCEL_POLL_LIMIT; i++) {
      await sleep(this.win, CANCEL_POLL_MS);
      try {
        const stats = await invoke('get_dup_stats', {});
        if (stats) this._updateProgress(stats);
        const phase = Number(stats && stats.phase) || 0;
        if (phase >= 4 || phase === 0) {
          const reply = await invoke('get_dup_result', {});
          if (reply && reply.groups) page = reply;
          break;
        }
      } catch {
        // counts as no answer; try again
      }
    }
    this._showResults(page || { groups: [], wastedBytes: 0 }, true);
    this.overlay.style.display = 'none';
    this._cancelling = false;
  }

  _showResults(page, cancelled) {
    const d = this.doc;
    const groups = Array.isArray(page && page.groups) ? page.groups : [];
    const wasted = Number(page && page.wastedBytes) || 0;
    const skipped = Number(page && page.filesSkipped) || 0;
    this._page = { groups, fetched: fetchedOf(page), offset: Number(page && page.offset) || 0, totalGroups: page && page.totalGroups, hasMore: !!(page && page.hasMore), wastedBytes: wasted, filesSkipped: skipped, removed: page && page.removed };
    this._cancelled = !!cancelled;
    this._texts = [];
    this._markers = new Map();
    this._groups = groups;
    this._previews.newDrawing();
    const list = d.getElementById('dup-groups-list');
    list.textContent = '';
    const summary = d.getElementById('dup-summary');
    const total = Math.max(groups.length, Number(page && page.totalGroups) || 0);
    const drawSummary = () => { summary.textContent = summaryText((k) => tr(k), (b) => this._fmtSize(b), total, wasted, cancelled, skipped); };
    drawSummary();
    this._texts.push(drawSummary);

    if (groups.length === 0 && this._page.hasMore) {
      // Every group shown has gone (moved) while more wait in the back end.
      list.append(this._loadMoreButton());
      this.resultsPanel.style.display = 'block';
      return;
    }
    if (groups.length === 0) {
      const empty = el(d, 'div', { class: 'dup-empty' });
      const drawEmpty = () => { empty.textContent = '✨ ' + tr(cancelled ? 'dup.cancelled' : 'dup.no_duplicates') + skippedNote((k) => tr(k), skipped); };
      drawEmpty();
      this._texts.push(drawEmpty);
      list.append(empty);
      this.resultsPanel.style.display = 'block';
      return;
    }

    const selection = new DupSelection(groups);
    this._selection = selection;
    list.append(this._actionBar(groups, selection));
    groups.forEach((group, g) => list.append(this._groupCard(group, g, selection)));
    this._refreshCount(selection);
    if (this._page.hasMore) list.append(this._loadMoreButton());
    this.resultsPanel.style.display = 'block';
  }

  _actionBar(groups, selection) {
    const d = this.doc;
    const count = el(d, 'span', { id: 'dup-selected-count', class: 'dup-selected-count' });
    const before = el(d, 'span');
    const after = el(d, 'span');
    const drawLabel = () => {
      const [a, b = ''] = tr('dup.files_selected').split('{n}');
      before.textContent = a;
      after.textContent = b;
    };
    drawLabel();
    this._texts.push(drawLabel);
    const btn = (id, key, onClick, titleKey) => {
      const b = el(d, 'button', { id, type: 'button', class: 'btn btn-sm', i18n: key, textContent: tr(key) });
      if (titleKey) { b.setAttribute('data-i18n-title', titleKey); b.title = tr(titleKey); }
      b.addEventListener('click', onClick);
      return b;
    };
    const sync = () => { this._syncBoxes(selection); this._refreshCount(selection); };
    const none = btn('dup-select-none', 'dup.select_none', () => {
      selection.selectNone();
      sync();
      for (const box of this.doc.querySelectorAll('#dup-groups-list .dup-group-check')) box.checked = false;
    });
    const all = btn('dup-select-all', 'trash.select_all', () => { selection.selectAll(); sync(); });
    const largest = btn('dup-keep-largest', 'dup.keep_largest', () => { selection.keepLargest(); sync(); }, 'dup.keep_largest_title');
    const del = el(d, 'button', { id: 'dup-delete-btn', type: 'button', class: 'btn btn-danger btn-sm' });
    const drawDel = () => { if (!del.disabled) del.textContent = '🗑 ' + tr('action.move_selected_to_trash'); };
    drawDel();
    this._texts.push(drawDel);
    del.addEventListener('click', () => this._moveSelected(groups, selection, del));
    const fill = el(d, 'div', { id: 'dup-delete-progress-fill', class: 'dup-delete-progress-fill' });
    const bar = el(d, 'div', { id: 'dup-delete-progress', class: 'dup-delete-progress' }, fill);
    bar.style.display = 'none';
    // What the selection frees: the bytes the question will name.
    const waste = el(d, 'span', { id: 'dup-selected-size', class: 'dup-reclaim' });
    return el(d, 'div', { class: 'dup-action-bar' },
      el(d, 'div', { class: 'dup-action-row' },
        el(d, 'span', { class: 'dup-selected' }, '🔍 ', before, count, after, ' · ', waste, ' ',
          el(d, 'span', { i18n: 'dup.reclaimable', textContent: tr('dup.reclaimable') })),
        el(d, 'span', { class: 'dup-actions' }, none, all, largest, del)),
      bar);
  }

  _groupCard(group, g, selection) {
    const d = this.doc;
    const files = Array.isArray(group.files) ? group.files : [];
    // Sizes in the page's language, as the summary writes them: the back
    // end's own text only when the group carries no byte count.
    const sizeText = () => sizeLabel(group.size, group.sizeHuman, (b) => this._fmtSize(b));
    const wastedText = () => sizeLabel(group.wasted, group.wastedHuman, (b) => this._fmtSize(b));
    const groupBox = el(d, 'input', { type: 'checkbox', id: 'selall-' + g, class: 'dup-group-check', checked: !group.skipped });
    const title = el(d, 'span', { class: 'dup-group-title' });
    const body = el(d, 'div', { class: 'dup-group-body' });
    let folded = null;  // null: never folded or unfolded yet
    const copies = () => tr('duplicates.copies', { n: fmtCount(group.count ?? files.length) });
    const drawTitle = () => {
      title.textContent = folded === null
        ? '📁 ' + copies() + ' · ' + tr('dup.each', { size: sizeText() })
        : (folded ? '▶' : '▼') + ' ' + copies();
    };
    const waste = el(d, 'span', { class: 'dup-group-waste' });
    const drawWaste = () => { waste.textContent = '♻ ' + tr('dup.group_reclaimable', { size: wastedText() }); };
    drawTitle();
    drawWaste();
    this._texts.push(drawTitle, drawWaste);
    const head = el(d, 'div', { class: 'dup-group-head' }, groupBox, title, waste);
    head.addEventListener('click', (e) => {
      if (e.target === groupBox) return;
      folded = !folded;
      body.style.display = folded ? 'none' : '';
      drawTitle();
    });
    groupBox.addEventListener('change', () => {
      selection.setGroup(g, groupBox.checked);
      this._syncBoxes(selection, g);
      this._refreshCount(selection);
    });

    files.forEach((path, i) => body.append(this._fileRow(String(path), g, i, selection, sizeText(), group.notes && group.notes[i])));
    const card = el(d, 'div', { class: 'dup-group-card' }, head);
    if (group.skipped) {
      // Left alone by the last move: why, until the user ticks it again.
      const note = el(d, 'div', { class: 'dup-group-note' });
      const drawNote = () => { note.textContent = '⚠ ' + tr(reasonKey(group.skipped)); };
      drawNote();
      this._texts.push(drawNote);
      card.append(note);
    }
    card.append(body);
    card.dataset.group = String(g);
    card.style.opacity = '0';
    card.style.transform = 'translateY(10px)';
    this.win.setTimeout(() => { card.style.opacity = '1'; card.style.transform = 'none'; }, 120 * g);
    return card;
  }

  // One file of a group. Its label says what a move will do with it: "Keep"
  // while unticked, 🗑 while ticked, and for a file gone or changed since the
  // search (it can no longer be moved, nor kept in the group's stead) that.
  _fileRow(path, g, i, selection, sizeText, note) {
    const d = this.doc;
    const stale = selection.isStale(g, i);
    const box = el(d, 'input', { type: 'checkbox', class: 'dup-file-check', checked: selection.has(g, i), disabled: stale });
    box.dataset.group = String(g);
    box.dataset.index = String(i);
    const marker = el(d, 'span', { class: 'dup-marker' });
    const drawMarker = () => {
      const keep = !stale && !selection.has(g, i);
      marker.classList.toggle('dup-keep', keep);
      marker.classList.toggle('dup-stale', stale);
      marker.textContent = stale ? '⚠ ' + tr('dup.file_stale') : keep ? '🔙 ' + tr('duplicates.keep') : '🗑';
    };
    drawMarker();
    this._texts.push(drawMarker);
    this._markers.set(box, drawMarker);
    const row = el(d, 'div', { class: 'dup-file-row' }, box, marker);
    let thumb = null;
    if (isImagePath(path)) {
      thumb = el(d, 'img', { class: 'dup-thumb', title: shownName(path), alt: '' });
      this._thumbTitles.set(thumb, thumb.title);
      thumb.addEventListener('click', (e) => {
        e.stopPropagation();
        openOnDesktop('open_explorer', path, this.win);
      });
      row.append(thumb);
      this._loadPreview(path, thumb);
    }
    row.append(el(d, 'span', { class: 'dup-path', title: shownName(path), textContent: shownName(path) }));
    // Why the last move left this copy where it is: the back end's own words.
    if (note && note.error) row.append(el(d, 'span', { class: 'dup-row-note', title: note.error, textContent: note.error }));
    row.append(el(d, 'span', { class: 'dup-size', textContent: sizeText }));
    box.addEventListener('change', () => {
      if (!selection.set(g, i, box.checked)) {
        box.checked = false;
        this._toast(tr('dup.keep_one'), 'info');
      }
      drawMarker();
      this._refreshCount(selection);
    });
    row.addEventListener('click', (e) => {
      if (e.target === box || e.target === thumb || box.disabled) return;
      box.checked = !box.checked;
      box.dispatchEvent(new this.win.Event('change'));
    });
    return row;
  }

  // The file boxes (of group `only`, else all) and their labels as the selection has them.
  _syncBoxes(selection, only) {
    for (const box of this.doc.querySelectorAll('#dup-groups-list .dup-file-check')) {
      const g = Number(box.dataset.group);
      if (only !== undefined && g !== only) continue;
      box.checked = selection.has(g, Number(box.dataset.index));
      const draw = this._markers.get(box);
      if (draw) draw();
    }
  }

  // The selection line: the files and bytes the question will name.
  _refreshCount(selection) {
    const count = this.doc.getElementById('dup-selected-count');
    if (count) count.textContent = fmtCount(selection.count);
    const size = this.doc.getElementById('dup-selected-size');
    if (size) size.textContent = this._fmtSize(selection.bytes(this._groups || []));
  }

  _loadMoreButton() {
    const d = this.doc;
    const btn = el(d, 'button', { type: 'button', class: 'btn dup-load-more', i18n: 'duplicates.load_more', textContent: tr('duplicates.load_more') });
    btn.addEventListener('click', () => this._loadMore(btn));
    return btn;
  }

  // The next page of groups after those the back end handed out, added to
  // the list; on failure `btn` (when there is one) offers to try again.
  async _loadMore(btn) {
    if (btn) {
      btn.disabled = true;
      btn.setAttribute('data-i18n', 'duplicates.loading');
      btn.textContent = tr('duplicates.loading');
    }
    try {
      const next = await invoke('get_dup_result', nextPageArgs(this._page, this._page.fetched));
      this._showResults(mergePages(this._page, next), this._cancelled);
      return true;
    } catch (err) {
      const retry = btn || this.doc.querySelector('#dup-groups-list .dup-load-more');
      if (retry) {
        retry.disabled = false;
        retry.setAttribute('data-i18n', 'duplicates.retry');
        retry.textContent = tr('duplicates.retry');
      }
      console.error('Failed to load duplicate result page:', err);
      return false;
    }
  }

  // Fills `img` with the thumbnail of `path`, now or when its answer comes.
  _loadPreview(path, img) {
    this._previews.show(path, img);
  }

  // Shows on `img` its picture (a data URL), or a placeholder: one that
  // says there is no preview (null: the back end refused the file, past its
  // limits or no picture), or one of its own look that says the picture
  // could not be drawn now (undefined: it is asked again). A picture drawn
  // after a placeholder takes its place and the path as its tooltip again.
  _drawPreview(img, outcome) {
    img.classList.toggle('dup-thumb-none', outcome === null);
    img.classList.toggle('dup-thumb-later', outcome === undefined);
    if (outcome) {
      img.removeAttribute('data-i18n-title');
      img.title = this._thumbTitles.get(img) ?? '';
      img.src = outcome;
      return;
    }
    const key = outcome === null ? 'dup.no_preview' : 'dup.preview_later';
    img.setAttribute('data-i18n-title', key);
    img.title = tr(key);
  }

  // The line under the summary that tells how the last moves went; none hides it.
  _setMoveResult(result) {
    this._moveResult = result;
    this._drawMoveResult();
  }

  _drawMoveResult() {
    const line = this.doc.getElementById('dup-move-result');
    if (!line) return;
    const r = this._moveResult;
    line.textContent = r ? moveResultText((k) => tr(k), r.moved, r.failed, r.skipped) : '';
    line.style.display = r ? 'block' : 'none';
    line.classList.toggle('dup-done', !!r && cleanMove(r.failed, r.skipped));
  }

  // Moves the chosen copies group by group; the back end moves a group only
  // while it is as the search found it. The moved copies then leave the list;
  // a group left alone stays with its reason, unticked. When groups left the
  // list while more wait in the back end, the next page follows at once.
  async _moveSelected(groups, selection, btn) {
    const requests = selection.requests(groups);
    const count = requests.reduce((n, r) => n + r.move.length, 0);
    if (count === 0) {
      await alertDialog(this.win, tr('dup.no_files_selected'));
      return;
    }
    const bar = this.doc.getElementById('dup-delete-progress');
    const fill = this.doc.getElementById('dup-delete-progress-fill');
    btn.disabled = true;
    const agreed = await confirmBatchMove(this.win, count, selection.bytes(groups));
    if (!agreed) {
      btn.disabled = false;
      btn.textContent = '🗑 ' + tr('action.move_selected_to_trash');
      return;
    }
    btn.textContent = tr('status.moving_to_trash');
    bar.style.display = 'block';
    const send = ({ files, stamps, move }) => invoke('move_dup_copies', { files, stamps, move });
    const outcome = await moveGroups(requests, send, (done, total) => {
      btn.textContent = tr('status.moving_progress', { done: String(done), total: String(total) });
      fill.style.width = movePercent(done, total) + '%';
    });
    bar.style.display = 'none';
    fill.style.width = '0%';
    if (outcome.moved) trashChanged(this.win);
    const before = this._page.groups.length;
    const left = withoutMoved(this._page, outcome.movedByGroup, (b) => this._fmtSize(b), outcome.notes);
    this._showResults(left, this._cancelled);
    this._setMoveResult(outcome);
    if (left.hasMore && left.groups.length < before) await this._loadMore();
  }
}

// The Tools menu's hook: what a click on #btn-duplicates does.
export function openDuplicates(win) {
  const btn = win.document.getElementById('btn-duplicates');
  if (btn) btn.click();
}
