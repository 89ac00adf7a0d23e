// The page's small formatting helpers and its one number formatter: every
// size, share and count the page shows is written here, in the page's
// language. No DOM work and no host, so every module and every unit test can
// import them freely; the language is read from the translation core.

// The language numbers are written in: the one the page shows, as the
// translation core hands it in (setPageLanguage), else English. Read on
// every call, so a language change re-formats whatever is drawn next.
let languageOf = null;

export function setPageLanguage(fn) {
  languageOf = fn;
}

export function pageLanguage() {
  return (languageOf && languageOf()) || 'en';
}

// One Intl formatter per language and shape; an unknown tag reads as English.
const formatters = new Map();
function numberFormat(lang, options) {
  const key = lang + '|' + JSON.stringify(options);
  let f = formatters.get(key);
  if (!f) {
    try {
      f = new Intl.NumberFormat(lang, options);
    } catch {
      f = new Intl.NumberFormat('en', options);
    }
    formatters.set(key, f);
  }
  return f;
}

// `n` with exactly `digits` decimals, rounded half up (Intl's rounding, the
// same in every view).
function fixed(n, digits, lang, grouping = false) {
  return numberFormat(lang, { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: grouping }).format(n);
}

// A plain number with `digits` decimals, as sizes write theirs.
export function fmtDecimal(n, digits, lang = pageLanguage()) {
  return fixed(Number(n) || 0, digits, lang);
}

// Every size the page shows goes through here; a size text the back end
// sends is not shown, so two views never round the same size two ways.
export function fmtSize(bytes, lang = pageLanguage()) {
  const n = Number(bytes);
  if (!(n > 0)) return fixed(0, 0, lang) + ' B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];
  const i = Math.max(0, Math.min(5, Math.floor(Math.log(n) / Math.log(1024))));
  if (i === 0) return fixed(n, 0, lang) + ' B';
  return fixed(n / Math.pow(1024, i), 2, lang) + ' ' + units[i];
}

// A share given in percent (13.7 for 13.7 %), with one decimal unless told.
export function fmtPercent(pct, lang = pageLanguage(), digits = 1) {
  const v = Number(pct) || 0;
  return numberFormat(lang, { style: 'percent', minimumFractionDigits: digits, maximumFractionDigits: digits }).format(v / 100);
}

// A count with the language's digit grouping.
export function fmtCount(n, lang = pageLanguage()) {
  return numberFormat(lang, { maximumFractionDigits: 0 }).format(Number(n) || 0);
}

export function fmtSpeed(bytesPerSecond, lang = pageLanguage()) {
  const n = Number(bytesPerSecond);
  if (!(n > 0)) return fixed(0, 0, lang) + ' B/s';
  const units = ['B/s', 'KB/s', 'MB/s', 'GB/s'];
  const i = Math.max(0, Math.min(3, Math.floor(Math.log(n) / Math.log(1024))));
  const q = n / Math.pow(1024, i);
  return fixed(q, q < 10 ? 2 : 1, lang) + ' ' + units[i];
}

// `fn` run once, `delay` ms after the last of a burst of calls, on the
// clock of window `win`.
export function debounce(win, fn, delay) {
  let timer = null;
  return function debounced(...args) {
    win.clearTimeout(timer);
    timer = win.setTimeout(() => fn.apply(this, args), delay || 150);
  };
}

export function escHtml(value) {
  return String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function canvasShadowBlur(radius) {
  return radius || 0;
}

// The scan CSV's header, shared by the whole-scan export and the selection's.
export const CSV_HEADER = 'Path,Size,File Count,Dir Count,Type\n';

// Whether a CSV field must be quoted: it holds a quote, a comma or a line break.
export const csvNeedsQuotes = (s) => /[",\r\n]/.test(s);

// A CSV field: quoted, its quotes doubled, when it needs it.
export function csvField(text) {
  const s = String(text);
  return csvNeedsQuotes(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}
