// The tree's columns as one table: the widths worked out from the stored
// ones and the rows' room, a drag held within the panel, what is stored.
import { test } from 'node:test';
import assert from 'node:assert/strict';

const {
  columnLayout, draggedWidths, parseWidths, storedWidths, FIRST_WIDTHS, MIN_COL_WIDTH, MIN_NAME_WIDTH,
} = await import('../../frontend/js/ui/column-resize.js');

const FIXED = ['pct', 'size', 'files', 'dirs', 'date'];
const total = (laid) => laid.name + FIXED.reduce((s, c) => s + laid[c], 0) + laid.spare;

test('the table fills the rows\' room exactly, the name column taking the rest or its chosen width', () => {
  const cases = [
    // [what, chosen widths, room, expected]
    ['first widths', {}, 700, { name: 340, ...FIRST_WIDTHS, spare: 0 }],
    ['a narrower name leaves room at the right', { name: 220 }, 700, { name: 220, ...FIRST_WIDTHS, spare: 120 }],
    ['a name wider than the rest takes the rest', { name: 900 }, 700, { name: 340, ...FIRST_WIDTHS, spare: 0 }],
    ['a wider size column narrows the name', { size: 200 }, 700, { name: 220, ...FIRST_WIDTHS, size: 200, spare: 0 }],
    ['a chosen name gives way to a wider column', { name: 300, size: 200 }, 700, { name: 220, ...FIRST_WIDTHS, size: 200, spare: 0 }],
    ['no column below its least width', { pct: 3, name: 10 }, 700, { name: MIN_NAME_WIDTH, ...FIRST_WIDTHS, pct: MIN_COL_WIDTH, spare: 700 - MIN_NAME_WIDTH - 340 }],
  ];
  for (const [what, widths, room, want] of cases) {
    const laid = columnLayout(widths, room);
    assert.deepEqual(laid, want, what);
    assert.equal(total(laid), room, what + ': the whole room');
  }
});

test('widths stored by a wider window are held within the panel, in proportion', () => {
  // Together far wider than the room: "Modified" would run past the panel.
  const laid = columnLayout({ name: 1900, size: 700, date: 300 }, 600);
  assert.equal(total(laid), 600);
  // The name keeps its least width (give or take the rounding of the others).
  assert.ok(laid.name >= MIN_NAME_WIDTH && laid.name < MIN_NAME_WIDTH + 5, JSON.stringify(laid));
  assert.ok(laid.size > laid.date && laid.date > laid.pct, JSON.stringify(laid));
  for (const c of FIXED) assert.ok(laid[c] >= MIN_COL_WIDTH, c);
});

test('a drag changes one column, held between its least width and the room the others leave', () => {
  const room = 700;
  const cases = [
    // [what, widths before, column, its width at the start, dx, widths after]
    ['the name 120 px narrower', {}, 'name', 340, -120, { name: 220 }],
    ['the name past the panel stops at its edge', { name: 220 }, 'name', 220, 300, { name: 340 }],
    ['the name below its least width', {}, 'name', 340, -400, { name: MIN_NAME_WIDTH }],
    ['a size column 40 px wider', { name: 220 }, 'size', 80, 40, { name: 220, size: 120 }],
    ['a size column past the panel leaves the name its least width', {}, 'size', 80, 900, { size: 80 + 340 - MIN_NAME_WIDTH }],
    ['a column below its least width', {}, 'dirs', 70, -200, { dirs: MIN_COL_WIDTH }],
  ];
  for (const [what, widths, col, start, dx, want] of cases) {
    const after = draggedWidths(widths, col, start, dx, room);
    assert.deepEqual(after, want, what);
    assert.equal(total(columnLayout(after, room)), room, what + ': within the room');
  }
});

test('stored widths are read leniently and written as they are shown', () => {
  assert.deepEqual(parseWidths({ name: '220px', size: 90, pct: '61.6px', files: 'wide', dirs: '-3px', date: null, other: '5px' }),
    { name: 220, size: 90, pct: 62 });
  for (const bad of [null, undefined, 'x', [], 5]) assert.deepEqual(parseWidths(bad), {}, JSON.stringify(bad));
  // Only the chosen columns are stored, each as drawn in this room.
  assert.deepEqual(storedWidths({ name: 900, size: 200 }, 700), { name: '220px', size: '200px' });
  assert.deepEqual(storedWidths({}, 700), {});
});
