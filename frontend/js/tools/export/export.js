// Exports of the current scan: the Export dialog (CSV, JSON or an HTML
// report of the whole scan), the Tools menu's quick report and the scheduled
// report made after a scan that the page starts itself. Every file is built
// here and handed to the web view as a download; the shell saves it into the
// Downloads folder and tells the page how that went.
import { showToast, pageState } from '../../lib/page-state.js';
import { invoke } from '../../host/host.js';
import { fmtSize } from '../../lib/format.js';
import { tr } from '../../lib/tr.js';
import { handOver, installDownloadEvents, whenSaved, DownloadFailed } from '../../ui/downloads.js';
import { writeStatusLine } from '../../ui/status-line.js';
import { putScanPath } from '../../scan/scan-box.js';
import { hasScan } from '../scan-held.js';
import { holdFocus } from '../../ui/dialogs.js';
import {
  buildPieces, reportHtml, quickReportHtml, scheduledReportHtml, reportDue, exportCount, readTopN,
  FILE_NAMES, MEDIA_TYPES, QUICK_HTML_ROWS, DIALOG_HTML_ROWS,
} from './export-model.js';

export const PRESET_KEY = 'vantorel-export-preset';
export const FORMATS = ['CSV', 'JSON', 'HTML'];
const CHUNKS_IN_FLIGHT = 6;
const SLICE_MS = 30;
const FIRST_CHECK_MS = 30000;
const CHECK_EVERY_MS = 3600000;

const errText = (e) => (e && e.message !== undefined ? e.message : String(e));
const toast = (win, text, kind) => showToast(win, text, kind);

// Raised to stop an export that the user cancelled; nothing is saved and no error shown.
class Cancelled extends Error {}

function setStatusText(win, text) {
  const line = win.document.getElementById('tree-status') || win.document.querySelector('.status-bar');
  if (!line) return;
  line.removeAttribute('data-i18n');
  writeStatusLine(line, text);
}

// Lets the window take its turn between slices of work.
export function nextFrame(win) {
  return new Promise((resolve) => win.setTimeout(resolve, 0));
}

// How long the window may go without drawing while an export works, and
// how long a wait for a frame lasts at most (a window that is not shown
// draws none, and the work must go on).
const FRAME_LATE_MS = 100;
const FRAME_WAIT_MS = 50;
// A window that has drawn nothing for this long is taken as not shown.
const NO_FRAMES_MS = 1000;

// Keeps the window drawing while an export works. Replies that follow each
// other closely are handled one after the other before the window draws
// again, so the loading and the building both ask, between steps, whether a
// frame is overdue and then wait for one.
export function framePacer(win) {
  // Frames where the document has them, else the export runs unsliced (jsdom).
  const raf = typeof win.requestAnimationFrame === 'function' ? (fn) => win.requestAnimationFrame(fn) : null;
  let last = Date.now();
  // False once the window has drawn nothing for a while (it is not shown):
  // no more waits until it draws again.
  let drawing = raf !== null;
  let on = true;
  const tick = () => {
    last = Date.now();
    drawing = true;
    if (on) raf(tick);
  };
  if (raf) raf(tick);
  const frame = () => new Promise((resolve) => {
    const seen = last;
    // Settled from a task after the frame's callbacks, so the frame is
    // drawn before the work goes on.
    raf(() => win.setTimeout(() => resolve(true), 0));
    win.setTimeout(() => resolve(last !== seen), FRAME_WAIT_MS);
  });
  return {
    whenDrawn: async () => {
      if (!drawing || Date.now() - last < FRAME_LATE_MS) return;
      if (!(await frame()) && Date.now() - last >= NO_FRAMES_MS) drawing = false;
    },
    stop: () => { on = false; },
  };
}

// ---- loading the scan ---------------------------------------------------

// How long a wait for a chunk may last before the job's state is looked at
// again: a cancel or a released scan is noticed even while a reply is late.
const RECHECK_MS = 200;

const scanChanged = (win) => new Error(tr('export.scan_changed'));
const chunkFailed = (win, c, err) => new Error(tr('export.chunk_failed', { n: c + 1, err }));

// Loads the chunks the page lacks through the loader, a few at a time and
// in order, while the caller works on what has arrived: first the chunks
// that cover positions [0, count), the others only once a position outside
// them is waited for (the back end's chunk size is only known from its
// replies). Gives
//  - held(i): whether the page holds position i (or the tree removed it);
//  - waitFor(i): settles true once position i is held, false when every
//    chunk has been loaded and it still is not;
//  - check(): throws when the job was cancelled, the scan released or
//    replaced, or a chunk could not be loaded;
//  - stop(): asks for no further chunks.
export function startLoading(win, loader, count, job, pacer = null) {
  const generation = loader.allNodes;
  const total = loader.totalChunks;
  const perChunk = total > 0 ? Math.ceil(loader.totalNodes / total) : 1;
  const head = count >= loader.totalNodes ? total : Math.min(total, Math.ceil(count / perChunk));
  const queue = [];
  for (let c = 0; c < head; c++) if (!loader.loadedChunks.has(c)) queue.push(c);
  let next = 0;
  let active = 0;
  let failure = null;
  let stopped = false;
  let whole = head >= total;
  let waiters = [];
  const wake = () => {
    const list = waiters;
    waiters = [];
    for (const w of list) w();
  };
  const check = () => {
    if (job.cancelled) throw new Cancelled();
    if (loader.allNodes !== generation) throw scanChanged(win);
    if (failure) throw failure;
  };
  const canTake = () => !stopped && !failure && next < queue.length && loader.allNodes === generation && !job.cancelled;
  const worker = async () => {
    active++;
    try {
      while (canTake()) {
        const c = queue[next++];
        if (loader.loadedChunks.has(c)) continue;
        try {
          await loader.loadChunk(c);
        } catch (e) {
          failure = failure || chunkFailed(win, c, errText(e));
        }
        if (!failure && loader.allNodes === generation && !loader.loadedChunks.has(c)) failure = chunkFailed(win, c, 'invalid reply');
        wake();
        if (pacer) await pacer.whenDrawn();
        spawn();
      }
    } finally {
      active--;
      wake();
    }
  };
  // The requests in flight grow by one with each chunk stored, up to the
  // limit: replies that arrive together are handled together before the
  // window draws again, and the first ones run before the page's code is
  // warm.
  let limit = 1;
  const spawn = () => {
    while (active < limit && canTake()) worker();
    limit = Math.min(CHUNKS_IN_FLIGHT, limit + 1);
  };
  const held = (i) => loader.allNodes[i] !== undefined || loader.removed.has(i);
  const waitFor = async (i) => {
    for (;;) {
      check();
      if (held(i)) return true;
      if (next >= queue.length && active === 0) {
        if (whole || stopped) return false;
        whole = true;
        const queued = new Set(queue);
        for (let c = 0; c < total; c++) if (!loader.loadedChunks.has(c) && !queued.has(c)) queue.push(c);
        spawn();
        continue;
      }
      await new Promise((resolve) => {
        waiters.push(resolve);
        win.setTimeout(resolve, RECHECK_MS);
      });
    }
  };
  check();
  spawn();
  return { held, waitFor, check, stop: () => { stopped = true; }, perChunk };
}

// Makes the page hold every position below `count`. Throws when the scan is
// released or replaced meanwhile, when a chunk cannot be loaded, or when the
// job is cancelled.
export async function loadPositions(win, loader, count, job) {
  if (job.cancelled) throw new Cancelled();
  let gap = 0;
  while (gap < count && (loader.allNodes[gap] !== undefined || loader.removed.has(gap))) gap++;
  if (gap >= count) return;
  const loading = startLoading(win, loader, count, job);
  try {
    for (let i = gap; i < count; i++) {
      if (!loading.held(i) && !(await loading.waitFor(i))) {
        throw chunkFailed(win, Math.floor(i / loading.perChunk), 'node ' + i + ' missing');
      }
    }
    loading.check();
  } finally {
    loading.stop();
  }
}

function chartUrl(win, onFailure) {
  try {
    const canvas = win.document.querySelector('#diagram-container canvas');
    // A document without canvas pixels (jsdom) leaves the picture out.
    if (!canvas || typeof canvas.toDataURL !== 'function') return null;
    return canvas.toDataURL('image/png');
  } catch (err) {
    onFailure(err);
    return null;
  }
}


// Builds and hands over one export. `options`: {format, topN, includeSummary,
// includeChart}. Gives the name of the file handed over and `saved`, which
// settles on the shell's word about it (whenSaved).
export async function runExport(win, loader, options, job = { cancelled: false }) {
  const format = FORMATS.includes(options.format) ? options.format : 'CSV';
  const total = loader.totalNodes || loader.allNodes.length;
  const R = exportCount(total, options.topN);
  const stats = pageState(win).currentStats || {};
  const rootPath = loader.rootPath;
  const now = Date.now();
  const name = FILE_NAMES[format](now);
  let pieces;
  if (format === 'HTML') {
    await loadPositions(win, loader, Math.min(R, DIALOG_HTML_ROWS), job);
    const chart = options.includeChart ? chartUrl(win, (e) => console.debug('[Vantorel] chart snapshot failed:', e)) : null;
    pieces = [reportHtml({ nodes: loader.allNodes, rootPath, stats, count: R, includeSummary: options.includeSummary,
      includeChart: options.includeChart, chartUrl: chart })];
  } else {
    // The rows are built while the chunks they need arrive: the window's
    // thread works on one chunk while the next ones are on their way.
    const pacer = framePacer(win);
    const loading = startLoading(win, loader, R, job, pacer);
    const started = { at: Date.now() };
    try {
      pieces = await buildPieces(format, {
        nodes: loader.allNodes, rootPath, stats, count: R, exportTime: new Date(now).toISOString(),
        stop: loading.check,
        // A position, or a folder above one, that has not arrived yet. One
        // below R that never comes fails the export; a folder beyond R
        // that does not come leaves its rows out, as a gap does.
        need: async (k) => {
          if (await loading.waitFor(k)) return true;
          if (k < R) throw chunkFailed(win, Math.floor(k / loading.perChunk), 'node ' + k + ' missing');
          return false;
        },
        pause: async () => {
          if (Date.now() - started.at < SLICE_MS) return;
          await nextFrame(win);
          await pacer.whenDrawn();
          started.at = Date.now();
        },
        // Each piece becomes a Blob at once: its bytes leave the script
        // heap while the rows are made, in slices.
        wrap: (bytes) => new win.Blob([bytes]),
        copied: true,
      });
    } finally {
      loading.stop();
      pacer.stop();
    }
  }
  if (job.cancelled) throw new Cancelled();
  const saved = whenSaved(name);
  handOver(win, pieces, name, MEDIA_TYPES[format]);
  return { name, saved };
}

// ---- the Export dialog --------------------------------------------------

function storedFormat(win) {
  try {
    const v = win.localStorage.getItem(PRESET_KEY);
    return FORMATS.includes(v) ? v : 'CSV';
  } catch {
    return 'CSV';
  }
}

function el(doc, tag, props = {}, children = []) {
  const node = doc.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'style') node.style.cssText = v;
    else if (k === 'text') node.textContent = v;
    else if (k in node) node[k] = v;
    else node.setAttribute(k, v);
  }
  for (const c of children) node.appendChild(c);
  return node;
}

function buildDialog(win) {
  const doc = win.document;
  const select = el(doc, 'select', { id: 'exp-format', style: 'width:100%;margin:4px 0 10px' });
  // CSV and JSON are the formats' own names in every language.
  for (const [value, text] of [['CSV', 'CSV'], ['JSON', 'JSON'], ['HTML', tr('export.html_report')]]) {
    select.appendChild(el(doc, 'option', { value, text }));
  }
  select.value = storedFormat(win);
  const rows = el(doc, 'input', { id: 'exp-rows', type: 'number', min: '0', value: '0', style: 'width:100%;margin:4px 0 10px' });
  const box = (id, key) => el(doc, 'label', { style: 'display:block;margin:4px 0' }, [
    el(doc, 'input', { id, type: 'checkbox', checked: true }), doc.createTextNode(' ' + tr(key))]);
  const progress = el(doc, 'div', { id: 'exp-progress', className: 'export-progress', style: 'min-height:1.2em;font-size:12px;margin-top:8px', 'aria-live': 'polite' });
  const cancel = el(doc, 'button', { id: 'exp-cancel', type: 'button', className: 'btn-secondary', text: tr('btn.cancel') });
  const ok = el(doc, 'button', { id: 'exp-ok', type: 'button', className: 'btn-primary', text: tr('btn.export') });
  const card = el(doc, 'div', {
    className: 'export-card', role: 'dialog', 'aria-modal': 'true',
    style: 'max-width:360px;width:90%;padding:18px 20px;border-radius:10px;background:var(--bg-secondary,#222);color:var(--text-primary,#eee);box-shadow:0 8px 30px rgba(0,0,0,.4)',
  }, [
    el(doc, 'h3', { style: 'margin:0 0 12px', text: '📄 ' + tr('export.title') }),
    el(doc, 'label', { htmlFor: 'exp-format', text: tr('export.format') }), select,
    el(doc, 'label', { htmlFor: 'exp-rows', text: tr('export.rows') }), rows,
    box('exp-summary', 'export.include_summary'),
    box('exp-chart', 'export.include_chart'),
    el(doc, 'p', { style: 'font-size:11px;opacity:.7;margin:8px 0 0', text: tr('export.remembered') }),
    progress,
    el(doc, 'div', { style: 'display:flex;justify-content:flex-end;gap:8px;margin-top:12px' }, [cancel, ok]),
  ]);
  const backdrop = el(doc, 'div', {
    id: 'export-dialog', className: 'export-overlay',
    style: 'position:fixed;inset:0;background:rgba(0,0,0,.5);z-index:9999;display:flex;align-items:center;justify-content:center',
  }, [card]);
  return { backdrop, select, rows, progress, cancel, ok, summary: card.querySelector('#exp-summary'), chart: card.querySelector('#exp-chart') };
}

// Opens the Export dialog. Gives a promise that settles when it is closed
// (the file handed over, the export failed or cancelled).
export function openExportDialog(win, loader) {
  if (!hasScan(loader)) return Promise.resolve(sayNoScan(win));
  // The status line waits on the shell's word about the file.
  installDownloadEvents(win);
  const doc = win.document;
  const old = doc.getElementById('export-dialog');
  if (old) old.remove();
  const d = buildDialog(win);
  doc.body.appendChild(d.backdrop);
  let job = null;
  return new Promise((resolve) => {
    // A dialog like the others: the focus held in it, Escape cancels, and
    // closing gives the focus back to what opened it.
    const release = holdFocus(d.backdrop, { win, initial: d.select, onEscape: () => cancel() });
    const close = () => {
      release();
      d.backdrop.remove();
      resolve();
    };
    const cancel = () => {
      if (job) {
        job.cancelled = true;
        setStatusText(win, tr('export.cancelled'));
      }
      close();
    };
    const start = async () => {
      if (job) return;
      const format = FORMATS.includes(d.select.value) ? d.select.value : 'CSV';
      const options = { format, topN: readTopN(d.rows.value), includeSummary: d.summary.checked, includeChart: d.chart.checked };
      try { win.localStorage.setItem(PRESET_KEY, format); } catch { /* storage may be off */ }
      job = { cancelled: false };
      for (const c of [d.select, d.rows, d.summary, d.chart, d.ok]) c.disabled = true;
      const previous = loader.onProgress;
      const showLoading = (loaded, total) => {
        d.progress.textContent = tr('status.loading_chunks', { loaded, total });
      };
      loader.onProgress = (loaded, total) => {
        // The loader's own progress hook, when the boot set one.
        if (typeof previous === 'function') previous(loaded, total);
        showLoading(loaded, total);
      };
      // What is held already, before the first chunk comes.
      if (format !== 'HTML' && loader.loadedChunks.size < loader.totalChunks) showLoading(loader.loadedChunks.size, loader.totalChunks);
      try {
        const { saved } = await runExport(win, loader, options, job);
        // The dialog closes once the file is handed over; the status says
        // it was exported only when the shell has put it in place. A
        // failure has its toast from the shell's word already.
        saved.then(() => setStatusText(win, tr('status.exported', { fmt: format })), (err) => {
          if (!(err instanceof DownloadFailed)) throw err;
          console.error('Export failed:', err.message);
        });
      } catch (err) {
        if (!(err instanceof Cancelled)) {
          console.error('Export failed:', err);
          toast(win, tr('toast.export_failed', { err: errText(err) }), 'error');
        }
      } finally {
        loader.onProgress = previous;
        if (d.backdrop.isConnected) close();
      }
    };
    d.cancel.addEventListener('click', cancel);
    d.ok.addEventListener('click', start);
    d.rows.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); start(); } });
    d.backdrop.addEventListener('click', (e) => { if (e.target === d.backdrop) cancel(); });
  });
}

// ---- the quick report ---------------------------------------------------

// Without a scan nothing is saved: an empty report is no report.
function sayNoScan(win) {
  toast(win, tr('export.no_scan'), 'warning');
}

export async function exportHtmlReport(win, loader) {
  if (!hasScan(loader)) return sayNoScan(win);
  const total = loader.totalNodes || loader.allNodes.length;
  await loadPositions(win, loader, Math.min(total, QUICK_HTML_ROWS), { cancelled: false });
  const chart = chartUrl(win, (e) => console.warn('Chart export failed (tainted canvas):', e));
  const html = quickReportHtml({ nodes: loader.allNodes.slice(0, QUICK_HTML_ROWS), rootPath: loader.rootPath,
    stats: pageState(win).currentStats || {}, chartUrl: chart });
  const name = FILE_NAMES.HTML(Date.now());
  handOver(win, [html], name, MEDIA_TYPES.HTML);
  return name;
}

// ---- the scheduled report -----------------------------------------------

export function installScheduledReport(win, { now = () => Date.now() } = {}) {
  let pendingPath = null;
  const settings = () => invoke('load_settings', undefined, win);
  const check = async () => {
    let s;
    try { s = await settings(); } catch { return; }
    const schedule = s && s.report_schedule;
    if (!reportDue(schedule, now())) return;
    const btn = win.document.getElementById('btn-scan');
    if (!btn || btn.disabled) return;
    pendingPath = schedule.path;
    const box = win.document.getElementById('scan-path');
    putScanPath(box, schedule.path);
    toast(win, tr('report.scan_started'), 'info');
    btn.click();
  };
  const report = async (stats) => {
    try {
      const html = scheduledReportHtml(stats, fmtSize);
      const at = now();
      handOver(win, [html], FILE_NAMES.scheduled(at), MEDIA_TYPES.HTML, { keepLink: true });
      try {
        const s = await settings();
        const schedule = s && s.report_schedule && typeof s.report_schedule === 'object' ? { ...s.report_schedule } : {};
        schedule.last_run = at;
        await invoke('save_settings', { settings: { report_schedule: schedule } }, win);
      } catch { /* the report is due again at the next check */ }
      toast(win, tr('report.exported'), 'success');
    } catch (err) {
      toast(win, errText(err), 'error');
    }
  };
  win.addEventListener('scan-complete', (e) => {
    const detail = (e && e.detail) || {};
    if (pendingPath === null || detail.path !== pendingPath) return;
    pendingPath = null;
    report(detail.stats);
  });
  const first = win.setTimeout(() => {
    check();
    win.setInterval(check, CHECK_EVERY_MS);
  }, FIRST_CHECK_MS);
  return { check, pending: () => pendingPath, first };
}

// ---- set-up -------------------------------------------------------------

// Wires the Export button; gives back window.app's exportHtmlReport,
// openExportDialog and scheduledReport.
export function initExport(win, { btnExport, loader }) {
  installDownloadEvents(win);
  const theLoader = () => loader || pageState(win).views.loader;
  const exportHtml = () => exportHtmlReport(win, theLoader()).catch((err) => {
    console.error('Export failed:', err);
  });
  const openDialog = () => openExportDialog(win, theLoader());
  if (btnExport) btnExport.addEventListener('click', () => { if (!btnExport.disabled) openDialog(); });
  return { exportHtmlReport: exportHtml, openExportDialog: openDialog, scheduledReport: installScheduledReport(win) };
}
