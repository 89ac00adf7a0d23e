// Moving many files to the Trash from a tool: one question for the whole
// batch, then each path straight to the back end (the per-file question of
// window.app.deletePath would stack one dialog per file). A declined batch
// moves nothing and is not a failure.
import { confirmDialog } from '../lib/page-state.js';
import { invoke } from '../host/bridge.js';
import { fmtSize } from '../lib/format.js';
import { trCount } from '../lib/tr.js';

// The question before moving `count` files of `bytes` in all, its count
// written as the selection bars write theirs ("1.201 Dateien"). Without the
// translator (a page that failed early) the English text stands in.
export function batchMoveQuestion(count, bytes) {
  return trCount('tools.batch_move_confirm', { n: count, size: fmtSize(bytes) });
}

// True when the user agrees to the move.
export async function confirmBatchMove(win, count, bytes) {
  const question = batchMoveQuestion(count, bytes);
  return (await confirmDialog(win, question)) === true;
}

// One path to the Trash, without a question of its own.
export function trashPath(path) {
  return invoke('delete_path', { path });
}

// Whether a delete_path reply says the move happened.
export const moved = (reply) => !!reply && typeof reply === 'object' && reply.success !== false;
