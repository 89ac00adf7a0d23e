// A tool that reads or regenerates a build folder's own files (cmake
// --graphviz configures the folder again and has ninja restat it; ninja -t
// deps may compact the dependency log) runs alone on that folder: two at
// once rename each other's logs away ("failed recompaction"). The lock is a
// file in the folder, held by flock(1) for the tool's whole run, so the
// layer check, its tests and a build beside them take turns.
import path from 'node:path';

// [command, args] that run `command args...` holding the lock of `buildDir`.
export function inBuildFolderAlone(buildDir, command, args) {
  return ['flock', [path.join(buildDir, '.vt-build-folder.lock'), command, ...args]];
}
