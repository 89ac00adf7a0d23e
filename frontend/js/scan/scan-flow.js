// One scan from the scan button to an explored result: starts the back end's
// scan, follows it by polling every 1.5 s, fills the views from the result,
// reports how it ended and, after an idle time-out, offers a longer retry.
// The path of each scan is kept with it; the tree and every file action use
// that root, whatever the scan box holds later.
import { invoke } from '../host/bridge.js';
import { tr, setStatus, groupDigits, localNumber, publish } from '../lib/text.js';
import {
  parseScanPaths, timeoutFromSetting, retryTimeoutSecs, smoothRate, remainingSecs, formatScanError,
  partialMessage, terminationOf, firstTimeoutLine, nextHistory, clockText, MAX_SAMPLES, DEFAULT_TIMEOUT_SECS,
} from './progress.js';
import { drawSpeedChart } from './speed-chart.js';
import {
  resetProgressCard, showCounters, showPercentAndEta, renderLiveTree, removeLiveTree, showErrorsLine,
  showErrorBadge, appendFreeSpace, forgetErrorsLine,
} from './scan-ui.js';

const POLL_MS = 1500;
const MAX_FAILED_POLLS = 4;
const RESULT_ASKS = 20;
const LIVE_EVERY_MS = 400;
const LIVE_KEEP = 500;
const FLASH_MS = 950;
const STATUS_ERROR_CHARS = 200;
const TOAST_ERROR_CHARS = 160;

const $ = (id) => document.getElementById(id);
const toast = (text, kind, action) => { if (typeof window.showToast === 'function') window.showToast(text, kind, action); };
const errText = (e) => (e && e.message ? e.message : String(e));
const frame = (fn) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(fn) : setTimeout(fn, 16));
const cancelFrame = (id) => (typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame(id) : clearTimeout(id));

export function initScan(o) {
  const app = window.app || (window.app = {});
  const st = () => app.state;
  const sleep = o.sleep || ((ms) => new Promise((r) => setTimeout(r, ms)));
  let retryTimeout = null;
  let cancelFlag = false;

  const setButtons = (scanning) => {
    for (const b of [o.btnScan, o.btnRescan, o.btnBrowse]) if (b) b.disabled = scanning;
    if (o.btnCancel) o.btnCancel.disabled = !scanning;
  };
  const overlay = (on) => { if (o.progressOverlay) o.progressOverlay.classList.toggle('active', on); };

  function resetViews() {
    const s = st();
    s.isScanning = true;
    cancelFlag = false;
    s.currentScanId = null;
    s.currentScanResult = null;
    s.currentStats = null;
    o.loader.prepare(0, 0, null);
    o.treeView.clear();
    o.statsPanel.render(null);
    o.diagram.setData(null);
    o.topFiles.render([], true);
    setStatus(() => tr('progress.scanning'));
    const status = $('progress-status');
    if (status) status.textContent = tr('progress.scanning');
    for (const id of ['cleanup-overlay', 'scan-error-badge']) { const e = $(id); if (e) e.remove(); }
    forgetErrorsLine(o.errDisplay);
    setButtons(true);
    if (o.btnExport) o.btnExport.disabled = true;
  }

  async function recordHistory(path) {
    try {
      const settings = await invoke('load_settings', {});
      const list = nextHistory(settings && settings.scan_history, path);
      if (list) await invoke('save_settings', { settings: { scan_history: list } });
    } catch (e) {
      console.warn('[Vantorel] scan history update failed', e);
    }
  }

  async function readTimeout() {
    const v = typeof app.getSetting === 'function' ? await app.getSetting('scan_timeout_secs', DEFAULT_TIMEOUT_SECS) : DEFAULT_TIMEOUT_SECS;
    return typeof app.scanTimeoutSeconds === 'function' ? app.scanTimeoutSeconds(v) : timeoutFromSetting(v);
  }

  async function startScan() {
    const { path, queue } = parseScanPaths(o.scanPath.value);
    if (!path) return toast(tr('toast.need_path'), 'error');
    const r = {
      path, follow: false, timeout: DEFAULT_TIMEOUT_SECS, scanId: null, record: null, files: 0, dirs: 0, bytes: 0,
      elapsed: 0, rate: 0, samples: [], live: [], lastLive: 0, startedAt: Date.now(), done: false, zeroStreak: 0,
      frame: null, timeoutLine: null, message: null,
    };
    resetViews();
    if (queue.length) window.__pendingScans = queue;
    recordHistory(path);
    const engine = $('progress-engine');
    if (engine) engine.textContent = tr('progress.engine_text', { threads: window.navigator.hardwareConcurrency || 4 });
    invoke('request_permissions', { path }).catch(() => {});
    r.follow = !!(o.chkFollow && o.chkFollow.checked);
    let timeout = retryTimeout;
    retryTimeout = null;
    overlay(true);
    resetProgressCard(path);
    let finished = false;
    try {
      r.timeout = timeout === null ? await readTimeout() : timeout;
      if (cancelFlag) {
        setStatus(() => tr('status.scan_cancelled', { files: '0' }));
        return;
      }
      const reply = await invoke('start_scan', { path, followSymlinks: r.follow, timeoutSecs: r.timeout });
      if (reply && reply.error) throw new Error(reply.error);
      r.scanId = reply && reply.scan_id !== undefined && reply.scan_id !== null ? reply.scan_id : 1;
      st().currentScanId = r.scanId;
      o.loader.scanId = r.scanId;
      if (cancelFlag) invoke('cancel_scan', {}).catch(() => {});
      r.startedAt = Date.now();
      await follow(r);
      await finish(r);
      finished = true;
    } catch (e) {
      setStatus(() => tr('status.error_prefix') + errText(e));
    } finally {
      commonEnd(r, finished);
    }
  }

  async function follow(r) {
    let failures = 0;
    while (!r.done) {
      await sleep(POLL_MS);
      if (r.done) break;
      let rec;
      try {
        rec = await invoke('get_scan_progress', { scanId: r.scanId });
      } catch {
        if (++failures >= MAX_FAILED_POLLS) {
          invoke('cancel_scan', {}).catch(() => {});
          throw new Error('Scan progress unavailable');
        }
        continue;
      }
      if (rec && rec.error) throw new Error(rec.error);
      failures = 0;
      applyProgress(r, rec || {});
      if (rec && rec.is_running === false && rec.phase >= 3) break;
    }
    r.done = true;
    if (r.frame !== null) cancelFrame(r.frame);
    r.frame = null;
    const speed = $('progress-speed-val');
    if (speed) speed.textContent = '✓';
  }

  function applyProgress(r, rec) {
    if (r.done) return;
    r.record = rec;
    r.files = Number(rec.files_found) || 0;
    r.dirs = Number(rec.dirs_found) || 0;
    r.bytes = Number(rec.bytes_found) || 0;
    r.elapsed = Number(rec.elapsed_secs) || 0;
    r.zeroStreak = r.files === 0 && r.dirs === 0 ? r.zeroStreak + 1 : 0;
    if (r.zeroStreak === 10) {
      const raw = $('progress-raw');
      if (raw) {
        raw.hidden = false;
        raw.style.display = 'block';
      }
    }
    showCounters(r.files, r.dirs, r.bytes, r.elapsed, rec);
    r.rate = smoothRate(r.rate, r.files, r.elapsed);
    if (Array.isArray(rec.live_entries)) {
      const seen = new Set(r.live);
      for (const p of rec.live_entries) if (!seen.has(p)) r.live.push(String(p));
      if (r.live.length > LIVE_KEEP) r.live.splice(0, r.live.length - LIVE_KEEP);
    }
    if (r.frame === null) r.frame = frame(() => { r.frame = null; drawFrame(r); });
    showErrorsLine(o.errDisplay, rec, r.path);
    if (rec.is_running === false || rec.phase >= 3) r.done = true;
  }

  function drawFrame(r) {
    const s = st();
    const live = o.progressOverlay && o.progressOverlay.classList.contains('active');
    if (!live || !s.isScanning || s.currentScanId !== r.scanId) return;
    if (r.elapsed > 0 && r.files > 0) {
      r.samples.push({ fps: r.files / r.elapsed, bps: r.bytes / r.elapsed });
      if (r.samples.length > MAX_SAMPLES) r.samples.shift();
      drawSpeedChart($('speed-chart'), r.samples);
    }
    showPercentAndEta(r.files, r.dirs, r.elapsed, remainingSecs(r.files, r.dirs, r.elapsed, r.rate));
    o.statsPanel.updateLive(r.files, r.dirs, r.elapsed);
    const now = Date.now();
    if (r.record && Array.isArray(r.record.live_entries) && now - r.lastLive >= LIVE_EVERY_MS) {
      r.lastLive = now;
      renderLiveTree(r.live);
    }
  }

  async function askResult(r) {
    r.timeoutLine = firstTimeoutLine(r.record && r.record.errors);
    for (let ask = 1; ask <= RESULT_ASKS; ask++) {
      const rep = await invoke('get_scan_result', { scanId: r.scanId }).catch(() => null);
      if (rep && rep.stats) return rep;
      if (r.timeoutLine || (rep && rep.error === 'No scan result')) return null;
      if (ask < RESULT_ASKS) await sleep(ask <= 5 ? 100 : 500);
    }
    return null;
  }

  async function finish(r) {
    const s = st();
    const result = await askResult(r);
    overlay(false);
    if (typeof o.hideWelcome === 'function') o.hideWelcome();
    const termination = terminationOf({ timeoutLine: r.timeoutLine, result, record: r.record });
    // Kept as a function too, so the status line can say it again in another language.
    r.render = termination !== 'completed' ? () => partialMessage(termination) : null;
    r.message = r.render ? r.render() : null;
    // The first chunk is asked for before the result views are drawn, so the
    // back end writes it while the page lays them out.
    const info = result && result.root_info;
    const hasTree = !!info && info.total_chunks > 0 && info.total_nodes > 0;
    let firstChunk = null;
    if (hasTree) {
      o.loader.prepare(info.total_nodes, info.total_chunks, r.scanId, r.path);
      firstChunk = o.loader.loadChunk(0).catch((e) => console.error('[Vantorel] chunk 0 failed', e));
    }
    if (r.message) toast(r.message, 'warning');
    if (result) showResult(r, result, termination);
    else showFallback(r, termination);
    if (r.message) keepMessage(r);
    removeLiveTree();
    if (hasTree) {
      await firstChunk;
      o.treeView.expanded.add(0);
      await o.treeView.rebuild().catch((e) => console.error('[Vantorel] tree rebuild failed', e));
      const offer = app.offerDownloadsCleanup || window.offerDownloadsCleanup;
      if (typeof offer === 'function') Promise.resolve().then(offer).catch((e) => console.error('[Vantorel]', e));
    }
    await reportErrors(r);
    if (termination === 'timed_out' && !r.timeoutLine) r.timeoutLine = r.message;
    if (r.message) keepMessage(r);
    appendFreeSpace(r.path, r.scanId, s);
    if (o.btnExport) o.btnExport.disabled = !result;
    const badge = $('node-count');
    if (badge) badge.textContent = tr('tree.shown', { n: localNumber(o.treeView.visibleNodes.length) });
  }

  function showResult(r, result, termination) {
    const s = st();
    const stats = result.stats;
    stats.termination = termination;
    s.currentScanResult = result;
    s.currentStats = stats;
    window.dispatchEvent(new CustomEvent('scan-complete', { detail: { path: r.path, stats } }));
    o.statsPanel.render(stats);
    o.diagram.setData(stats);
    setStatus(r.render || (() => tr('status.complete', { files: groupDigits(stats.total_files), dirs: groupDigits(stats.total_dirs) })));
    o.topFiles.render(Array.isArray(stats.top_files) ? stats.top_files : [], true);
    if (!r.message && o.btnScan) {
      o.btnScan.classList.remove('btn-success-flash');
      void o.btnScan.offsetWidth;
      o.btnScan.classList.add('btn-success-flash');
      setTimeout(() => o.btnScan.classList.remove('btn-success-flash'), FLASH_MS);
    }
  }

  function showFallback(r, termination) {
    const stats = {
      total_files: r.files, total_dirs: r.dirs, total_size: 0, scan_time_ms: Date.now() - r.startedAt,
      top_files: [], file_type_breakdown: [], termination,
    };
    st().currentStats = stats;
    o.statsPanel.render(stats);
    o.diagram.setData(stats);
    const el = $('progress-elapsed-val');
    if (el) el.textContent = clockText((Date.now() - r.startedAt) / 1000);
    o.topFiles.render([], true);
  }

  function keepMessage(r) {
    o.treeView.scanStatus = { scanId: r.scanId, message: r.message, render: r.render };
    setStatus(r.render || r.message);
  }

  async function reportErrors(r) {
    let rec;
    try {
      rec = await invoke('get_scan_progress', { scanId: r.scanId });
    } catch (e) {
      return console.warn('[Vantorel] scan errors read failed', e);
    }
    const errors = rec && Array.isArray(rec.errors) ? rec.errors.map(String) : [];
    if (!errors.length) return;
    r.timeoutLine = firstTimeoutLine(errors) || r.timeoutLine;
    const shown = formatScanError(r.timeoutLine || errors[0]);
    r.message = (r.message ? r.message + ' ' : '') + tr('status.scan_finished_errors') + shown.slice(0, STATUS_ERROR_CHARS);
    toast(tr('toast.scan_errors') + shown.slice(0, TOAST_ERROR_CHARS), 'warning');
    showErrorBadge(errors, rec.errors_summary);
  }

  function commonEnd(r, finished) {
    r.done = true;
    if (r.frame !== null) cancelFrame(r.frame);
    removeLiveTree();
    st().isScanning = false;
    setButtons(false);
    overlay(false);
    if (r.timeoutLine) return timeoutDialog(r);
    const queue = window.__pendingScans;
    if (finished && Array.isArray(queue) && queue.length) {
      o.scanPath.value = queue.shift();
      o.btnScan.click();
    }
  }

  async function timeoutDialog(r) {
    const s = st();
    const statsThen = s.currentStats;
    const offered = retryTimeoutSecs(r.timeout);
    if (typeof window.yesNoDialog !== 'function') return;
    const yes = await window.yesNoDialog(tr('scan.timeout_help') + '\n\n' + formatScanError(r.timeoutLine),
      tr('scan.retry_timeout', { seconds: offered }), tr('action.close'));
    if (s.isScanning || s.currentScanId !== r.scanId || s.currentStats !== statsThen) return;
    if (!yes) {
      window.__pendingScans = [];
      return;
    }
    o.scanPath.value = r.path;
    if (o.chkFollow) o.chkFollow.checked = r.follow;
    retryTimeout = offered;
    o.btnScan.click();
  }

  function cancel() {
    const s = st();
    if (!s.isScanning) return;
    cancelFlag = true;
    window.__pendingScans = [];
    const status = $('progress-status');
    if (status) status.textContent = tr('status.cancelling');
    if (o.btnCancel) o.btnCancel.disabled = true;
    if (s.currentScanId !== null && s.currentScanId !== undefined) {
      invoke('cancel_scan', {}).catch((e) => console.error('[Vantorel] cancel_scan failed', e));
    }
  }

  // Clearing the scan (the Tools' clear and reset actions): every view
  // returns to its empty state and the start page shows again.
  async function clearScan(textKey) {
    const s = st();
    if (s.isScanning) {
      invoke('cancel_scan', {}).catch(() => {});
      s.isScanning = false;
    }
    s.currentStats = null;
    s.currentScanResult = null;
    await o.loader.release();
    o.treeView.clear();
    await o.treeView.rebuild();
    o.statsPanel.clear();
    o.diagram.setData(null);
    o.topFiles.render([], true);
    if (o.btnExport) o.btnExport.disabled = true;
    const dup = $('btn-duplicates');
    if (dup) dup.style.display = 'none';
    setStatus(() => tr(textKey || 'status.clear_scan'));
    if (typeof o.showWelcome === 'function') o.showWelcome();
  }

  o.btnScan.addEventListener('click', () => { if (!o.btnScan.disabled) startScan(); });
  if (o.btnRescan) o.btnRescan.addEventListener('click', () => { if (!o.btnScan.disabled) o.btnScan.click(); });
  if (o.btnCancel) o.btnCancel.addEventListener('click', cancel);
  const overlayCancel = $('progress-cancel');
  if (overlayCancel && o.btnCancel) overlayCancel.addEventListener('click', () => o.btnCancel.click());
  app.clearScan = clearScan;
  return { startScan, cancel, clearScan };
}

if (typeof window !== 'undefined') {
  window.app = window.app || {};
  window.app.initScan = initScan;
}
publish('initScan', initScan);
