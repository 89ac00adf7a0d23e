// Runs the galaxy view's bundle, built as the page build makes it, in a
// fresh jsdom window, with a recording 2-D context on every canvas.
import { JSDOM } from 'jsdom';
import { bundleText } from '../../tools/page-bundles.mjs';

const BUNDLE = await bundleText('galaxyview/bundle.js');

// A 2-D context that records every call and property write as [name, ...args].
export function recordingContext(canvas) {
  const calls = [];
  const state = { globalAlpha: 1 };
  const gradient = () => ({ addColorStop: (...a) => calls.push(['addColorStop', ...a]) });
  const methods = {
    createRadialGradient: gradient, createLinearGradient: gradient,
    createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    measureText: (t) => ({ width: String(t).length * 6 }),
  };
  return new Proxy(state, {
    get(target, key) {
      if (key === 'calls') return calls;
      if (key === 'canvas') return canvas;
      if (key in methods) return (...a) => { calls.push([key, ...a]); return methods[key](...a); };
      if (key in target) return target[key];
      return (...a) => { calls.push([key, ...a]); };
    },
    set(target, key, value) {
      target[key] = value;
      calls.push(['set:' + String(key), value]);
      return true;
    },
  });
}

export function loadGalaxy({ url = 'http://localhost/' } = {}) {
  const dom = new JSDOM('<!doctype html><html><head></head><body><div id="toolbar"></div><div id="tree-status"></div><div id="galaxy-container"></div></body></html>', { url, runScripts: 'outside-only', pretendToBeVisual: true });
  const win = dom.window;
  win.HTMLCanvasElement.prototype.getContext = function () {
    if (!this.__ctx) this.__ctx = recordingContext(this);
    return this.__ctx;
  };
  win.eval(BUNDLE);
  return win;
}

// A generator of fixed draws for tests: cycles through `values`.
export function cycle(values) {
  let i = 0;
  return () => values[i++ % values.length];
}
