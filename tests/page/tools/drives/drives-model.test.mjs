import test from 'node:test';
import assert from 'node:assert/strict';
import {
  driveLabel, drivePercent, usageColor, activeVolumeIndex, startPageVolumes, startPagePercent,
} from '../../../../frontend/js/tools/drives/drives-model.js';

test('labels: mount paths by name or path', () => {
  const cases = [
    [{ path: 'C:\\', name: 'System' }, 'System'],
    [{ path: 'd:/', name: '' }, 'd:/'],
    [{ path: '/', name: '/' }, '/'],
    [{ path: '/media/usb', name: 'STICK' }, 'STICK'],
    [{ path: '/mnt/a:b', name: '' }, '/mnt/a:b'],
  ];
  for (const [v, label] of cases) assert.equal(driveLabel(v), label, JSON.stringify(v));
});

test('percent: percentFull, then usage_pct, then used over total', () => {
  const cases = [
    [{ percentFull: 74.5 }, 75],
    [{ usage_pct: 12.4 }, 12],
    [{ used_bytes: 1, total_bytes: 8 }, 13],
    [{ used: 3, total: 4 }, 75],
    [{ total_bytes: 0 }, 0],
    [{}, 0],
  ];
  for (const [v, pct] of cases) assert.equal(drivePercent(v), pct, JSON.stringify(v));
  assert.deepEqual([91, 90, 71, 70, 0].map(usageColor), ['#f85149', '#d29922', '#d29922', '#3fb950', '#3fb950']);
});

test('active volume: the longest mount under the text', () => {
  const vols = [{ path: '/' }, { path: '/home' }, { path: '/home/user/data' }, { path: 'C:\\' }];
  const cases = [
    ['c:\\users', -1],
    ['C:\\', 3],
    ['/home/user/docs', 1],
    ['/home', 1],
    ['/homework', 0],
    ['/home/user/data/x', 2],
    ['/var', 0],
    ['relative', -1],
    ['', -1],
  ];
  for (const [text, i] of cases) assert.equal(activeVolumeIndex(vols, text), i, text);
});

test('start page: at most ten rows and the rest counted', () => {
  const twelve = Array.from({ length: 12 }, (_, i) => ({ path: '/v' + i, total_bytes: 10 }));
  const { rows, more } = startPageVolumes(twelve);
  assert.equal(rows.length, 10);
  assert.equal(more, 2);
  assert.equal(startPageVolumes([{}, { path: '/x' }]).rows.length, 1);
  assert.deepEqual([{ usage_pct: 140 }, { percentFull: -3 }, {}].map(startPagePercent), [100, 0, 0]);
});
