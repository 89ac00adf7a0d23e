// The diagram's modes as the page's other parts reach them: without the
// diagram's module (the settings dialog, the boot).

// Asks the diagram's mode buttons to show `mode` without storing it: for a
// choice stored already by whoever made it (the settings dialog's own save,
// the mode restored at start). A click on a button is the user's pick, which
// the button stores itself.
export const SHOW_MODE_EVENT = 'diagram-show-mode';

export function showDiagramMode(win, mode) {
  const btn = [...win.document.querySelectorAll('.diagram-mode')].find((b) => b.dataset.mode === mode);
  if (!btn) return false;
  btn.dispatchEvent(new win.CustomEvent(SHOW_MODE_EVENT));
  return true;
}

// The mode the diagram shows now (its active button), '' before any.
export function activeDiagramMode(doc) {
  return doc.querySelector('.diagram-mode.active')?.dataset.mode || '';
}
