// Shared set-up of the part-two page units: a jsdom window as the global
// scope, the bridge hook, and a scripted fake host.
import { register } from 'node:module';
import { JSDOM, VirtualConsole } from 'jsdom';

register('./fake-bridge-hooks.mjs', import.meta.url);

export function installDom(html = '<!doctype html><html><body></body></html>') {
  // jsdom has no canvas; its "not implemented" notices are left out, the
  // page's own console lines still show.
  const virtualConsole = new VirtualConsole();
  virtualConsole.sendTo(console, { omitJSDOMErrors: true });
  const dom = new JSDOM(html, { pretendToBeVisual: true, virtualConsole });
  const w = dom.window;
  globalThis.window = w;
  globalThis.document = w.document;
  for (const name of ['HTMLElement', 'Event', 'CustomEvent', 'KeyboardEvent', 'MouseEvent', 'Node']) {
    globalThis[name] = w[name];
  }
  w.__ = (key) => key;
  w.t = w.__;
  return w;
}

// A host whose replies a test scripts by command; each call is recorded.
// A reply may be a value, a function of the arguments, or a promise.
export function fakeHost(replies = {}) {
  const calls = [];
  globalThis.__fakeInvoke = (cmd, args) => {
    calls.push({ cmd, args });
    const r = replies[cmd];
    if (typeof r === 'function') return r(args);
    if (r === undefined) return Promise.reject(new Error('unexpected command ' + cmd));
    return r;
  };
  return calls;
}

// A promise with its resolver, to hold a reply back until the test lets go.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function row(name, parent, extra = {}) {
  return { name, parent, node_type: 1, size: 0, file_count: 0, dir_count: 0, depth: 1, mtime: 0, ...extra };
}
