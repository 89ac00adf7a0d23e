// Pieces of the paths the page shows and sends. A path is the back end's
// text, kept exactly: "/" is the only separator, and every other character,
// a backslash, a blank or a letter's case, belongs to a name. Two paths are
// the same path only when their texts are equal.

// The last component of a path: the text after its last "/".
export function baseName(path) {
  const p = String(path ?? '');
  return p.slice(p.lastIndexOf('/') + 1);
}

// The part before the last "/" ("/" itself for a name at the root); the
// whole path when it has none.
export function parentPath(path) {
  const p = String(path ?? '');
  const cut = p.lastIndexOf('/');
  if (cut < 0) return p;
  if (cut === 0) return p.slice(0, 1);
  return p.slice(0, cut);
}

// Drops the "/" characters a folder's path may end in ("/" itself gives "").
export function trimTrailingSeparators(path) {
  return String(path ?? '').replace(/\/+$/, '');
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

// A name or path as the page draws it wherever it shows one (a tree row, the
// Selection card, the breadcrumb, the diagram's labels, a question, the
// status line, a toast): as displayName, and with every blank kept in
// sight, so that names differing only in blanks never read alike:
// - a name made only of blanks (" "), or one that begins or ends with a
//   blank ("a.txt "), stands in double quotes: otherwise it reads as its
//   folder, as nothing, or as another file;
// - a blank that follows a blank is drawn as a no-break space, which
//   neither a document (which folds a run of blanks into one) nor a label
//   folds away, so " " and "  " keep their widths;
// - a control character (a tab, a line break) is drawn as its picture
//   (U+2400 + code, U+2421 for DEL): a document shows it as one blank, a
//   canvas as nothing.
// Only for the eye: what is sent stays the exact path.
const BLANK = /^[\s\u200B-\u200D\u2060]$/u;
const edgeBlank = (name) => BLANK.test(name[0]) || BLANK.test(name[name.length - 1]);
const CONTROL = /[\u0000-\u001F\u007F]/g;
const controlPicture = (c) => String.fromCharCode(c === '\u007F' ? 0x2421 : 0x2400 + c.charCodeAt(0));

function shownPart(name) {
  if (!name) return name;
  const quoted = edgeBlank(name) ? '"' + name + '"' : name;
  return quoted.replace(/(?<=\s) /gu, '\u00A0').replace(CONTROL, controlPicture);
}

export function shownName(text) {
  return displayName(text).split('/').map(shownPart).join('/');
}

// Whether `path` is one of the removed paths or lies below one. Paths are
// compared as the bytes they are, split on "/" only.
export function coveredByRemoval(removedPaths, path) {
  const p = String(path ?? '');
  return removedPaths.some((top) => top !== '' && (p === top || p.startsWith(top.endsWith('/') ? top : top + '/')));
}
