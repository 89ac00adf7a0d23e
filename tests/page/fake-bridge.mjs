// Stand-in for the page's bridge module in unit tests: the formatters are the
// real ones; invoke() hands each call to globalThis.__fakeInvoke, which a test
// sets, so the page's modules run without a host.
export { fmtSize, fmtSpeed, debounce, escHtml, canvasShadowBlur } from '../../frontend/js/lib/format.js';

export function invoke(cmd, args) {
  const handler = globalThis.__fakeInvoke;
  if (typeof handler !== 'function') return Promise.reject(new Error('No IPC bridge available: ' + cmd));
  try {
    return Promise.resolve(handler(cmd, args));
  } catch (e) {
    return Promise.reject(e);
  }
}
