// Start-up marks for the launch benchmark (bench/peers). The shell sets
// window.__VANTOREL_MARKS__ only when it writes marks, and main.js hands that
// on (useLaunchMarks); without it a mark does nothing. A mark carries the
// page's own instant on the wall clock, so the trip to the back end does not
// count in it.
import { invoke } from './host.js';

export const MARKS_GLOBAL = '__VANTOREL_MARKS__';

let marking = false;

// `asked`: the shell's note, exactly true when marks are written.
export function useLaunchMarks(asked) {
  marking = asked === true;
}

export function launchMark(win, name) {
  if (!marking || !win) return;
  const perf = win.performance;
  const at = perf && typeof perf.timeOrigin === 'number' ? perf.timeOrigin + perf.now() : Date.now();
  invoke('plugin:bench|mark', { name, at }, win).catch(() => {});
}

// A mark once what the page has just changed is on screen (two frames on).
export function launchMarkDrawn(win, name) {
  if (!marking || !win) return;
  win.requestAnimationFrame(() => win.requestAnimationFrame(() => launchMark(win, name)));
}
