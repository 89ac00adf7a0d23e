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
const waiters = new Map();      // file name -> callers of whenSaved waiting for that word
const eventWindows = new WeakSet();

// The shell's word that a file could not be saved (its error text), or
// none at all while the file's blob was kept.
export class DownloadFailed extends Error {}

function settle(name, fn) {
  const list = waiters.get(name);
  if (!list) return;
  waiters.delete(name);
  for (const w of list) fn(w);
}

function release(win, name) {
  const url = pendingUrls.get(name);
  if (!url) return;
  pendingUrls.delete(name);
  try { win.URL.revokeObjectURL(url); } catch { /* already gone */ }
}

// Settles once the shell has said what became of the file handed over as
// `name`: with the path it was saved to, or rejected with DownloadFailed.
// Ask before handing the file over, so the word cannot come first.
export function whenSaved(name) {
  return new Promise((resolve, reject) => {
    if (!waiters.has(name)) waiters.set(name, []);
    waiters.get(name).push({ resolve, reject });
  });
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
  win.setTimeout(() => {
    release(win, name);
    // No word while the blob was kept: the file is not known to be saved.
    settle(name, (w) => w.reject(new DownloadFailed('no answer from the shell')));
  }, keepLink ? Math.max(SCHEDULED_LINK_MS, BLOB_KEEP_MS) : BLOB_KEEP_MS);
  if (keepLink) win.setTimeout(() => a.remove(), SCHEDULED_LINK_MS);
  return blob.size;
}

// Listens once per window for the shell's word on each file.
export function installDownloadEvents(win) {
  if (eventWindows.has(win)) return;
  eventWindows.add(win);
  const payloadOf = (e) => (e && typeof e === 'object' && 'payload' in e ? e.payload : e) || {};
  try {
    const a = listen('download-saved', (e) => {
      const p = payloadOf(e);
      release(win, p.name);
      console.info('[Vantorel] saved', p.path);
      settle(p.name, (w) => w.resolve(p.path));
      // Every save says where it went.
      toast(win, tr('toast.saved_to', { path: shownName(p.path || p.name || '') }), 'success');
    }, win);
    const b = listen('download-failed', (e) => {
      const p = payloadOf(e);
      release(win, p.name);
      console.error('Export failed:', p.error);
      settle(p.name, (w) => w.reject(new DownloadFailed(p.error || '')));
      toast(win, tr('toast.export_failed', { err: (p.name ? p.name + ': ' : '') + (p.error || '') }), 'error');
    }, win);
    for (const r of [a, b]) Promise.resolve(r).catch(() => {});
  } catch (err) {
    console.error('[Vantorel] download events unavailable:', err);
  }
}
