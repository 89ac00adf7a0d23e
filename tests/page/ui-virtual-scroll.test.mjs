import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom, BLANK_HTML } from './document-support.mjs';

installDom(BLANK_HTML);
const { visibleRange, scrollTopForIndex, scrollTopToShow, VirtualScroll } = await import('../../frontend/js/ui/virtual-scroll.js');

test('visible range arithmetic', () => {
  const cases = [
    // [scrollTop, viewport, total, options, expected]
    [0, 600, 10000, { overscan: 15 }, { first: 0, last: 39 }],
    [2600, 600, 10000, { overscan: 15 }, { first: 85, last: 139 }],
    [0, 600, 20, { overscan: 15 }, { first: 0, last: 19 }],
    [0, 600, 0, {}, null],
    [260000, 600, 10000, { overscan: 10 }, { first: 9990, last: 9999 }],
    // a viewport taller than maxVisible rows is centred and held to maxVisible
    [0, 26 * 100, 1000, { overscan: 0, maxVisible: 10 }, { first: 45, last: 54 }],
    [0, 26 * 100, 30, { overscan: 0, maxVisible: 10 }, { first: 9, last: 18 }],
    [26 * 25, 26 * 10, 30, { overscan: 0, maxVisible: 5 }, { first: 25, last: 29 }],
  ];
  for (const [top, vh, total, opts, expected] of cases) {
    assert.deepEqual(visibleRange(top, vh, total, opts), expected, JSON.stringify([top, vh, total, opts]));
  }
});

test('scrolling to an index puts it a third of the way down', () => {
  assert.equal(scrollTopForIndex(100, 600, 26), 2400);
  assert.equal(scrollTopForIndex(2, 600, 26), 0);
});

// A row wholly in view keeps the list where it is; one out of view is
// brought in just far enough by a key, a third of the way down otherwise.
test('showing a row scrolls only a row not wholly in view', () => {
  const cases = [
    // [row, scrollTop, placement, expected]
    [22, 0, 'nearest', 0], [22, 0, 'third', 0],
    [23, 0, 'nearest', 24 * 26 - 600], [23, 0, 'third', 23 * 26 - 200],
    [10, 26 * 10, 'nearest', 260], [9, 26 * 10, 'nearest', 234], [9, 26 * 10 - 1, 'nearest', 234],
    [9, 26 * 10, 'third', 34], [0, 13, 'nearest', 0], [0, 13, 'third', 0],
    [500, 0, 'nearest', 501 * 26 - 600], [500, 0, 'third', 500 * 26 - 200],
  ];
  for (const [i, top, placement, expected] of cases) {
    assert.equal(scrollTopToShow(i, top, 600, 26, placement), expected, JSON.stringify([i, top, placement]));
  }
});

test('only rows near the window exist and leave rows are reused', () => {
  const host = document.createElement('div');
  document.body.appendChild(host);
  Object.defineProperty(host, 'clientHeight', { value: 600 });
  const filled = [];
  const vs = new VirtualScroll(window, host, { overscan: 15, renderCell: (i, r) => { filled.push(i); r.textContent = 'row ' + i; } });
  vs.setTotalItems(1000000);
  assert.equal(host.querySelectorAll('.tree-row').length, 40);
  assert.equal(vs.spacer.style.height, 26000000 + 'px');
  const before = new Set(host.querySelectorAll('.tree-row'));
  host.scrollTop = 26 * 500000;
  host.dispatchEvent(new window.Event('scroll'));
  const rows = [...host.querySelectorAll('.tree-row')];
  assert.equal(rows.length, 55);
  assert.equal(rows.filter((r) => before.has(r)).length, 40);
  const mid = host.querySelector('[data-index="500000"]');
  assert.equal(mid.style.top, 500000 * 26 + 'px');
  assert.equal(mid.textContent, 'row 500000');
  vs.setTotalItems(0);
  assert.equal(host.querySelectorAll('.tree-row').length, 0);
});

test('the list reacts to its own height in the next frame, never inside the observer', () => {
  const observers = [];
  const frames = [];
  // The list's window: its observer and frames are the test's to run.
  const win = {
    ResizeObserver: class { constructor(fn) { this.fn = fn; observers.push(this); } observe() {} },
    requestAnimationFrame: (fn) => { frames.push(fn); return frames.length; },
  };
  const el = document.createElement('div');
  let height = 260;
  Object.defineProperty(el, 'clientHeight', { get: () => height });
  document.body.appendChild(el);
  let fills = 0;
  const vs = new VirtualScroll(win, el, { estimatedRowHeight: 26, overscan: 0, renderCell: () => { fills++; } });
  vs.setTotalItems(100);
  const before = fills;
  observers[0].fn([]);
  observers[0].fn([]);
  assert.equal(fills, before, 'nothing is placed while the observer delivers');
  assert.equal(frames.length, 1, 'one frame for a burst of notices');
  frames.shift()();
  assert.equal(fills, before, 'an unchanged height places nothing');
  height = 520;
  observers[0].fn([]);
  frames.shift()();
  assert.ok(fills > before, 'a taller list fills the new rows');
});
