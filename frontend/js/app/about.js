// The About box: closing, its tabs, the version in the places that show it,
// the update line and the release list of the project's release service,
// fetched once at boot with a time-out and a size limit. Release texts come
// from outside and only ever go in as text.
import { openAddress } from '../ui/desktop-open.js';
import { tr } from '../lib/tr.js';
import { pageState } from '../lib/page-state.js';

// Where the update check sends the user.
export const STORE_URL = 'https://vantorel.example.org/store';

// The one address of the release list; its host is the one that the page's
// security policy admits for connections.
export const RELEASES_URL = 'https://api.github.com/repos/vantorel/vantorel/releases?per_page=15';
export const FETCH_TIMEOUT_MS = 10000;
export const MAX_ANSWER_BYTES = 1024 * 1024;


// Reads an answer's body as text, refusing one over the limit without
// keeping more than the limit in memory.
async function limitedText(res) {
  const declared = Number(res.headers && res.headers.get ? res.headers.get('content-length') : NaN);
  if (declared > MAX_ANSWER_BYTES) throw new Error('answer too large: ' + declared + ' bytes');
  // A reply without a stream reader (older engines) is read whole.
  if (!res.body || typeof res.body.getReader !== 'function') {
    const text = await res.text();
    if (text.length > MAX_ANSWER_BYTES) throw new Error('answer too large');
    return text;
  }
  const reader = res.body.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > MAX_ANSWER_BYTES) {
      reader.cancel().catch(() => {});
      throw new Error('answer too large');
    }
    parts.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const p of parts) { all.set(p, at); at += p.byteLength; }
  return new TextDecoder().decode(all);
}

// The release list, or null when there is none to show (the failure logged).
export async function fetchReleases(win, fetchFn = win.fetch && win.fetch.bind(win)) {
  const controller = new win.AbortController();
  const timer = win.setTimeout(() => controller.abort(), FETCH_TIMEOUT_MS);
  try {
    const res = await fetchFn(RELEASES_URL, { credentials: 'omit', signal: controller.signal });
    if (!res.ok) throw new Error('HTTP ' + res.status);
    const list = JSON.parse(await limitedText(res));
    if (!Array.isArray(list) || list.length === 0) throw new Error('not a list of releases');
    return list;
  } catch (err) {
    console.warn('[Vantorel] release list unavailable:', err && err.message ? err.message : err);
    return null;
  } finally {
    win.clearTimeout(timer);
  }
}

const textOr = (v) => (typeof v === 'string' ? v : '');

export function renderReleases(win, list) {
  const doc = win.document;
  const pane = doc.getElementById('about-tab-changelog');
  if (!pane) return;
  let box = pane.querySelector(':scope > div');
  if (!box) { box = doc.createElement('div'); pane.appendChild(box); }
  box.replaceChildren();
  for (const release of list) {
    const r = release && typeof release === 'object' ? release : {};
    const block = doc.createElement('div');
    block.className = 'about-release';
    block.style.marginBottom = '10px';
    const tag = doc.createElement('b');
    tag.style.color = 'var(--text-primary)';
    tag.textContent = textOr(r.tag_name);
    block.appendChild(tag);
    const date = textOr(r.published_at).slice(0, 10);
    if (date) {
      block.appendChild(doc.createTextNode(' '));
      const d = doc.createElement('span');
      d.style.cssText = 'color:var(--text-muted);font-size:10px';
      d.textContent = date;
      block.appendChild(d);
    }
    const body = doc.createElement('div');
    body.className = 'about-release-body';
    body.style.cssText = 'white-space:pre-wrap;word-break:break-word';
    body.textContent = textOr(r.body);
    block.appendChild(body);
    box.appendChild(block);
  }
}

// Shows get_app_info's version in the About box, beside the start page's
// subtitle and over the built-in release notes, whenever its answer lands
// (it may come after the box is wired). Without a version nothing changes.
export async function showVersion(win, appInfo) {
  try {
    const info = await appInfo;
    const version = info && typeof info.version === 'string' ? info.version
      : (info && info.data && typeof info.data.version === 'string' ? info.data.version : '');
    const num = win.document.getElementById('about-version-num');
    if (num && version) num.textContent = version;
  } catch (err) {
    console.error('[Vantorel] get_app_info failed:', err);
  }
  spreadVersion(win);
}

// Puts the version shown in the About box beside the start page's subtitle
// and over the built-in release notes; their heading stays hidden until
// there is a version to put in it.
export function spreadVersion(win) {
  const doc = win.document;
  const version = (doc.getElementById('about-version-num')?.textContent || '').trim();
  if (!version || version === '–') return;
  const subtitle = doc.querySelector('.welcome-subtitle');
  if (subtitle && !doc.querySelector('.welcome-version')) {
    // A line of its own below the subtitle (whose text is re-made on a
    // language change): the version alone, no separator to lead it.
    const v = doc.createElement('span');
    v.className = 'welcome-version';
    v.style.color = 'var(--text-muted)';
    v.textContent = 'v' + version;
    subtitle.after(v);
  }
  const b = doc.querySelector('#about-tab-changelog b');
  if (b) {
    b.textContent = 'v' + version;
    b.hidden = false;
  }
}

function wireClosing(win, overlay) {
  const close = () => overlay.classList.remove('active');
  win.document.getElementById('btn-about-close')?.addEventListener('click', close);
  win.document.getElementById('btn-about-close-x')?.addEventListener('click', close);
  overlay.addEventListener('click', (e) => { if (e.target === overlay) close(); });
  // Escape presses the close button: the boot holds the box's focus (boot-ui.js).
}

function wireTabs(win, overlay) {
  const tabs = [...overlay.querySelectorAll('.about-tab')];
  const panes = () => overlay.querySelectorAll('.about-pane, .about-tab-content');
  for (const tab of tabs) {
    tab.addEventListener('click', () => {
      for (const other of tabs) { other.classList.remove('active'); other.setAttribute('aria-selected', 'false'); }
      for (const pane of panes()) { pane.hidden = true; pane.style.display = 'none'; }
      tab.classList.add('active');
      tab.setAttribute('aria-selected', 'true');
      const pane = win.document.getElementById('about-tab-' + tab.dataset.tab);
      if (pane) { pane.hidden = false; pane.style.display = ''; }
    });
  }
}

// The update check (window.__checkUpdate): opens the download page; each call counts.
export function makeCheckUpdate(win) {
  const state = pageState(win);
  return async () => {
    state.checkUpdateId += 1;
    // Say so rather than leave the user waiting for a page that never opens.
    await openAddress(STORE_URL, win,
      (reason) => tr('about.update_failed', { err: reason }));
  };
}

function wireUpdateLine(win, checkUpdate) {
  const line = win.document.getElementById('about-update-check');
  if (!line) return;
  line.style.cssText += ';color:var(--accent-green);cursor:pointer;text-decoration:underline';
  line.addEventListener('click', () => checkUpdate());
  line.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); checkUpdate(); } });
}

export function initAbout(win, { fetchFn, checkUpdate = makeCheckUpdate(win) } = {}) {
  const overlay = win.document.getElementById('about-overlay');
  spreadVersion(win);
  const logo = win.document.getElementById('about-logo-img');
  if (logo) {
    logo.addEventListener('error', () => { logo.style.display = 'none'; });
    // It may have failed before this ran.
    if (logo.complete && logo.getAttribute('src') && logo.naturalWidth === 0) logo.style.display = 'none';
  }
  if (overlay) {
    wireClosing(win, overlay);
    wireTabs(win, overlay);
  }
  wireUpdateLine(win, checkUpdate);
  return fetchReleases(win, fetchFn).then((list) => { if (list) renderReleases(win, list); });
}
