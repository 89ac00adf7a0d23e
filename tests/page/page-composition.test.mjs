// The page's composition: publish.js alone writes the window surface (and
// the galaxy view's entry its two names), no module but main.js and
// publish.js reads a global or names a browser service bare (each is handed
// what it uses, the galaxy view's modules included), and the boot calls
// each set-up directly, never through a guard that would let a renamed
// module drop out unnoticed. All read the sources' syntax trees.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { parse } from 'acorn';
import { JSDOM } from 'jsdom';

const ROOT = fileURLToPath(new URL('../../frontend/js/', import.meta.url));
// The modules that may write window, one per bundle: the application
// script's publisher, and the entry of the galaxy view's bundle (loaded on
// first use), which publishes the view's namespace for the host and plug-ins.
const PUBLISHERS = new Set(['app/publish.js', 'galaxy/main.js']);
const BOOT = ['main.js', 'app/app.js'];
// The modules that may read globals: the composition root and the publisher.
const GLOBAL_READERS = new Set(['main.js', 'app/publish.js']);
// The names the galaxy view's entry puts on window, and nothing else.
const GALAXY_SURFACE = ['GalaxyView', 'GalaxyViewConfig'];
// Reads off a handed-in window that come from outside the bundle: the bridge
// object that the shell injects (host.js is its one door), the texts that
// the table scripts leave (read by the translation core that loads them) and
// the namespace that the galaxy view's bundle publishes (read by its host,
// and extended by the bundle's entry as it publishes it). The galaxy view
// takes its window from its container: the view alone asks for it, and
// hands it to its parts.
const OUTSIDE_READS = new Map([
  ['host/host.js', ['[computed]']], ['i18n/i18n.js', ['I18N_DATA']], ['tools/galaxy/galaxy-host.js', ['GalaxyView']],
  ['galaxy/main.js', ['window', 'GalaxyView']], ['galaxy/galaxy-view.js', ['defaultView']],
]);

function sources(dir = ROOT) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...sources(path));
    else if (name.endsWith('.js')) out.push(relative(ROOT, path));
  }
  return out.sort();
}

const tree = (text) => parse(text, { ecmaVersion: 'latest', sourceType: 'module', locations: true });

// Calls `visit(node, parents)` for every node, parents innermost last.
function walk(node, visit, parents = []) {
  if (!node || typeof node.type !== 'string') return;
  visit(node, parents);
  parents.push(node);
  for (const [key, value] of Object.entries(node)) {
    if (key === 'loc') continue;
    if (Array.isArray(value)) for (const child of value) walk(child, visit, parents);
    else if (value && typeof value.type === 'string') walk(value, visit, parents);
  }
  parents.pop();
}

const mentions = (node, name) => {
  let found = false;
  walk(node, (n) => { if (n.type === 'Identifier' && n.name === name) found = true; });
  return found;
};
const isWindowName = (n) => n.type === 'Identifier' && ['window', 'globalThis', 'self', 'win'].includes(n.name);
const isThisWin = (n) => n.type === 'MemberExpression' && n.object.type === 'ThisExpression' && n.property.name === 'win';
const propName = (m) => (m.computed ? (m.property.type === 'Literal' ? String(m.property.value) : '[computed]') : m.property.name);

// Names bound to the window (`const w = typeof window ... ? window : {}`) or to
// window.app (`const app = win.app || {}`), by the function that declares them;
// a name declared again in an inner scope is that scope's own.
function bindings(ast) {
  const scopes = new Map();
  const scopeOf = (parents) => [...parents].reverse().find((p) => /Function|Program|BlockStatement|ForOfStatement|ForStatement/.test(p.type));
  const declare = (scope, name, kind) => {
    if (!scopes.has(scope)) scopes.set(scope, new Map());
    scopes.get(scope).set(name, kind);
  };
  // `win.app`, `win.app || {}`, `(win.app = win.app || {})`, `w ? window : {}`: the value itself, not a part of it.
  const valueIs = (init, test) => {
    if (!init) return false;
    if (test(init)) return true;
    if (init.type === 'LogicalExpression') return (init.operator !== '&&' && valueIs(init.left, test)) || valueIs(init.right, test);
    if (init.type === 'ConditionalExpression') return valueIs(init.consequent, test) || valueIs(init.alternate, test);
    if (init.type === 'AssignmentExpression') return valueIs(init.left, test);
    return false;
  };
  const appOf = (init) => valueIs(init, (n) => n.type === 'MemberExpression' && propName(n) === 'app' && (isWindowName(n.object) || isThisWin(n.object)));
  const windowOf = (init) => valueIs(init, (n) => n.type === 'Identifier' && n.name === 'window');
  walk(ast, (node, parents) => {
    if (node.type === 'VariableDeclarator' && node.id.type === 'Identifier') {
      const kind = appOf(node.init) ? 'app' : windowOf(node.init) ? 'window' : 'other';
      const holder = parents[parents.length - 2]?.type === 'ForOfStatement' ? parents[parents.length - 2] : scopeOf(parents);
      declare(holder, node.id.name, kind);
    }
    if (/Function/.test(node.type)) {
      for (const p of node.params) {
        const id = p.type === 'AssignmentPattern' ? p.left : p;
        if (id.type !== 'Identifier') continue;
        const kind = id.name === 'win' || (p.type === 'AssignmentPattern' && windowOf(p.right)) ? 'window' : 'other';
        declare(node, id.name, kind);
      }
    }
  });
  return (name, parents) => {
    for (let i = parents.length - 1; i >= 0; i--) {
      const s = scopes.get(parents[i]);
      if (s && s.has(name)) return s.get(name);
    }
    return ['window', 'globalThis', 'self'].includes(name) ? 'window' : null;
  };
}

// What `target` (the left side of an assignment, or an object handed to
// Object.assign/defineProperty) names on the window surface: "X" for
// window.X, "app.X" for window.app.X, null for anything else.
function surfaceOf(target, kindOf, parents) {
  const root = (n) => (n.type === 'Identifier' ? kindOf(n.name, parents) : isThisWin(n) ? 'window' : null);
  if (target.type === 'Identifier' || isThisWin(target)) {
    const kind = root(target);
    return kind === 'window' ? '(window)' : kind === 'app' ? 'app' : null;
  }
  if (target.type !== 'MemberExpression') return null;
  const kind = root(target.object);
  if (kind === 'window') return propName(target);
  if (kind === 'app') return 'app.' + propName(target);
  const inner = target.object;
  if (inner.type === 'MemberExpression' && propName(inner) === 'app' && root(inner.object) === 'window') return 'app.' + propName(target);
  return null;
}

export function windowWrites(text) {
  const ast = tree(text);
  const kindOf = bindings(ast);
  const writes = [];
  walk(ast, (node, parents) => {
    const at = (what) => writes.push(`${what} (line ${node.loc.start.line})`);
    if (node.type === 'AssignmentExpression') {
      const what = surfaceOf(node.left, kindOf, parents);
      if (what && what !== '(window)') at(what);
    }
    if (node.type === 'CallExpression' && node.callee.type === 'MemberExpression'
      && node.callee.object.type === 'Identifier' && node.callee.object.name === 'Object'
      && ['assign', 'defineProperty', 'defineProperties'].includes(propName(node.callee)) && node.arguments[0]) {
      const what = surfaceOf(node.arguments[0], kindOf, parents);
      if (what) at(`Object.${propName(node.callee)}(${what})`);
    }
  });
  return writes;
}

// What a window offers by itself: the members of a fresh one, and the few the
// web view has that jsdom lacks. Anything else read off a window is a global
// of the page's own (window.app, window.__treeView, window.t, ...).
const PLATFORM = new JSDOM('', { pretendToBeVisual: true }).window;
const PLATFORM_EXTRA = new Set(['requestIdleCallback', 'cancelIdleCallback', 'devicePixelRatio', 'matchMedia', 'ResizeObserver', 'fetch']);
const isPlatform = (name) => name !== '[computed]' && (PLATFORM_EXTRA.has(name) || name in PLATFORM);

// A name read from the globals: \`window\`, \`globalThis\` or \`self\` where no
// local of that name is in scope (a default \`win = window\` included), any
// \`.defaultView\`, a member of the page's own read off a window handle, and
// any "__" name read off any object.
export function globalReads(text) {
  const ast = tree(text);
  const kindOf = bindings(ast);
  const reads = [];
  walk(ast, (node, parents) => {
    const at = (what) => reads.push(`${what} (line ${node.loc.start.line})`);
    const parent = parents[parents.length - 1];
    if (node.type === 'Identifier' && ['window', 'globalThis', 'self'].includes(node.name)) {
      const asName = (parent.type === 'MemberExpression' && parent.property === node && !parent.computed)
        || (parent.type === 'Property' && parent.key === node && !parent.computed && !parent.shorthand)
        || (parent.type === 'VariableDeclarator' && parent.id === node)
        || (/Function/.test(parent.type) && parent.params.includes(node));
      if (!asName && kindOf(node.name, parents) === 'window' && !declaredIn(node.name, parents)) at(node.name);
    }
    if (node.type === 'MemberExpression' && !node.computed && node.property.name === 'defaultView') at('defaultView');
    if (node.type === 'MemberExpression' && !(parent.type === 'AssignmentExpression' && parent.left === node)) {
      const root = node.object;
      const onWindow = (root.type === 'Identifier' && kindOf(root.name, parents) === 'window') || isThisWin(root);
      const name = propName(node);
      if (onWindow && !isPlatform(name)) at(name);
      // The page's globals are named "__..." on window: such a name read off
      // any object is one, whatever the window is called where it is read.
      else if (!onWindow && /^__/.test(name)) at(name);
    }
  });
  return reads;
}

// What the language has by itself (Object, Math, Intl, console, ...): the
// globals of a bare script context, and the few pure conversions every host
// has beside them (URL parsing, base64), which hold no state of a page and
// answer the same in any window.
const PURE = ['URL', 'atob', 'btoa'];
const LANGUAGE = new Set([...vm.runInNewContext('Object.getOwnPropertyNames(globalThis)'), ...PURE]);
const isBrowserName = (name) => !LANGUAGE.has(name) && !['window', 'globalThis', 'self'].includes(name)
  && (PLATFORM_EXTRA.has(name) || name in PLATFORM);

// Each name a declaration or a parameter binds (\`{ a, b: [c] }\` binds a and c).
function boundNames(pattern, out = []) {
  if (!pattern) return out;
  if (pattern.type === 'Identifier') out.push(pattern.name);
  else if (pattern.type === 'AssignmentPattern') boundNames(pattern.left, out);
  else if (pattern.type === 'RestElement') boundNames(pattern.argument, out);
  else if (pattern.type === 'ArrayPattern') pattern.elements.forEach((e) => boundNames(e, out));
  else if (pattern.type === 'ObjectPattern') pattern.properties.forEach((p) => boundNames(p.type === 'Property' ? p.value : p, out));
  return out;
}

// A browser global named bare (\`setTimeout(f)\`, \`document.body\`,
// \`new CustomEvent(...)\`) where the module declares no name of its own
// by that name.
export function bareBrowserNames(text) {
  const ast = tree(text);
  const own = new Set();
  walk(ast, (n) => {
    if (n.type === 'VariableDeclarator') boundNames(n.id).forEach((x) => own.add(x));
    if (/Function|Class/.test(n.type) && n.id) own.add(n.id.name);
    if (/Function/.test(n.type)) n.params.forEach((p) => boundNames(p).forEach((x) => own.add(x)));
    if (n.type === 'CatchClause') boundNames(n.param).forEach((x) => own.add(x));
    if (/^Import(Default|Namespace)?Specifier$/.test(n.type)) own.add(n.local.name);
  });
  const found = [];
  walk(ast, (n, parents) => {
    if (n.type !== 'Identifier' || !isBrowserName(n.name) || own.has(n.name)) return;
    const p = parents[parents.length - 1];
    if (p.type === 'MemberExpression' && p.property === n && !p.computed) return;
    if (p.type === 'Property' && p.key === n && !p.computed && !p.shorthand) return;
    if (/MethodDefinition|PropertyDefinition|ExportSpecifier|LabeledStatement/.test(p.type)) return;
    found.push(`${n.name} (line ${n.loc.start.line})`);
  });
  return found;
}

// Whether a scope around the node declares \`name\` itself (a parameter or a
// variable), so that the name is not the global.
function declaredIn(name, parents) {
  for (const scope of parents) {
    if (/Function/.test(scope.type)) {
      for (const p of scope.params) {
        const id = p.type === 'AssignmentPattern' ? p.left : p;
        if (id.type === 'Identifier' && id.name === name) return true;
      }
    }
    const body = scope.type === 'Program' || scope.type === 'BlockStatement' ? scope.body : null;
    if (body) {
      for (const st of body) {
        if (st.type === 'VariableDeclaration' && st.declarations.some((d) => d.id.type === 'Identifier' && d.id.name === name)) return true;
      }
    }
  }
  return false;
}

// Guards over a call: `typeof f === 'function' ? f() : …`, `if (typeof f === 'function') f()`,
// a call through `?.()`, and a local helper that calls whatever it is given when it is a function.
export function guardedCalls(text) {
  const found = [];
  walk(tree(text), (node) => {
    if (node.type === 'BinaryExpression' && /^[!=]==?$/.test(node.operator)
      && node.left.type === 'UnaryExpression' && node.left.operator === 'typeof'
      && node.right.type === 'Literal' && node.right.value === 'function') {
      found.push(`typeof guard (line ${node.loc.start.line})`);
    }
    if (node.type === 'CallExpression' && node.optional) found.push(`optional call (line ${node.loc.start.line})`);
  });
  return found;
}

test('the check sees each way a module writes the window surface, and no other assignment', () => {
  const cases = [
    ['window.showToast = f;', ['showToast']],
    ['export function a(win) { win.t = t; }', ['t']],
    ['export function a(win) { win.app.initX = f; }', ['app.initX']],
    ['export function a(win) { const app = (win.app = win.app || {}); app.open = f; }', ['app', 'app.open']],
    ['const app = window.app || {}; app.scanReady = true;', ['app.scanReady']],
    ['export function a(win) { Object.assign(win, { f }); }', ['Object.assign((window))']],
    ['export function a(win) { Object.defineProperty(win.app, "x", {}); }', ['Object.defineProperty(app)']],
    ['class A { m() { this.win.__x = 1; } }', ['__x']],
    ['const w = typeof window !== "undefined" ? window : {}; w.__ = 1;', ['__']],
    ['export function a(win = window) { win.__loader ||= 1; }', ['__loader']],
    ['export function a(win, k) { win[k] = 1; }', ['[computed]']],
    // Not the window: the scan state's fields, a local named app, the document, other objects.
    ['export function a(win) { win.app.state.isScanning = true; }', []],
    ['for (const app of list) app.checked = true;', []],
    ['export function a(win) { const app = win.app; for (const app of list) app.checked = 1; }', []],
    ['export function a(win) { win.document.title = "x"; }', []],
    ['const w = new ByteWriter(); w.pos = 1;', []],
    ['export function a(o) { o.app = 1; }', []],
    ['const stats = window.app && window.app.state; stats.top_files = [];', []],
  ];
  for (const [source, expected] of cases) {
    assert.deepEqual(windowWrites(source).map((w) => w.replace(/ \(line \d+\)$/, '')), expected, source);
  }
});

test('no module but publish.js writes window or window.app, and the galaxy view\'s entry only its two names', () => {
  const offenders = [];
  for (const file of sources()) {
    if (PUBLISHERS.has(file)) continue;
    for (const write of windowWrites(readFileSync(join(ROOT, file), 'utf8'))) offenders.push(`${file}: ${write}`);
  }
  assert.deepEqual(offenders, []);
  assert.notDeepEqual(windowWrites(readFileSync(join(ROOT, 'app/publish.js'), 'utf8')), [], 'publish.js writes the surface');
  const galaxy = windowWrites(readFileSync(join(ROOT, 'galaxy/main.js'), 'utf8')).map((w) => w.replace(/ \(line \d+\)$/, ''));
  assert.deepEqual(galaxy.sort(), GALAXY_SURFACE);
});

test('the check sees each way a module reads a global, and no read of its own', () => {
  const cases = [
    ['window.app.deletePath(p);', ['window', 'app']],
    ['export function a(win) { return win.app.state; }', ['app']],
    ['export function a(win) { return win.__treeView; }', ['__treeView']],
    // A "__" name off a window under any other name.
    ['class A { m(p) { const { win } = this; win.__treeView?.removePaths?.(p); } }', ['__treeView']],
    ['export function a(view) { const w = view.win; return [w.__loader, view.window.__diagram]; }', ['__loader', '__diagram']],
    ['export function a(el) { return el.ownerDocument.body.__cells; }', ['__cells']],
    ['class A { m() { return this.win.I18N; } }', ['I18N']],
    ['export function a(win = window) { return win.document; }', ['window']],
    ['const w = typeof window !== "undefined" ? window : {}; w.I18N.getLocale();', ['window', 'window', 'I18N']],
    ['globalThis.t("x");', ['globalThis', 't']],
    ['export function a(el) { return el.ownerDocument.defaultView.app; }', ['defaultView']],
    ['export function a(win, k) { return win[k]; }', ['[computed]']],
    // Not a global: the window handed in and what it offers, a local named self, a property named window.
    ['export function a(win) { win.addEventListener("x", f); return win.document.body; }', []],
    ['export function a(win) { return win.setTimeout(f, win.innerWidth); }', []],
    ['export function a(row) { const self = row.self; return { window: 1, self }; }', []],
    ['export function a(o) { return o.window; }', []],
  ];
  for (const [source, expected] of cases) {
    assert.deepEqual(globalReads(source).map((r) => r.replace(/ \(line \d+\)$/, '')).sort(), expected.sort(), source);
  }
});

// What `check` finds in every module but the composition root and the
// publisher, less what `allowed(file)` lists for that module.
function offenders(check, allowed = () => []) {
  const found = [];
  for (const file of sources()) {
    if (GLOBAL_READERS.has(file)) continue;
    for (const read of check(readFileSync(join(ROOT, file), 'utf8'))) {
      if (!allowed(file).includes(read.replace(/ \(line \d+\)$/, ''))) found.push(`${file}: ${read}`);
    }
  }
  return found;
}

test('no module but main.js and publish.js reads a global', () => {
  assert.deepEqual(offenders(globalReads, (file) => OUTSIDE_READS.get(file) || []), []);
});

test('the check sees a browser global named bare, and no name of the module\'s own', () => {
  const cases = [
    ['setTimeout(f, 5);', ['setTimeout']],
    ['var t = (win.setTimeout || setTimeout)(f); document.body.append(t);', ['setTimeout', 'document']],
    ['export function a(el) { el.dispatchEvent(new CustomEvent("x")); return performance.now(); }', ['CustomEvent', 'performance']],
    ['new ResizeObserver(f).observe(el); requestAnimationFrame(() => getComputedStyle(el)); cancelAnimationFrame(1);',
      ['ResizeObserver', 'requestAnimationFrame', 'getComputedStyle', 'cancelAnimationFrame']],
    ['const d = typeof document !== "undefined" ? document : null; clearTimeout(t); el.dispatchEvent(new Event("change"));',
      ['document', 'document', 'clearTimeout', 'Event']],
    ['new MutationObserver(f).observe(document.body, {});', ['MutationObserver', 'document']],
    // Not a global: the language's own, a member or key of that name, a local or parameter of that name.
    ['export function a(win) { console.log(Math.max(1, 2), new Map(), Intl.NumberFormat); return win.setTimeout(f); }', []],
    ['export function a(o) { return { document: o.document, setTimeout: 1 }; }', []],
    ['export function a(document) { const { requestAnimationFrame } = document; return requestAnimationFrame; }', []],
    ['export function a(win) { const t = win.setTimeout(f); new win.CustomEvent("x"); return el.ownerDocument.createElement("b"); }', []],
    ['export function a(text) { return [new URL(text).host, atob(text), btoa(text)]; }', []],
  ];
  for (const [source, expected] of cases) {
    assert.deepEqual(bareBrowserNames(source).map((r) => r.replace(/ \(line \d+\)$/, '')).sort(), expected.sort(), source);
  }
});

// Every browser service a module uses (timers, frames, events, observers,
// the document) comes from the window it is handed, or from the element it
// works on, never from the page the script happens to run in: the galaxy
// view's bundle and the application's alike, all but the composition root
// and the publisher.
test('no module but main.js and publish.js names a browser global bare', () => {
  assert.deepEqual(offenders(bareBrowserNames), []);
});

test('the boot calls each step directly, through no guard', () => {
  assert.deepEqual(guardedCalls('if (typeof app.initDrives === "function") app.initDrives(); x?.(); y.z?.(); doc.get(1)?.remove();'),
    ['typeof guard (line 1)', 'optional call (line 1)', 'optional call (line 1)']);
  const found = [];
  for (const file of BOOT) for (const g of guardedCalls(readFileSync(join(ROOT, file), 'utf8'))) found.push(`${file}: ${g}`);
  assert.deepEqual(found, []);
});

// Every step the boot calls is handed in by main.js: a step missing from the
// hand-over (a module renamed, a step dropped) fails here, not at run time.
test('main.js hands the boot every part it calls, and no part it does not', () => {
  const used = new Set();
  walk(tree(readFileSync(join(ROOT, 'app/app.js'), 'utf8')), (n) => {
    if (n.type === 'MemberExpression' && n.object.type === 'Identifier' && n.object.name === 'parts' && !n.computed) used.add(n.property.name);
  });
  let handed = null;
  walk(tree(readFileSync(join(ROOT, 'main.js'), 'utf8')), (n) => {
    if (n.type === 'VariableDeclarator' && n.id.name === 'PARTS') handed = new Set(n.init.properties.map((p) => p.key.name));
  });
  assert.ok(used.has('initScan') && used.has('initTools'), 'the boot reads its steps from parts');
  assert.deepEqual([...handed].sort(), [...used].sort());
});

// The page's toasts and dialogs live in its window's one record, beside the
// rest of what the modules share: a module calls those of the window it is
// handed, and a window whose boot made none (a boot that failed early) has
// none, whatever another window has.
test('each window\'s toasts and dialogs are its own, reached through the window a module is handed', async () => {
  const { setServices, hasService } = await import('../../frontend/js/lib/page-state.js');
  const { useWindow } = await import('../../frontend/js/host/host.js');
  const { confirmBatchMove } = await import('../../frontend/js/tools/batch.js');
  const { saveSettings } = await import('../../frontend/js/host/settings-store.js');
  const { installErrorBoundary } = await import('../../frontend/js/ui/error-boundary.js');
  // The page's translator over the English table, as once its tables are in.
  const { translateWith } = await import('./translator-support.mjs');
  translateWith('en');
  const made = () => new JSDOM('<!doctype html><html><body><div class="status-bar"></div></body></html>').window;
  const [a, b, bare] = [made(), made(), made()];
  const heard = [];
  for (const [name, win] of [['a', a], ['b', b]]) {
    setServices(win, {
      showToast: (text, kind) => heard.push([name, 'toast', kind, text]),
      confirmDialog: async () => { heard.push([name, 'confirm']); return name === 'a'; },
    });
  }
  try {
    assert.deepEqual([hasService(a, 'showToast'), hasService(a, 'alertDialog'), hasService(bare, 'showToast')], [true, false, false]);
    // The question is asked in the window the tool was handed.
    assert.equal(await confirmBatchMove(a, 2, 10), true);
    assert.equal(await confirmBatchMove(b, 2, 10), false);
    assert.deepEqual(heard.splice(0), [['a', 'confirm'], ['b', 'confirm']]);
    // A failed save says so in the window that saved; without one, nowhere.
    b.__VANTOREL__ = { invoke: async () => ({ success: false, error: 'disk full' }) };
    useWindow(b);
    assert.equal(await saveSettings({ theme: 'dark' }, b), false);
    assert.equal(await saveSettings({ theme: 'dark' }), false);
    assert.deepEqual(heard.splice(0), [['b', 'toast', 'error', 'Failed: disk full']]);
    // An error in a window without toasts shows on its status line only.
    installErrorBoundary(bare).report('uncaught', new Error('boom'));
    installErrorBoundary(a).report('uncaught', new Error('bang'));
    assert.deepEqual(heard.splice(0), [['a', 'toast', 'error', 'Failed: bang']]);
    assert.match(bare.document.querySelector('.status-bar').textContent, /boom/);
  } finally {
    useWindow(null);
    for (const w of [a, b, bare]) w.close();
  }
});

// A text is shown one way: tr(key, vars) looks it up and fill writes each
// value as it stands. A placeholder filled with String.replace takes "$&"
// in a value as a pattern (a path holding it shows as another path), and an
// English text beside the key is a second copy of the English table.
const EN_TEXTS = (() => {
  const win = {};
  win.window = win;
  vm.runInNewContext(readFileSync(new URL('../../frontend/i18n/en.js', import.meta.url), 'utf8'), win);
  return win.I18N_DATA.en;
})();
const TRANSLATORS = new Set(['tr', 't', 'trCount']);
const calleeName = (c) => (c.type === 'Identifier' ? c.name : c.type === 'MemberExpression' && !c.computed ? c.property.name : null);
const isText = (n) => (n.type === 'Literal' && typeof n.value === 'string') || n.type === 'TemplateLiteral' || n.type === 'BinaryExpression';

// `.replace('{n}', …)` and `.replaceAll('{n}', …)` on any text.
export function placeholderReplaces(text) {
  const found = [];
  walk(tree(text), (n) => {
    if (n.type !== 'CallExpression' || !['replace', 'replaceAll'].includes(calleeName(n.callee)) || n.callee.type !== 'MemberExpression') return;
    const first = n.arguments[0];
    if (first && first.type === 'Literal' && typeof first.value === 'string' && /\{[A-Za-z_][A-Za-z0-9_]*\}/.test(first.value)) {
      found.push(`${calleeName(n.callee)}('${first.value}') (line ${n.loc.start.line})`);
    }
  });
  return found;
}

// A translator call that carries a text of its own beside the key (the
// page's tr(key, vars, english), t(key, english), the galaxy view's
// texts.tr(key, english, vars)), or more arguments than the key, its values
// and (for the galaxy view's trCount) its count; or one with a text to
// take its place (tr(key) || 'English', tr(key) ?? 'English').
export function textFallbacks(text) {
  const found = [];
  walk(tree(text), (n) => {
    if (n.type === 'LogicalExpression' && n.left.type === 'CallExpression' && TRANSLATORS.has(calleeName(n.left.callee)) && isText(n.right)) {
      found.push(`${calleeName(n.left.callee)}(…) ${n.operator} text (line ${n.loc.start.line})`);
      return;
    }
    if (n.type !== 'CallExpression') return;
    const name = calleeName(n.callee);
    if (!TRANSLATORS.has(name)) return;
    const rest = n.arguments.slice(1);
    const most = name === 'trCount' && n.callee.type === 'MemberExpression' ? 3 : name === 't' ? 1 : 2;
    if (rest.some(isText) || n.arguments.length > most) found.push(`${name}(${n.arguments.length} arguments) (line ${n.loc.start.line})`);
  });
  return found;
}

// The literal keys a module looks up.
export function literalKeys(text) {
  const keys = [];
  walk(tree(text), (n) => {
    if (n.type !== 'CallExpression' || !TRANSLATORS.has(calleeName(n.callee))) return;
    const key = n.arguments[0];
    if (key && key.type === 'Literal' && typeof key.value === 'string') keys.push(key.value);
  });
  return keys;
}

test('the checks see a placeholder filled by replace and a text beside its key, and nothing else', () => {
  const cases = [
    [placeholderReplaces, "el.textContent = tr('a.b').replace('{path}', p);", ["replace('{path}')"]],
    [placeholderReplaces, "x = t('a').replace('{n}', 1).replaceAll('{m}', 2);", ["replace('{n}')", "replaceAll('{m}')"]],
    [placeholderReplaces, "x = s.replace(/[.+^${}()|[\\]\\\\*?]/g, f); y = css.replace('h1{color:red}', 'h1{}'); z = fill(tr('k'), { n });", []],
    [textFallbacks, "tr('a.b', null, 'English'); tr('a.b', { n }, 'English {n}'); t('k', 'English');",
      ['tr(3 arguments)', 'tr(3 arguments)', 't(2 arguments)']],
    [textFallbacks, "texts.tr('g.k', 'English', { n }); texts.tr('g.k', 'A' + B); texts.trCount('g.k', 'one:{n}|other:{n}', n, { n });",
      ['tr(3 arguments)', 'tr(2 arguments)', 'trCount(4 arguments)']],
    [textFallbacks, "x = tr('a.b') || 'English'; y = t(k) ?? `English ${n}`;", ['tr(…) || text', 't(…) ?? text']],
    [textFallbacks, "tr('a.b'); tr('a.b', { n: 1 }); tr(key, vars); trCount('a.b', { n }); texts.trCount('g.k', n, { n }); t(k); x = tr('a') || other;", []],
  ];
  for (const [check, source, expected] of cases) {
    assert.deepEqual(check(source).map((r) => r.replace(/ \(line \d+\)$/, '')).sort(), expected.sort(), source);
  }
});

test('no module fills a placeholder with replace', () => {
  assert.deepEqual(offendersIn(placeholderReplaces), []);
});

test('no translator call carries an English text of its own', () => {
  assert.deepEqual(offendersIn(textFallbacks), []);
});

test('every key a module looks up has its English text', () => {
  const missing = [];
  for (const file of sources()) {
    for (const key of literalKeys(readFileSync(join(ROOT, file), 'utf8'))) {
      if (!Object.hasOwn(EN_TEXTS, key)) missing.push(`${file}: ${key}`);
    }
  }
  assert.deepEqual(missing, []);
});

// What `check` finds in every module, the composition root's included.
function offendersIn(check) {
  const found = [];
  for (const file of sources()) for (const hit of check(readFileSync(join(ROOT, file), 'utf8'))) found.push(`${file}: ${hit}`);
  return found;
}
