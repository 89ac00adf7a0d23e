// End to end: with a file selected in the tree, Enter on every button of the
// explorer presses that button and never opens the tree's file. The keys of
// the tree belong to the tree: only with the focus in its list does Enter
// open the selected file.
//
// The page's calls that would reach outside the window (opening in the file
// manager, a terminal or the properties, picking a folder, deleting) are
// recorded at the page's bridge and answered there, so that pressing "Show
// in folder" or a 🗑 starts no program and changes no file; every other call
// goes to the back end.
// Runs with the release program only: a walk of the page, whose calls to
// the back end and the shell the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

let fixture;
let target;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

// Calls answered at the bridge, and their answers.
const HELD = {
  open_explorer: { success: true }, open_properties: { success: true }, open_terminal: { success: true },
  open_file: { success: true }, pick_directory: { success: false, error: 'No folder selected' },
  delete_path: { success: false, error: 'held by the test' }, delete_permanent: { success: false, error: 'held by the test' },
};
// The buttons whose own job is to open the selected file somewhere.
const OPENERS = ['sel-action explorer', 'sel-action terminal', 'sel-action properties'];

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, language: 'en', welcome_dismissed: true },
    prepare: async (home) => {
      fixture = path.join(home.root, 'fixture');
      await mkdir(path.join(fixture, 'docs'), { recursive: true });
      await mkdir(path.join(fixture, 'media'), { recursive: true });
      target = path.join(fixture, 'docs', 'target.txt');
      await writeFile(target, 'selected');
      await writeFile(path.join(fixture, 'media', 'clip.bin'), 'c'.repeat(4096));
      await writeFile(path.join(fixture, 'big.iso'), 'i'.repeat(8192));
    },
    scriptMs: 30000,
  });
  ({ session } = program);
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000);
  await inPage(`(held) => {
    const host = window.__VANTOREL__;
    const real = host.invoke.bind(host);
    window.__keysTest = { log: [] };
    host.invoke = (cmd, args) => {
      if (cmd in held) {
        window.__keysTest.log.push({ cmd, path: args && args.path });
        return Promise.resolve(held[cmd]);
      }
      return real(cmd, args);
    };
    // Which button each click reached, in order with the key presses.
    document.addEventListener('click', (e) => {
      const b = e.target.closest && e.target.closest('button, [role="button"]');
      if (b) window.__keysTest.log.push({ click: b.getAttribute('data-keys-id'), trusted: e.isTrusted });
    }, true);
    window.addEventListener('keydown', (e) => window.__keysTest.log.push({ key: e.key }), true);
  }`, HELD);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; document.getElementById('btn-scan').click(); }`, fixture);
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning && document.querySelectorAll('#tree-scroll .tree-row').length > 1`), 30000);
});

after(() => program?.close());

// Puts the page back as the user left it before the next button: no dialog,
// menu or popover open, the pie, all types, no scan running, and the target
// file selected in the tree. Dialogs are closed by Escape, as a user would.
async function settle() {
  const openDialog = () => inPage(`() => {
    const shown = (e) => e.isConnected && getComputedStyle(e).display !== 'none' && getComputedStyle(e).visibility !== 'hidden' && e.getClientRects().length > 0;
    const open = [...document.querySelectorAll('[role="dialog"][aria-modal="true"], .dlg-overlay, .fav-dialog-backdrop')].filter(shown);
    return open.length ? open.map((e) => e.className || e.id).join(', ') : null;
  }`);
  for (let i = 0; i < 4 && await openDialog(); i++) await session.actions().sendKeys(Key.ESCAPE).perform();
  const left = await openDialog();
  assert.equal(left, null, 'Escape closes every dialog');
  await waitFor('no scan running', () => inPage(`() => !window.app.state.isScanning`), 30000);
  await inPage(`async (target) => {
    for (const id of ['drive-menu', 'fav-menu', 'tools-menu', 'lang-menu']) document.getElementById(id)?.classList.remove('active');
    const ram = document.getElementById('ram-detail-panel');
    if (ram) ram.style.display = 'none';
    const pie = document.querySelector('.diagram-mode[data-mode="pie"]');
    if (pie && !pie.classList.contains('active')) pie.click();
    const all = document.querySelector('.type-filter[data-ext="all"]');
    if (all && !all.classList.contains('active')) all.click();
    for (const header of document.querySelectorAll('.collapsible.collapsed .card-header')) header.click();
    const tree = window.__treeView;
    const current = tree.selectedIndex === null ? '' : tree.pathOf(tree.selectedIndex);
    if (current !== target) await tree.reveal(target);
    return tree.pathOf(tree.selectedIndex);
  }`, target);
  await waitFor('the target selected', () => inPage(`(t) => { const tree = window.__treeView; return tree.selectedIndex !== null && tree.pathOf(tree.selectedIndex) === t; }`, target));
}

// Every focusable button of the explorer (not the start page, a closed
// menu or a hidden dialog), each under a name that finds it again after a
// redraw: its id, else its classes and data values, and its place among
// those alike.
async function buttons() {
  return inPage(`() => {
    const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    // Classes that tell a state, not which button it is (a node's index changes with a new scan too).
    const STATES = ['active', 'last', 'selected', 'collapsed'];
    const nameOf = (b) => b.id || [...[...b.classList].filter((c) => !STATES.includes(c)),
        ...Object.entries(b.dataset).filter(([k]) => !['keysId', 'idx'].includes(k)).map(([, v]) => v)].join(' ');
    const seen = new Map();
    const out = [];
    for (const b of document.querySelectorAll('button, [role="button"]')) {
      if (b.disabled || b.tabIndex < 0 || !shown(b) || b.closest('#toast-container')) continue;
      const name = nameOf(b);
      const n = seen.get(name) || 0;
      seen.set(name, n + 1);
      out.push(name + ' #' + n);
    }
    return out;
  }`);
}

test('Enter on every button of the explorer presses it and never opens the selected file', async () => {
  await settle();
  const all = await buttons();
  // The explorer's own (the issue counted 55 with a scan shown); a handful
  // would mean the page did not show.
  assert.ok(all.length >= 30, all.join('\n'));
  const pressed = [];
  const faults = [];
  for (const name of all) {
    await settle();
    const found = await inPage(`(wanted) => {
      const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
      const STATES = ['active', 'last', 'selected', 'collapsed'];
      const nameOf = (b) => b.id || [...[...b.classList].filter((c) => !STATES.includes(c)),
        ...Object.entries(b.dataset).filter(([k]) => !['keysId', 'idx'].includes(k)).map(([, v]) => v)].join(' ');
      const seen = new Map();
      for (const b of document.querySelectorAll('button, [role="button"]')) {
        if (b.disabled || b.tabIndex < 0 || !shown(b) || b.closest('#toast-container')) continue;
        const n = seen.get(nameOf(b)) || 0;
        seen.set(nameOf(b), n + 1);
        if (nameOf(b) + ' #' + n !== wanted) continue;
        b.setAttribute('data-keys-id', wanted);
        // After the button's own listeners: whether one of them took the key
        // (a menu button opens its menu on Enter itself, without a click).
        b.addEventListener('keydown', (e) => window.__keysTest.log.push({ own: wanted, taken: e.defaultPrevented }), { once: true });
        b.focus();
        window.__keysTest.log = [];
        return document.activeElement === b;
      }
      return false;
    }`, name);
    if (!found) {
      faults.push(`${name}: not found again in the same state`);
      continue;
    }
    await session.actions().sendKeys(Key.ENTER).perform();
    // Pressed: the browser clicked it, or its own listener took the key.
    const log = await waitFor(`${name} pressed`, async () => {
      const l = await inPage(`() => window.__keysTest.log`);
      return l.some((x) => x.click === name || (x.own === name && x.taken)) ? l : null;
    }, 10000).catch(async () => ({ missed: await inPage(`() => window.__keysTest.log`) }));
    if (log.missed) {
      faults.push(`${name}: Enter did not press it (${JSON.stringify(log.missed)})`);
      continue;
    }
    pressed.push(name);
    const opens = log.filter((x) => x.cmd && x.cmd.startsWith('open_'));
    // Until the button had the key, nothing was sent on its behalf.
    const at = log.findIndex((x) => x.click === name || x.own === name);
    const early = log.slice(0, at).filter((x) => x.cmd);
    if (early.length) faults.push(`${name}: the key went elsewhere first and sent ${JSON.stringify(early)}`);
    const ownJob = OPENERS.some((o) => name.startsWith(o + ' '));
    if (!ownJob && opens.length) faults.push(`${name}: opened ${JSON.stringify(opens)}`);
    const click = log.find((x) => x.click === name);
    if (click && !click.trusted) faults.push(`${name}: the click was not the browser's`);
  }
  assert.deepEqual(faults, []);
  assert.ok(pressed.length >= 30, pressed.join('\n'));

  // With the focus in the tree's list, Enter opens the selected file: the
  // recording above would have seen an open.
  await settle();
  await inPage(`() => { document.getElementById('tree-scroll').focus(); window.__keysTest.log = []; }`);
  await session.actions().sendKeys(Key.ENTER).perform();
  const opened = await waitFor('the tree to open its file', async () => {
    const l = await inPage(`() => window.__keysTest.log`);
    return l.find((x) => x.cmd === 'open_explorer') || null;
  });
  assert.equal(opened.path, target);
});

// Behind a question nothing hears a key: a click on the dimmed backdrop
// leaves the focus in the card, Down and Delete reach neither the tree nor
// a second question, and Enter answers the question shown, for the file it
// names.
test('a click on the backdrop of the Trash question leaves the focus in it, and no key reaches the tree', async () => {
  await settle();
  const selected = () => inPage(`() => window.__treeView.selectedIndex`);
  const before = await selected();
  await inPage(`() => { document.getElementById('tree-scroll').focus(); window.__keysTest.log = []; }`);
  await session.actions().sendKeys(Key.DELETE).perform();
  await waitFor('the Trash question', () => inPage(`() => document.querySelectorAll('.dlg-overlay').length === 1`));
  // The backdrop, away from the card.
  await session.actions().move({ x: 5, y: 5 }).click().perform();
  const focus = () => inPage(`() => !!document.activeElement.closest('.dlg-card')`);
  assert.equal(await focus(), true, 'the focus stays in the card');
  for (const key of [Key.ARROW_DOWN, Key.DELETE, Key.END]) {
    await session.actions().sendKeys(key).perform();
    assert.equal(await focus(), true);
  }
  assert.equal(await inPage(`() => document.querySelectorAll('.dlg-overlay').length`), 1, 'no second question');
  assert.equal(await selected(), before, 'the tree\'s selection stayed');
  await session.actions().sendKeys(Key.ENTER).perform();
  const sent = await waitFor('the answer', async () => {
    const log = await inPage(`() => window.__keysTest.log.filter((x) => x.cmd)`);
    return log.length ? log : null;
  });
  assert.deepEqual(sent, [{ cmd: 'delete_path', path: target }], 'Enter answered the question for its own file, and nothing opened');
  await settle();
});
