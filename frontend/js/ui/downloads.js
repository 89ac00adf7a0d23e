// Files the page makes, handed to the web view as downloads: the shell saves
// each into the Downloads folder and says, by name, where it went or why it
// could not. A file's blob stays alive until then (or two minutes).
import { showToast } from '../lib/page-state.js';
import { listen } from '../host/host.js';
import { tr } from '../lib/tr.js';
import { shownName } from '../lib/path.js';

const SCHEDULED_LINK_MS = 5000;
const BLOB_KEEP_MS = 120000;

const toast = (win, text, kind) => showToast(win, text, kind);

const pendingUrls = new Map();  // file name -> object URL waiting for the shell's word

function release(win, name) {
  const url = pendingUrls.get(name);
  if (!url) return;
  pendingUrls.delete(name);
  try { win.URL.revokeObjectURL(url); } catch { /* already gone */ }
}

// Hands `pieces` (texts, bytes or Blobs) over as a download named `name`;
// gives its size in bytes. With `keepLink` the link stays in the page for
// 5 s, as a download started from a detached link may be dropped by some
// views (the scheduled report, made while nobody looks).
export function handOver(win, pieces, name, type, { keepLink = false } = {}) {
  const blob = new win.Blob(Array.isArray(pieces) ? pieces : [pieces], { type });
  const url = win.URL.createObjectURL(blob);
  const a = win.document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  if (keepLink) win.document.body.appendChild(a);
  a.click();
  pendingUrls.set(name, url);
  win.setTimeout(() => release(win, name), keepLink ? Math.max(SCHEDULED_LINK_MS, BLOB_KEEP_MS) : BLOB_KEEP_MS);
  if (keepLink) win.setTimeout(() => a.remove(), SCHEDULED_LINK_MS);
  return blob.size;
}

export function installDownloadEvents(win) {
  const payloadOf = (e) => (e && typeof e === 'object' && 'payload' in e ? e.payload : e) || {};
  try {
    const a = listen('download-saved', (e) => {
      const p = payloadOf(e);
      release(win, p.name);
      console.info('[Vantorel] saved', p.path);
      // Every save says where it went.
      toast(win, tr('toast.saved_to', { path: shownName(p.path || p.name || '') }), 'success');
    }, win);
    const b = listen('download-failed', (e) => {
      const p = payloadOf(e);
      release(win, p.name);
      console.error('Export failed:', p.error);
      toast(win, tr('toast.export_failed', { err: (p.name ? p.name + ': ' : '') + (p.error || '') }), 'error');
    }, win);
    for (const r of [a, b]) Promise.resolve(r).catch(() => {});
  } catch (err) {
    console.error('[Vantorel] download events unavailable:', err);
  }
}
