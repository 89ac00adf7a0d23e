// The page units' set-up that needs no document: the bridge hook with a
// scripted fake host, a deferred promise and a tree row. Tests of DOM-free
// modules take these from here and never load jsdom; document-support.mjs
// hands the deferred promise on.
import { register } from 'node:module';

register('./fake-bridge-hooks.mjs', import.meta.url);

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
