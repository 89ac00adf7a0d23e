// The translation rules without the document: the language list, how a
// choice resolves, how a key is looked up and which tables a change needs.
// Kept apart from i18n.js so the rules test without a window.

const flag = (cc) => String.fromCodePoint(...[...cc].map((c) => 0x1f1a5 + c.charCodeAt(0)));

export const LANGUAGES = Object.freeze([
  ['en', 'US', 'English'], ['de', 'DE', 'Deutsch'], ['fr', 'FR', 'Français'], ['es', 'ES', 'Español'],
  ['it', 'IT', 'Italiano'], ['pt', 'BR', 'Português'], ['nl', 'NL', 'Nederlands'], ['pl', 'PL', 'Polski'],
  ['sv', 'SE', 'Svenska'], ['da', 'DK', 'Dansk'], ['nb', 'NO', 'Norsk'], ['fi', 'FI', 'Suomi'],
  ['cs', 'CZ', 'Čeština'], ['ro', 'RO', 'Română'], ['tr', 'TR', 'Türkçe'], ['id', 'ID', 'Bahasa Indonesia'],
  ['vi', 'VN', 'Tiếng Việt'], ['ru', 'RU', 'Русский'], ['uk', 'UA', 'Українська'], ['ar', 'SA', 'العربية'],
  ['zh', 'CN', '简体中文'], ['zh-tw', 'TW', '繁體中文'], ['ja', 'JP', '日本語'], ['ko', 'KR', '한국어'],
  ['hi', 'IN', 'हिन्दी'],
].map(([code, cc, label]) => Object.freeze({ code, flag: flag(cc), label })));

export const CODES = Object.freeze(LANGUAGES.map((l) => l.code));

// The keys of the back end's application and tray menus, sent with set_locale.
export const NATIVE_MENU_KEYS = Object.freeze([
  'menu.tray_open', 'menu.tray_last_scan', 'menu.exit', 'about.title', 'menu.settings', 'diagram.pie',
  'menu.galaxy', 'diagram.treemap', 'lang.auto', 'menu.language', 'menu.view', 'menu.tools', 'menu.window',
  'menu.help', 'menu.show_main_window', 'tools.scan_downloads', 'tools.scan_trash', 'trash.title',
  'menu.find_files', 'menu.empty_folders', 'menu.cleanup_downloads', 'smart.title', 'menu.browser_tools',
  'menu.apfs_snapshots', 'tools.find_duplicates', 'menu.export_html', 'menu.preferences', 'menu.clear_scan',
  'tools.empty_trash', 'menu.check_updates', 'menu.quit', 'exit.settings_not_saved',
]);

const MARKER_KEY = 'toolbar.title';

const has = (obj, key) => !!obj && Object.prototype.hasOwnProperty.call(obj, key);

// The first preferred language whose primary subtag is one of ours; zh-TW
// gives "zh" on purpose: "zh-tw" is reached only by an explicit choice.
export function detectFrom(preferred) {
  for (const tag of preferred || []) {
    const primary = String(tag || '').split('-')[0].toLowerCase();
    if (CODES.includes(primary)) return primary;
  }
  return 'en';
}

export function resolveChoice(choice, detected) {
  if (choice === 'auto') return detected;
  if (CODES.includes(choice)) return choice;
  const primary = String(choice ?? '').split('-')[0];
  return CODES.includes(primary) ? primary : 'en';
}

// The system answers a locale such as "pt-BR"; null when it names none of ours.
export function systemCode(answer) {
  if (typeof answer !== 'string' || !answer) return null;
  const primary = answer.split('-')[0].toLowerCase();
  return CODES.includes(primary) ? primary : null;
}

export function tablePresent(table) {
  return has(table, MARKER_KEY);
}

// Resolved table, then English, then the key itself; an empty text counts.
export function lookup(tables, resolved, key) {
  const own = tables[resolved];
  if (has(own, key)) return own[key];
  if (resolved !== 'en' && has(tables.en, key)) return tables.en[key];
  return key;
}

export function menuStrings(tables, resolved) {
  const out = {};
  for (const key of NATIVE_MENU_KEYS) out[key] = lookup(tables, resolved, key);
  return out;
}

// Which table scripts a change to `code` needs, in load order: the language,
// then English for the keys it lacks.
export function namesToLoad(tables, code) {
  const names = [];
  if (!tablePresent(tables[code])) names.push(code);
  if (code !== 'en' && !tablePresent(tables.en)) names.push('en');
  return names;
}
