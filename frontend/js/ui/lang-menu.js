// The toolbar's language menu: a filter box and the list of languages, the
// user's raw choice marked. Picking an entry changes the language; the
// translation core's persistence hook stores it under "language".
import { debounce } from '../lib/format.js';

export const FILTER_DELAY_MS = 150;
const AUTO_FLAG = '🖥️';

// Entries shown for a filter: "auto" always, then each language whose label
// or code contains the lower-cased filter.
export function languageEntries(languages, filter, autoLabel) {
  const f = String(filter || '').toLowerCase();
  const rest = languages.filter((l) => !f || l.label.toLowerCase().includes(f) || l.code.includes(f));
  return [{ code: 'auto', flag: AUTO_FLAG, label: autoLabel }, ...rest];
}

function entryButton(doc, entry, active) {
  const b = doc.createElement('button');
  b.type = 'button';
  b.className = active ? 'lang-item active' : 'lang-item';
  b.dataset.lang = entry.code;
  b.setAttribute('role', 'menuitem');
  const flag = doc.createElement('span');
  flag.textContent = entry.flag;
  const label = doc.createElement('span');
  label.textContent = entry.label;
  if (entry.code === 'auto') label.setAttribute('data-i18n', 'lang.auto');
  const code = doc.createElement('span');
  code.className = 'lang-code';
  code.textContent = entry.code;
  b.append(flag, label, code);
  return b;
}

// Escape closes (back to the button from the filter); the arrows walk the
// entries and Enter or Space picks one, also from the filter box, where a
// blank therefore cannot be typed.
function wireKeys(doc, { btn, menu, filter, list }, isOpen, close) {
  const items = () => [...list.querySelectorAll('.lang-item')];
  doc.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && isOpen()) {
      const fromFilter = e.target === filter;
      close();
      if (fromFilter) btn.focus();
    }
  });
  menu.addEventListener('keydown', (e) => {
    const all = items();
    const at = all.indexOf(doc.activeElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (e.target === filter) { if (all[0]) all[0].focus(); return; }
      const next = e.key === 'ArrowDown' ? Math.min(all.length - 1, at + 1) : Math.max(0, at - 1);
      if (all[next]) all[next].focus();
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (at >= 0) all[at].click();
    }
  });
}

// `i18n`: the translation core, handed in by the boot.
export function installLanguageMenu(win, i18n) {
  const doc = win.document;
  const btn = doc.getElementById('btn-lang');
  const menu = doc.getElementById('lang-menu');
  const filter = doc.getElementById('lang-filter');
  const list = doc.getElementById('lang-list');
  if (!btn || !menu || !filter || !list) return null;

  const render = (text) => {
    const raw = i18n.getLocale().raw;
    list.textContent = '';
    const entries = languageEntries(i18n.LANGUAGES, text, i18n.t('lang.auto'));
    entries.forEach((entry, i) => {
      list.appendChild(entryButton(doc, entry, entry.code === raw));
      if (i === 0) {
        const sep = doc.createElement('div');
        sep.className = 'lang-sep';
        list.appendChild(sep);
      }
    });
  };
  const isOpen = () => menu.classList.contains('active');
  const close = () => menu.classList.remove('active');

  btn.addEventListener('click', (e) => {
    e.stopPropagation();
    if (isOpen()) { close(); return; }
    menu.classList.add('active');
    filter.value = '';
    render('');
    filter.focus();
  });
  filter.addEventListener('input', debounce(win, () => render(filter.value), FILTER_DELAY_MS));
  list.addEventListener('click', (e) => {
    const item = e.target.closest('.lang-item');
    if (!item) return;
    i18n.setLocale(item.dataset.lang);
    close();
  });
  doc.addEventListener('click', (e) => {
    if (isOpen() && !e.target.closest('.lang-dropdown-wrap')) close();
  });
  wireKeys(doc, { btn, menu, filter, list }, isOpen, close);
  win.addEventListener('locale-changed', () => { if (isOpen()) render(filter.value); });
  return { render };
}
