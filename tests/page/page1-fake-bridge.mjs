// Stand-in for the page's bridge module: invoke() hands each call to
// globalThis.__page1Invoke, which a test sets through fakeHost().
export function invoke(cmd, args) {
  const handler = globalThis.__page1Invoke;
  if (typeof handler !== 'function') return Promise.reject(new Error('No IPC bridge available: ' + cmd));
  try {
    return Promise.resolve(handler(cmd, args));
  } catch (e) {
    return Promise.reject(e);
  }
}

export function fmtSize(bytes) {
  const v = Number(bytes);
  if (!v || v < 0 || Number.isNaN(v)) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];
  const i = Math.min(5, Math.floor(Math.log(v) / Math.log(1024)));
  if (i <= 0) return Math.round(v) + ' B';
  return (v / Math.pow(1024, i)).toFixed(2) + ' ' + units[i];
}

export function debounce(fn, ms) {
  let timer = null;
  return function (...args) {
    clearTimeout(timer);
    timer = setTimeout(() => fn.apply(this, args), ms || 150);
  };
}

export function escHtml(v) {
  return String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}
