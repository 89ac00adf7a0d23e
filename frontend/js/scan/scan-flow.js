// One scan from the scan button to an explored result. A ScanFlow, made once
// by the boot, starts each scan (start), follows it to its end (follow: a
// scan session polls and draws progress, then finishes and shows the
// result), and cancels or clears it (cancel, clear); after a reload of the
// page it shows the back end's scan again (resume). After an idle time-out
// the retry dialog offers a longer one.
import { pageState } from '../lib/page-state.js';
import { invoke } from '../host/bridge.js';
import { listen } from '../host/host.js';
import { mergeSaveArgs } from '../host/settings-store.js';
import { tr } from '../lib/tr.js';
import { setStatus } from '../ui/status-line.js';
import { nextHistory, DEFAULT_TIMEOUT_SECS } from './progress.js';
import { scanBoxPaths, putScanPath } from './scan-box.js';
import { resetProgressCard, forgetErrorsLine } from './scan-ui.js';
import { ScanSession, toast } from './scan-session.js';
import { offerLongerTimeout } from './retry-dialog.js';
import { launchMark } from '../host/launch-marks.js';

const errText = (e) => (e && e.message ? e.message : String(e));
// How long a start waits for the back end to take the path before it shows
// the progress card all the same.
const CARD_WAIT_MS = 200;
// How long a started scan may take to announce its end before the card shows
// and the views empty. A scan that ends within it goes from the previous
// result to the new one in one frame, sparing the frame of the card and the
// emptied views, which costs as much as the landing (50 to 250 ms under
// load) and holds the end's event back while it is drawn. Measured in the
// window at a load of 5 to 9: with that frame, a folder of 10,000 files
// announced its end 100 to 230 ms after start_scan's reply; without it, 0 to
// 25 ms after. 150 ms takes in folders several times that size on a busy
// machine, and holds a longer scan's card back less than the CARD_WAIT_MS
// the flow already allows a back end slow to take the path.
export const SHORT_SCAN_GRACE_MS = 150;

// The Scan button works from here on; a path handed over before now
// (publishScanPathArg) is scanned.
export function markScanReady(win, btnScan) {
  if (btnScan) btnScan.disabled = false;
  pageState(win).scanReady = true;
  win.dispatchEvent(new win.CustomEvent('scan-ready'));
  launchMark(win, 'page-boot');
}

// The one options shape the boot hands in (ScanOptions): the views
// {loader, treeView, statsPanel, diagram, topFiles}; the controls {scanPath,
// btnBrowse, btnScan, btnRescan, btnCancel, btnExport, progressOverlay,
// progressPath, chkFollow, errDisplay}; app (window.app: the scan state and
// the settings); settings (the boot's read of them, optional); hideWelcome()
// and showWelcome(); sleep(ms); overlayChanged() (optional: called before
// the card is shown or taken away). The flow, its sessions, the result view and
// the retry dialog all read it as flow.opts.
export class ScanFlow {
  constructor(opts, win) {
    this.opts = opts;
    this.win = win;
    this.app = opts.app;
    this.sleep = opts.sleep || ((ms) => new Promise((r) => win.setTimeout(r, ms)));
    this.retryTimeout = null;
    this.cancelled = false;
    this.current = null;
    this.lastComplete = null;
    this.bootSettings = null;
    // Ends the wait for a short scan's end (awaitShortEnd); null when none waits.
    this.graceOver = null;
    // Whether Export was off when the scan under way started.
    this.exportWasOff = true;
  }

  get state() { return this.app.state; }

  $(id) { return this.win.document.getElementById(id); }

  // A scan disables Scan, Rescan and Browse; a focused one would drop the
  // focus to the page, where no key acts. The focus goes to Cancel, the
  // button that acts while the scan runs, and back when it ends, unless the
  // user has taken it elsewhere meanwhile.
  setButtons(scanning) {
    const o = this.opts;
    const doc = this.win.document;
    const waiting = [o.btnScan, o.btnRescan, o.btnBrowse].filter(Boolean);
    const active = doc.activeElement;
    if (scanning && waiting.includes(active)) this.focusBack = active;
    for (const b of waiting) b.disabled = scanning;
    if (o.btnCancel) o.btnCancel.disabled = !scanning;
    if (scanning) {
      if (this.focusBack && o.btnCancel && active === this.focusBack) o.btnCancel.focus();
      return;
    }
    const back = this.focusBack;
    this.focusBack = null;
    if (back && (!active || active === doc.body || active === o.btnCancel)) back.focus();
  }

  // Every change of the card (shown for a scan that runs on, gone as the
  // result lands or a start is refused) is told first, in the same task:
  // the boot shows there a page that a folder from the command line kept
  // undrawn.
  showOverlay(on) {
    if (this.opts.overlayChanged) this.opts.overlayChanged();
    if (this.opts.progressOverlay) this.opts.progressOverlay.classList.toggle('active', on);
  }

  // The scan is on its way: the buttons wait and Cancel answers, but the
  // views keep the current result until the back end has taken the path,
  // or, for a short scan, until the new one lands. Export waits too: the
  // back end lets go of the current result when it takes the path, and an
  // export would read its chunks.
  begin() {
    const o = this.opts;
    this.state.isScanning = true;
    this.cancelled = false;
    this.setButtons(true);
    this.exportWasOff = o.btnExport ? o.btnExport.disabled : true;
    if (o.btnExport) o.btnExport.disabled = true;
  }

  // A start that never reached the back end, or that it refused, leaves the
  // current result as it was, and exportable as it was.
  putBack() {
    const o = this.opts;
    this.state.isScanning = false;
    this.setButtons(false);
    this.showOverlay(false);
    if (o.btnExport) o.btnExport.disabled = this.exportWasOff;
  }

  abandon(e) {
    this.putBack();
    toast(this.win, tr('status.error_prefix') + errText(e), 'error');
  }

  resetViews() {
    const o = this.opts;
    const s = this.state;
    s.isScanning = true;
    s.currentScanId = null;
    s.currentScanResult = null;
    s.currentStats = null;
    o.loader.prepare(0, 0, null);
    o.treeView.clear();
    o.statsPanel.render(null);
    o.diagram.setData(null);
    o.topFiles.render([], true);
    setStatus(this.win, () => tr('progress.scanning'));
    // A Cancel pressed while the back end was still taking the path stays
    // visible: the session cancels the scan as soon as it has its id.
    const status = this.$('progress-status');
    if (status) status.textContent = tr(this.cancelled ? 'status.cancelling' : 'progress.scanning');
    for (const id of ['cleanup-overlay', 'scan-error-badge']) { const e = this.$(id); if (e) e.remove(); }
    forgetErrorsLine(o.errDisplay);
    this.setButtons(true);
    if (this.cancelled && o.btnCancel) o.btnCancel.disabled = true;
    if (o.btnExport) o.btnExport.disabled = true;
  }

  async recordHistory(path) {
    try {
      const settings = await invoke('load_settings', {});
      const list = nextHistory(settings && settings.scan_history, path);
      if (list) await invoke('save_settings', mergeSaveArgs({ scan_history: list }, settings));
      // The start page's history shows the new entry at once, not after a restart.
      await this.app.renderStartHistory();
    } catch (e) {
      console.warn('[Vantorel] scan history update failed', e);
    }
  }

  // The boot's read of the settings, else the settings the page holds (the
  // last read with the saves since): a trip through the web view before
  // start_scan would cost the start a frame. Only while the page holds none
  // (a save on its way) is the stored value read.
  async readTimeout() {
    const known = this.bootSettings || this.app.heldSettings();
    if (known) return this.app.scanTimeoutSeconds(known.scan_timeout_secs ?? DEFAULT_TIMEOUT_SECS);
    return this.app.scanTimeoutSeconds(await this.app.getSetting('scan_timeout_secs', DEFAULT_TIMEOUT_SECS));
  }

  // After an idle time-out the retry dialog may start the same scan with a longer one.
  timedOut(session) {
    return offerLongerTimeout(this, session, (seconds) => {
      this.retryTimeout = seconds;
      this.opts.btnScan.click();
    });
  }

  // The Scan button: the path in the box, or the first of several.
  async start() {
    const o = this.opts;
    const { path, queue, untypable } = scanBoxPaths(o.scanPath);
    if (untypable) return toast(this.win, tr('toast.untypable_path'), 'error');
    if (!path) return toast(this.win, tr('toast.need_path'), 'error');
    const session = new ScanSession(this, path);
    this.begin();
    const engine = this.$('progress-engine');
    if (engine) engine.textContent = tr('progress.engine_text', { threads: this.win.navigator.hardwareConcurrency || 4 });
    invoke('request_permissions', { path }).catch(() => {});
    session.followLinks = !!(o.chkFollow && o.chkFollow.checked);
    const timeout = this.retryTimeout;
    this.retryTimeout = null;
    let cardShown = false;
    const showCard = () => {
      if (cardShown) return;
      cardShown = true;
      this.showOverlay(true);
      resetProgressCard(this.win, path);
    };
    try {
      session.timeout = timeout === null ? await this.readTimeout() : timeout;
      if (this.cancelled) {
        this.putBack();
        setStatus(this.win, () => tr('status.scan_cancelled', { files: '0' }));
        return;
      }
      // The progress card is drawn once the back end has taken the path,
      // in the frame that empties the views: each change over the whole
      // window costs a frame of its own (at load 50 to 250 ms), and a reply
      // reaches the page only between frames. A back end slow to take the
      // path (a folder on a dead mount) shows the card after CARD_WAIT_MS.
      const started = session.start();
      const early = this.win.setTimeout(showCard, CARD_WAIT_MS);
      try {
        await started;
      } finally {
        this.win.clearTimeout(early);
      }
    } catch (e) {
      return this.abandon(e);
    }
    launchMark(this.win, 'scan-begun');
    // The back end took the path and let go of the previous result; from
    // here Cancel reaches the scan. The paths after this one wait for its
    // end, unless a cancel came first: a cancel empties the queue, during
    // the grace below too.
    if (queue.length && !this.cancelled) pageState(this.win).pendingScans = queue;
    this.current = session;
    // When the end is announced with the start or within the grace, the
    // window goes from the previous result to the new one as it lands, one
    // round trip later, with neither the card nor empty views between.
    await this.awaitShortEnd(session);
    if (this.endedWith(session)) {
      session.viewsReset = false;
    } else {
      showCard();
      this.resetViews();
    }
    this.recordHistory(path);
    await this.follow(session);
  }

  endedWith(session) {
    return this.lastComplete !== null && Number(this.lastComplete) === Number(session.scanId);
  }

  // The wait for a short scan's end: over at its "scan:complete", at a
  // Cancel (which shows at once) or after SHORT_SCAN_GRACE_MS. The views keep
  // the previous result meanwhile; the node store still names that result,
  // so a folder opened in it asks with an id the back end now calls stale
  // and gets nothing, never rows of the new scan.
  async awaitShortEnd(session) {
    if (this.endedWith(session) || this.cancelled) return;
    const over = new Promise((resolve) => { this.graceOver = resolve; });
    try {
      await Promise.race([over, this.sleep(SHORT_SCAN_GRACE_MS)]);
    } finally {
      this.graceOver = null;
    }
  }

  // Follows a scan the back end runs to its end (or only shows its result,
  // when `poll` is false) and puts the window back.
  async follow(session, poll = true) {
    session.adopt();
    this.current = session;
    if (this.lastComplete !== null) session.wake(this.lastComplete);
    let finished = false;
    try {
      if (poll) await session.follow();
      await session.finish();
      finished = true;
    } catch (e) {
      session.resetViews();
      setStatus(this.win, () => tr('status.error_prefix') + errText(e));
    } finally {
      if (this.current === session) this.current = null;
      session.end(finished);
    }
  }

  // The page was loaded again after its process ended (the shell sets
  // window.__VANTOREL_RECOVERED__). The back end still holds the scan: a
  // running one is followed again, a finished one shown again; a toast
  // says what happened. The root is the last path the history recorded,
  // which the scan flow writes as soon as a scan starts.
  async resume() {
    const rec = await invoke('get_scan_progress', {}).catch(() => null);
    const running = !!(rec && rec.is_running === true);
    const result = running ? null : await invoke('get_scan_result', {}).catch(() => null);
    const found = running || !!(result && result.stats);
    const told = tr(found ? 'toast.page_reloaded_scan' : 'toast.page_reloaded');
    toast(this.win, told, 'warning');
    console.warn('[Vantorel] ' + told);
    if (!found || this.state.isScanning) return;
    let path = '';
    try {
      const settings = await invoke('load_settings', {});
      const list = settings && Array.isArray(settings.scan_history) ? settings.scan_history : [];
      if (typeof list[0] === 'string') path = list[0];
    } catch (e) {
      console.warn('[Vantorel] scan history read failed', e);
    }
    if (path && this.opts.scanPath) putScanPath(this.opts.scanPath, path);
    const session = new ScanSession(this, path);
    session.scanId = running ? null : result.scan_id ?? null;
    this.begin();
    if (running) {
      this.showOverlay(true);
      resetProgressCard(this.win, path);
    }
    this.resetViews();
    await this.follow(session, running);
    console.info('[Vantorel] scan shown again: ' + this.opts.treeView.visibleNodes.length + ' rows');
  }

  // The back end's end-of-scan event: the session stops waiting for its
  // next poll and reads the result at once.
  completed(event) {
    const payload = event && typeof event === 'object' && 'payload' in event ? event.payload : event;
    const id = payload && typeof payload === 'object' ? payload.scan_id : undefined;
    // The event may overtake the reply to start_scan; the session that
    // starts then checks this id.
    this.lastComplete = id === undefined || id === null ? null : id;
    if (this.current) this.current.wake(id);
    if (this.graceOver) this.graceOver();
  }

  cancel() {
    const o = this.opts;
    if (!this.state.isScanning) return;
    this.cancelled = true;
    pageState(this.win).pendingScans = [];
    const status = this.$('progress-status');
    if (status) status.textContent = tr('status.cancelling');
    if (o.btnCancel) o.btnCancel.disabled = true;
    // Before the back end has answered start_scan the session cancels itself
    // once it does; there is nothing to cancel yet.
    if (this.current) invoke('cancel_scan', {}).catch((e) => console.error('[Vantorel] cancel_scan failed', e));
    if (this.graceOver) this.graceOver();
  }

  // Clearing the scan (the Tools' clear and reset actions): every view
  // returns to its empty state and the start page shows again.
  async clear(textKey) {
    const o = this.opts;
    const s = this.state;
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
    const dup = this.$('btn-duplicates');
    if (dup) dup.style.display = 'none';
    setStatus(this.win, () => tr(textKey || 'status.clear_scan'));
    o.showWelcome();
  }

  // The buttons, the end-of-scan event and, after a reload, the scan shown again.
  wire() {
    const o = this.opts;
    try {
      Promise.resolve(listen('scan:complete', (event) => this.completed(event))).catch(() => {});
    } catch (e) {
      console.warn('[Vantorel] scan:complete subscription failed', e);
    }
    o.btnScan.addEventListener('click', () => { if (!o.btnScan.disabled) this.start(); });
    // The page starts with the Scan button off (a click before this point
    // would reach no scan flow); from here on it works, and a path handed over
    // meanwhile is scanned now.
    // A path handed over before now is scanned while the flow is wired, with
    // the time-out of the boot's settings read (opts.settings) instead of
    // another trip; later scans read the settings as they are then.
    this.bootSettings = o.settings || null;
    try {
      markScanReady(this.win, o.btnScan);
    } finally {
      this.bootSettings = null;
    }
    if (o.btnRescan) o.btnRescan.addEventListener('click', () => { if (!o.btnScan.disabled) o.btnScan.click(); });
    if (o.btnCancel) o.btnCancel.addEventListener('click', () => this.cancel());
    const overlayCancel = this.$('progress-cancel');
    if (overlayCancel && o.btnCancel) overlayCancel.addEventListener('click', () => o.btnCancel.click());
    if (o.recovered) this.resume().catch((e) => console.error('[Vantorel] resume failed', e));
  }
}

// The boot's step: the scan flow wired to the page; gives back its
// operations (clearScan is published as window.app.clearScan).
export function initScan(opts, win) {
  const flow = new ScanFlow(opts, win);
  flow.wire();
  return {
    flow,
    startScan: () => flow.start(),
    cancel: () => flow.cancel(),
    clearScan: (textKey) => flow.clear(textKey),
    resumeAfterReload: () => flow.resume(),
  };
}
