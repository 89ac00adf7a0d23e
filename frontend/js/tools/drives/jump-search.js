// The jump search: Ctrl+J opens a floating box that finds folders and files
// of the current scan by name and reveals the chosen one in the tree.
import { invoke } from '../../host/host.js';
import { fmtSize } from '../../lib/format.js';
import { tr } from '../../lib/tr.js';
import { el } from './page-text.js';
import { pageState } from '../../lib/page-state.js';
import { shownName } from '../../lib/path.js';

export const SEARCH_LIMIT = 60;
export const DEBOUNCE_MS = 160;
export const MIN_CHARS = 2;

// The hits of a search_tree answer: a list, or its "data" or "result".
export function hitsOf(answer) {
  if (Array.isArray(answer)) return answer;
  if (answer && Array.isArray(answer.data)) return answer.data;
  if (answer && Array.isArray(answer.result)) return answer.result;
  return [];
}

export class JumpSearch {
  constructor(win) {
    this.win = win;
    this.doc = win.document;
    this.hits = [];
    this.highlight = -1;
    this.generation = 0;
    this.timer = null;
    this.box = null;
  }

  isOpen() { return !!this.box && !this.box.hidden; }

  build() {
    const doc = this.doc;
    this.box = el(doc, 'div', 'jump-overlay');
    this.box.id = 'jump-overlay';
    this.box.hidden = true;
    const bar = el(doc, 'div', 'jump-bar');
    this.input = el(doc, 'input', 'jump-input');
    this.input.id = 'jump-input';
    this.input.type = 'text';
    this.input.autocomplete = 'off';
    this.input.spellcheck = false;
    this.input.placeholder = tr('jump.placeholder');
    this.hint = el(doc, 'span', 'jump-hint');
    this.hint.id = 'jump-hint';
    const close = el(doc, 'button', 'jump-close', '✕');
    close.id = 'jump-close';
    close.type = 'button';
    bar.append(el(doc, 'span', 'jump-glyph', '🔎'), this.input, this.hint, close);
    this.list = el(doc, 'div', 'jump-list');
    this.list.id = 'jump-list';
    this.box.append(bar, this.list);
    doc.body.append(this.box);
    close.addEventListener('click', () => this.close());
    this.input.addEventListener('input', () => this.onInput());
    this.input.addEventListener('keydown', (e) => this.onInputKey(e));
    this.box.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.stopPropagation(); this.close(); } });
  }

  message(text, className = 'jump-msg') {
    this.list.textContent = '';
    this.list.append(el(this.doc, 'div', className, text));
  }

  open() {
    if (!this.box) this.build();
    this.box.hidden = false;
    this.hits = [];
    this.highlight = -1;
    this.generation += 1;
    this.hint.textContent = '';
    this.message(tr('jump.type_to_search'));
    this.input.value = '';
    this.input.focus();
  }

  close() {
    this.generation += 1;
    this.win.clearTimeout(this.timer);
    this.timer = null;
    if (this.box) this.box.hidden = true;
  }

  onInput() {
    this.win.clearTimeout(this.timer);
    this.timer = null;
    if (!this.input.value.trim()) {
      this.message(tr('jump.type_to_search'));
      return;
    }
    this.timer = this.win.setTimeout(() => this.search(this.input.value.trim()), DEBOUNCE_MS);
  }

  async search(text) {
    const generation = ++this.generation;
    if (text.length < MIN_CHARS) {
      this.hint.textContent = '';
      this.message(tr('jump.min_chars'));
      return;
    }
    this.hint.textContent = tr('jumpsearch.searching');
    let answer;
    try {
      answer = await invoke('search_tree', { query: text, limit: SEARCH_LIMIT });
    } catch (err) {
      if (generation !== this.generation) return;
      this.hint.textContent = '';
      this.message(tr('jump.failed'), 'jump-msg jump-error');
      return;
    }
    if (generation !== this.generation) return;
    this.hits = hitsOf(answer);
    this.hint.textContent = this.hits.length ? tr('jump.matches', { count: this.hits.length }) : '';
    this.render();
  }

  render() {
    if (!this.hits.length) {
      this.message(tr('jump.none'));
      return;
    }
    this.list.textContent = '';
    this.hits.forEach((hit, i) => {
      const row = el(this.doc, 'div', 'jump-row' + (i === this.highlight ? ' highlighted' : ''));
      row.dataset.i = String(i);
      const text = el(this.doc, 'div', 'jump-text');
      text.append(el(this.doc, 'b', 'jump-name', shownName(hit.name)), el(this.doc, 'div', 'jump-path', shownName(hit.path)));
      const size = fmtSize(hit.size);
      row.append(el(this.doc, 'span', 'jump-icon', hit.is_dir ? '📁' : '📄'), text, el(this.doc, 'span', 'jump-size', size));
      row.addEventListener('mousemove', () => { if (this.highlight !== i) { this.highlight = i; this.render(); } });
      row.addEventListener('click', () => this.jump(hit));
      this.list.append(row);
      // jsdom has no scrollIntoView.
      if (i === this.highlight && typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'nearest' });
    });
  }

  onInputKey(e) {
    const n = this.hits.length;
    if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && n) {
      e.preventDefault();
      const from = this.highlight < 0 ? (e.key === 'ArrowDown' ? -1 : n) : this.highlight;
      this.highlight = e.key === 'ArrowDown' ? (from + 1) % n : (from - 1 + n) % n;
      this.render();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (this.highlight >= 0 && this.highlight < n) this.jump(this.hits[this.highlight]);
      else if (n === 1) this.jump(this.hits[0]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      this.close();
      this.input.blur();
    }
  }

  // The tree reveals the hit; the focus goes to the tree's list, where its
  // keys then act on the row revealed.
  jump(hit) {
    if (!hit || !hit.path) return;
    this.close();
    const list = this.doc.getElementById('tree-scroll');
    if (list) list.focus();
    this.win.dispatchEvent(new this.win.CustomEvent('diagram-jump-to-path', { detail: { path: hit.path } }));
  }
}

export function installJumpSearch(win) {
  const search = new JumpSearch(win);
  win.document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || String(e.key).toLowerCase() !== 'j') return;
    const box = win.document.getElementById('scan-path');
    if (!pageState(win).views.treeView || !box || !box.value) return;
    e.preventDefault();
    if (search.isOpen()) search.close();
    else search.open();
  });
  return search;
}
