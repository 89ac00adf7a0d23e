// A path drawn in a narrow cell with its middle cut, not its end: the last
// component is what tells two paths of one prefix apart, so it stays while
// the part before it gives way to an ellipsis. Paths split on "/" only.
import { elementIn as el } from '../lib/dom.js';
import { shownName } from '../lib/path.js';

// {head, tail}: the tail is the last component with its "/", the head the
// rest; a path without an inner "/" is all tail.
export function middleParts(path) {
  const p = String(path ?? '');
  const cut = p.lastIndexOf('/', p.length - 2);
  if (cut <= 0) return { head: '', tail: p };
  return { head: p.slice(0, cut), tail: p.slice(cut) };
}

// The folder that holds `path` ("/" for a path at the root).
export function folderOf(path) {
  const p = String(path ?? '');
  const cut = p.lastIndexOf('/');
  return cut > 0 ? p.slice(0, cut) : '/';
}

// A span of class `cls mid-elide` showing `path`; the CSS lets the head
// shrink to an ellipsis before the tail.
export function pathCell(doc, cls, path) {
  const { head, tail } = middleParts(shownName(path));
  const cell = el(doc, 'span', (cls ? cls + ' ' : '') + 'mid-elide');
  if (head) cell.appendChild(el(doc, 'span', 'mid-head', head));
  cell.appendChild(el(doc, 'span', 'mid-tail', tail));
  return cell;
}
