// The clipboard, where the web view offers one.

// Writes to the clipboard; rejects when the web view offers none.
export function copyText(text) {
  const clip = typeof window !== 'undefined' && window.navigator && window.navigator.clipboard;
  // The clipboard is the engine's, and may be missing or refused.
  if (!clip || typeof clip.writeText !== 'function') return Promise.reject(new Error('Clipboard not available'));
  return clip.writeText(String(text));
}
