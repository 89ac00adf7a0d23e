// A folder given on the command line is scanned from the window's first
// frame. The shell leaves it in window.__VANTOREL_LAUNCH__ ({path}) before
// any page script runs, marks the document element "launch-scan", and covers
// the web view with a stand-in of its own (the folder over a pulsing bar)
// until the page says it has drawn. Under the mark the page draws nothing
// (the styles hide it whole): its boot changes the document many times, and
// each change would cost a frame of the whole window that nobody sees. The
// page shows itself once, when the scan flow first has something to show:
// the progress card of a scan still running, or the scan's result, which
// then replaces the stand-in with no card between them. Here the page takes
// over: the path goes into the scan box as one exact path (scan-box.js:
// never split, trimmed or read back from the box's text), and the scan
// starts as soon as the Scan button works (publishScanPathArg).
import { shownName } from '../lib/path.js';
import { putScanPath } from '../scan/scan-box.js';
import { invoke } from '../host/host.js';

export const LAUNCH_GLOBAL = '__VANTOREL_LAUNCH__';
export const LAUNCH_CLASS = 'launch-scan';

// A page that has not shown itself this long after its script started
// shows itself anyway, with the scan's card, as it did from its first frame
// before: the scan flow shows the card or the result much sooner, unless
// the machine is slow enough to stretch the boot past this.
export const LAUNCH_REVEAL_MS = 3000;

// The path of the shell's launch note (window.__VANTOREL_LAUNCH__, read by
// main.js and publish.js), or null.
export function launchPath(note) {
  return note && typeof note.path === 'string' && note.path ? note.path : null;
}

// Run once, first thing in the application script, with the shell's launch
// note. Answers the path, or null when none was given (then the document
// mark, if any, is dropped and the page draws as it boots).
export function showLaunchScan(win, note) {
  const doc = win.document;
  const path = launchPath(note);
  if (!path) {
    doc.documentElement.classList.remove(LAUNCH_CLASS);
    return null;
  }
  const shown = doc.getElementById('progress-path');
  if (shown) shown.textContent = shownName(path);
  putScanPath(doc.getElementById('scan-path'), path);
  win.setTimeout(() => {
    if (!doc.documentElement.classList.contains(LAUNCH_CLASS)) return;
    doc.getElementById('progress-overlay')?.classList.add('active');
    revealLaunch(win);
  }, LAUNCH_REVEAL_MS);
  return path;
}

// The page shows itself (in the task that calls this, so the change it is
// making lands in the same frame), and the shell's stand-in goes once that
// frame is drawn. Nothing happens after the first time.
export function revealLaunch(win) {
  const root = win.document.documentElement;
  if (!root.classList.contains(LAUNCH_CLASS)) return;
  root.classList.remove(LAUNCH_CLASS);
  tellShellWhenDrawn(win);
}

// When the Scan button did not start a scan for the folder (the path was
// refused before any work; `state`, the page's scan state), the page shows
// itself with what the refusal left there.
export function settleLaunchPage(win, state) {
  if (!state.isScanning) revealLaunch(win);
}

// The shell covers the window with a stand-in until the page draws; once the
// page's next frame has been drawn, the stand-in would only hide it, so the
// shell is told to take it away. A task queued from the frame's callback runs
// after that frame is painted, and its message reaches the shell after the
// frame does (one channel, in order).
function tellShellWhenDrawn(win) {
  win.requestAnimationFrame(() => win.setTimeout(() => {
    invoke('plugin:window|painted', undefined, win).catch(() => {});
  }, 0));
}
