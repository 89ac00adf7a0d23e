// The page's modules take their translator from lib/tr.js, where the
// translation core hands it in when the boot makes it, and their toasts and
// dialogs from ui/services.js, where the boot hands them in. Units that fake
// them the way the page publishes them (window.t, window.showToast, ...) hand
// them in the same way with these.
import { setTranslator } from '../../frontend/js/lib/tr.js';
import { setServices } from '../../frontend/js/ui/services.js';

export function translateThroughWindow() {
  setTranslator((key) => {
    const w = globalThis.window;
    const look = w && (w.__ || w.t);
    return look ? look(key) : key;
  });
}

// Each service calls the current window's, when the test has put one there.
export function servicesThroughWindow() {
  const through = (name) => (...args) => {
    const fn = globalThis.window && globalThis.window[name];
    return fn ? fn(...args) : undefined;
  };
  setServices(Object.fromEntries(['showToast', 'confirmDialog', 'yesNoDialog', 'alertDialog', 'promptDialog'].map((n) => [n, through(n)])));
}
