import { trIn } from '../../lib/tr.js';

// The drive tools' way to a translated text: the current language's text,
// or the English one given while the tables are not in.
export const tr = (win, key, english, vars) => trIn(win, key, vars, english);

// Elements for the drive panels, built in a given window's document.
export { elementIn as el } from '../../lib/dom.js';
