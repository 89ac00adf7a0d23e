// Names that differ only in blanks, tabs, line breaks or characters that
// draw nothing, names that spell the marks drawn for those, and what a
// reader gets of a drawn text: the checks that such names never read alike.
import assert from 'node:assert/strict';

export const LOOKALIKES = [
  'a b', 'a  b', 'a\tb', 'a\nb', 'a\rb', 'a\u2028b', 'x', 'x ', ' x', '\tx', ' ', '  ',
  // Blanks other than U+0020 (no-break, em, ideographic), and characters
  // that draw nothing (zero-width space, word joiner, soft hyphen, zero-width
  // joiner, byte-order mark, a right-to-left override), beside the names
  // they would pass for.
  'ab', 'a\u00A0b', 'a\u2003b', 'a\u3000b', 'a\u200Bb', 'a\u2060b', 'a\u00ADb', 'a\u200Db', 'a\uFEFFb', 'a\u202Eb',
  'x\u00A0', '\u200B',
  // Names that hold the very forms the window draws for the characters
  // above, or the quotes it puts around a blank-edged name: each beside the
  // name it would pass for ('a\u00A0b', 'a\tb', 'a\nb', 'a\rb', ' x').
  'a\u2039U+00A0\u203Ab', 'a\u21E5b', 'a\u21B5b', 'a\u21E4b', '" x"',
  // Bytes that are not UTF-8 (as the back end sends them, U+DC80 + byte):
  // two different ones, a U+FFFD of the name's own, and the byte's own
  // character and drawn value spelled out.
  'a\uDCE9b', 'a\uDCE8b', 'a\uFFFDb', 'a\u00E9b', 'a\u20390xE9\u203Ab',
];

// A name of the table as the bytes of the file on disk: UTF-8, but for a
// lone U+DC80 + byte, which is that byte (as the back end sends a byte
// that is not UTF-8).
export const nameBytes = (name) => Buffer.concat([...name].map((c) => {
  const unit = c.charCodeAt(0);
  return c.length === 1 && unit >= 0xDC80 && unit <= 0xDCFF ? Buffer.from([unit - 0xDC00]) : Buffer.from(c);
}));

// What the eye gets of a text: a document (with or without nowrap) and a
// canvas both draw a run of tabs, line breaks and blanks as one blank, and
// a blank at either end as nothing; any other blank (which neither folds)
// looks like a blank, and a character that draws nothing is not seen.
export const eyeSees = (text) => String(text).replace(/[\t\n\f\r ]+/g, ' ').trim()
  .replace(/\p{White_Space}/gu, ' ').replace(/\p{Default_Ignorable_Code_Point}/gu, '');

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
