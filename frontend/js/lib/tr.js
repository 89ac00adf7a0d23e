import { fmtCount, pageLanguage } from './format.js';

// Translated texts and numbers in the page's language: a key looked up
// through the translation core, the plural "s" and digit grouping. Nothing
// here needs a document, so layout and sort code can use it too.

// The page's translator, handed in by the translation core when the boot
// makes it (installI18n). Before that (a boot that failed early) and in
// DOM-free units a key stands for itself.
let translator = null;

export function setTranslator(fn) {
  translator = fn;
}

// The page's one lookup: the text of `key` in the page's language (English
// where that language has none, else the key itself), its "{name}"
// placeholders filled from `vars`. Every key has its English text in the
// English table, so the page never carries a second copy of a text.
export function tr(key, vars) {
  let text = translator ? translator(key) : key;
  if (typeof text !== 'string') text = key;
  return vars ? fill(text, vars) : text;
}

// `text` with each "{name}" replaced by its value in `vars`.
export function fill(text, vars) {
  if (!vars) return text;
  // One pass over the text: a value that holds "{...}" itself stays as it is.
  return String(text).replace(/\{([^{}]+)\}/g, (whole, name) => (Object.hasOwn(vars, name) ? String(vars[name]) : whole));
}

// The language the page shows, "en" before the translation core is there
// (and in DOM-free units).
export function resolvedLanguage() {
  return pageLanguage();
}

// The "{s}" of "item{s}": nothing where the language calls n singular (one
// in English, also zero in French), else "s". Tables whose plural is not an
// added "s" leave the placeholder out.
export function pluralS(n) {
  try {
    return new Intl.PluralRules(resolvedLanguage()).select(Number(n) || 0) === 'one' ? '' : 's';
  } catch {
    return Number(n) === 1 ? '' : 's';
  }
}

// A count rounded to a whole number, grouped the page's language's way.
export function groupDigits(n) {
  return fmtCount(Math.round(Number(n) || 0));
}

// A count in the page's language (the page's one number formatter).
export function localNumber(n) {
  return fmtCount(n);
}

// A text with one form per plural category of its language, "category:form"
// joined by "|" ("one:{n} file|other:{n} files"), gives the form that
// Intl.PluralRules picks for `n` in `lang` (the page's language unless
// told), else its "other" form; a text without forms is the same for every
// count.
const PLURAL_FORM = /^(zero|one|two|few|many|other):/;

export function pluralForm(text, n, lang = resolvedLanguage()) {
  const s = String(text ?? '');
  const parts = s.split('|');
  if (!parts.every((p) => PLURAL_FORM.test(p))) return s;
  const forms = new Map(parts.map((p) => { const at = p.indexOf(':'); return [p.slice(0, at), p.slice(at + 1)]; }));
  let category = 'other';
  try { category = new Intl.PluralRules(lang).select(Number(n) || 0); } catch { /* an unknown language: "other" */ }
  return forms.get(category) ?? forms.get('other') ?? forms.values().next().value;
}

// `key`'s text for the count `vars.n` (its language's plural form when the
// table gives forms), with every number in `vars` written in the page's
// language. Only for counts: a pid or a year must not be grouped.
export function trCount(key, vars) {
  const text = tr(key);
  const values = vars || {};
  const form = typeof values.n === 'number' ? pluralForm(text, values.n) : text;
  return fill(form, Object.fromEntries(Object.entries(values).map(([k, v]) => [k, typeof v === 'number' ? fmtCount(v) : v])));
}
