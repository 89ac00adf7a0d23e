// The style sheets, read as text: an idle window (no scan, no pointer) must
// have nothing to animate, and the start-up asks little of the compositor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';

const CSS_DIR = new URL('../../frontend/css/', import.meta.url);

// Flat list of {selector, body, media} for every style rule of a sheet;
// rules inside @media keep the media text, @keyframes blocks are skipped.
function styleRules(text) {
  const src = text.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules = [];
  const walk = (from, to, media) => {
    let i = from;
    while (i < to) {
      const open = src.indexOf('{', i);
      if (open < 0 || open >= to) break;
      const head = src.slice(i, open).trim();
      let depth = 1;
      let j = open + 1;
      while (j < to && depth) { if (src[j] === '{') depth++; else if (src[j] === '}') depth--; j++; }
      if (head.startsWith('@media')) walk(open + 1, j - 1, head);
      else if (!head.startsWith('@')) rules.push({ selector: head, body: src.slice(open + 1, j - 1), media: media || '' });
      i = j;
    }
  };
  walk(0, src.length, '');
  return rules;
}

const sheets = readdirSync(CSS_DIR).filter((f) => f.endsWith('.css'))
  .map((file) => [file, readFileSync(new URL(file, CSS_DIR), 'utf8')]);
const allRules = sheets.flatMap(([file, text]) => styleRules(text).map((r) => ({ ...r, file })));

// An animation that runs for ever may only hang on an element that shows
// running work. The pointer or the keyboard resting on a control is not
// work: Scan is clicked and the pointer stays there, or it is reached by
// Tab and pressed, and the window then sits idle for as long as the user
// reads the result.
const BUSY_STATE = [/\.progress-overlay\.active\b/];
// Elements that exist only while their work runs (made when a tool starts a
// job and replaced by its result).
const BUSY_ELEMENTS = ['.smart-spinner'];
// States a control keeps while the user does nothing.
const RESTING_STATE = /:(hover|focus|focus-visible|focus-within|active|checked|target)\b/;

const runsForever = (body) => /animation(-iteration-count)?\s*:[^;]*\binfinite\b/.test(body);
const animates = (body) => /(^|;|\s)animation(-name)?\s*:\s*(?!none\b)[a-z-]/i.test(body);

test('the rule reader finds rules inside media blocks and skips keyframes', () => {
  const rules = styleRules('a{x:1}@media (x){b:hover{animation:s 1s infinite}}@keyframes s{to{y:2}}/* c{} */');
  assert.deepEqual(rules.map((r) => [r.selector, r.media]), [['a', ''], ['b:hover', '@media (x)']]);
  assert.equal(runsForever(rules[1].body), true);
  assert.equal(runsForever('animation: s 1s linear'), false);
  assert.equal(animates('animation: s 1s linear'), true);
  assert.equal(animates('animation: none'), false);
  assert.equal(animates('transition: background .12s'), false);
});

test('no never-ending animation runs outside an element that shows running work', () => {
  const forever = allRules.filter((r) => runsForever(r.body));
  assert.ok(forever.length > 0, 'the spinners keep their animations for busy moments');
  for (const rule of forever) {
    for (const sel of rule.selector.split(',').map((s) => s.trim())) {
      const ok = BUSY_STATE.some((re) => re.test(sel)) || BUSY_ELEMENTS.includes(sel);
      assert.ok(ok, `${rule.file}: "${sel}" animates for ever while nothing happens`);
    }
  }
});

// A state the user leaves the window in (the pointer on a control, the focus
// ring after Tab and Enter) starts no animation at all: its style is still.
test('hover and focus styles are still: no animation starts while the pointer or the focus rests on a control', () => {
  const resting = [];
  for (const rule of allRules.filter((r) => animates(r.body))) {
    for (const sel of rule.selector.split(',').map((s) => s.trim())) {
      if (RESTING_STATE.test(sel)) resting.push(`${rule.file}: "${sel}"`);
    }
  }
  assert.deepEqual(resting, []);
});

test('the primary button is a still gradient, the same under the pointer and the keyboard', () => {
  const base = allRules.find((r) => r.selector === '.btn.primary');
  assert.match(base.body, /linear-gradient/);
  assert.doesNotMatch(base.body, /animation/);
  const primary = allRules.filter((r) => r.selector.split(',').some((s) => /\.btn\.primary\b/.test(s)));
  for (const r of primary) assert.equal(animates(r.body), false, `${r.file}: "${r.selector}" animates the primary button`);
});

// The memory bar is redrawn on a timer for 10 s after every input. A
// changed figure is one frame; a fill whose width eased into place took a
// frame for every step of the easing (a tenth of a core in the window).
test('the memory bar\'s fills and texts take a new figure in one frame: nothing of the bar eases or animates', () => {
  const bar = allRules.filter((r) => /\.ram-|#ram-/.test(r.selector) && !/detail/.test(r.selector));
  assert.ok(bar.some((r) => r.selector === '.ram-fill'), 'the bar\'s rules are read');
  for (const r of bar) {
    assert.doesNotMatch(r.body, /(^|;|\s)transition(-property|-duration)?\s*:\s*(?!none\b)[a-z0-9.-]/i, `${r.file}: "${r.selector}" eases`);
    assert.equal(animates(r.body), false, `${r.file}: "${r.selector}" animates`);
  }
});

test('nothing shown at start asks for a backdrop blur or a layer of its own', () => {
  // Shown from the first frame: the toolbar, the page wash, the start screen.
  const startUp = ['.toolbar', '.bg-decoration', '.welcome-placeholder', '.main-layout', 'body'];
  for (const r of allRules.filter((x) => startUp.includes(x.selector) && !x.media)) {
    assert.doesNotMatch(r.body, /backdrop-filter|will-change|position:\s*fixed/, `${r.file}: ${r.selector}`);
  }
});

// The real Scan and Start scan buttons under the pointer: every hover rule
// that reaches them and paints a background keeps the accent, so a
// pointer on them never makes them look disabled.
test('under the pointer Scan and Start scan keep the accent background', async () => {
  const { installDom } = await import('./document-support.mjs');
  const w = installDom();
  const buttons = ['btn-scan', 'welcome-scan-btn'].map((id) => w.document.getElementById(id));
  for (const b of buttons) b.disabled = false;  // as once the page is ready
  const paints = (body) => /(^|;|\s)background(-color|-image)?\s*:/.test(body);
  for (const rule of allRules.filter((r) => /:hover\b/.test(r.selector) && paints(r.body))) {
    for (const sel of rule.selector.split(',').map((s) => s.trim()).filter((s) => /:hover\b/.test(s))) {
      const hovered = sel.replace(/:hover\b/g, '');
      for (const b of buttons) {
        if (!b.matches(hovered)) continue;
        assert.match(rule.body, /var\(--accent\)/, `${rule.file}: "${sel}" paints ${b.id} over its accent`);
      }
    }
  }
  assert.ok(buttons.every(Boolean));
});

// What may be selected: text fields and the details' values, nothing else;
// a drag across rows or buttons highlights nothing.
test('only text fields and the details\' values can be selected', () => {
  const selects = (body) => [...body.matchAll(/(?:^|[;\s])(-webkit-)?user-select\s*:\s*([a-z-]+)/g)].map((m) => (m[1] || '') + m[2]);
  const body = allRules.filter((r) => r.selector.split(',').map((x) => x.trim()).includes('body'));
  assert.ok(body.some((r) => selects(r.body).includes('none') && selects(r.body).includes('-webkit-none')), 'the page is not selectable');
  const allowed = allRules.filter((r) => selects(r.body).some((v) => !/none$/.test(v)));
  const selectors = allowed.flatMap((r) => r.selector.split(',').map((x) => x.trim()));
  assert.deepEqual(selectors.sort(), ['.detail-panel .stat-value', 'input', 'textarea']);
  for (const r of allowed) assert.deepEqual(selects(r.body).sort(), ['-webkit-text', 'text'], r.selector);
});

// Each extension the largest files mark with a badge has a colour of its own
// kind in the style sheet.
test('every badge extension is coloured', async () => {
  const { BADGE_EXTS } = await import('../../frontend/js/panels/top-files.js');
  const colours = new Map();
  for (const r of allRules) {
    const colour = /(?:^|[;\s])color\s*:\s*([^;]+)/.exec(r.body);
    if (!colour) continue;
    for (const m of r.selector.matchAll(/\.file-type-badge\[data-ext="([a-z0-9]+)"\]/g)) colours.set(m[1], colour[1].trim());
  }
  assert.deepEqual([...colours.keys()].sort(), [...BADGE_EXTS].sort());
  assert.ok(new Set(colours.values()).size >= 5, JSON.stringify([...colours]));
});

// A figure is never cut without a mark: whatever width its column was
// dragged, stored or restored to, a cut figure ends in an ellipsis (and
// tells its whole text in its tooltip, cut-figures.js).
test('a figure cell cut by its column ends in an ellipsis', () => {
  const rules = allRules.filter((r) => r.selector.split(',').some((s) => s.trim() === '.figure-cell'));
  assert.ok(rules.length > 0, 'a rule for .figure-cell');
  const body = rules.map((r) => r.body).join(';');
  for (const want of [/overflow\s*:\s*hidden/, /text-overflow\s*:\s*ellipsis/, /white-space\s*:\s*nowrap/]) assert.match(body, want);
  // No rule of a figure column's cells clips it again another way.
  const clips = allRules.filter((r) => /\.(node-(pct|size|files|dirs|date)|tf-(num|size)|am-(version|size|date)|browser-(figure|total))\b/.test(r.selector) && /text-overflow\s*:\s*(?!ellipsis)/.test(r.body));
  assert.deepEqual(clips.map((r) => r.selector), []);
});

// A figure inside a flexible box or a grid cell is cut in its column only
// when neither it nor what holds it keeps the width of its whole text (the
// min-width of a flex or grid item is that width unless set): otherwise it
// spills over the next column instead of ending in an ellipsis.
test('the browser cleaner\'s figures may shrink to their column', () => {
  const minWidth = (sel) => allRules.filter((r) => r.selector.split(',').some((s) => s.trim() === sel))
    .map((r) => /(?:^|;)\s*min-width\s*:\s*([^;]+)/.exec(r.body)?.[1].trim()).filter(Boolean).at(-1);
  for (const sel of ['.browser-part', '.browser-figure', '.browser-total']) assert.equal(minWidth(sel), '0', sel);
});

// The Trash, Downloads, clean-up and duplicates rows keep each figure whole
// on one line: it never shrinks (flex: none), and the name beside it, which
// is cut with an ellipsis and shown whole in its tooltip, gives way instead.
test('the list panels\' figures keep their whole width on one line and their names give way', () => {
  const body = (sel) => allRules.filter((r) => r.selector.split(',').some((s) => s.trim() === sel)).map((r) => r.body).join(';');
  const figures = ['.trash-item .trash-size', '.trash-item .trash-date', '.dlc-size', '.cleanup-size', '.dup-size', '.dup-group-waste'];
  for (const sel of figures) {
    assert.match(body(sel), /(^|;)\s*flex\s*:\s*none/, sel + ' never shrinks');
    if (!sel.startsWith('.trash')) assert.match(body(sel), /white-space\s*:\s*nowrap/, sel + ' stays on one line');
  }
  for (const sel of ['.trash-item .trash-name', '.dlc-name', '.cleanup-name', '.dup-path']) {
    assert.match(body(sel), /text-overflow\s*:\s*ellipsis/, sel);
  }
});

// A transition, however short, shows its first value for one frame and its
// last in the next (the next frame of a loaded machine comes a quarter of a
// second later), so a desktop that asks for reduced motion gets none.
test('under reduced motion every change shows in its own frame: no transition at all', () => {
  const reduced = allRules.filter((r) => /prefers-reduced-motion:\s*reduce/.test(r.media));
  const all = reduced.find((r) => r.selector.split(',').map((s) => s.trim()).includes('*'));
  assert.ok(all, 'a reduced-motion rule covers every element');
  assert.match(all.body, /(^|;|\s)transition\s*:\s*none\s*!important/);
  for (const r of reduced) {
    assert.doesNotMatch(r.body, /transition(-property|-duration)?\s*:\s*(?!none\b)[a-z0-9.-]/i, `${r.file}: "${r.selector}" still eases`);
  }
});
