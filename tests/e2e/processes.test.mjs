// End to end: the Memory Optimizer from the Tools menu, its figures against
// /proc/meminfo, Optimize All's outcome, ending a process, and the
// program's own picture decoders shown as the program. Only children this
// test starts are ever ended.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow, decodersOf } from './harness.mjs';
import { fmtSize } from '../../frontend/js/lib/format.js';
import { pngFilled } from './pictures.mjs';

const CHILD_NAME = 'vt-e2e-sleep';
// Enough resident memory to stay among the 150 largest processes of a busy machine.
const CHILD_BYTES = 80e6;

let env;
let root;
let driver;
let session;
let program;
const children = [];

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const text = (id) => inPage(`(id) => document.getElementById(id)?.textContent ?? null`, id);

// A sleeping child under a name of its own, holding CHILD_BYTES.
async function startChild() {
  const child = spawn(process.execPath, ['-e',
    `process.title = ${JSON.stringify(CHILD_NAME)}; globalThis.hold = Buffer.alloc(${CHILD_BYTES}, 1); setInterval(() => {}, 1e6);`],
  { stdio: 'ignore' });
  child.ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal || code)));
  children.push(child);
  await waitFor('the child to take its name', async () =>
    (await readFile(`/proc/${child.pid}/comm`, 'utf8').catch(() => '')).trim() === CHILD_NAME
    && (await readFile(`/proc/${child.pid}/status`, 'utf8').catch(() => '')).match(/VmRSS:\s+(\d+)/)?.[1] * 1024 >= CHILD_BYTES);
  return child;
}

async function clickWhenShown(css) {
  const el = await waitFor(`${css} to show`, async () => {
    for (const e of await session.findElements(By.css(css))) if (await e.isDisplayed()) return e;
    return null;
  });
  await el.click();
}

async function openPanel() {
  await session.findElement(By.id('btn-tools')).click();
  await clickWhenShown('#tools-menu .tools-item[data-action="ram-optimize"]');
  await waitFor('the process list', async () => /^\d+ /.test((await text('mem-status')) || ''));
}

const rowOf = (pid) => `#mem-list .mem-row[data-pid="${pid}"]`;

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    booted: `() => !!(window.app && window.app.openMemoryPanel && window.app.initTools)`,
  });
  ({ root, env, driver, session } = program);
});

after(async () => {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  await program?.close();
});

test('the panel opens from Tools with the figures of /proc/meminfo and the memory bar filled', async () => {
  await openPanel();
  const meminfo = await readFile('/proc/meminfo', 'utf8');
  const total = Number(meminfo.match(/MemTotal:\s+(\d+)/)[1]) * 1024;
  assert.equal(await text('mem-total'), fmtSize(total));
  const used = await text('mem-used');
  const avail = await text('mem-avail');
  assert.notEqual(used, '—');
  assert.notEqual(avail, '—');
  const width = await inPage(`() => parseFloat(document.querySelector('#mem-overlay .mem-bar-fill').style.width)`);
  assert.ok(width > 0 && width <= 100, String(width));
  // The crown marks the program itself.
  assert.ok(await inPage(`() => [...document.querySelectorAll('#mem-list .mem-last')].some((c) => c.textContent === '👑')`));
  await waitFor('the memory bar figures', async () => ((await text('ram-sys-text')) || '').includes(' / ' + fmtSize(total) + ' ('));
  assert.match(await text('ram-app-text'), /^\d[\d.]* [KMG]?B \(\d+%\)$/);
  await session.findElement(By.css('#mem-overlay .mem-close')).click();
  await waitFor('the panel to close', async () => (await session.findElements(By.id('mem-overlay'))).length === 0);
});

// Linux frees nothing: what Optimize All has to show is the available
// memory it read before and after, and that stays in view, above the list
// the reload after it shows, where a click on it reaches it.
test('Optimize All shows its outcome and the available memory before and after, and keeps them in view', async () => {
  await openPanel();
  await session.findElement(By.id('mem-optimize')).click();
  await waitFor('the reload after Optimize', async () =>
    /^\d+ /.test((await text('mem-status')) || '') && !!(await text('mem-result')));
  assert.equal(await text('mem-result'), 'No memory could be freed.');
  assert.match(await text('mem-result-available'), /^Available: \d[\d.]* [KMG]?B before, \d[\d.]* [KMG]?B after$/);
  const seen = await inPage(`() => ['mem-result', 'mem-result-available'].map((id) => {
    const e = document.getElementById(id);
    const r = e.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + Math.min(5, r.width / 2), r.top + r.height / 2);
    return r.width > 0 && r.height > 0 && r.bottom <= innerHeight && (hit === e || e.contains(hit));
  })`);
  assert.deepEqual(seen, [true, true]);
  await session.findElement(By.css('#mem-overlay .mem-close')).click();
  await waitFor('the panel to close', async () => (await session.findElements(By.id('mem-overlay'))).length === 0);
});

test('Kill ends the chosen child after the confirmation', async () => {
  const child = await startChild();
  await openPanel();
  await clickWhenShown(`${rowOf(child.pid)} .mem-kill`);
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  assert.equal(await child.ended, 'SIGKILL');
  await waitFor('the outcome', async () => {
    const status = await text('mem-status');
    return status === `Terminated ${CHILD_NAME}` || /^\d+ /.test(status || '');
  });
  await waitFor('the row to go', async () => (await session.findElements(By.css(rowOf(child.pid)))).length === 0);
  await session.findElement(By.css('#mem-overlay .mem-close')).click();
});

test('Kill on a process that ended meanwhile says it no longer exists and keeps the list', async () => {
  const child = await startChild();
  await openPanel();
  await waitFor('the child row', async () => (await session.findElements(By.css(rowOf(child.pid)))).length === 1);
  child.kill('SIGKILL');
  await child.ended;
  await clickWhenShown(`${rowOf(child.pid)} .mem-kill`);
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  const status = await waitFor('the failure', async () => {
    const s = await text('mem-status');
    return s && s.startsWith('Could not terminate') ? s : null;
  });
  assert.equal(status, `Could not terminate ${CHILD_NAME} - The process no longer exists`);
  assert.equal((await session.findElements(By.css(rowOf(child.pid)))).length, 1);
});

test('the program\'s picture decoders show the crown and offer no Kill', async (t) => {
  const picture = path.join(root, 'red.png');
  await writeFile(picture, pngFilled(8, 8));
  // A preview starts the program's decoders.
  const call = (cmd, args) => inPage(`(cmd, args) => window.__VANTOREL__.core.invoke(cmd, args)`, cmd, args);
  const preview = await call('get_file_preview', { path: picture });
  assert.ok(preview.success && preview.data.base64, JSON.stringify(preview));
  const rows = (await call('list_processes', {})).data;
  const program = rows.find((r) => r.self && r.name === 'vantorel');
  assert.ok(program, JSON.stringify(rows.filter((r) => r.self)));
  const decoders = await decodersOf(program.pid);
  assert.ok(decoders.length > 0, 'no decoder runs');
  // The test before leaves its panel open.
  for (const close of await session.findElements(By.css('#mem-overlay .mem-close'))) await close.click();
  await waitFor('no panel', async () => (await session.findElements(By.id('mem-overlay'))).length === 0);
  await openPanel();
  const cells = await inPage(`(pids) => pids.map((pid) => {
    const row = document.querySelector('#mem-list .mem-row[data-pid="' + pid + '"]');
    return row ? [row.querySelector('.mem-last').textContent, !!row.querySelector('.mem-kill')] : null;
  })`, decoders);
  const listed = cells.filter(Boolean);
  const count = await inPage(`() => document.querySelectorAll('#mem-list .mem-row').length`);
  // The list keeps the 150 largest processes; a small decoder may fall below the cut on a busy machine.
  if (listed.length === 0 && count >= 150) t.skip('the decoders fell below the 150 largest processes');
  else assert.equal(listed.length, decoders.length, JSON.stringify({ decoders, cells }));
  for (const cell of listed) assert.deepEqual(cell, ['👑', false]);
  await session.findElement(By.css('#mem-overlay .mem-close')).click();
});
