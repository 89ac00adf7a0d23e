// Shared set-up of the page units: the real index.html (or a small document)
// in jsdom as the global window, the bridge hook, a scripted fake host and
// the translation tables evaluated straight from frontend/i18n.
import { readFileSync } from 'node:fs';
import { JSDOM, VirtualConsole } from 'jsdom';
import { HOST_GLOBAL, READY_FLAG, useWindow } from '../../frontend/js/host/host.js';
import { windowMade } from './translator-support.mjs';

export { deferred } from './host-support.mjs';

const ROOT = new URL('../../frontend/', import.meta.url);
export const INDEX_HTML = readFileSync(new URL('index.html', ROOT), 'utf8');

export function tableSource(name) {
  return readFileSync(new URL('i18n/' + name + '.js', ROOT), 'utf8');
}

const GLOBALS = ['HTMLElement', 'HTMLInputElement', 'Event', 'CustomEvent', 'KeyboardEvent', 'MouseEvent', 'Node',
  'MutationObserver', 'getComputedStyle'];

export const BLANK_HTML = '<!doctype html><html><body></body></html>';

// The one jsdom set-up of the page tests: `html` (the real entry document
// unless told) as the global window and document, inline scripts not run
// (the tests run them on purpose through w.eval). jsdom's "not implemented"
// notices (it has no canvas) are left out; the page's own console lines
// still show. `options` go to jsdom.
export function installDom(html = INDEX_HTML, options = {}) {
  const virtualConsole = new VirtualConsole();
  virtualConsole.sendTo(console, { omitJSDOMErrors: true });
  const dom = new JSDOM(html, {
    pretendToBeVisual: true, runScripts: 'outside-only', url: 'http://localhost/', virtualConsole, ...options,
  });
  const w = dom.window;
  globalThis.window = w;
  globalThis.document = w.document;
  for (const name of GLOBALS) globalThis[name] = name === 'getComputedStyle' ? w[name].bind(w) : w[name];
  // The page's modules reach the host through the window main.js hands in.
  useWindow(w);
  windowMade(w);
  return w;
}

// A host whose replies a test scripts by command; each call is recorded. A
// reply may be a value, a function of the arguments, or a promise; a command
// without a reply rejects like an unknown command.
export function fakeHost(w, replies = {}) {
  const calls = [];
  const handler = (cmd, args) => {
    calls.push({ cmd, args });
    const r = replies[cmd];
    if (typeof r === 'function') return r(args);
    if (r === undefined) return Promise.reject(new Error('unexpected command ' + cmd));
    return r;
  };
  globalThis.__fakeInvoke = handler;
  const listeners = {};
  w[HOST_GLOBAL] = {
    invoke: (cmd, args) => Promise.resolve().then(() => globalThis.__fakeInvoke(cmd, args)),
    [READY_FLAG]: true,
    event: { listen: (name, fn) => { (listeners[name] ||= []).push(fn); return Promise.resolve(() => {}); } },
  };
  calls.emit = (name, payload) => (listeners[name] || []).forEach((fn) => fn({ event: name, payload }));
  return calls;
}

// Loads table scripts by evaluating their files in the window, as the
// browser would after adding the script element.
export function tableLoader(w, { fail = [] } = {}) {
  const loaded = [];
  const load = async (name) => {
    loaded.push(name);
    if (fail.includes(name)) return false;
    w.eval(tableSource(name));
    return true;
  };
  load.loaded = loaded;
  return load;
}

// Lets queued promise callbacks and zero-delay work run.
export async function flush(times = 5) {
  for (let i = 0; i < times; i++) await new Promise((r) => setTimeout(r, 0));
}

export function key(w, target, k, extra = {}) {
  const ev = new w.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra });
  target.dispatchEvent(ev);
  return ev;
}

// Replaces the window's timers with a clock the test advances by hand.
export function fakeClock(w) {
  let now = 0;
  let next = 1;
  const timers = new Map();
  w.setTimeout = (fn, ms = 0) => { const id = next++; timers.set(id, { at: now + ms, fn }); return id; };
  w.clearTimeout = (id) => { timers.delete(id); };
  w.setInterval = (fn, ms) => { const id = next++; const every = () => { timers.set(id, { at: now + ms, fn: () => { every(); fn(); } }); }; every(); return id; };
  w.clearInterval = w.clearTimeout;
  w.requestAnimationFrame = (fn) => w.setTimeout(fn, 16);
  const tick = (ms) => {
    const end = now + ms;
    for (;;) {
      let due = null;
      for (const [id, t] of timers) if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
      if (!due) break;
      timers.delete(due[0]);
      now = due[1].at;
      due[1].fn();
    }
    now = end;
  };
  return { tick, pending: () => timers.size };
}
