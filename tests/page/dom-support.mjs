// Shared set-up of the part-two page units: a jsdom window as the global
// scope, the bridge hook, and a scripted fake host.
import { JSDOM, VirtualConsole } from 'jsdom';

export { fakeHost, deferred, row } from './host-support.mjs';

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
