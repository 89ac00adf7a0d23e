// A folder given on the command line is scanned from the window's first
// frame. The shell leaves it in window.__VANTOREL_LAUNCH__ ({path}) before
// any page script runs and marks the document element "launch-scan", which
// the styles read to show the progress card from the first paint. Here the
// page takes over: the card becomes the scan flow's own (class "active"),
// the path goes into the scan box as one exact path (scan-box.js: never
// split, trimmed or read back from the box's text), and the scan starts as
// soon as the Scan button works (publishScanPathArg).
import { shownName } from '../lib/path.js';
import { putScanPath } from '../scan/scan-box.js';
import { invoke } from '../host/host.js';

export const LAUNCH_GLOBAL = '__VANTOREL_LAUNCH__';
export const LAUNCH_CLASS = 'launch-scan';

// The path of the shell's launch note (window.__VANTOREL_LAUNCH__, read by
// main.js and publish.js), or null.
export function launchPath(note) {
  return note && typeof note.path === 'string' && note.path ? note.path : null;
}

// Run once, first thing in the application script, with the shell's launch
// note. Answers the path, or null when none was given (the document mark is
// dropped either way).
export function showLaunchScan(win, note) {
  const doc = win.document;
  const path = launchPath(note);
  doc.documentElement.classList.remove(LAUNCH_CLASS);
  if (!path) return null;
  doc.getElementById('progress-overlay')?.classList.add('active');
  const shown = doc.getElementById('progress-path');
  if (shown) shown.textContent = shownName(path);
  putScanPath(doc.getElementById('scan-path'), path);
  return path;
}

// The launch card stays only while its scan runs (`state`, the page's scan
// state): when the Scan button did not start one (the path was refused
// before any work), it goes.
export function settleLaunchCard(win, state) {
  if (state.isScanning) return;
  win.document.getElementById('progress-overlay')?.classList.remove('active');
}

// The shell covers the window with a stand-in until the page draws; once the
// page's first frame is on screen (two frames on), the stand-in would only
// hide it, so the shell is told to take it away.
export function tellShellWhenDrawn(win, path) {
  if (!path) return;
  win.requestAnimationFrame(() => win.requestAnimationFrame(() => {
    invoke('plugin:window|painted', undefined, win).catch(() => {});
  }));
}
