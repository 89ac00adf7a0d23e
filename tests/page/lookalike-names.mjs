// Names that differ only in blanks, tabs or line breaks, and what a reader
// gets of a drawn text: the checks that such names never read alike.
import assert from 'node:assert/strict';

export const LOOKALIKES = ['a b', 'a  b', 'a\tb', 'a\nb', 'a\rb', 'a\u2028b', 'x', 'x ', ' x', '\tx', ' ', '  '];

// What the eye gets of a text: a document (with or without nowrap) and a
// canvas both draw a run of tabs, line breaks and blanks as one blank, and
// a blank at either end as nothing.
export const eyeSees = (text) => String(text).replace(/[\t\n\f\r ]+/g, ' ').trim();

// Characters that draw as nothing or as a blank, and the control pictures,
// which none of the fonts Debian installs by default has (an empty box).
const UNSEEN = /[\u0000-\u001F\u007F-\u009F\u2028\u2029\u2400-\u243F]/u;

// Each of `drawn` (one per name, in the order of `names`) reads apart from
// every other, as something, with nothing drawn as an empty box.
export function assertApart(drawn, where, names = LOOKALIKES) {
  assert.equal(drawn.length, names.length, where + ': one text per name');
  drawn.forEach((t, i) => {
    assert.ok(!UNSEEN.test(t), `${where}: ${JSON.stringify(names[i])} drawn as ${JSON.stringify(t)}`);
    assert.notEqual(eyeSees(t), '', `${where}: ${JSON.stringify(names[i])} drawn as nothing`);
  });
  const seen = drawn.map(eyeSees);
  const twins = seen.filter((t, i) => seen.indexOf(t) !== i);
  assert.deepEqual(twins, [], `${where} draws two names alike: ${JSON.stringify(seen)}`);
}
