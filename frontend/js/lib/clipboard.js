// The clipboard, where the web view offers one.

// The web view's clipboard, handed in by main.js.
let clipboard = null;

export function useClipboard(clip) {
  clipboard = clip;
}

// Writes to the clipboard; rejects when the web view offers none.
export function copyText(text) {
  const clip = clipboard;
  // The clipboard is the engine's, and may be missing or refused.
  if (!clip || typeof clip.writeText !== 'function') return Promise.reject(new Error('Clipboard not available'));
  return clip.writeText(String(text));
}
