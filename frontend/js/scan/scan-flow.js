// One scan from the scan button to an explored result: the flow resets the
// views and runs a scan session (scan-session.js: start, follow, finish),
// whose results the result view shows; after an idle time-out the retry
// dialog offers a longer one. Cancel and clear act on the current scan.
import { pageState } from '../app/page-state.js';
import { invoke } from '../host/bridge.js';
import { listen } from '../host/host.js';
import { tr } from '../lib/tr.js';
import { setStatus } from '../ui/status-line.js';
import { parseScanPaths, timeoutFromSetting, nextHistory, DEFAULT_TIMEOUT_SECS } from './progress.js';
import { resetProgressCard, forgetErrorsLine } from './scan-ui.js';
import { ScanSession, toast } from './scan-session.js';
import { offerLongerTimeout } from './retry-dialog.js';

const $ = (id) => document.getElementById(id);
const errText = (e) => (e && e.message ? e.message : String(e));

// The Scan button works from here on; a path handed over before now
// (publishScanPathArg) is scanned.
export function markScanReady(win, btnScan) {
  if (btnScan) btnScan.disabled = false;
  pageState(win).scanReady = true;
  win.dispatchEvent(new win.CustomEvent('scan-ready'));
}

export function initScan(o) {
  const app = window.app;
  const st = () => app.state;
  const sleep = o.sleep || ((ms) => new Promise((r) => setTimeout(r, ms)));
  let retryTimeout = null;
  let cancelFlag = false;

  const setButtons = (scanning) => {
    for (const b of [o.btnScan, o.btnRescan, o.btnBrowse]) if (b) b.disabled = scanning;
    if (o.btnCancel) o.btnCancel.disabled = !scanning;
  };
  const overlay = (on) => { if (o.progressOverlay) o.progressOverlay.classList.toggle('active', on); };

  // The scan is on its way: the buttons wait and Cancel answers, but the
  // views keep the current result until the back end has taken the path.
  function beginStarting() {
    st().isScanning = true;
    cancelFlag = false;
    setButtons(true);
  }

  // A start the back end refused leaves the current result as it was.
  function abandonStart(e) {
    st().isScanning = false;
    setButtons(false);
    overlay(false);
    toast(tr('status.error_prefix') + errText(e), 'error');
  }

  function resetViews() {
    const s = st();
    s.isScanning = true;
    s.currentScanId = null;
    s.currentScanResult = null;
    s.currentStats = null;
    o.loader.prepare(0, 0, null);
    o.treeView.clear();
    o.statsPanel.render(null);
    o.diagram.setData(null);
    o.topFiles.render([], true);
    setStatus(() => tr('progress.scanning'));
    // A Cancel pressed while the back end was still taking the path stays
    // visible: the session cancels the scan as soon as it has its id.
    const status = $('progress-status');
    if (status) status.textContent = tr(cancelFlag ? 'status.cancelling' : 'progress.scanning');
    for (const id of ['cleanup-overlay', 'scan-error-badge']) { const e = $(id); if (e) e.remove(); }
    forgetErrorsLine(o.errDisplay);
    setButtons(true);
    if (cancelFlag && o.btnCancel) o.btnCancel.disabled = true;
    if (o.btnExport) o.btnExport.disabled = true;
  }

  async function recordHistory(path) {
    try {
      const settings = await invoke('load_settings', {});
      const list = nextHistory(settings && settings.scan_history, path);
      if (list) await invoke('save_settings', { settings: { scan_history: list } });
      // The start page's history shows the new entry at once, not after a restart.
      if (typeof app.renderStartHistory === 'function') await app.renderStartHistory();
    } catch (e) {
      console.warn('[Vantorel] scan history update failed', e);
    }
  }

  async function readTimeout() {
    const v = typeof app.getSetting === 'function' ? await app.getSetting('scan_timeout_secs', DEFAULT_TIMEOUT_SECS) : DEFAULT_TIMEOUT_SECS;
    return typeof app.scanTimeoutSeconds === 'function' ? app.scanTimeoutSeconds(v) : timeoutFromSetting(v);
  }

  const flow = {
    views: o, app, sleep, setButtons, overlay,
    isCancelled: () => cancelFlag,
    onTimedOut: (session) => offerLongerTimeout(o, st(), session, (seconds) => {
      retryTimeout = seconds;
      o.btnScan.click();
    }),
  };

  let current = null;
  let lastComplete = null;

  async function startScan() {
    const { path, queue } = parseScanPaths(o.scanPath.value);
    if (!path) return toast(tr('toast.need_path'), 'error');
    const session = new ScanSession(flow, path);
    beginStarting();
    const engine = $('progress-engine');
    if (engine) engine.textContent = tr('progress.engine_text', { threads: window.navigator.hardwareConcurrency || 4 });
    invoke('request_permissions', { path }).catch(() => {});
    session.followLinks = !!(o.chkFollow && o.chkFollow.checked);
    let timeout = retryTimeout;
    retryTimeout = null;
    overlay(true);
    resetProgressCard(path);
    try {
      session.timeout = timeout === null ? await readTimeout() : timeout;
      if (cancelFlag) {
        st().isScanning = false;
        setButtons(false);
        overlay(false);
        setStatus(() => tr('status.scan_cancelled', { files: '0' }));
        return;
      }
      await session.start();
    } catch (e) {
      return abandonStart(e);
    }
    // The back end took the path and let go of the previous result.
    resetViews();
    if (queue.length) pageState(window).pendingScans = queue;
    recordHistory(path);
    await run(session);
  }

  // Follows a scan the back end runs to its end and shows its result.
  async function run(session, follow = true) {
    session.adopt();
    current = session;
    if (lastComplete !== null) session.wake(lastComplete);
    let finished = false;
    try {
      if (follow) await session.follow();
      await session.finish();
      finished = true;
    } catch (e) {
      setStatus(() => tr('status.error_prefix') + errText(e));
    } finally {
      if (current === session) current = null;
      session.end(finished);
    }
  }

  // The page was loaded again after its process ended (the shell sets
  // window.__VANTOREL_RECOVERED__). The back end still holds the scan: a
  // running one is followed again, a finished one shown again; a toast
  // says what happened. The root is the last path the history recorded,
  // which the scan flow writes as soon as a scan starts.
  async function resumeAfterReload() {
    const rec = await invoke('get_scan_progress', {}).catch(() => null);
    const running = !!(rec && rec.is_running === true);
    const result = running ? null : await invoke('get_scan_result', {}).catch(() => null);
    const found = running || !!(result && result.stats);
    const told = tr(found ? 'toast.page_reloaded_scan' : 'toast.page_reloaded');
    toast(told, 'warning');
    console.warn('[Vantorel] ' + told);
    if (!found || st().isScanning) return;
    let path = '';
    try {
      const settings = await invoke('load_settings', {});
      const list = settings && Array.isArray(settings.scan_history) ? settings.scan_history : [];
      if (typeof list[0] === 'string') path = list[0];
    } catch (e) {
      console.warn('[Vantorel] scan history read failed', e);
    }
    if (path && o.scanPath) o.scanPath.value = path;
    const session = new ScanSession(flow, path);
    session.scanId = running ? null : result.scan_id ?? null;
    beginStarting();
    if (running) {
      overlay(true);
      resetProgressCard(path);
    }
    resetViews();
    await run(session, running);
    console.info('[Vantorel] scan shown again: ' + o.treeView.visibleNodes.length + ' rows');
  }

  // The back end's end-of-scan event: the session stops waiting for its
  // next poll and reads the result at once.
  const onComplete = (event) => {
    const payload = event && typeof event === 'object' && 'payload' in event ? event.payload : event;
    const id = payload && typeof payload === 'object' ? payload.scan_id : undefined;
    // The event may overtake the reply to start_scan; the session that
    // starts then checks this id.
    lastComplete = id === undefined || id === null ? null : id;
    if (current) current.wake(id);
  };
  try {
    const r = listen('scan:complete', onComplete);
    if (r && typeof r.catch === 'function') r.catch(() => {});
  } catch (e) {
    console.warn('[Vantorel] scan:complete subscription failed', e);
  }

  function cancel() {
    const s = st();
    if (!s.isScanning) return;
    cancelFlag = true;
    pageState(window).pendingScans = [];
    const status = $('progress-status');
    if (status) status.textContent = tr('status.cancelling');
    if (o.btnCancel) o.btnCancel.disabled = true;
    // Before the back end has answered start_scan the session cancels itself
    // once it does; there is nothing to cancel yet.
    if (current) invoke('cancel_scan', {}).catch((e) => console.error('[Vantorel] cancel_scan failed', e));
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
  // The page starts with the Scan button off (a click before this point
  // would reach no scan flow); from here on it works, and a path handed over
  // meanwhile is scanned now.
  markScanReady(window, o.btnScan);
  if (o.btnRescan) o.btnRescan.addEventListener('click', () => { if (!o.btnScan.disabled) o.btnScan.click(); });
  if (o.btnCancel) o.btnCancel.addEventListener('click', cancel);
  const overlayCancel = $('progress-cancel');
  if (overlayCancel && o.btnCancel) overlayCancel.addEventListener('click', () => o.btnCancel.click());
  if (window.__VANTOREL_RECOVERED__) resumeAfterReload().catch((e) => console.error('[Vantorel] resume failed', e));
  return { startScan, cancel, clearScan, resumeAfterReload };
}
