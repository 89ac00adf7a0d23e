// The Tools menu: one dispatcher behind the toolbar's Tools button, its
// keyboard handling, and the actions of its entries. Panels that other
// modules own are reached through their hooks on window.app.
//
// Published (by publish.js): window.app.initTools, window.app.trapFocus.
import { confirmDialog, showToast } from '../lib/page-state.js';
import { openApfsPanel } from '../tools/trash/apfs-panel.js';
import { tr } from '../lib/tr.js';
import { invoke } from '../host/bridge.js';
import { fmtSize } from '../lib/format.js';
import { getTrashRecovery, reloadTrashRecovery } from '../tools/trash/trash-recovery.js';
import { emptyOutcome, emptiedPartlyText, sizeOf } from '../tools/trash/trash-model.js';
import { trashChanged } from '../lib/trash-restore.js';
import {
  patternRegex, findBatch, emptyFolders, nodePath, confirmedEmpty, removalSummary, removalKind,
} from './tools-search.js';
import { emptyFoldersOptions, findFilesDialog, showFindResults, showEmptyFolders, scanFirst } from './tools-dialogs.js';
import { fill, trCount } from '../lib/tr.js';
import { openOnDesktop } from '../ui/desktop-open.js';
import { resetColumnWidths } from '../ui/column-resize.js';
import { holdFocus } from '../ui/dialogs.js';
import { trashPath } from '../tools/batch.js';
import { writeStatusLine } from '../ui/status-line.js';
import { putScanPath, scanBoxPath, scanBoxUntypable } from '../scan/scan-box.js';
import { shownName } from '../lib/path.js';
import { hasScan } from '../tools/scan-held.js';
import { scanDownloads } from '../tools/downloads/scan-downloads.js';

const LABEL_RESET_MS = 3000;

// Entries the document does not carry, with the entry they follow.
const ADDED_ENTRIES = [
  { action: 'trash-recovery', after: 'scan-trash', glyph: '🗑️', key: 'trash.title' },
  { action: 'app-manager', after: 'duplicates', glyph: '📦', key: 'tools.app_manager' },
];

// Entries that open another module's panel through its operation on the app.
const HOOKS = {
  'cleanup-downloads': 'openDownloadsCleanup',
  'smart-tools': 'openSmartTools',
  'browser-tools': 'openBrowserCleaner',
  'app-manager': 'openAppManager',
  'export-html': 'exportHtmlReport',
  'ram-optimize': 'openMemoryPanel',
};

const answerPath = (r) => (typeof r === 'string' ? r : r && typeof r.data === 'string' ? r.data : null);
const failedReply = (r) => !!r && typeof r === 'object' && r.success === false;

// The page's one focus hold, published as window.app.trapFocus for the panels.
export function trapFocus(element, win) {
  return holdFocus(element, { win });
}

function addMissingEntries(doc, menu) {
  for (const e of ADDED_ENTRIES) {
    if (menu.querySelector('[data-action="' + e.action + '"]')) continue;
    const item = doc.createElement('div');
    item.className = 'tools-item';
    item.tabIndex = 0;
    item.setAttribute('role', 'menuitem');
    item.dataset.action = e.action;
    const glyph = doc.createElement('span');
    glyph.className = 'tools-glyph';
    glyph.setAttribute('aria-hidden', 'true');
    glyph.textContent = e.glyph;
    const label = doc.createElement('span');
    label.setAttribute('data-i18n', e.key);
    label.textContent = tr(e.key);
    item.append(glyph, ' ', label);
    const before = menu.querySelector('[data-action="' + e.after + '"]');
    if (before) before.after(item); else menu.appendChild(item);
  }
}

// Runs the nodes in batches between frames; the status line shows the share done.
function runFind(win, ctx, criteria) {
  const re = patternRegex(criteria.name);
  if (!re) return;
  const nodes = ctx.loader().allNodes;
  const now = Math.floor(Date.now() / 1000);
  const pathOf = ctx.pathOf;
  const found = [];
  // The engine's idle callback where it has one (WebKitGTK may not).
  const idle = (fn) => (typeof win.requestIdleCallback === 'function' ? win.requestIdleCallback(fn) : win.setTimeout(fn, 0));
  const step = (from) => {
    const batch = findBatch(nodes, from, criteria, re, now, pathOf);
    found.push(...batch.matches);
    if (batch.next < nodes.length) {
      ctx.status(fill(tr('action.searching'), { percent: batch.percent }));
      idle(() => step(batch.next));
      return;
    }
    ctx.status('');
    if (!found.length) { showToast(win, tr('tools.find_no_results'), 'info'); return; }
    found.sort((a, b) => b.size - a.size);
    showFindResults(win, found, {
      t: (k) => tr(k),
      onPick: ctx.reveal,
      onOpen: (path) => { openOnDesktop('open_explorer', path, win); },
    });
  };
  step(0);
}

async function removeEmptyFolders(win, ctx, paths, btn, close, zeroBytes) {
  if (!paths.length) { showToast(win, tr('toast.nothing_selected'), 'info'); return; }
  const label = btn.textContent;
  btn.disabled = true;
  btn.textContent = tr('status.checking');
  const question = zeroBytes ? 'tools.empty_folders_zero_confirm' : 'tools.empty_folders_delete_confirm';
  const ok = await confirmDialog(win, fill(tr(question), { n: paths.length }));
  if (ok !== true) { btn.disabled = false; btn.textContent = label; return; }
  let done = 0, failed = 0, skipped = 0;
  for (let i = 0; i < paths.length; i++) {
    btn.textContent = fill(tr('status.deleting_progress'), { n: i + 1, total: paths.length });
    try {
      const stats = await invoke('get_dir_stats', { path: paths[i] });
      const data = stats && typeof stats === 'object' && 'files' in stats ? stats : stats && stats.data;
      if (failedReply(stats) || !data || !('files' in data)) { failed++; continue; }
      if (!confirmedEmpty(data, zeroBytes)) { skipped++; continue; }
      const r = await trashPath(paths[i]);  // the one question above covers every folder
      if (failedReply(r)) failed++; else done++;
    } catch {
      failed++;
    }
  }
  close();
  if (done) trashChanged(win);
  showToast(win, removalSummary((k) => tr(k), done, failed, skipped), removalKind(done, failed));
  ctx.btnScan?.click();
}

async function emptyTrash(win, ctx, item) {
  let extra = '';
  try {
    const items = await invoke('list_trash', {});
    if (Array.isArray(items) && items.length) extra = '\n\n' + trCount('confirm.empty_trash_count', { n: items.length, size: fmtSize(sizeOf(items)) });
  } catch { /* no count line */ }
  if ((await confirmDialog(win, tr('confirm.empty_trash') + extra, { irreversible: true })) !== true) return;
  const normal = [...item.childNodes];
  item.textContent = '⏳ ' + tr('action.emptying');
  try {
    const r = await invoke('empty_trash', {});
    if (failedReply(r)) throw new Error(r.error || 'unknown error');
    ctx.status(tr('status.trash_emptied'));
    trashChanged(win);
    await reloadTrashRecovery();
    if (await scanShowsTrash(ctx)) {
      const btn = ctx.btnScan;
      if (btn && !btn.disabled) btn.click();
    }
  } catch (err) {
    const text = err && err.message ? err.message : String(err);
    // Removed in part: the toast says so in the page's language with the
    // paths left, and the Trash panel shows what is left.
    const outcome = emptyOutcome(text);
    if (outcome) trashChanged(win);
    showToast(win, outcome ? emptiedPartlyText(outcome) : fill(tr('toast.failed'), { err: text }), 'error');
    if (outcome) await getTrashRecovery(win).showEmptied(outcome);
  }
  win.setTimeout(() => item.replaceChildren(...normal), LABEL_RESET_MS);
}


// The scanned root lies in the Trash: by its name, or inside the home trash.
async function scanShowsTrash(ctx) {
  const box = scanBoxPath(ctx.scanPath).replace(/\/+$/, '');
  const lower = box.toLowerCase();
  if (lower.includes('.trash') || lower.includes('recycle')) return true;
  try {
    const files = answerPath(await invoke('get_trash_path', {}));
    if (!files) return false;
    const trash = files.replace(/\/+$/, '').replace(/\/files$/, '');
    return [files.replace(/\/+$/, ''), trash].some((root) => box === root || box.startsWith(root + '/'));
  } catch {
    return false;
  }
}

async function openCurrent(win, ctx) {
  if (scanBoxUntypable(ctx.scanPath)) { showToast(win, tr('toast.untypable_path'), 'error'); return; }
  const path = scanBoxPath(ctx.scanPath);
  if (!path) { showToast(win, tr('toast.select_folder_first'), 'info'); return; }
  let stats;
  try { stats = await invoke('get_dir_stats', { path }); } catch { stats = null; }
  const data = stats && !failedReply(stats) ? (stats.data && typeof stats.data === 'object' ? stats.data : stats) : null;
  if (!data) { ctx.btnScan?.click(); return; }
  const ok = await confirmDialog(win, tr('tools.open_current_confirm', { path: shownName(path), size: fmtSize(Number(data.total_bytes) || 0) }));
  if (ok === true) ctx.btnScan?.click();
}

// Scans the Trash's folder; a failed look-up says why nothing is scanned.
async function scanTrash(win, ctx) {
  let answer = null;
  try {
    answer = await invoke('get_trash_path', {});
  } catch (err) {
    answer = { success: false, error: err && err.message ? err.message : String(err) };
  }
  const folder = answerPath(answer);
  if (!folder) {
    if (failedReply(answer)) showToast(win, tr('status.error_prefix') + String(answer.error ?? ''), 'error');
    return;
  }
  if (!ctx.scanPath) return;
  putScanPath(ctx.scanPath, folder);
  ctx.btnScan?.click();
}

function treeSearchContext(win, ctx) {
  const { views } = ctx;
  const loader = () => views.loader;
  const pathOf = (i) => (views.treeView ? views.treeView.pathOf(i) : nodePath(loader().allNodes, i, scanBoxPath(ctx.scanPath)));
  // A picked result: the tree opens the folders down to it and selects it.
  const reveal = (i) => views.treeView.reveal(pathOf(i));
  return { ...ctx, loader, pathOf, reveal };
}

// Without a scan the searches would answer "nothing found" about nothing:
// they say a scan is needed and offer to start one.
function needsScan(win, ctx, sc, titleKey) {
  if (hasScan(sc.loader())) return false;
  scanFirst(win, { title: tr(titleKey), onScan: () => ctx.btnScan?.click() });
  return true;
}

async function findFiles(win, ctx) {
  const sc = treeSearchContext(win, ctx);
  if (needsScan(win, ctx, sc, 'find.title')) return;
  const criteria = await findFilesDialog(win);
  if (criteria) runFind(win, sc, criteria);
}

async function findEmptyFolders(win, ctx) {
  const sc = treeSearchContext(win, ctx);
  if (needsScan(win, ctx, sc, 'empty.title')) return;
  const zero = await emptyFoldersOptions(win);
  if (zero === undefined) return;
  // A folder without a path (cut off from the root) is never offered for removal.
  const folders = emptyFolders(sc.loader().allNodes, zero).map((f) => ({ ...f, path: sc.pathOf(f.index) })).filter((f) => f.path);
  if (!folders.length) { showToast(win, tr('toast.no_empty_folders'), 'info'); return; }
  showEmptyFolders(win, folders, {
    t: (k) => tr(k),
    onPick: sc.reveal,
    onDelete: (paths, btn, close) => removeEmptyFolders(win, ctx, paths, btn, close, zero),
  });
}

function runAction(win, ctx, action, item) {
  const { app } = ctx;
  if (HOOKS[action]) return app[HOOKS[action]]();
  switch (action) {
    case 'exit': return invoke('exit_app', {}).catch((e) => console.error('[Vantorel] exit_app failed:', e));
    case 'open-current': return openCurrent(win, ctx);
    case 'scan-downloads': return scanDownloads(win, ctx.scanPath, ctx.btnScan);
    case 'scan-trash': return scanTrash(win, ctx);
    case 'trash-recovery': return getTrashRecovery(win).open();
    case 'find-files': return findFiles(win, ctx);
    case 'empty-folders': return findEmptyFolders(win, ctx);
    case 'apfs-snapshots': return openApfsPanel(win);
    case 'duplicates': return app.openDuplicates();
    case 'settings': return app.openSettings();
    // The view as it first was: no scan, and the tree's columns at their first widths.
    case 'reset-view':
      resetColumnWidths(win);
      return app.clearScan('tools.reset_view');
    case 'clear-scan': return app.clearScan('status.clear_scan');
    case 'trash': return emptyTrash(win, ctx, item);
    default: return undefined;
  }
}

// An open menu lies wholly in the window: it hangs from its button's right
// edge, or from its left one when that would cross the window's left side,
// and may take all the room below it, down to the memory bar when that
// shows along the window's foot; it scrolls only when its entries need more.
export function fitMenu(win, menu) {
  menu.style.left = '';
  menu.style.right = '';
  menu.style.maxHeight = '';
  if (!menu.classList.contains('active')) return;
  const margin = 8;
  let r = menu.getBoundingClientRect();
  if (r.left < margin) {
    menu.style.right = 'auto';
    menu.style.left = '0px';
    r = menu.getBoundingClientRect();
    if (r.right > win.innerWidth - margin) menu.style.left = Math.round(margin - r.left + parseFloat(menu.style.left)) + 'px';
  }
  const bar = win.document.getElementById('ram-bar');
  const barTop = bar && bar.getClientRects().length ? bar.getBoundingClientRect().top : win.innerHeight;
  const floor = Math.min(win.innerHeight, barTop) - margin;
  menu.style.maxHeight = Math.max(120, Math.floor(floor - r.top)) + 'px';
}

function wireKeys(win, btn, menu) {
  const items = () => [...menu.querySelectorAll('.tools-item')];
  // Focus lands on the first tool, not on Exit: Enter, Enter must not quit.
  const open = () => {
    menu.classList.add('active');
    fitMenu(win, menu);
    const list = items();
    (list.find((x) => x.dataset.action !== 'exit') || list[0])?.focus();
  };
  btn.addEventListener('keydown', (e) => {
    if (['ArrowDown', 'ArrowUp', 'Enter', ' '].includes(e.key)) { e.preventDefault(); open(); }
  });
  menu.addEventListener('keydown', (e) => {
    const list = items();
    const at = list.indexOf(win.document.activeElement);
    if (e.key === 'ArrowDown') { e.preventDefault(); list[at < 0 ? 0 : Math.min(at + 1, list.length - 1)]?.focus(); }
    else if (e.key === 'ArrowUp') { e.preventDefault(); list[at < 0 ? 0 : Math.max(at - 1, 0)]?.focus(); }
    else if (e.key === 'Enter' || e.key === ' ') { if (at >= 0) { e.preventDefault(); list[at].click(); } }
  });
  // Escape closes the open menu wherever the focus is: a menu opened with
  // the mouse leaves it on the button, or on nothing.
  win.document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || !menu.classList.contains('active')) return;
    e.preventDefault();
    menu.classList.remove('active');
    btn.focus();
  });
}

// `app` holds the page's operations (the tools' openers, clearScan) and
// `views` the views the searches read: both handed in by the boot.
export function initTools(win, { scanPath, btnScan, app, views } = {}) {
  const doc = win.document;
  const btn = doc.getElementById('btn-tools');
  const menu = doc.getElementById('tools-menu');
  if (!btn || !menu || menu.dataset.toolsWired) return;
  menu.dataset.toolsWired = '1';
  addMissingEntries(doc, menu);
  const status = (text) => {
    const bar = doc.querySelector('.status-bar');
    if (!bar) return;
    bar.removeAttribute('data-i18n');
    writeStatusLine(bar, text);
  };
  const ctx = { scanPath, btnScan, app, views, status };
  btn.addEventListener('click', (e) => { e.stopPropagation(); menu.classList.toggle('active'); fitMenu(win, menu); });
  doc.addEventListener('click', () => menu.classList.remove('active'));
  menu.addEventListener('click', (e) => {
    e.stopPropagation();
    menu.classList.remove('active');
    const item = e.target.closest && e.target.closest('.tools-item');
    if (!item || !menu.contains(item)) return;
    // The closing menu hides the entry: what the action opens takes the
    // Tools button as the place to give the focus back to.
    if (menu.contains(doc.activeElement)) btn.focus();
    Promise.resolve(runAction(win, ctx, item.dataset.action, item)).catch((err) => console.error('[Vantorel] tool action failed:', err));
  });
  wireKeys(win, btn, menu);
  // A window made taller or shorter while the menu is open gives it the new room.
  win.addEventListener('resize', () => fitMenu(win, menu));
}

