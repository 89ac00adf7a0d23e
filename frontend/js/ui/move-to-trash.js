// The page's one move to the Recycle Bin, for every view that offers it
// (the tree, the Selection card, the largest files, the diagram, the
// galaxy): the page's deletion, which asks first while "confirm_delete" is
// on; then the node store's removal notice, so every view drops what went,
// whichever view it was moved from; then the Undo offer. A declined
// question changes nothing; a failure is handed back for the view to report
// its own way.
import { showToast } from '../lib/page-state.js';
import { invoke } from '../host/bridge.js';
import { fill, tr, trCount } from '../lib/tr.js';
import { shownName } from '../lib/path.js';
import { undoCandidates } from '../lib/trash-undo.js';
import { restoreInBatches, restoreToast, reasonOf, placeNote, TRASH_CHANGED, stillInTrash, trashChanged } from '../lib/trash-restore.js';

// The toast after an Undo: how many came back; then, as Trash Recovery
// says it, each item that came back under another name (its place was
// taken meanwhile) and why each failure failed.
function undoneText(result, asked, reasons) {
  let head = { text: tr('toast.restored_items', { count: result.restored }), kind: 'success' };
  if (result.failed) {
    const t = restoreToast(result.restored, asked, result.failed);
    head = { text: trCount(t.key, t.vars), kind: t.kind };
  }
  const moved = result.elsewhere.map(placeNote).map((n) => fill(tr(n.key), n.vars));
  return { text: [head.text, ...moved, ...reasons].join('\n'), kind: head.kind };
}


// `deletePath(path)`: the page's deletion (asks, then calls the back end);
// `removals`: the node store, whose removePaths tells every view.
export function makeMoveToTrash({ win, deletePath, removals }) {
  const listTrash = async () => {
    try {
      const items = await invoke('list_trash', {});
      return Array.isArray(items) ? items : null;
    } catch (e) {
      console.error('[Vantorel] list_trash failed:', e);
      return null;
    }
  };

  // A toast whose Undo puts back the trash items that moving `paths` made.
  // It is offered while they are in the Trash: when the Trash changes under
  // it (Empty Trash, Trash Recovery), it keeps what is still there and goes
  // when nothing is. Made once per act, after the moves: the Trash gained
  // what they moved, which is told first.
  async function offerUndo(paths) {
    if (paths.length) trashChanged(win);
    const items = await listTrash();
    if (!items) return;
    let found = undoCandidates(items, paths);
    if (!found.length) return;
    let toast = null;
    const stop = () => win.removeEventListener(TRASH_CHANGED, recheck);
    async function recheck() {
      if (!toast || !toast.shown()) return stop();
      found = stillInTrash(found, await listTrash());
      if (found.length) return undefined;
      stop();
      return toast.dismiss();
    }
    win.addEventListener(TRASH_CHANGED, recheck);
    // The toast stays where it is while the items come back, saying so,
    // and says "Undone" when all came back.
    toast = showToast(win, tr('toast.undo_trash'), 'info', {
      label: tr('action.undo'),
      busyLabel: tr('action.undoing'),
      doneLabel: tr('action.undone'),
      onClick: async () => {
        stop();
        // The one restore road of Trash Recovery: a reply that says where
        // the item went is a restore, anything else a failure.
        const reasons = [];
        const restore = (it) => invoke('restore_trash', { trashPath: it.path, originalPath: it.original_path });
        const result = await restoreInBatches(found, found.map((_, i) => i), restore, (it, why) => {
          console.error('Restore failed:', it && it.name, why);
          reasons.push(shownName((it && it.name) || '?') + ': ' + reasonOf(why, tr('trash.failed')));
        });
        if (result.restored) trashChanged(win);
        const said = undoneText(result, found.length, reasons);
        showToast(win, said.text, said.kind);
        return result.restored > 0 && !result.failed;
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
