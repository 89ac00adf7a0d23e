// The views after a scan: filled from the back end's result, or from the
// last progress counters when there is none, and the status line that keeps
// a partial scan's message.
import { tr, groupDigits } from '../lib/tr.js';
import { setStatus } from '../ui/status-line.js';
import { clockText } from './progress.js';

const FLASH_MS = 950;

export function showResult(flow, session, result, termination) {
  const o = flow.opts;
  const s = flow.state;
  const stats = result.stats;
  stats.termination = termination;
  s.currentScanResult = result;
  s.currentStats = stats;
  const { win } = flow;
  win.dispatchEvent(new win.CustomEvent('scan-complete', { detail: { path: session.path, stats } }));
  o.statsPanel.render(stats);
  o.diagram.setData(stats);
  setStatus(win, session.render || (() => tr('status.complete', { files: groupDigits(stats.total_files), dirs: groupDigits(stats.total_dirs) })));
  o.topFiles.render(Array.isArray(stats.top_files) ? stats.top_files : [], true);
  if (!session.message && o.btnScan) {
    // A flash still running starts again; reading the layout forces it at
    // once, in the middle of the landing, so only then.
    if (o.btnScan.classList.contains('btn-success-flash')) {
      o.btnScan.classList.remove('btn-success-flash');
      void o.btnScan.offsetWidth;
    }
    o.btnScan.classList.add('btn-success-flash');
    win.setTimeout(() => o.btnScan.classList.remove('btn-success-flash'), FLASH_MS);
  }
}

export function showFallback(flow, session, termination) {
  const o = flow.opts;
  const s = flow.state;
  const stats = {
    total_files: session.files, total_dirs: session.dirs, total_size: 0, scan_time_ms: Date.now() - session.startedAt,
    top_files: [], file_type_breakdown: [], termination,
  };
  s.currentStats = stats;
  o.statsPanel.render(stats);
  o.diagram.setData(stats);
  const el = flow.win.document.getElementById('progress-elapsed-val');
  if (el) el.textContent = clockText((Date.now() - session.startedAt) / 1000);
  o.topFiles.render([], true);
}

export function keepMessage(flow, session) {
  flow.opts.treeView.scanStatus = { scanId: session.scanId, message: session.message, render: session.render };
  setStatus(flow.win, session.render || session.message);
}
