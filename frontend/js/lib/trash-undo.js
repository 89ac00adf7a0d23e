// The Undo offer after a move to the Trash: which trash items the move made.
// Free of the DOM; the tree's actions use it after a delete.

// For each moved path, the one trash item that moving it made: the newest
// record of exactly that path (latest "deleted_at", then the last listed).
export function undoCandidates(items, movedPaths) {
  if (!Array.isArray(items)) return [];
  const out = [];
  for (const path of new Set(movedPaths.map(String))) {
    let best = null;
    for (const it of items) {
      if (!it || it.original_path !== path) continue;
      if (!best || String(it.deleted_at ?? '') >= String(best.deleted_at ?? '')) best = it;
    }
    if (best) out.push(best);
  }
  return out;
}
