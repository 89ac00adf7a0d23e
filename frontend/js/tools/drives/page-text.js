import { fill } from '../../lib/tr.js';

// The drive tools' way to a translated text: the current language's text,
// or the English one given while the tables are not in.
export function tr(win, key, english, vars) {
  const got = typeof win.t === 'function' ? win.t(key) : key;
  return fill(typeof got === 'string' && got && got !== key ? got : english, vars);
}

// Elements for the drive panels, built in a given window's document.
export { elementIn as el } from '../../lib/dom.js';
