// One scan of one path, in named steps: start() asks the back end to scan,
// follow() polls its progress every 1.5 s and draws it (the back end's
// "scan:complete" event cuts the wait short), finish() fetches the
// result and hands it to the result view, end() puts the window back and
// offers the retry or the next queued path. The path is kept with the
// session; the tree and every file action use that root, whatever the scan
// box holds later.
import { showToast, pageState } from '../lib/page-state.js';
import { invoke } from '../host/bridge.js';
import { tr, localNumber } from '../lib/tr.js';
import { smoothRate, remainingSecs, formatScanError, partialMessage, terminationOf, firstTimeoutLine, MAX_SAMPLES, DEFAULT_TIMEOUT_SECS } from './progress.js';
import { drawSpeedChart } from './speed-chart.js';
import { nextFrame, cancelFrame } from '../lib/frames.js';
import { putScanPath } from './scan-box.js';
import { askHead, askChildrenPage } from '../tree/chunk-loader.js';
import { sharedIconCache } from '../tree/icon-cache.js';
import { topFileIcon } from '../panels/top-files.js';
import { showCounters, showPercentAndEta, renderLiveTree, removeLiveTree, showErrorsLine, showErrorBadge, readVolume, appendFreeSpace } from './scan-ui.js';
import { showResult, showFallback, keepMessage } from './result-view.js';
import { launchMark, launchMarkDrawn } from '../host/launch-marks.js';

const POLL_MS = 1500;
// After "scan:complete" the back end may still be storing the result.
const COMPLETE_RETRY_MS = 20;
const MAX_FAILED_POLLS = 4;
const RESULT_ASKS = 20;
const LIVE_EVERY_MS = 400;
const LIVE_KEEP = 500;
const STATUS_ERROR_CHARS = 200;
const TOAST_ERROR_CHARS = 160;

export const toast = (win, text, kind, action) => showToast(win, text, kind, action);

// The icons the largest files' table asks for, judged as the table judges them.
function topFileIcons(result) {
  const top = result && result.stats && Array.isArray(result.stats.top_files) ? result.stats.top_files : [];
  return top.map((f) => topFileIcon(typeof f === 'string' ? f : String((f && f.path) || '')));
}

export class ScanSession {
  // `flow` is the ScanFlow (scan-flow.js): its options (flow.opts: the views
  // and controls), the scan state, sleep(ms), whether Cancel was pressed,
  // and what the session calls when it ends: setButtons, showOverlay, timedOut.
  constructor(flow, path) {
    this.flow = flow;
    this.opts = flow.opts;
    this.path = path;
    this.followLinks = false;
    this.timeout = DEFAULT_TIMEOUT_SECS;
    this.scanId = null;
    this.record = null;
    this.files = 0;
    this.dirs = 0;
    this.bytes = 0;
    this.elapsed = 0;
    this.rate = 0;
    this.samples = [];
    this.live = [];
    this.lastLive = 0;
    this.startedAt = Date.now();
    this.done = false;
    this.zeroStreak = 0;
    this.frame = null;
    this.timeoutLine = null;
    this.message = null;
    this.completed = false;
    this.wakeUp = null;
    this.resultAsked = null;
    this.headAsked = null;
    this.rootPage = null;
    this.volumeAsked = null;
    this.finalRecord = null;
    // False while the views still show the previous result: the flow leaves
    // emptying them to the landing when the end came with the start.
    this.viewsReset = true;
  }

  get state() { return this.flow.state; }

  get win() { return this.flow.win; }

  $(id) { return this.win.document.getElementById(id); }

  async start() {
    const reply = await invoke('start_scan', { path: this.path, followSymlinks: this.followLinks, timeoutSecs: this.timeout });
    if (reply && reply.error) throw new Error(reply.error);
    this.scanId = reply && reply.scan_id !== undefined && reply.scan_id !== null ? reply.scan_id : 1;
    if (this.flow.cancelled) invoke('cancel_scan', {}).catch(() => {});
    this.startedAt = Date.now();
  }

  // The scan runs: the window's state and the node store name it from here
  // (the node store once it no longer holds the previous result's nodes).
  adopt() {
    this.state.currentScanId = this.scanId;
    if (this.viewsReset) this.opts.loader.scanId = this.scanId;
  }

  // Empties the views the flow left showing the previous result.
  resetViews() {
    if (this.viewsReset) return;
    this.viewsReset = true;
    this.flow.resetViews();
    this.adopt();
  }

  // The back end said the scan is over ("scan:complete"): the wait for the
  // next poll ends now. An event of another scan is ignored.
  wake(scanId) {
    if (scanId !== undefined && scanId !== null && this.scanId !== null && Number(scanId) !== Number(this.scanId)) return;
    this.completed = true;
    if (this.wakeUp) this.wakeUp();
  }

  // The poll's pause: POLL_MS, or less once the end has been announced, and
  // none before the first asks after the announcement: a timer would let a
  // whole frame pass before they go out.
  pause() {
    if (this.completed) return this.resultAsked ? this.flow.sleep(COMPLETE_RETRY_MS) : null;
    return new Promise((resolve) => {
      let over = false;
      const done = () => { if (!over) { over = true; this.wakeUp = null; resolve(); } };
      this.wakeUp = done;
      Promise.resolve(this.flow.sleep(POLL_MS)).then(done, done);
    });
  }

  async follow() {
    let failures = 0;
    while (!this.done) {
      await this.pause();
      if (this.done) break;
      let rec;
      // Once the end is announced, the result and its first screen (the
      // root's row and its first page of children in the list's order) are
      // asked for beside the last poll.
      if (this.completed && this.scanId !== null && !this.resultAsked) {
        this.resultAsked = invoke('get_scan_result', { scanId: this.scanId }).catch(() => null);
        this.askFirstScreen();
        // And the free space of its volume, which the landing shows too.
        this.volumeAsked = readVolume(this.path).catch(() => null);
      }
      try {
        rec = await invoke('get_scan_progress', { scanId: this.scanId });
      } catch {
        if (++failures >= MAX_FAILED_POLLS) {
          invoke('cancel_scan', {}).catch(() => {});
          throw new Error('Scan progress unavailable');
        }
        continue;
      }
      if (rec && rec.error) throw new Error(rec.error);
      failures = 0;
      this.applyProgress(rec || {});
      if (rec && rec.is_running === false && rec.phase >= 3) {
        // The ended scan's record is its last word on its errors.
        this.finalRecord = rec;
        break;
      }
    }
    this.done = true;
    if (this.frame !== null) cancelFrame(this.win, this.frame);
    this.frame = null;
    const speed = this.$('progress-speed-val');
    if (speed) speed.textContent = '✓';
  }

  askFirstScreen() {
    this.headAsked = askHead(this.scanId);
    this.headAsked.catch(() => {});
    const query = this.opts.treeView.childPageQuery();
    this.rootPage = { query, asked: askChildrenPage(this.scanId, 0, query) };
    this.rootPage.asked.catch(() => {});
  }

  applyProgress(rec) {
    if (this.done) return;
    this.record = rec;
    this.files = Number(rec.files_found) || 0;
    this.dirs = Number(rec.dirs_found) || 0;
    this.bytes = Number(rec.bytes_found) || 0;
    this.elapsed = Number(rec.elapsed_secs) || 0;
    this.zeroStreak = this.files === 0 && this.dirs === 0 ? this.zeroStreak + 1 : 0;
    if (this.zeroStreak === 10) {
      const raw = this.$('progress-raw');
      if (raw) {
        raw.hidden = false;
        raw.style.display = 'block';
      }
    }
    showCounters(this.win, this.files, this.dirs, this.bytes, this.elapsed, rec);
    this.rate = smoothRate(this.rate, this.files, this.elapsed);
    if (Array.isArray(rec.live_entries)) {
      const seen = new Set(this.live);
      for (const p of rec.live_entries) if (!seen.has(p)) this.live.push(String(p));
      if (this.live.length > LIVE_KEEP) this.live.splice(0, this.live.length - LIVE_KEEP);
    }
    if (this.frame === null) this.frame = nextFrame(this.win, () => { this.frame = null; this.drawFrame(); });
    showErrorsLine(this.opts.errDisplay, rec, this.path);
    if (rec.is_running === false || rec.phase >= 3) this.done = true;
  }

  drawFrame() {
    const s = this.state;
    const o = this.opts;
    const live = o.progressOverlay && o.progressOverlay.classList.contains('active');
    if (!live || !s.isScanning || s.currentScanId !== this.scanId) return;
    if (this.elapsed > 0 && this.files > 0) {
      this.samples.push({ fps: this.files / this.elapsed, bps: this.bytes / this.elapsed });
      if (this.samples.length > MAX_SAMPLES) this.samples.shift();
      drawSpeedChart(this.$('speed-chart'), this.samples);
    }
    showPercentAndEta(this.win, this.files, this.dirs, this.elapsed, remainingSecs(this.files, this.dirs, this.elapsed, this.rate));
    o.statsPanel.updateLive(this.files, this.dirs, this.elapsed);
    const now = Date.now();
    if (this.record && Array.isArray(this.record.live_entries) && now - this.lastLive >= LIVE_EVERY_MS) {
      this.lastLive = now;
      renderLiveTree(this.win, this.live);
    }
  }

  async askResult() {
    this.timeoutLine = firstTimeoutLine(this.record && this.record.errors);
    for (let ask = 1; ask <= RESULT_ASKS; ask++) {
      let rep = ask === 1 && this.resultAsked ? await this.resultAsked : null;
      // An answer asked for before the result was stored does not count.
      if (!(rep && rep.stats)) rep = await invoke('get_scan_result', { scanId: this.scanId }).catch(() => null);
      if (rep && rep.stats) {
        // A scan found again after a reload learns its id from its result.
        if (this.scanId === null && rep.scan_id !== undefined && rep.scan_id !== null) {
          this.scanId = rep.scan_id;
          this.adopt();
        }
        return rep;
      }
      if (this.timeoutLine || (rep && rep.error === 'No scan result')) return null;
      if (ask < RESULT_ASKS) await this.flow.sleep(ask <= 5 ? 100 : 500);
    }
    return null;
  }

  async finish() {
    const s = this.state;
    const o = this.opts;
    const app = this.flow.app;
    // In the task that lands the result when its replies are in: the views
    // go from the previous result to this one without a frame in between.
    this.resetViews();
    const result = await this.askResult();
    launchMark(this.win, 'scan-result');
    const termination = terminationOf({ timeoutLine: this.timeoutLine, result, record: this.record });
    // Kept as a function too, so the status line can say it again in another language.
    this.render = termination !== 'completed' ? () => partialMessage(termination) : null;
    this.message = this.render ? this.render() : null;
    // The first rows, the scan's errors and the free space of its volume are
    // asked for side by side, and the window changes once, when all are in:
    // the result lands in one step instead of trickling in.
    const info = result && result.root_info;
    const hasTree = !!info && info.total_chunks > 0 && info.total_nodes > 0;
    let rows = null;
    if (hasTree) {
      // The tree's paths start from the folder the back end walked (the box's
      // text as the system resolved it), so an action on a row reaches the
      // entry that row shows.
      const root = typeof info.root_path === 'string' ? info.root_path : this.path;
      o.loader.prepare(info.total_nodes, info.total_chunks, this.scanId, root);
      o.treeView.expanded.add(0);
      // A result found again after a reload asks for its first screen now.
      if (!this.headAsked) this.askFirstScreen();
      o.loader.expectChildrenPage(0, this.rootPage.query, this.rootPage.asked);
      rows = o.loader.loadHead(this.headAsked).catch((e) => console.error('[Vantorel] first rows failed', e))
        .then(() => o.treeView.build())
        .catch((e) => { console.error('[Vantorel] tree rebuild failed', e); return null; });
    }
    // The largest files' icons are asked for now too; nothing waits for them.
    sharedIconCache(this.win).ask(topFileIcons(result));
    const errors = this.finalRecord ? this.finalRecord : this.readErrors();
    const [showRows, errorsRecord, volume] = await Promise.all([rows, errors, this.volumeAsked || readVolume(this.path)]);
    launchMark(this.win, 'tree-rows');
    this.flow.showOverlay(false);
    o.hideWelcome();
    if (this.message) toast(this.win, this.message, 'warning');
    if (result) showResult(this.flow, this, result, termination);
    else showFallback(this.flow, this, termination);
    if (this.message) keepMessage(this.flow, this);
    removeLiveTree(this.win);
    if (showRows) showRows();
    launchMarkDrawn(this.win, 'tree-drawn');
    if (hasTree) {
      // The rest of the first chunk, which the searches and tools read from
      // the page's copy, comes once the rows are drawn.
      const scanId = this.scanId;
      const rest = new Promise((resolve) => nextFrame(this.win, () => this.win.setTimeout(resolve, 0)))
        .then(() => (o.loader.scanId === scanId ? o.loader.loadChunk(0, null, { quiet: true }) : null))
        .catch((e) => console.error('[Vantorel] chunk 0 failed', e));
      // The Downloads suggestion is a tool of its own, optional by design: a
      // page without it (the scan flow's units) leaves the offer out. It
      // reads that chunk.
      const offer = app.offerDownloadsCleanup;
      if (offer) rest.then(offer).catch((e) => console.error('[Vantorel]', e));
    }
    this.reportErrors(errorsRecord);
    if (termination === 'timed_out' && !this.timeoutLine) this.timeoutLine = this.message;
    if (this.message) keepMessage(this.flow, this);
    appendFreeSpace(this.win, volume, this.scanId, s);
    if (o.btnExport) o.btnExport.disabled = !result;
    const badge = this.$('node-count');
    if (badge) badge.textContent = tr('tree.shown', { n: localNumber(o.treeView.visibleNodes.length) });
  }

  // The back end's last word on the scan's errors (null when it cannot be read).
  async readErrors() {
    try {
      return await invoke('get_scan_progress', { scanId: this.scanId });
    } catch (e) {
      console.warn('[Vantorel] scan errors read failed', e);
      return null;
    }
  }

  reportErrors(rec) {
    const errors = rec && Array.isArray(rec.errors) ? rec.errors.map(String) : [];
    if (!errors.length) return;
    this.timeoutLine = firstTimeoutLine(errors) || this.timeoutLine;
    const shown = formatScanError(this.timeoutLine || errors[0]);
    // Made again on a language change, like the rest of the status line.
    const prior = this.render;
    const priorText = this.message;
    const head = prior || (priorText ? () => priorText : null);
    this.render = () => (head ? head() + ' ' : '') + tr('status.scan_finished_errors') + shown.slice(0, STATUS_ERROR_CHARS);
    this.message = this.render();
    toast(this.win, tr('toast.scan_errors') + shown.slice(0, TOAST_ERROR_CHARS), 'warning');
    showErrorBadge(this.win, errors, rec.errors_summary);
  }

  // Whatever way the scan went: the window is usable again, and a timed-out
  // scan offers its retry, a finished one starts the next queued path.
  end(finished) {
    const o = this.opts;
    this.done = true;
    if (this.frame !== null) cancelFrame(this.win, this.frame);
    removeLiveTree(this.win);
    this.state.isScanning = false;
    this.flow.setButtons(false);
    this.flow.showOverlay(false);
    if (this.timeoutLine) return this.flow.timedOut(this);
    const queue = pageState(this.win).pendingScans;
    if (finished && Array.isArray(queue) && queue.length) {
      putScanPath(o.scanPath, queue.shift());
      o.btnScan.click();
    }
  }
}
