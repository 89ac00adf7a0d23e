// The scan box. What a person types there is text: the Scan button takes it
// trimmed, unquoted and split at ";" (parseScanPaths). A path the page puts
// there itself (the folder given on the command line, a history entry, a
// volume, the scan to retry) is one exact path as the back end sent it. The
// box cannot carry such a path: an input drops line breaks, and a name that
// is not UTF-8 is shown with U+FFFD. So the box shows the path as drawn, the
// path itself is kept here, and it is the path scanned for as long as the
// box still shows what was put there; once the user edits the box, the
// typed text counts again.
import { displayName } from '../lib/path.js';
import { parseScanPaths } from './progress.js';

const held = new WeakMap();

// Every writer of a path into the scan box goes through here.
export function putScanPath(box, path) {
  if (!box) return;
  const exact = String(path ?? '');
  box.value = displayName(exact);
  held.set(box, { path: exact, shown: box.value });
}

function heldPath(box) {
  const h = box ? held.get(box) : undefined;
  if (h && box.value === h.shown) return h.path;
  if (h) held.delete(box);
  return null;
}

// The paths the Scan button scans: the one exact path put there, or the
// typed text's paths.
export function scanBoxPaths(box) {
  const exact = heldPath(box);
  if (exact !== null) return { path: exact, queue: [] };
  return parseScanPaths(box ? box.value : '');
}

// The one folder the box names, for readers other than the Scan button:
// the exact path put there, else the typed text trimmed.
export function scanBoxPath(box) {
  const exact = heldPath(box);
  return exact !== null ? exact : String(box?.value ?? '').trim();
}
