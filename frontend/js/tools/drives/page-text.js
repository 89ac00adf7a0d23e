// Elements for the drive panels, built in a given window's document.
export { elementIn as el } from '../../lib/dom.js';
