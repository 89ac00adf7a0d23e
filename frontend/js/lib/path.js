// Pieces of the paths the page shows and sends.

// The last component of a path, split at either separator: the back end runs
// on a system with "/" while stored texts may carry "\".
export function baseName(path) {
  const p = String(path ?? '');
  const cut = Math.max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  return cut >= 0 ? p.slice(cut + 1) : p;
}

// The part before the last separator; the whole path when it has none.
export function parentPath(path) {
  const p = String(path ?? '');
  const cut = Math.max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  if (cut < 0) return p;
  if (cut === 0) return p.slice(0, 1);
  return p.slice(0, cut);
}

export function trimTrailingSeparators(path) {
  return String(path ?? '').replace(/[\\/]+$/, '');
}

// The lower-cased text after the last "." of a name; empty without one.
export function extensionOf(name) {
  const n = String(name ?? '');
  const dot = n.lastIndexOf('.');
  return dot >= 0 ? n.slice(dot + 1).toLowerCase() : '';
}

// A name or path as the user sees it. The back end sends each byte of a name
// that is not UTF-8 as a lone surrogate (U+DC80 + byte); such a string is
// kept as it came and sent back unchanged, and only drawn with U+FFFD in
// place of each lone surrogate. Never build a path from what this gives.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

export function displayName(text) {
  const s = String(text ?? '');
  return s.replace(LONE_SURROGATE, '\uFFFD');
}
