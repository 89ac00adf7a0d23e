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

test('the scan speed, its chart and the galaxy write numbers with the one formatter, plurals by the language\'s rules', async (t) => {
  const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
  t.after(() => setPageLanguage(null));
  const { speedText } = await import('../../frontend/js/scan/progress.js');
  const { chartScaleText } = await import('../../frontend/js/scan/speed-chart.js');
  const { loadGalaxy } = await import('./galaxy-support.mjs');
  const galaxy = loadGalaxy();
  t.after(() => galaxy.close());
  const G = galaxy.GalaxyView;
  const MB = 1048576;
  const cases = [
    // [language, 1.5 MB/s, 12.25 MB/s, chart scale of 40 MB/s, of 0.5 MB/s]
    ['en', '1.50 MB/s', '12.3 MB/s', '40 MB/s', '0.5 MB/s'],
    ['de', '1,50 MB/s', '12,3 MB/s', '40 MB/s', '0,5 MB/s'],
    ['ar', fmtDecimalIn('ar', 1.5, 2) + ' MB/s', fmtDecimalIn('ar', 12.25, 1) + ' MB/s', fmtDecimalIn('ar', 40, 0) + ' MB/s', fmtDecimalIn('ar', 0.5, 1) + ' MB/s'],
  ];
  for (const [lang, slow, fast, big, small] of cases) {
    setPageLanguage(() => lang);
    assert.equal(speedText(1.5 * MB, 1, 1).text, slow, lang);
    assert.equal(speedText(12.25 * MB, 1, 1).text, fast, lang);
    assert.equal(chartScaleText(40 * MB), big, lang);
    assert.equal(chartScaleText(0.5 * MB), small, lang);
    // The galaxy's sizes and counts are the page's, in the language the page hands it.
    const texts = G.makeTexts({ language: () => lang });
    assert.equal(texts.size(16000), fmtSize(16000, lang), lang);
    assert.equal(texts.count(1234567), fmtCount(1234567, lang), lang);
  }
  // The galaxy's "{n} files" takes the form the language's rules pick.
  // The language tables as the page loads them.
  const { readFileSync } = await import('node:fs');
  const vm = await import('node:vm');
  const tables = { window: {} };
  for (const code of ['en', 'de', 'ru', 'pl', 'ar']) {
    vm.runInNewContext(readFileSync(new URL('../../frontend/i18n/' + code + '.js', import.meta.url), 'utf8'), tables);
  }
  const TEXTS = tables.window.I18N_DATA;
  let lang = 'en';
  const services = { translate: (key) => TEXTS[lang][key] ?? key, language: () => lang };
  const view = new G.GalaxyView(galaxy.document.getElementById('galaxy-container'), { requestFrame: () => {}, services });
  const star = (n) => view.hoverLabel({ type: 'star', name: '/data', data: { totalFiles: n } });
  const plurals = [
    // [language, count, label]
    ['en', 1, '/data ★ 1 file'], ['en', 1234, '/data ★ 1,234 files'],
    ['de', 1, '/data ★ 1 Datei'], ['de', 1234, '/data ★ 1.234 Dateien'],
    ['ru', 1, '/data ★ 1 файл'], ['ru', 3, '/data ★ 3 файла'], ['ru', 5, '/data ★ 5 файлов'],
    ['pl', 22, '/data ★ 22 pliki'], ['pl', 25, '/data ★ 25 plików'],
    ['ar', 2, '/data ★ ملفان (' + fmtCount(2, 'ar') + ')'], ['ar', 5, '/data ★ ' + fmtCount(5, 'ar') + ' ملفات'],
  ];
  for (const [code, n, label] of plurals) {
    lang = code;
    assert.equal(star(n), label, code + ' ' + n);
  }
  lang = 'de';
  assert.equal(view.hoverLabel({ type: 'nebula', dominantType: 'x', data: { fileCount: 1 } }).endsWith(' · 1 Datei'), true);
});

function fmtDecimalIn(lang, n, digits) {
  return new Intl.NumberFormat(lang, { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: false }).format(n);
}
