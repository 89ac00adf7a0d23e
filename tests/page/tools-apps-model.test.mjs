import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  visibleApps, nextSort, normaliseAppName, findUpdate, updateCandidates,
} from '../../frontend/js/tools/apps/app-model.js';

test('filter and sort, ties by name', () => {
  const apps = [
    { name: 'beta', publisher: 'X', install_size: 5, install_date: '2024' },
    { name: 'Alpha', publisher: 'x', install_size: 9 },
    { name: 'Gamma tool', publisher: 'A', install_size: 5, install_date: '2023' },
  ];
  const names = (rows) => rows.map((r) => r.name);
  assert.deepEqual(names(visibleApps(apps, '', 'name', 1)), ['Alpha', 'beta', 'Gamma tool']);
  assert.deepEqual(names(visibleApps(apps, '', 'size', -1)), ['Alpha', 'Gamma tool', 'beta']);
  assert.deepEqual(names(visibleApps(apps, '', 'publisher', 1)), ['Gamma tool', 'Alpha', 'beta']);
  assert.deepEqual(names(visibleApps(apps, '', 'date', 1)), ['Alpha', 'Gamma tool', 'beta']);
  assert.deepEqual(names(visibleApps(apps, '  TOOL ', 'name', 1)), ['Gamma tool']);
  let s = { key: 'name', dir: 1 };
  s = nextSort(s, 'size');
  assert.deepEqual(s, { key: 'size', dir: -1 });
  assert.deepEqual(nextSort(s, 'size'), { key: 'size', dir: 1 });
  assert.deepEqual(nextSort(s, 'version'), { key: 'version', dir: 1 });
});

test('matching apps to updates', () => {
  assert.equal(normaliseAppName('Product (x64) [User]  v2!'), 'product v2');
  const updates = [{ name: 'Git', id: 'Git.Git' }, { name: 'Product', id: 'P.P' }, { name: 'Visual Tool Suite', id: 'V' }];
  const cases = [
    ['Product (x64)', 'P.P'],
    ['Git for Everyone', null],  // "git" has 3 characters: equal names only
    ['git', 'Git.Git'],
    ['Visual Tool', 'V'],
    ['(x64)', null],
  ];
  for (const [name, id] of cases) assert.equal(findUpdate({ name }, updates)?.id ?? null, id, name);
});

test('update all picks ticked rows and skips this program', () => {
  const apps = [
    { name: 'A', update_id: 'a' },
    { name: 'B', update_id: 'b', checked: true },
    { name: 'Vantorel', update_id: 'v' },
    { name: 'C' },
  ];
  assert.deepEqual(updateCandidates(apps).candidates.map((a) => a.name), ['B']);
  apps[1].checked = false;
  const all = updateCandidates(apps);
  assert.deepEqual(all.candidates.map((a) => a.name), ['A', 'B']);
  assert.equal(all.skippedSelf, true);
});
