// The page's door to the shell's bridge object. The shell injects it under one
// global name before any page script runs; the boot's first step (bridge.js's
// setupBridge, which main.js runs through publish.js) then gives it an invoke that queues calls until
// the host can take them and unwraps the reply envelope, sets the ready flag
// and fires the ready event. bridge.js takes these names from here; keep
// them in step with the inline script of index.html.
// Its shape is checked wherever it is used: optional by design, since the
// object comes from outside the page and may be missing or partial (a page
// opened without the shell, a reload, the units).
export const HOST_GLOBAL = '__VANTOREL__';
export const READY_FLAG = '__ready';
export const READY_EVENT = 'bridge-ready';

// The page's window, handed in by main.js before anything calls the back
// end; a caller may name another window.
let pageWindow = null;

export function useWindow(win) {
  pageWindow = win;
}

export function hostBridge(win = pageWindow) {
  if (!win) return null;
  const b = win[HOST_GLOBAL];
  return b && (typeof b === 'object' || typeof b === 'function') ? b : null;
}

export function hasInvoke(win = pageWindow) {
  const b = hostBridge(win);
  return !!(b && typeof b.invoke === 'function');
}

// Calls a back-end command through the bridge object's invoke; every page
// module goes through here, so the contract check wrapped around that invoke
// sees every reply.
export function invoke(cmd, args, win = pageWindow) {
  const b = hostBridge(win);
  if (!b || typeof b.invoke !== 'function') return Promise.reject(new Error('No IPC bridge available: ' + cmd));
  try {
    return Promise.resolve(args === undefined ? b.invoke(cmd) : b.invoke(cmd, args));
  } catch (err) {
    return Promise.reject(err);
  }
}

export function isReady(win = pageWindow) {
  const b = hostBridge(win);
  return !!(b && b[READY_FLAG] === true);
}

// Subscribes to a back-end event; the shell's event module may live on the
// bridge object itself or under "event". Returns whatever the host returns
// (an unlisten function or a promise of one), or null without a host.
export function listen(name, handler, win = pageWindow) {
  const b = hostBridge(win);
  if (!b) return null;
  const ev = b.event && typeof b.event.listen === 'function' ? b.event : b;
  if (typeof ev.listen !== 'function') return null;
  return ev.listen(name, handler);
}
