// What the layer check and its tests read of a build folder, one way each.
import fs from 'node:fs';
import path from 'node:path';

// A tool that reads or regenerates a build folder's own files (cmake
// --graphviz configures the folder again and has ninja restat it; ninja -t
// deps may compact the dependency log) runs alone on that folder: two at
// once rename each other's logs away ("failed recompaction"). The lock is a
// file in the folder, held by flock(1) for the tool's whole run, so the
// layer check, its tests and a build beside them take turns.
// [command, args] that run `command args...` holding the lock of `buildDir`.
export function inBuildFolderAlone(buildDir, command, args) {
  return ['flock', [path.join(buildDir, '.vt-build-folder.lock'), command, ...args]];
}

// For a translation unit of several sources (CMake's unity build,
// build/.../Unity/unity_N_cxx.cxx), the sources it includes, as it names
// them (full paths), in its order; null for a unit of one source.
export function unitSources(file) {
  if (!/\/Unity\/unity_[^/]*$/.test(file)) return null;
  const listed = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^\s*#\s*include\s*"([^"]+)"/.exec(line);
    if (m) listed.push(path.resolve(path.dirname(file), m[1]));
  }
  return listed;
}
