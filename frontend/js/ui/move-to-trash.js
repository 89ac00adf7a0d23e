// The page's one move to the Recycle Bin, for every view that offers it
// (the tree, the Selection card, the largest files, the diagram, the
// galaxy): the page's deletion, which asks first while "confirm_delete" is
// on; then the node store's removal notice, so every view drops what went,
// whichever view it was moved from; then the Undo offer. A declined
// question changes nothing; a failure is handed back for the view to report
// its own way.
import { showToast } from '../lib/page-state.js';
import { invoke } from '../host/bridge.js';
import { tr } from '../lib/tr.js';
import { undoCandidates } from '../lib/trash-undo.js';

// `deletePath(path)`: the page's deletion (asks, then calls the back end);
// `removals`: the node store, whose removePaths tells every view.
export function makeMoveToTrash({ win, deletePath, removals }) {
  // A toast whose Undo puts back the trash items that moving `paths` made.
  async function offerUndo(paths) {
    let items;
    try {
      items = await invoke('list_trash', {});
    } catch (e) {
      return console.error('[Vantorel] list_trash failed:', e);
    }
    if (!Array.isArray(items)) return;
    const found = undoCandidates(items, paths);
    if (!found.length) return;
    showToast(win, tr('toast.undo_trash'), 'info', {
      label: tr('action.undo'),
      onClick: async () => {
        let count = 0;
        for (const it of found) {
          try {
            const r = await invoke('restore_trash', { trashPath: it.path, originalPath: it.original_path });
            if (!(r && r.success === false)) count++;
          } catch {
            // a rejected restore is skipped; only successes are counted
          }
        }
        if (count > 0) showToast(win, tr('toast.restored_items', { count }), 'success');
      },
    });
  }

  // Moves `path` and answers the deletion's reply: { cancelled: true } when
  // the user said no, "success" false with its "error" on failure. A
  // rejected call rejects. `undo` false leaves the offer to the caller (a
  // batch offers one for all it moved).
  async function move(path, { undo = true } = {}) {
    const reply = await deletePath(path);
    if (reply && (reply.cancelled === true || reply.success === false)) return reply;
    if (removals) await removals.removePaths([path]);
    if (undo) offerUndo([path]);
    return reply;
  }

  return { move, offerUndo };
}
