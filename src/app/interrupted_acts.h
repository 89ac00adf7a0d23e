// At start, what acts on entries a run that ended mid-way left (a removal
// cut short, a Trash record whose item never moved) is put right
// (entries::finish_interrupted_acts), on a thread of its own: a journal
// may name a folder on a slow or stalled volume, and the window never
// waits for it.
#pragma once

namespace app {

// Starts the repair; the program simply goes without it when no thread can
// be started (the next Trash listing repairs too).
void start_act_repair();

}  // namespace app
