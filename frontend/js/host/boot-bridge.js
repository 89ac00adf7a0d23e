// The boot's side of the bridge: waiting until the host can take calls.
// The host object comes from outside the bundle: its shape is checked,
// optional by design. The reply-contract check around its invoke is
// bridge.js's (the contract's install).
import { hasInvoke, isReady, READY_EVENT } from './host.js';

export const BRIDGE_WAIT_MS = 30000;
export const BRIDGE_POLL_MS = 50;

// Resolves "ready", "timeout" or "no-invoke".
export function waitForBridge(win, timeoutMs = BRIDGE_WAIT_MS) {
  return new Promise((resolve) => {
    let done = false;
    let poll = null;
    const finish = (outcome) => {
      if (done) return;
      done = true;
      win.clearTimeout(timer);
      if (poll) win.clearInterval(poll);
      win.removeEventListener(READY_EVENT, onReady);
      resolve(outcome === 'ready' && !hasInvoke(win) ? 'no-invoke' : outcome);
    };
    const onReady = () => finish('ready');
    const timer = win.setTimeout(() => finish('timeout'), timeoutMs);
    if (hasInvoke(win) && isReady(win)) { finish('ready'); return; }
    if (hasInvoke(win)) {
      poll = win.setInterval(() => { if (isReady(win)) finish('ready'); }, BRIDGE_POLL_MS);
      return;
    }
    win.addEventListener(READY_EVENT, onReady, { once: true });
  });
}
