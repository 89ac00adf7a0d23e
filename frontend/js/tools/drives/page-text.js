import { fill } from '../../lib/tr.js';

// The drive tools' way to a translated text: the current language's text,
// or the English one given while the tables are not in.
export function tr(win, key, english, vars) {
  const got = typeof win.t === 'function' ? win.t(key) : key;
  return fill(typeof got === 'string' && got && got !== key ? got : english, vars);
}

export function el(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}
