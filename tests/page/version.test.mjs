// The one version: package.json and everything the tests compare with come
// from the top CMakeLists.txt's project(VERSION ...).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { VERSION, projectVersion } from '../../tools/version.mjs';

test('package.json and its lock carry the version of project(VERSION)', () => {
  const pkg = JSON.parse(readFileSync(new URL('../../package.json', import.meta.url), 'utf8'));
  assert.match(VERSION, /^\d+\.\d+\.\d+/);
  assert.equal(pkg.version, VERSION);
  const lock = JSON.parse(readFileSync(new URL('../../package-lock.json', import.meta.url), 'utf8'));
  assert.equal(lock.version, VERSION);
  assert.equal(lock.packages[''].version, VERSION);
});

test('the version is read from project() only, wherever VERSION stands in it', () => {
  const cases = [
    ['cmake_minimum_required(VERSION 3.25)\nproject(x VERSION 2.3.4 LANGUAGES C CXX)', '2.3.4'],
    ['cmake_minimum_required(VERSION 3.25)\nproject(x LANGUAGES CXX\n  VERSION 1.0.7)', '1.0.7'],
  ];
  for (const [text, want] of cases) assert.equal(projectVersion(text), want);
  assert.throws(() => projectVersion('cmake_minimum_required(VERSION 3.25)\nproject(x LANGUAGES CXX)'), /no project\(VERSION/);
});
