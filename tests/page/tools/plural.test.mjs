// Counted texts take the plural form of the page's language: "Move 1 file",
// "Move 2 files", and the Slavic few/many forms, from the language tables.
import test from 'node:test';
import assert from 'node:assert/strict';
import { pluralForm } from '../../../frontend/js/lib/tr.js';
import { pageTables } from '../translator-support.mjs';

const TEXTS = pageTables();

test('a text picks its form by the language\'s plural rules', () => {
  const key = 'tools.batch_move_confirm';
  for (const [lang, n, want] of [
    ['en', 1, 'Move {n} file ({size}) to Trash?'],
    ['en', 2, 'Move {n} files ({size}) to Trash?'],
    ['en', 0, 'Move {n} files ({size}) to Trash?'],
    ['fr', 0, 'Déplacer {n} fichier ({size}) vers la corbeille ?'],
    ['pl', 1, 'Przenieść {n} plik ({size}) do kosza?'],
    ['pl', 3, 'Przenieść {n} pliki ({size}) do kosza?'],
    ['pl', 5, 'Przenieść {n} plików ({size}) do kosza?'],
    ['ru', 21, 'Переместить {n} файл ({size}) в корзину?'],
    ['ru', 22, 'Переместить {n} файла ({size}) в корзину?'],
    ['ru', 11, 'Переместить {n} файлов ({size}) в корзину?'],
    ['ja', 1, '{n} 個のファイル（{size}）をゴミ箱に移動しますか？'],
  ]) assert.equal(pluralForm(TEXTS[lang][key], n, lang), want, `${lang} ${n}`);
});

test('texts without forms, or with a missing form, still read', () => {
  for (const [text, n, lang, want] of [
    ['{n} item(s)', 1, 'en', '{n} item(s)'],
    ['a|b', 1, 'en', 'a|b'],
    ['one:{n} file|other:{n} files', 1, 'ja', '{n} files'],
    ['other:{n} tệp', 1, 'vi', '{n} tệp'],
    ['one:one {n}|other:many {n}', 2, 'ja', 'many {n}'],
    ['one:only {n}', 5, 'en', 'only {n}'],
  ]) assert.equal(pluralForm(text, n, lang), want, text);
});

// Every language's forms are the ones its rules use, and each names the count.
test('every table\'s plural text has its language\'s "other" form and the count in each form', () => {
  for (const [lang, table] of Object.entries(TEXTS)) {
    const text = table['tools.batch_move_confirm'];
    const forms = text.split('|');
    const cats = new Intl.PluralRules(lang).resolvedOptions().pluralCategories;
    assert.ok(forms.some((f) => f.startsWith('other:')), lang);
    for (const f of forms) {
      assert.ok(cats.includes(f.slice(0, f.indexOf(':'))), `${lang}: ${f}`);
      assert.match(f, /\{n\}/, `${lang}: ${f}`);
    }
  }
});

// The same holds for every text with forms in the tables, and the counted
// texts of the tools read right for one in English and German.
test('the language tables\' plural texts have valid forms and read right for one', () => {
  for (const [code, table] of Object.entries(TEXTS)) {
    const cats = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
    for (const [key, text] of Object.entries(table)) {
      const forms = String(text).split('|');
      if (!forms.every((f) => /^(zero|one|two|few|many|other):/.test(f))) continue;
      assert.ok(forms.some((f) => f.startsWith('other:')), `${code} ${key}`);
      for (const f of forms) {
        assert.ok(cats.includes(f.slice(0, f.indexOf(':'))), `${code} ${key}: ${f}`);
        assert.match(f, /\{(n|groups)\}/, `${code} ${key}: ${f}`);
      }
    }
  }
  for (const [code, key, n, want] of [
    ['en', 'trash.items', 1, '{n} item'], ['en', 'trash.items', 3, '{n} items'], ['de', 'trash.items', 1, '{n} Element'],
    ['en', 'mem.trimmed', 1, 'Trimmed {n} process'], ['de', 'mem.trimmed', 2, '{n} Prozesse verkleinert'],
    ['en', 'dlc.suggest_summary', 1, '{n} item · {size} reclaimable'], ['en', 'dup.summary', 1, '{groups} group · {size} reclaimable'],
    ['de', 'duplicates.delete_success', 1, '{n} Datei in den Papierkorb verschoben'],
  ]) assert.equal(pluralForm(TEXTS[code][key], n, code), want, `${code} ${key} ${n}`);
});

// The move question writes its count as the selection bars write theirs,
// in the page's language, with the form its plural rules pick.
test('the move question groups its count the language\'s way', async () => {
  const { setTranslator } = await import('../../../frontend/js/lib/tr.js');
  const { setPageLanguage } = await import('../../../frontend/js/lib/format.js');
  const { batchMoveQuestion } = await import('../../../frontend/js/tools/batch.js');
  try {
    for (const [lang, n, want] of [
      ['de', 1201, '1.201 Dateien (1,00 KB) in den Papierkorb verschieben?'],
      ['de', 1, '1 Datei (1,00 KB) in den Papierkorb verschieben?'],
      ['en', 1201, 'Move 1,201 files (1.00 KB) to Trash?'],
    ]) {
      setTranslator((k) => TEXTS[lang][k]);
      setPageLanguage(() => lang);
      assert.equal(batchMoveQuestion(n, 1024), want, `${lang} ${n}`);
    }
  } finally {
    setTranslator(null);
    setPageLanguage(null);
  }
});
