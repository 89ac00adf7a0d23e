import test from 'node:test';
import assert from 'node:assert/strict';
import {
  memoryFigures, displayName, cpuText, lastCell, failed, optimizeOutcome,
} from '../../../../frontend/js/tools/processes/memory-model.js';

test('row texts: name or "PID n", processor share, last cell', () => {
  const cases = [
    [{ pid: 7, name: 'bash', cpu: 12.6, protected: false, self: false }, 'bash', '13%', 'kill'],
    [{ pid: 9, name: '', cpu: null, protected: false, self: false }, 'PID 9', '0%', 'kill'],
    [{ pid: 1, name: 'init', cpu: 0.4, protected: true, self: false }, 'init', '0%', 'protected'],
    [{ pid: 50, name: 'vantorel', cpu: 'x', protected: true, self: true }, 'vantorel', '0%', 'self'],
    [{ pid: 51, name: 'n', cpu: Infinity, protected: false, self: true }, 'n', '0%', 'self'],
  ];
  for (const [row, name, cpu, cell] of cases) {
    assert.equal(displayName(row), name);
    assert.equal(cpuText(row.cpu), cpu);
    assert.equal(lastCell(row), cell);
  }
});

test('memory figures: fallbacks and the bar width', () => {
  const cases = [
    [{ total: 1000, used: 250, available: 750, free: 750 }, { used: 250, available: 750, total: 1000, width: '25.0%' }],
    [{ total: 1000, free: 400 }, { used: 600, available: 400, total: 1000, width: '60.0%' }],
    [{ total: 3, used: 1 }, { used: 1, available: 0, total: 3, width: '33.3%' }],
    [{ total: 100, used: 150, available: 0 }, { used: 150, available: 0, total: 100, width: '100.0%' }],
    [{ total: 0, used: 5, available: 5 }, { used: 0, available: 0, total: 0, width: '0%' }],
    [null, { used: 0, available: 0, total: 0, width: '0%' }],
  ];
  for (const [info, figures] of cases) assert.deepEqual(memoryFigures(info), figures, JSON.stringify(info));
});

test('failed answers and the optimize outcome', () => {
  assert.equal(failed({ success: false, error: 'x' }), true);
  assert.equal(failed(null), true);
  assert.equal(failed([]), false);
  assert.equal(failed({ total: 1 }), false);
  assert.deepEqual(optimizeOutcome({ freed: 2048, trimmed: 3 }), ['mem.freed', { size: 2048 }, 'success']);
  assert.deepEqual(optimizeOutcome({ freed: 0, trimmed: 3 }), ['mem.trimmed', { n: 3 }, null]);
  assert.deepEqual(optimizeOutcome({ before: 5, after: 5, freed: 0, trimmed: 0 }), ['mem.nothing_freed', {}, null]);
});

// The processor share is written in the page's language, as every share is.
test('the processor share follows the language', () => {
  for (const [lang, cpu, text] of [['en', 12.6, '13%'], ['de', 12.6, '13\u00a0%'], ['de', null, '0\u00a0%'], ['fr', 99.5, '100\u00a0%']]) {
    assert.equal(cpuText(cpu, lang), text, `${lang} ${cpu}`);
  }
});
