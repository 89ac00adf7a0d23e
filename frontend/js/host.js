// The few places where the page needs the shell's bridge object itself rather
// than the bridge module's invoke: the boot's readiness wait, the event
// subscription and the stuck-warning script in index.html. The shell injects
// the object under this one global name before any page script runs; keep the
// name in step with the inline script of index.html.
export const HOST_GLOBAL = '__VANTOREL__';
export const READY_FLAG = '__bridgeReady';
export const READY_EVENT = 'bridge-ready';

export function hostBridge(win = window) {
  const b = win[HOST_GLOBAL];
  return b && (typeof b === 'object' || typeof b === 'function') ? b : null;
}

export function hasInvoke(win = window) {
  const b = hostBridge(win);
  return !!(b && typeof b.invoke === 'function');
}

export function isReady(win = window) {
  const b = hostBridge(win);
  return !!(b && b[READY_FLAG] === true);
}

// Subscribes to a back-end event; the shell's event module may live on the
// bridge object itself or under "event". Returns whatever the host returns
// (an unlisten function or a promise of one), or null without a host.
export function listen(name, handler, win = window) {
  const b = hostBridge(win);
  if (!b) return null;
  const ev = b.event && typeof b.event.listen === 'function' ? b.event : b;
  if (typeof ev.listen !== 'function') return null;
  return ev.listen(name, handler);
}
