// Shared set-up of the export units: a jsdom window, the fake host reached
// through both bridge doors, captured downloads and toasts.
import { installDom } from '../../document-support.mjs';
import { fakeHost } from '../../host-support.mjs';

export function setUp() {
  const win = installDom('<!doctype html><html><body><div id="tree-panel"><div id="tree-status" class="status-bar">Ready</div></div>'
    + '<input id="scan-path"><button id="btn-scan">Scan</button><button id="btn-export">Export</button>'
    + '<div id="diagram-container"></div></body></html>');
  const listeners = {};
  win.__VANTOREL__ = {
    invoke: (cmd, args) => globalThis.__fakeInvoke(cmd, args),
    event: { listen: (name, fn) => { (listeners[name] = listeners[name] || []).push(fn); return Promise.resolve(() => {}); } },
  };
  const store = new Map();
  Object.defineProperty(win, 'localStorage', { configurable: true, value: {
    getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)) } });
  const downloads = [];
  const toasts = [];
  win.URL.createObjectURL = (blob) => {
    const url = 'blob:test/' + downloads.length;
    downloads.push({ blob, url, name: null });
    return url;
  };
  win.URL.revokeObjectURL = () => {};
  win.HTMLAnchorElement.prototype.click = function click() {
    const d = downloads.find((x) => x.url === this.href);
    if (d) d.name = this.download;
  };
  win.showToast = (text, kind) => toasts.push({ text, kind });
  const emit = (name, payload) => (listeners[name] || []).forEach((fn) => fn({ event: name, payload }));
  return { win, downloads, toasts, emit, fakeHost };
}

// jsdom's Blob has no text(); its FileReader reads it as UTF-8.
export const text = (download) => new Promise((resolve, reject) => {
  const reader = new window.FileReader();
  reader.onload = () => resolve(reader.result);
  reader.onerror = () => reject(reader.error);
  reader.readAsText(download.blob);
});
