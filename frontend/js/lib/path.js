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

// A text made fit for UTF-8: the back end sends each byte of a name that is
// not UTF-8 as a lone surrogate (U+DC80 + byte); such a string is kept as it
// came and sent back unchanged, and wherever it must become text of its own
// each lone surrogate is U+FFFD. This is not how a name is drawn (that is
// shownName, and shownText for a message): it is for the scan box's text
// being edited and the exports that hold names as data.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

export function wellFormed(text) {
  return String(text ?? '').replace(LONE_SURROGATE, '\uFFFD');
}

// A name or path as the page draws it, wherever it shows one: a view's
// rows, a dialog, a tooltip, a toast, a canvas label, the HTML report. So
// that no two names ever read alike:
// - each byte that is not UTF-8 is drawn as its own value in hexadecimal,
//   "‹0xE9›" (byteForm), so that "T\xE9l" and "T\xE8l" read apart, where
//   one U+FFFD for both (as wellFormed makes them) would draw them alike;
// - a name made only of blanks (" "), or one that begins or ends with a
//   blank ("a.txt "), stands in double quotes: otherwise it reads as its
//   folder, as nothing, or as another file; so does a name that begins and
//   ends with a double quote, so that '" x"' is drawn '"" x""' and never
//   passes for " x" (a drawn name in quotes at both ends is always one the
//   window quoted);
// - a blank that follows a blank is drawn as a no-break space, which
//   neither a document (which folds a run of blanks into one, nowrap or
//   not) nor a label folds away, so " " and "  " keep their widths;
// - a character that draws as a blank or as nothing gets a visible form
//   (CONTROL_FORMS): a tab "⇥", a line feed "↵", a carriage return "⇤", and
//   any other control character or line separator its code point, as
//   "‹U+001B›". Their own pictures (U+2409, U+240A, ...) are in none of the
//   fonts Debian installs by default, which would draw an empty box; these
//   forms are all in DejaVu Sans, Serif and Mono (fonts-dejavu-core, the
//   default sans-serif there), so both the document and a canvas draw them;
// - so does every blank other than U+0020 (a no-break, em or ideographic
//   space would pass for a blank) and every character that draws nothing
//   (a zero-width space or joiner, a word joiner, a soft hyphen, a
//   byte-order mark, a direction mark or override, which would also turn
//   the rest of the name around, a variation selector, a tag, a filler):
//   "a\u00A0b" is "a‹U+00A0›b". Only inside an emoji are the joiner, the
//   variation selector, the keycap and a flag's tags kept: there they draw
//   the emoji itself;
// - the characters of those forms are the window's own marks (FORM_MARKS):
//   where a name holds one ("‹", "›", "⇥", "↵", "⇤", or a U+FFFD of its own)
//   it is drawn as its code too, so a file named "a‹U+00A0›b" is
//   "a‹U+2039›U+00A0‹U+203A›b", "T‹0xE9›l" is "T‹U+2039›0xE9‹U+203A›l" and
//   "tab⇥here" is "tab‹U+21E5›here": a mark in a drawn name always means
//   what the window put there.
// Only for the eye: what is sent stays the exact path, and nothing is ever
// built from what this gives.
const BLANK = /^[\s\u200B-\u200D\u2060]$/u;
const QUOTE = '"';
const needsQuotes = (name) => BLANK.test(name[0]) || BLANK.test(name[name.length - 1])
  || (name[0] === QUOTE && name[name.length - 1] === QUOTE);
export const CONTROL_FORMS = Object.freeze({ '\t': '\u21E5', '\n': '\u21B5', '\r': '\u21E4' });
export const FORM_MARKS = '\u2039\u203A' + Object.values(CONTROL_FORMS).join('') + '\uFFFD';
const codeForm = (c) => '\u2039U+' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0') + '\u203A';
// A byte that is not UTF-8 comes as U+DC80 + byte; any other lone
// surrogate (which no name from the back end holds) is drawn as its code.
const byteForm = (c) => {
  const unit = c.charCodeAt(0);
  return unit >= 0xDC80 && unit <= 0xDCFF ? '\u20390x' + (unit - 0xDC00).toString(16).toUpperCase() + '\u203A' : codeForm(c);
};
// One pass over the name, each match drawn by the first group it fills:
// an emoji with what binds it (kept), a control character or line
// separator, a U+0020 after a blank (folded away by a document and a
// canvas: a no-break space), a blank other than U+0020, a character that
// draws nothing (U+2800 and U+3164 are blank glyphs) or one of the marks,
// and a lone surrogate (a byte that is not UTF-8: its value).
const EMOJI_PART = '\\p{Extended_Pictographic}(?:\\p{Emoji_Modifier}|[\\uFE0E\\uFE0F]|[\\u{E0020}-\\u{E007F}])*';
const DRAWN = new RegExp(
  '([0-9#*]\\uFE0F?\\u20E3|' + EMOJI_PART + '(?:\\u200D' + EMOJI_PART + ')*)'
  + '|([\\u0000-\\u001F\\u007F-\\u009F\\u2028\\u2029])'
  + '|((?<=\\s) )'
  + '|([\\p{White_Space}\\p{Default_Ignorable_Code_Point}\\u2800\\u3164' + FORM_MARKS + '])'
  + '|([\\uD800-\\uDFFF])', 'gu');

function drawnForm(match, emoji, control, doubled, unseen, stray) {
  if (emoji !== undefined) return emoji;
  if (control !== undefined) return CONTROL_FORMS[control] || codeForm(control);
  if (doubled !== undefined) return '\u00A0';
  if (stray !== undefined) return byteForm(stray);
  return unseen === ' ' ? unseen : codeForm(unseen);
}

function shownPart(name) {
  if (!name) return name;
  const quoted = needsQuotes(name) ? QUOTE + name + QUOTE : name;
  return quoted.replace(DRAWN, drawnForm);
}

export function shownName(text) {
  return String(text ?? '').split('/').map(shownPart).join('/');
}

// A text that is not a name but may quote one as the back end sent it (a
// message, an error): its names were drawn with shownName where the page
// put them, and a byte that is not UTF-8 left in it is drawn as shownName
// draws it ("‹0xE9›"), never as one U+FFFD for every byte.
export function shownText(text) {
  return String(text ?? '').replace(LONE_SURROGATE, byteForm);
}

// A label the user gave a name (a favourite's, a volume's): drawn by the
// same rule, as one name, a "/" in it being just a character.
export function shownLabel(text) {
  return shownPart(String(text ?? ''));
}

// Whether `path` is one of the removed paths or lies below one. Paths are
// compared as the bytes they are, split on "/" only.
export function coveredByRemoval(removedPaths, path) {
  const p = String(path ?? '');
  return removedPaths.some((top) => top !== '' && (p === top || p.startsWith(top.endsWith('/') ? top : top + '/')));
}
