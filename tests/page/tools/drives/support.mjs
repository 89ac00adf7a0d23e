// A jsdom window as the global scope with a scripted host bridge: replies by
// command (a value, a function of the arguments, or a promise); every call
// is recorded.
import { after } from 'node:test';
import { JSDOM } from 'jsdom';
import { useWindow } from '../../../../frontend/js/host/host.js';
import { windowMade, translateWith } from '../../translator-support.mjs';

// The page's translator over the English table, as once its tables are in.
translateWith('en');

// A window's pending timers (a download's link is kept for two minutes)
// would hold the test process open: every window is closed at the end.
const windows = [];
after(() => { for (const w of windows.splice(0)) w.close(); });

export function setup(html = '<!doctype html><html><body></body></html>', replies = {}) {
  const dom = new JSDOM(html, { pretendToBeVisual: true });
  const w = dom.window;
  windows.push(w);
  globalThis.window = w;
  globalThis.document = w.document;
  useWindow(w);
  windowMade(w);
  const calls = [];
  w.__VANTOREL__ = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      const r = replies[cmd];
      if (typeof r === 'function') return r(args);
      if (r === undefined) return Promise.reject(new Error('unexpected command ' + cmd));
      return r;
    },
  };
  return { w, doc: w.document, calls, replies };
}

export const tick = () => new Promise((r) => setTimeout(r, 0));

export async function settle(n = 5) {
  for (let i = 0; i < n; i += 1) await tick();
}

export function key(w, target, k, extra = {}) {
  target.dispatchEvent(new w.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
}
