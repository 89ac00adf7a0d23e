import test from 'node:test';
import assert from 'node:assert/strict';
import { fmtSize, fmtPercent, fmtCount, fmtSpeed } from '../../frontend/js/lib/format.js';

// Sizes, percentages and counts in the page's language, with one rounding:
// 16,000 bytes are 15.625 KB, which reads 15.63 everywhere.
const NNBSP = '\u202f';
const NBSP = '\u00a0';
const TABLE = [
  // [language, size of 16,000 B, 13.7 %, 1,234,567, size of 218.71 GB]
  ['en', '15.63 KB', '13.7%', '1,234,567', '218.71 GB'],
  ['de', '15,63 KB', '13,7' + NBSP + '%', '1.234.567', '218,71 GB'],
  ['fr', '15,63 KB', '13,7' + NBSP + '%', '1' + NNBSP + '234' + NNBSP + '567', '218,71 GB'],
  ['es', '15,63 KB', '13,7' + NBSP + '%', '1.234.567', '218,71 GB'],
];

test('sizes, percentages and counts follow the language, one rounding', () => {
  for (const [lang, size, pct, count, big] of TABLE) {
    assert.equal(fmtSize(16000, lang), size, lang);
    assert.equal(fmtPercent(13.7, lang), pct, lang);
    assert.equal(fmtCount(1234567, lang), count, lang);
    assert.equal(fmtSize(218.71 * 1024 ** 3, lang), big, lang);
  }
  // Half-way cases round up, never half to even.
  for (const [bytes, text] of [[16000, '15.63 KB'], [1024 * 1.005, '1.01 KB'], [2.125 * 1024 ** 2, '2.13 MB']]) {
    assert.equal(fmtSize(bytes, 'en'), text, String(bytes));
  }
  assert.equal(fmtPercent(22.75, 'en'), '22.8%');
});

test('a language with its own digits writes every number with them', () => {
  const digitsOf = (s) => [...s].filter((ch) => /\p{Nd}/u.test(ch));
  // Whatever digits the language uses by default, sizes, percentages and
  // counts use the same ones: never a mix.
  for (const lang of ['ar', 'hi', 'ar-u-nu-arab']) {
    const zero = new Intl.NumberFormat(lang).format(0);
    const nine = new Intl.NumberFormat(lang).format(9);
    const allowed = new Set([...'0123456789'].map((d) => new Intl.NumberFormat(lang).format(Number(d))));
    for (const text of [fmtSize(16000, lang), fmtPercent(13.7, lang), fmtCount(1234567, lang), fmtSpeed(15 * 1048576, lang)]) {
      const ds = digitsOf(text);
      assert.ok(ds.length > 0, text);
      assert.ok(ds.every((d) => allowed.has(d)), lang + ': ' + text + ' uses ' + zero + '…' + nine);
    }
  }
  assert.equal(digitsOf(fmtSize(16000, 'ar-u-nu-arab')).join(''), '١٥٦٣');
});

test('an unknown language tag reads as English', () => {
  assert.equal(fmtSize(16000, 'not a tag!'), '15.63 KB');
  assert.equal(fmtPercent(5, 'not a tag!'), '5.0%');
});

test('counts of the scan\'s status and progress follow the page\'s language too', async (t) => {
  const { groupDigits, localNumber } = await import('../../frontend/js/lib/tr.js');
  const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
  t.after(() => setPageLanguage(null));
  for (const [lang, text] of [['en', '1,234,567'], ['de', '1.234.567']]) {
    setPageLanguage(() => lang);
    assert.equal(groupDigits(1234566.7), text, lang);
    assert.equal(localNumber(1234567), text, lang);
  }
});
