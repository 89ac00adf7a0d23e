// The page's small formatting helpers. Plain functions: no DOM, no host, no
// state, so every module and every unit test can import them freely.

export function fmtSize(bytes) {
  const n = Number(bytes);
  if (!(n > 0)) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];
  const i = Math.max(0, Math.min(5, Math.floor(Math.log(n) / Math.log(1024))));
  if (i === 0) return `${Math.round(n)} B`;
  return `${(n / Math.pow(1024, i)).toFixed(2)} ${units[i]}`;
}

export function fmtSpeed(bytesPerSecond) {
  const n = Number(bytesPerSecond);
  if (!(n > 0)) return '0 B/s';
  const units = ['B/s', 'KB/s', 'MB/s', 'GB/s'];
  const i = Math.max(0, Math.min(3, Math.floor(Math.log(n) / Math.log(1024))));
  const q = n / Math.pow(1024, i);
  return `${q.toFixed(q < 10 ? 2 : 1)} ${units[i]}`;
}

export function debounce(fn, delay) {
  let timer = null;
  return function debounced(...args) {
    clearTimeout(timer);
    timer = setTimeout(() => fn.apply(this, args), delay || 150);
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
