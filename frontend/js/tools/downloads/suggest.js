// After a scan of the Downloads folder (the one the back end names): offers
// the installers, temporary files and unfinished downloads, numbered copies
// and old large files among the loaded nodes in an overlay,
// moves the ticked ones to the Trash and scans the folder again. Only old
// files come ticked; each folder is offered once in a session. A file is
// moved only while it is still the file offered: the list takes each shown
// file's stamp when it is made, and a file replaced or written since is
// skipped and named in the toast.
import { showToast, pageState } from '../../lib/page-state.js';
import { fmtSize } from '../../lib/format.js';
import { shownName, trimTrailingSeparators } from '../../lib/path.js';
import { setStatus } from '../../ui/status-line.js';
import {
  suggestCandidates, joinPath, MAX_SUGGESTION_ROWS, isDownloadsFolder, unfinishedNames, withStamps, countMoves, skipLines,
  anySkipped,
} from './model.js';
import { moveListed } from './move.js';
import { trashChanged } from '../../lib/trash-restore.js';
import { invoke } from '../../host/bridge.js';
import { confirmBatchMove } from '../batch.js';
// Every number this panel puts into a text is a count: written the page's way.
import { trCount as tr } from '../../lib/tr.js';
import { elementIn as make } from '../../lib/dom.js';
import { holdWhileShown } from '../../ui/dialogs.js';

export const OVERLAY_ID = 'cleanup-overlay';
const offeredRoots = new Set();  // folders already offered in this session
const REASON_GLYPHS = { duplicate: '🔁', old: '⏳', temp: '🗑️', installer: '📦' };
const REASON_KEYS = {
  duplicate: 'dlc.reason_duplicate', old: 'dlc.reason_old', temp: 'dlc.reason_temp', installer: 'dlc.reason_installer',
};

class DownloadsSuggestion {
  constructor(win, candidates, root) {
    this.win = win;
    this.doc = win.document;
    this.candidates = candidates;
    this.root = root;
  }

  show() {
    const { doc } = this;
    doc.getElementById(OVERLAY_ID)?.remove();
    const overlay = (this.overlay = make(doc, 'div', 'overlay-base cleanup-overlay'));
    overlay.id = OVERLAY_ID;
    const card = make(doc, 'div', 'overlay-card cleanup-card');
    card.setAttribute('role', 'dialog');
    card.setAttribute('aria-modal', 'true');
    card.setAttribute('aria-labelledby', 'cleanup-title');
    const head = make(doc, 'div', 'cleanup-head');
    const total = this.candidates.reduce((s, c) => s + c.size, 0);
    const title = make(doc, 'h3', 'cleanup-title', '🧹 ' + tr('dlc.suggest_title'));
    title.id = 'cleanup-title';
    head.append(title,
      make(doc, 'span', 'cleanup-summary', tr('dlc.suggest_summary', { n: this.candidates.length, size: fmtSize(total) })));
    const list = (this.list = make(doc, 'div', 'cleanup-list'));
    list.append(...this.candidates.slice(0, MAX_SUGGESTION_ROWS).map((c) => this.row(c)));
    const foot = make(doc, 'div', 'cleanup-footer');
    const selectAll = make(doc, 'button', 'btn', tr('trash.select_all'));
    selectAll.id = 'cleanup-select-all';
    const move = make(doc, 'button', 'btn btn-danger', tr('action.move_to_trash'));
    move.id = 'cleanup-move-trash';
    const close = make(doc, 'button', 'btn', tr('trash.close'));
    close.id = 'cleanup-close-btn';
    foot.append(selectAll, move, close);
    card.append(head, list, foot);
    overlay.append(card);

    selectAll.addEventListener('click', () => {
      const boxes = this.boxes();
      const tickAll = boxes.some((b) => !b.checked);
      boxes.forEach((b) => { b.checked = tickAll; });
      selectAll.textContent = tr(tickAll ? 'action.select_all' : 'action.select_none');
    });
    close.addEventListener('click', () => this.close());
    // The backdrop only hides it: the hold ends with the showing, and the
    // next offer or scan takes it away.
    overlay.addEventListener('click', (e) => { if (e.target === overlay) overlay.style.display = 'none'; });
    move.addEventListener('click', () => this.moveTicked());
    doc.body.appendChild(overlay);
    // A dialog like every other panel: the focus held inside while it
    // shows, Escape closes it, no key reaches the page behind it.
    this.release = holdWhileShown(overlay, { win: this.win, onEscape: () => this.close() });
    return overlay;
  }

  // Takes the overlay down and hands the focus back to what had it.
  close() {
    this.release?.();
    this.overlay.remove();
  }

  boxes() {
    return [...this.list.querySelectorAll('.cleanup-item input[type="checkbox"]')];
  }

  row(c) {
    const { doc } = this;
    const row = make(doc, 'div', 'cleanup-item');
    row.dataset.file = c.name;
    row.title = shownName(joinPath(this.root, c.name));
    const box = make(doc, 'input');
    box.type = 'checkbox';
    box.checked = c.old === true;
    row.append(box, make(doc, 'span', 'cleanup-glyph', REASON_GLYPHS[c.reason]),
      make(doc, 'span', 'cleanup-name', shownName(c.name)), make(doc, 'span', 'cleanup-size', fmtSize(c.size)),
      make(doc, 'span', 'cleanup-reason', tr(REASON_KEYS[c.reason])));
    row.addEventListener('click', (e) => { if (e.target !== box) box.checked = !box.checked; });
    return row;
  }

  async moveTicked() {
    const { win } = this;
    const names = [...this.list.querySelectorAll('.cleanup-item')]
      .filter((row) => row.querySelector('input').checked).map((row) => row.dataset.file);
    if (names.length === 0) return showToast(this.win, tr('toast.no_items'), 'warning');
    const wanted = new Set(names);
    const selected = this.candidates.filter((c) => wanted.has(c.name)).map((c) => ({ ...c, path: joinPath(this.root, c.name) }));
    const bytes = selected.reduce((s, c) => s + c.size, 0);
    if (!(await confirmBatchMove(win, selected.length, bytes))) return null;
    const outcomes = [];
    for (const c of selected) {
      // A file that was no longer the one the scan saw when the list was made is not tried.
      const outcome = c.stale ? { skipped: c.stale } : await moveListed(c.path, c.stamp);
      if (outcome.failed !== undefined) console.error('[Vantorel] move to trash failed', c.name, outcome.failed);
      outcomes.push(outcome);
    }
    const { moved, failed, skipped } = countMoves(selected, outcomes);
    if (moved.length) trashChanged(win);
    this.close();
    const told = [];
    if (failed) told.push(tr('dlc.moved_failed', { moved: moved.length, failed }));
    else if (moved.length || anySkipped(skipped)) told.push(tr('dlc.moved', { n: moved.length }));
    told.push(...skipLines(skipped, tr));
    if (told.length) showToast(this.win, told.join('\n'), failed || anySkipped(skipped) ? 'warning' : 'success');
    win.document.getElementById('btn-scan')?.click();
    return { moved: moved.length, failed, skipped };
  }
}

// The answer's text, or null for a failure or anything else.
const answerText = (r) => (typeof r === 'string' ? r : r && r.success !== false && typeof r.data === 'string' ? r.data : null);

async function ask(cmd) {
  try {
    return await invoke(cmd, {});
  } catch (err) {
    console.error('[Vantorel] ' + cmd + ' failed', err);
    return null;
  }
}

// The check the scan flow runs once a scan's tree is loaded. Only a scan of
// the Downloads folder that the back end names is looked at; the back end's
// clean-up list says which of its files are unfinished downloads.
export async function offerDownloadsCleanup(win) {
  const doc = win.document;
  const boxText = doc.getElementById('scan-path')?.value ?? '';
  const { views, currentStats } = pageState(win);
  const { loader } = views;
  // Paths are joined to the folder that was really scanned, not to whatever
  // the scan box holds by now.
  const root = (loader && loader.rootPath) || boxText;
  const downloadsDir = answerText(await ask('get_downloads_dir'));
  if (!isDownloadsFolder(root, downloadsDir)) return null;
  const key = trimTrailingSeparators(root);
  if (offeredRoots.has(key)) return null;
  offeredRoots.add(key);
  const unfinished = unfinishedNames(await ask('list_downloads_candidates'));
  const candidates = suggestCandidates({
    root,
    downloadsDir,
    nodes: loader ? loader.allNodes : [],
    topFiles: currentStats?.top_files,
    platform: win.navigator?.platform,
    nowSeconds: Math.floor(Date.now() / 1000),
    unfinished,
  });
  if (candidates.length === 0) {
    setStatus(win, () => tr('tools.no_cleanable'));
    return null;
  }
  // The files the list shows, as they are now: what a move is checked against.
  const shown = candidates.slice(0, MAX_SUGGESTION_ROWS);
  let stamps;
  try {
    stamps = await invoke('get_file_stamps', { paths: shown.map((c) => joinPath(root, c.name)) });
  } catch (err) {
    stamps = err;
  }
  if (!Array.isArray(stamps)) {
    console.error('[Vantorel] get_file_stamps failed', stamps);
    return null;
  }
  return new DownloadsSuggestion(win, [...withStamps(shown, stamps), ...candidates.slice(shown.length)], root).show();
}

export function installDownloadsSuggestion(win) {
  return { offerDownloadsCleanup: () => offerDownloadsCleanup(win) };
}
