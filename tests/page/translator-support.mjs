// The page's modules take their translator from lib/tr.js, where the
// translation core hands it in when the boot makes it. Units that fake the
// translator the way the page publishes it (window.t / window.__) hand it in
// the same way with this.
import { setTranslator } from '../../frontend/js/lib/tr.js';

export function translateThroughWindow() {
  setTranslator((key) => {
    const w = globalThis.window;
    const look = w && (w.__ || w.t);
    return look ? look(key) : key;
  });
}
