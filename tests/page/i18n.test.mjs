// Translation core: detection, resolution, lookup with fallbacks, table
// loading, re-labelling, the native menu texts and "locale-changed".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost, tableLoader, tableSource, flush } from './document-support.mjs';
import {
  LANGUAGES, NATIVE_MENU_KEYS, detectFrom, resolveChoice, lookup, namesToLoad,
} from '../../frontend/js/i18n/i18n-core.js';
import { fill } from '../../frontend/js/lib/tr.js';
// Page modules import the bridge module; load them after the hook is registered.
const { installI18n } = await import('../../frontend/js/i18n/i18n.js');

function setLanguages(w, list) {
  Object.defineProperty(w.navigator, 'languages', { value: list, configurable: true });
}

function boot({ languages = ['en-US', 'en'], stored, replies = {}, fail = [], extraTables = {} } = {}) {
  const w = installDom();
  setLanguages(w, languages);
  if (stored) w.localStorage.setItem('vantorel-lang', stored);
  const calls = fakeHost(w, { get_system_locale: 'en-US', set_locale: null, ...replies });
  const base = tableLoader(w, { fail });
  const load = async (name) => {
    if (extraTables[name]) {
      base.loaded.push(name);
      w.I18N_DATA = w.I18N_DATA || {};
      w.I18N_DATA[name] = extraTables[name];
      return true;
    }
    if (!['en', 'de'].includes(name)) { base.loaded.push(name); return false; }
    return base(name);
  };
  const events = [];
  w.addEventListener('locale-changed', (e) => events.push({ ...e.detail, lang: w.document.documentElement.lang }));
  const api = installI18n(w, { loadScript: load });
  return { w, api, calls, events, loaded: base.loaded };
}

test('the language list has the 25 codes in order with regional-indicator flags', () => {
  assert.equal(LANGUAGES.length, 25);
  assert.deepEqual(LANGUAGES.slice(0, 3).map((l) => l.code), ['en', 'de', 'fr']);
  assert.equal(LANGUAGES[0].flag, '🇺🇸');
  assert.equal(LANGUAGES.find((l) => l.code === 'zh-tw').flag, '🇹🇼');
  assert.equal(NATIVE_MENU_KEYS.length, 32);
});

test('detection takes the first preferred language that is one of ours', () => {
  const cases = [[['de-AT', 'en'], 'de'], [['xx', 'fr-CA'], 'fr'], [['xx'], 'en'], [[], 'en'], [['zh-TW'], 'zh'], [['PT-br'], 'pt']];
  for (const [input, expected] of cases) assert.equal(detectFrom(input), expected, input.join());
});

test('a choice resolves exactly, then by its primary part, else to English', () => {
  const cases = [['auto', 'fr'], ['de', 'de'], ['de-AT', 'de'], ['zh-tw', 'zh-tw'], ['xx', 'en'], ['DE', 'en'], ['', 'en']];
  for (const [input, expected] of cases) assert.equal(resolveChoice(input, 'fr'), expected, input);
});

test('lookup falls back from the language to English to the key', () => {
  const tables = { en: { a: 'A', b: 'B', e: 'E' }, de: { a: 'Ä', e: '' } };
  const cases = [['de', 'a', 'Ä'], ['de', 'b', 'B'], ['de', 'e', ''], ['de', 'zzz', 'zzz'], ['en', 'a', 'A'], ['fr', 'b', 'B']];
  for (const [lang, key, expected] of cases) assert.equal(lookup(tables, lang, key), expected, lang + ' ' + key);
});

test('a change loads only the tables still missing, English after the language', () => {
  const full = { 'toolbar.title': 'x' };
  const cases = [
    [{}, 'de', ['de', 'en']],
    [{}, 'en', ['en']],
    [{ en: full }, 'en', []],
    [{ en: full, de: {} }, 'de', ['de']],
    [{ en: {}, de: full }, 'de', ['en']],
  ];
  for (const [tables, code, names] of cases) assert.deepEqual(namesToLoad(tables, code), names, `${code} ${Object.keys(tables)}`);
});

test('fill puts each value in every place its name holds, and nothing else', () => {
  const cases = [
    ['{n} of {n} · {size}', { n: 2, size: '1 KB' }, '2 of 2 · 1 KB'],
    ['{n} left, {other} kept', { n: 0 }, '0 left, {other} kept'],
    ['no places', { n: 1 }, 'no places'],
    ['{name}', { name: "$& $' $1" }, "$& $' $1"],
    ['{n}', null, '{n}'],
    // A value is written as it stands, even one that looks like a placeholder.
    ['Moved {name} ({size})', { name: 'a {size} b', size: '1 KB' }, 'Moved a {size} b (1 KB)'],
  ];
  for (const [text, vars, expected] of cases) assert.equal(fill(text, vars), expected, text);
});

test('start-up fetches its tables side by side and asks for the system language meanwhile', async () => {
  const w = installDom();
  setLanguages(w, ['en-US']);
  const calls = fakeHost(w, { get_system_locale: 'de-DE', set_locale: null });
  const held = {};
  const load = (name) => new Promise((resolve) => { held[name] = () => { w.eval(tableSource(name)); resolve(true); }; });
  const api = installI18n(w, { loadScript: load });
  await flush();
  assert.deepEqual(Object.keys(held), ['en']);
  assert.deepEqual(calls.map((c) => c.cmd), ['get_system_locale']);
  held.en();
  await flush();
  assert.deepEqual(Object.keys(held), ['en', 'de'], 'the system language follows once the first tables are in');
  held.de();
  await api.ready;
  assert.deepEqual(api.getLocale(), { raw: 'auto', resolved: 'de' });
  assert.equal(calls.filter((c) => c.cmd === 'get_system_locale').length, 1);
  assert.equal(api.t('btn.scan'), 'Scannen');
  assert.equal(api.t('progress.throughput'), JSON.parse(JSON.stringify(w.I18N_DATA.de['progress.throughput'])));
});

test('start-up takes the tables the document already ran and loads only what is still missing', async () => {
  // The entry document runs the English table before the application script.
  const cases = [
    [['en-US'], 'en-US', [], 'en', 'Scan'],
    [['en-US'], 'de-DE', ['de'], 'de', 'Scannen'],
  ];
  for (const [languages, system, names, resolved, scanText] of cases) {
    const w = installDom();
    setLanguages(w, languages);
    w.eval(tableSource('en'));
    fakeHost(w, { get_system_locale: system, set_locale: null });
    const load = tableLoader(w);
    const api = installI18n(w, { loadScript: load });
    await api.ready;
    assert.deepEqual(load.loaded, names, system);
    assert.equal(api.getLocale().resolved, resolved, system);
    assert.equal(w.document.getElementById('btn-scan').textContent, scanText, system);
  }
});

test('start-up under auto follows the web view, re-labels and sends the menu texts once settled', async () => {
  const { w, api, calls, events } = boot({ languages: ['de-AT', 'en'], replies: { get_system_locale: '' } });
  await api.ready;
  assert.deepEqual(api.getLocale(), { raw: 'auto', resolved: 'de' });
  assert.equal(w.document.documentElement.lang, 'de');
  assert.equal(w.document.getElementById('btn-scan').textContent, 'Scannen');
  assert.equal(w.document.getElementById('scan-path').placeholder, 'Pfad zum Scannen eingeben');
  assert.equal(w.document.querySelector('.collapsible .collapse-arrow').textContent, '▼');
  const sent = calls.filter((c) => c.cmd === 'set_locale').at(-1).args;
  assert.equal(sent.locale, 'de');
  assert.equal(sent.raw, 'auto');
  assert.deepEqual(Object.keys(sent.strings), [...NATIVE_MENU_KEYS]);
  assert.equal(sent.strings['menu.exit'], 'Beenden');
  assert.deepEqual(events, [{ locale: 'de', raw: 'auto', lang: 'de' }]);
});

test('under auto the system language wins over the web view, even for the first event', async () => {
  const pt = { 'toolbar.title': 'Vantorel', 'menu.exit': 'Sair' };
  const { api, calls, events, loaded } = boot({ replies: { get_system_locale: 'pt-BR' }, extraTables: { pt } });
  await api.ready;
  assert.equal(api.getLocale().resolved, 'pt');
  assert.ok(loaded.includes('pt'));
  assert.equal(calls.filter((c) => c.cmd === 'set_locale').at(-1).args.strings['menu.exit'], 'Sair');
  assert.equal(events[0].locale, 'pt');
  assert.equal(api.t('btn.scan'), 'Scan', 'keys missing in Portuguese show in English');
});

test('setLocale stores the raw choice, resolves it and fires locale-changed twice', async () => {
  const { w, api, events } = boot();
  await api.ready;
  events.length = 0;
  api.setLocale('de-AT');
  assert.equal(w.localStorage.getItem('vantorel-lang'), 'de-AT');
  assert.equal(events.length, 1, 'first event at once');
  await flush();
  assert.equal(events.length, 2);
  assert.deepEqual(events[1], { locale: 'de', raw: 'de-AT', lang: 'de' });
  assert.equal(api.t('tree.ready'), 'Bereit');
  api.setLocale('xx');
  await flush();
  assert.deepEqual(api.getLocale(), { raw: 'xx', resolved: 'en' });
  assert.equal(w.localStorage.getItem('vantorel-lang'), 'xx');
});

test("each language's one table holds every text the page shows in it", async () => {
  const { api } = boot({ stored: 'en' });
  await api.ready;
  assert.equal(api.t('progress.scanning_path'), 'Scanning: {path}');
  assert.equal(api.t('dup.keep_one'), 'Each group keeps at least one file.');
  api.setLocale('de');
  await flush();
  assert.equal(api.t('history.title'), 'Letzte Scans');
  assert.equal(api.t('dup.keep_one'), 'Jede Gruppe behält mindestens eine Datei.');
  assert.equal(api.t('no.such.key'), 'no.such.key');
});

test('a table that fails to load falls back to English and is tried again at the next change', async () => {
  const { api, loaded } = boot({ stored: 'de', fail: ['de'] });
  await api.ready;
  assert.equal(api.t('btn.scan'), 'Scan');
  api.setLocale('en');
  await flush();
  api.setLocale('de');
  await flush();
  assert.equal(loaded.filter((n) => n === 'de').length, 2);
});

test('a stored choice is used at start and a rejected set_locale is ignored', async () => {
  const { api, events } = boot({ stored: 'de', replies: { set_locale: () => Promise.reject(new Error('no menu')) } });
  await api.ready;
  assert.equal(api.getLocale().resolved, 'de');
  assert.equal(events.at(-1).locale, 'de');
});

test('every setLocale call reaches the persistence hook unless told otherwise', async () => {
  const { api } = boot();
  await api.ready;
  const stored = [];
  api.setPersist((c) => stored.push(c));
  api.setLocale('de');
  api.setLocale('fr', { persist: false });
  api.setLocale('auto');
  assert.deepEqual(stored, ['de', 'auto']);
});

test('German covers every English key', () => {
  const w = installDom();
  w.eval(tableSource('en'));
  w.eval(tableSource('de'));
  const en = Object.keys(w.I18N_DATA.en);
  assert.deepEqual(Object.keys(w.I18N_DATA.de).sort(), [...en].sort());
  assert.ok(Object.values(w.I18N_DATA.de).every((v) => typeof v === 'string' && v.length > 0));
});

test('re-labelling in the language the document already shows changes nothing in it', async () => {
  const { w, api } = boot();
  await api.ready;
  const d = w.document;
  const counts = () => ['data-i18n', 'data-i18n-title', 'data-i18n-placeholder', 'data-i18n-aria-label']
    .map((a) => d.querySelectorAll('[' + a + ']').length);
  assert.ok(counts().every((n) => n > 0), `labelled elements: ${counts()}`);
  const changes = [];
  const watch = new w.MutationObserver((list) => changes.push(...list));
  watch.observe(d.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
  api.relabel();
  api.setLocale('en', { persist: false });
  await flush();
  await flush();
  watch.disconnect();
  // Only the document's lang attribute is written again (to the same value).
  const written = changes.filter((m) => !(m.type === 'attributes' && m.attributeName === 'lang'));
  assert.deepEqual(written.map((m) => `${m.type} ${m.target.id || m.target.nodeName}`), []);
  // A real change still reaches every kind of label.
  const title = d.querySelector('[data-i18n-title]');
  title.title = 'stale';
  const text = d.querySelector('[data-i18n]');
  const shown = text.textContent;
  text.textContent = 'stale';
  api.relabel();
  assert.notEqual(title.title, 'stale');
  assert.equal(text.textContent, shown);
});
