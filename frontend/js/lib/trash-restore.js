// Restoring Trash items, for Trash Recovery and for the Undo after a move
// to the Trash: one road, so both count and say the same. Free of the DOM.
import { shownName } from './path.js';

export const RESTORE_BATCH = 10;

// The window event that tells the page the Trash changed: emptied,
// restored from, deleted from, or moved into by any of its views and tools.
// An open Undo offer checks what it would put back is still there; an open
// Trash Recovery lists the Trash anew.
export const TRASH_CHANGED = 'trash-changed';
export function trashChanged(win) {
  win.dispatchEvent(new win.Event(TRASH_CHANGED));
}

// What of `offered` (Trash items) the listing `items` still holds, by their
// place in the Trash.
export function stillInTrash(offered, items) {
  if (!Array.isArray(items)) return offered;
  const there = new Set(items.map((it) => it && it.path));
  return offered.filter((it) => there.has(it.path));
}

// The toast after a restore: a text key with its values, and the kind.
export function restoreToast(restored, asked, failed) {
  return failed
    ? { key: 'trash.restored_failed', vars: { done: restored, asked, failed }, kind: 'warning' }
    : { key: 'trash.restored', vars: { done: restored, asked }, kind: 'success' };
}

// Why a restore failed, from its rejection or its reply; `fallback` when
// neither says.
export function reasonOf(why, fallback) {
  if (why && typeof why === 'object' && typeof why.error === 'string' && why.error) return why.error;
  if (why instanceof Error) return why.message;
  return typeof why === 'string' && why ? why : fallback;
}

// The line the toast gives a restored item of `elsewhere`: where it went
// and, when what stood in its place could not be removed, where that was
// kept (the back end moved it beside the item under a visible name). A
// text key with its values, names as the user reads them.
export function placeNote({ item, to, kept }) {
  const name = shownName((item && item.name) || '?');
  return kept
    ? { key: 'trash.restored_kept', vars: { name, path: shownName(to), kept: shownName(kept) } }
    : { key: 'trash.restored_as', vars: { name, path: shownName(to) } };
}

// Restores the indexes ten at a time; `restore(item)` gives the reply.
// `elsewhere` lists the restored items that did not land where they came
// from (their place was taken, or it was not known), with where they went,
// and those whose reply says where the old entry of their place was kept
// ("kept_at"), with that place as `kept`.
export async function restoreInBatches(items, indexes, restore, onFailed) {
  let restored = 0;
  let failed = 0;
  const done = [];
  const elsewhere = [];
  for (let at = 0; at < indexes.length; at += RESTORE_BATCH) {
    const batch = indexes.slice(at, at + RESTORE_BATCH);
    const settled = await Promise.allSettled(batch.map((i) => restore(items[i])));
    settled.forEach((s, k) => {
      const ok = s.status === 'fulfilled' && s.value && typeof s.value === 'object' && 'restored_to' in s.value;
      if (ok) {
        restored++;
        done.push(batch[k]);
        const item = items[batch[k]];
        const to = String(s.value.restored_to);
        const kept = typeof s.value.kept_at === 'string' && s.value.kept_at ? s.value.kept_at : '';
        if (kept) elsewhere.push({ item, to, kept });
        else if (to !== String((item && item.original_path) || '')) elsewhere.push({ item, to });
      } else {
        failed++;
        onFailed(items[batch[k]], s.status === 'rejected' ? s.reason : s.value);
      }
    });
  }
  return { restored, failed, done, elsewhere };
}
