// The scan box. What a person types there is text: the Scan button takes it
// trimmed, unquoted and split at ";" (parseScanPaths). A path the page puts
// there itself (the folder given on the command line, a history entry, a
// volume, the scan to retry) is one exact path as the back end sent it. The
// box cannot carry such a path: an input drops line breaks, and a name that
// is not UTF-8 is shown with U+FFFD. So the box shows the path as drawn, the
// path itself is kept here, and it is the path scanned whenever the box
// shows what was put there: keys typed and erased again change nothing.
// Typed text that differs and still holds a drawn U+FFFD names no folder:
// that character stands for bytes nobody can type, and the folder it reads
// as is another one (or none).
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

// The exact path put there while the box shows it as it was put.
function heldPath(box) {
  const h = box ? held.get(box) : undefined;
  return h && box.value === h.shown ? h.path : null;
}

// True when the text stands for bytes that cannot be typed.
export const untypable = (text) => String(text ?? '').includes('\uFFFD');

// The paths the Scan button scans: the one exact path put there, or the
// typed text's paths; none, with `untypable`, for typed text that holds a
// drawn U+FFFD.
export function scanBoxPaths(box) {
  const exact = heldPath(box);
  if (exact !== null) return { path: exact, queue: [] };
  const text = box ? box.value : '';
  if (untypable(text)) return { path: '', queue: [], untypable: true };
  return parseScanPaths(text);
}

// The one folder the box names, for readers other than the Scan button:
// the exact path put there, else the typed text trimmed.
export function scanBoxPath(box) {
  const exact = heldPath(box);
  return exact !== null ? exact : String(box?.value ?? '').trim();
}
