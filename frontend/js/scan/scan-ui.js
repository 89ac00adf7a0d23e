// What the scan flow shows besides the views: the progress card's fields,
// the live list of entries, the errors line and badge with its modal, and
// the free space of the scanned volume. Every back-end text goes in as text.
import { invoke } from '../host/bridge.js';
import { fmtSize } from '../lib/format.js';
import { tr, groupDigits } from '../lib/tr.js';
import { elementIn as el } from '../lib/dom.js';
import { shownName, shownText } from '../lib/path.js';
import { appendStatus } from '../ui/status-line.js';
import { showPanel } from '../ui/dialogs.js';
import {
  clockText, speedText, percentDone, etaText, formatScanError, errorSummaryParts, badgeText,
  volumeFor, freeSpaceText, progressFolder,
} from './progress.js';

const LIVE_ROWS = 500;
const ERRORS_SHOWN = 200;
const ERROR_LINE_CHARS = 80;

// Each function draws in the document of the window `win` it is handed.
const byId = (win, id) => win.document.getElementById(id);
// The card's fields show paths as drawn: "‹0xE9›" for a stray byte of a name.
const textSetter = (win) => (id, text) => {
  const e = byId(win, id);
  if (e) e.textContent = shownText(text);
};

export function resetProgressCard(win, path) {
  const setText = textSetter(win);
  setText('progress-status', tr('progress.scanning'));
  setText('progress-path', tr('progress.scanning_path', { path: shownName(path) }));
  setText('progress-files', '0');
  setText('progress-dirs', '0');
  setText('progress-speed-val', '');
  setText('progress-elapsed-val', '0s');
  setText('progress-eta-val', '—');
  setText('progress-dir', '');
}

export function showCounters(win, files, dirs, bytes, elapsed, record) {
  const setText = textSetter(win);
  const raw = byId(win, 'progress-raw');
  if (raw) raw.textContent = ('raw: ' + JSON.stringify(record)).slice(0, 150);
  setText('progress-files', groupDigits(files));
  setText('progress-dirs', groupDigits(dirs));
  setText('progress-elapsed-val', clockText(elapsed));
  const speed = speedText(bytes, elapsed, files);
  const val = byId(win, 'progress-speed-val');
  if (val) {
    val.textContent = speed.text;
    val.style.color = speed.colour;
  }
  if (record.current_dir) setText('progress-dir', progressFolder(record.current_dir));
}

export function showPercentAndEta(win, files, dirs, elapsed, eta) {
  const setText = textSetter(win);
  const p = percentDone(files, dirs, elapsed);
  const bar = byId(win, 'progress-pct-bar');
  if (bar) bar.style.width = p + '%';
  setText('progress-pct-text', Math.round(p) + '%');
  if (eta !== null) setText('progress-eta-val', etaText(eta));
}

export function renderLiveTree(win, entries) {
  const doc = win.document;
  const scroll = doc.getElementById('tree-scroll');
  if (!scroll) return;
  let live = doc.getElementById('live-tree');
  if (!live) {
    live = el(doc, 'div', 'live-tree');
    live.id = 'live-tree';
    scroll.appendChild(live);
  }
  const shown = entries.slice(-LIVE_ROWS).reverse();
  const rows = [el(doc, 'div', 'live-tree-head', '⏳ ' + tr('progress.live_scan', { count: entries.length }))];
  for (const path of shown) rows.push(el(doc, 'div', 'live-tree-row', '📄 ' + shownName(path)));
  live.replaceChildren(...rows);
}

export function removeLiveTree(win) {
  const live = byId(win, 'live-tree');
  if (live) live.remove();
}

const retryButtons = new WeakMap();

function makeRetryButton(doc) {
  const btn = el(doc, 'button', 'retry-admin-btn', tr('error.run_admin'));
  btn.type = 'button';
  btn.addEventListener('click', async () => {
    btn.disabled = true;
    btn.textContent = tr('error.restarting');
    try {
      const reply = await invoke('restart_as_admin', { deviceId: '' });
      if (reply && reply.success === false) btn.textContent = tr('toast.failed', { err: reply.error || '' });
    } catch (e) {
      btn.textContent = tr('toast.failed', { err: e && e.message ? e.message : String(e) });
    }
  }, { once: true });
  return btn;
}

// Drops the remembered button so the next scan gets a fresh one.
export function forgetErrorsLine(box) {
  if (box) {
    retryButtons.delete(box);
    box.replaceChildren();
    box.style.display = 'none';
  }
}

// The errors line of the progress card. The elevation button cannot elevate
// in this build; it shows the back end's answer instead of pretending.
export function showErrorsLine(box, record, path) {
  if (!box) return;
  const count = Number(record.error_count) || 0;
  if (count <= 0) {
    box.style.display = 'none';
    return;
  }
  const parts = errorSummaryParts(record.errors_summary);
  const detail = parts.length ? parts.join(' ') : formatScanError(record.last_error).slice(0, ERROR_LINE_CHARS);
  // The line is redrawn at every poll; its button is made and wired once per
  // scan so a pressed button stays pressed.
  // Held with its scan's path as it came: a name that is not UTF-8 cannot be
  // percent-encoded, and the line is for that one scan.
  let held = retryButtons.get(box);
  if (!held || held.path !== path) {
    held = { btn: makeRetryButton(box.ownerDocument), path };
    retryButtons.set(box, held);
  }
  const btn = held.btn;
  const doc = box.ownerDocument;
  box.replaceChildren('🔒 ', el(doc, 'b', null, String(count)), ' ' + shownText(detail) + ' · ',
    el(doc, 'small', 'scan-errors-note', tr('error.some_folders_skipped')), btn);
  box.style.display = 'block';
}

// The badge outlives its scan, so its counted text is drawn again when the
// language changes; its title goes with the core's re-labelling.
const badgeWindows = new WeakSet();
const badgeCounts = new WeakMap();

function redrawBadgeOnLocale(win) {
  if (badgeWindows.has(win)) return;
  badgeWindows.add(win);
  win.addEventListener('locale-changed', () => {
    const badge = byId(win, 'scan-error-badge');
    if (badge && badgeCounts.has(badge)) badge.textContent = badgeText(...badgeCounts.get(badge));
  });
}

export function showErrorBadge(win, errors, summary) {
  const doc = win.document;
  const old = doc.getElementById('scan-error-badge');
  if (old) old.remove();
  const header = doc.querySelector('#tree-panel .panel-header');
  if (!header) return;
  const badge = el(doc, 'button', 'scan-error-badge', badgeText(errors.length, summary));
  badgeCounts.set(badge, [errors.length, summary]);
  redrawBadgeOnLocale(win);
  badge.id = 'scan-error-badge';
  badge.type = 'button';
  badge.title = tr('progress.view_errors');
  badge.setAttribute('data-i18n-title', 'progress.view_errors');
  badge.addEventListener('click', () => openErrorsModal(win, errors));
  header.appendChild(badge);
}

// A dialog like the others (showPanel): the focus held in it, Escape, its ✕
// and a click on the backdrop close it and give the focus back to the badge.
function openErrorsModal(win, errors) {
  const doc = win.document;
  const backdrop = el(doc, 'div', 'scan-errors-modal');
  const card = el(doc, 'div', 'scan-errors-card');
  const title = '⚠ ' + tr('progress.scan_errors', { count: errors.length });
  card.setAttribute('role', 'dialog');
  card.setAttribute('aria-modal', 'true');
  card.setAttribute('aria-label', title);
  const head = el(doc, 'div', 'scan-errors-head', title);
  const close = el(doc, 'button', 'sb-close', '✕');
  close.type = 'button';
  close.setAttribute('aria-label', tr('dialog.close'));
  close.setAttribute('data-i18n-aria-label', 'dialog.close');
  head.appendChild(close);
  const body = el(doc, 'div', 'scan-errors-body');
  for (const e of errors.slice(0, ERRORS_SHOWN)) body.appendChild(el(doc, 'div', 'scan-errors-row', shownText(formatScanError(e))));
  if (errors.length > ERRORS_SHOWN) {
    body.appendChild(el(doc, 'div', 'scan-errors-more', '+' + (errors.length - ERRORS_SHOWN) + ' ' + tr('error.more')));
  }
  card.append(head, body);
  backdrop.appendChild(card);
  const takeDown = showPanel(win, backdrop, () => takeDown());
  close.addEventListener('click', () => takeDown());
  backdrop.addEventListener('click', (e) => { if (e.target === backdrop) takeDown(); });
}

// The volume that holds `path`, asked for while the result is fetched, or
// null when the back end does not tell its free space.
export async function readVolume(path) {
  let reply;
  try {
    reply = await invoke('list_drives');
  } catch {
    return null;
  }
  const rows = Array.isArray(reply) ? reply : reply && reply.data;
  const row = volumeFor(path, rows);
  return freeSpaceText(row, fmtSize) ? row : null;
}

// The status line of a shown result ends with the free space of its volume.
export function appendFreeSpace(win, volume, scanId, state) {
  if (!volume || state.currentScanId !== scanId || !state.currentStats) return;
  appendStatus(win, () => freeSpaceText(volume, fmtSize));
}
