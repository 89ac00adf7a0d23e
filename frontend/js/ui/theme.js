// Light and dark themes with the theme button, the language stored in the
// settings, and the diagram's colour themes.
import { tr } from '../lib/tr.js';
import { isLightTheme, diagramThemeName, onStoredChange } from '../host/settings-store.js';

export const DIAGRAM_POLL_MS = 50;
export const DIAGRAM_POLL_TRIES = 60;

function prefersLight(win) {
  try {
    return !!(win.matchMedia && win.matchMedia('(prefers-color-scheme: light)').matches);
  } catch {
    return false;
  }
}

// The page in the light or dark theme, with the theme button offering the
// other one. Every way of choosing a theme goes through here.
export function showTheme(win, light) {
  const doc = win.document;
  doc.body.classList.toggle('light-theme', light);
  const btn = doc.getElementById('btn-theme');
  if (!btn) return;
  const key = light ? 'theme.toggle.dark' : 'theme.toggle.light';
  btn.textContent = light ? '☀' : '☾';
  btn.setAttribute('data-i18n-title', key);
  btn.title = tr(key);
}

// The user's accent colour, in both themes: the light theme redeclares the
// colour variables on the body, so the accent is written there as well.
export function applyAccent(doc, colour) {
  if (typeof colour !== 'string' || !colour) return;
  doc.documentElement.style.setProperty('--accent', colour);
  if (doc.body) doc.body.style.setProperty('--accent', colour);
}

// The stored accent, or the style sheet's own when none is stored.
export function showStoredAccent(doc, colour) {
  if (typeof colour === 'string' && colour) {
    applyAccent(doc, colour);
    return;
  }
  for (const node of [doc.documentElement, doc.body]) node?.style.removeProperty('--accent');
}

// `diagram` gives the renderer, once the boot has made it.
export function selectDiagramTheme(win, diagram, name) {
  for (const dot of win.document.querySelectorAll('.theme-btn')) {
    dot.style.borderColor = dot.dataset.theme === name ? '#fff' : 'transparent';
  }
  const d = diagram();
  if (d) d.setTheme(name);
}

// The renderer is made later in the boot; look for it for a while.
function selectWhenReady(win, diagram, name) {
  let tries = 0;
  const attempt = () => {
    if (diagram()) { selectDiagramTheme(win, diagram, name); return; }
    if (++tries < DIAGRAM_POLL_TRIES) win.setTimeout(attempt, DIAGRAM_POLL_MS);
  };
  attempt();
}

// The theme button, the stored theme and language, and the diagram's colour
// themes; the boot calls it once the settings can be read, with the
// translation core (`i18n`) and a getter of the diagram renderer.
export async function initTheme(win, getSetting, setSetting, { i18n, diagram }) {
  const doc = win.document;
  // Asked together: the three reads share one trip to the back end.
  const [stored, language, diagramTheme] = await Promise.all([
    getSetting('theme', 'dark'), getSetting('language', 'auto'), getSetting('diagram_theme', 'fairy'),
  ]);
  let light = isLightTheme(stored ?? 'dark', prefersLight(win));
  showTheme(win, light);
  const btn = doc.getElementById('btn-theme');
  if (btn) {
    btn.addEventListener('click', () => {
      light = !doc.body.classList.contains('light-theme');
      showTheme(win, light);
      setSetting('theme', light ? 'light' : 'dark');
    });
  }

  if (language && language !== 'auto') i18n.setLocale(language, { persist: false });

  // The window shows what is stored whenever that may have changed: after a
  // save that failed (the theme button's among them) and after the file
  // changed behind the page.
  onStoredChange(win, (s) => {
    light = isLightTheme(s.theme ?? 'dark', prefersLight(win));
    showTheme(win, light);
    showStoredAccent(doc, s.accent_color);
    // "auto" keeps the language the page shows, as a save of it does.
    const raw = typeof i18n.getLocale === 'function' ? i18n.getLocale().raw : undefined;
    if (typeof s.language === 'string' && s.language && s.language !== 'auto' && s.language !== raw) {
      i18n.setLocale(s.language, { persist: false });
    }
    selectDiagramTheme(win, diagram, diagramThemeName(s.diagram_theme));
  });

  const hint = doc.getElementById('theme-hint');
  if (hint) {
    hint.setAttribute('data-i18n', 'diagram.theme_hint');
    hint.textContent = tr('diagram.theme_hint');
  }

  for (const dot of doc.querySelectorAll('.theme-btn')) {
    dot.addEventListener('click', () => {
      selectDiagramTheme(win, diagram, dot.dataset.theme);
      setSetting('diagram_theme', dot.dataset.theme);
    });
  }
  selectWhenReady(win, diagram, diagramThemeName(diagramTheme));
}
