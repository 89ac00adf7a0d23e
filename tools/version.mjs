// The program's one version, read from the top CMakeLists.txt's
// project(... VERSION x.y.z ...): the page tools and the tests take it from
// here instead of writing it out.
import { readFileSync } from 'node:fs';

const CMAKE_LISTS = new URL('../CMakeLists.txt', import.meta.url);

export function projectVersion(text = readFileSync(CMAKE_LISTS, 'utf8')) {
  const m = /^\s*project\s*\(([^)]*)\)/im.exec(text);
  const v = m && /\bVERSION\s+([0-9]+(?:\.[0-9]+){0,3})\b/.exec(m[1]);
  if (!v) throw new Error('CMakeLists.txt: no project(VERSION ...)');
  return v[1];
}

export const VERSION = projectVersion();
