// The page's toasts and dialogs, handed in by the boot (main.js) as soon as
// it has made them; the modules import these and call them directly.
// publish.js shows the same functions on window for the shell and the tests.
const held = {};

export function setServices(services) {
  Object.assign(held, services);
}

// Whether a service is there yet: only the error reporting that may run
// before the boot has made them (a boot that failed early) asks.
export function hasService(name) {
  return typeof held[name] === 'function';
}

export const showToast = (text, kind, action) => held.showToast(text, kind, action);
export const confirmDialog = (message) => held.confirmDialog(message);
export const yesNoDialog = (message, yes, no) => held.yesNoDialog(message, yes, no);
export const alertDialog = (message) => held.alertDialog(message);
export const promptDialog = (message, value) => held.promptDialog(message, value);
