// The boot's side of the bridge: waiting until the host can take calls, and
// putting the reply-contract check around its invoke operations.
// The host object and the contract come from outside the bundle: their
// shape is checked, optional by design.
import { hostBridge, hasInvoke, isReady, READY_EVENT } from './host.js';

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

function wrap(fn, check) {
  return function wrappedInvoke(cmd, args) {
    return Promise.resolve(fn.apply(this, arguments)).then((result) => {
      try { check(cmd, result); } catch { /* diagnostics must never break a call */ }
      return result;
    });
  };
}

function replaceInvoke(obj, check) {
  if (!obj || typeof obj.invoke !== 'function') return;
  try {
    const desc = Object.getOwnPropertyDescriptor(obj, 'invoke');
    const wrapped = wrap(obj.invoke, check);
    if (!desc || desc.writable) obj.invoke = wrapped;
    else if (desc.configurable) Object.defineProperty(obj, 'invoke', { value: wrapped, writable: true, configurable: true });
  } catch { /* a frozen host module stays as it is */ }
}

// Hands every result, with its command name, to the bridge's reply contract
// (`contract.check`, handed in by the boot); the contract's own installer is
// used when it offers one.
export function installContractCheck(win, contract) {
  if (contract && typeof contract.install === 'function') {
    try { contract.install(); } catch { /* diagnostics only */ }
    return true;
  }
  if (!contract || typeof contract.check !== 'function') return false;
  const check = (cmd, result) => contract.check(cmd, result);
  const b = hostBridge(win);
  if (!b) return false;
  replaceInvoke(b, check);
  replaceInvoke(b.core, check);
  return true;
}
