// Drives the real window through WebKitWebDriver and measures how much
// processor time the program's processes (the program, its web and network
// processes and whatever else it started) take while the window sits idle
// after a scan, with the pointer or the focus resting in a few places:
//  - the pointer on Scan, after Scan was clicked with it (the common case);
//  - the focus on Scan, reached by Tab and pressed with Enter, the pointer
//    elsewhere (the focus ring stays);
//  - the pointer on a row of the tree, and on the diagram.
// Each case waits for the scan to end and for SETTLE_MS more, then reads
// utime + stime of every process of the program from /proc/<pid>/stat at
// the start and the end of two spans of IDLE_S seconds each; cores =
// processor seconds / wall seconds. Prints one line per case with the load
// averages before and after.
// Run through bench/idle/run.sh (argument: the folder to scan).
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { Key, Origin } from 'selenium-webdriver';
import { waitFor } from '../../tests/e2e/harness.mjs';
import { benchWindow } from '../page/bench-window.mjs';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: idle_bench.mjs FOLDER');
  process.exit(2);
}
const IDLE_S = Number(process.env.VT_BENCH_IDLE_S || 10);
const SETTLE_MS = Number(process.env.VT_BENCH_SETTLE_MS || 3000);
const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

// Every process as [pid, parent, comm, utime + stime in ticks].
function processes() {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let text;
    try { text = readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; }
    // The name is in parentheses and may hold blanks or parentheses itself.
    const close = text.lastIndexOf(')');
    const comm = text.slice(text.indexOf('(') + 1, close);
    const f = text.slice(close + 2).split(' ');
    // After the name: state, ppid, ... utime is field 14 and stime 15 of the whole line.
    out.push([Number(name), Number(f[1]), comm, Number(f[11]) + Number(f[12])]);
  }
  return out;
}

// The pids of the program started by the driver `driverPid` and of all its
// descendants (the driver and the script that starts the program are not
// counted: they wait on the program).
function programTree(driverPid) {
  const all = processes();
  const children = new Map();
  for (const [pid, parent] of all) {
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const comm = new Map(all.map(([pid, , c]) => [pid, c]));
  const below = (pid) => {
    const seen = [];
    const todo = [pid];
    while (todo.length) {
      const p = todo.pop();
      seen.push(p);
      todo.push(...(children.get(p) || []));
    }
    return seen;
  };
  const program = below(driverPid).find((pid) => comm.get(pid) === 'vantorel');
  if (!program) throw new Error('the program was not found below the driver');
  return below(program).map((pid) => [pid, comm.get(pid)]);
}

function ticksOf(pids) {
  const now = new Map(processes().map(([pid, , , t]) => [pid, t]));
  return new Map(pids.map((pid) => [pid, now.get(pid)]));
}

const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// Processor use of the program over IDLE_S seconds with nobody touching it,
// twice in a row: the first span is the window just after the last input
// (the memory bar still refreshes every 3 s for 10 s after one), the second
// the window left alone. A process that ends meanwhile is left out.
async function idleCores(driverPid) {
  const tree = programTree(driverPid);
  const pids = tree.map(([pid]) => pid);
  const marks = [[process.hrtime.bigint(), ticksOf(pids)]];
  for (let k = 0; k < 2; k++) {
    await new Promise((r) => setTimeout(r, IDLE_S * 1000));
    marks.push([process.hrtime.bigint(), ticksOf(pids)]);
  }
  const span = ([t0, a], [t1, b]) => {
    const wall = Number(t1 - t0) / 1e9;
    const each = [];
    let total = 0;
    for (const [pid, comm] of tree) {
      if (a.get(pid) === undefined || b.get(pid) === undefined) continue;
      const cores = (b.get(pid) - a.get(pid)) / TICKS / wall;
      total += cores;
      each.push(`${comm} ${cores.toFixed(3)}`);
    }
    return { cores: total, each };
  };
  return { first: span(marks[0], marks[1]), left: span(marks[1], marks[2]), procs: tree.length };
}

const { session, driver, inPage, close } = await benchWindow();

async function scanEnded() {
  await waitFor('the scan to end', () => inPage(`() => !!(window.app && window.app.state && !window.app.state.isScanning
    && document.querySelector('#tree-scroll .tree-row[data-index]'))`), 600000, 100);
  await new Promise((r) => setTimeout(r, SETTLE_MS));
}

// The pointer to the middle of the element `css` (WebDriver moves the web
// view's own pointer, so :hover follows it as it would a mouse).
async function pointTo(css) {
  const el = await session.findElement({ css });
  await session.actions().move({ origin: el }).perform();
  return el;
}

// The focus to Scan by Tab from the path box, as a keyboard user brings it.
async function tabToScan() {
  await inPage(`() => document.getElementById('scan-path').focus()`);
  for (let i = 0; i < 6; i++) {
    if (await inPage(`() => document.activeElement && document.activeElement.id === 'btn-scan'`)) return;
    await (await session.switchTo().activeElement()).sendKeys(Key.TAB);
  }
}

const cases = [];
async function measure(name, check) {
  const state = check ? await inPage(check) : '';
  const before = loadavg();
  const r = await idleCores(driver.proc.pid);
  cases.push({ name, state, ...r });
  const line = (x) => `${x.cores.toFixed(3)} cores (${x.each.join(', ')})`;
  console.log(`${name} (${state}): first ${IDLE_S} s ${line(r.first)}; next ${IDLE_S} s ${line(r.left)}; load ${before} -> ${loadavg()}`);
}

try {
  await waitFor('the Scan button', () => inPage(`() => !!(window.app && window.app.state && window.__treeView
    && !document.getElementById('btn-scan').disabled)`), 60000, 50);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, folder);

  // 1. Clicked with the pointer, which stays on Scan.
  const scan = await pointTo('#btn-scan');
  await session.actions().click(scan).perform();
  await waitFor('the scan to start or end', () => inPage(`() => window.app.state.isScanning
    || !!document.querySelector('#tree-scroll .tree-row[data-index]')`), 60000, 20);
  await scanEnded();
  await measure('pointer on Scan after a click', `() => 'hovered ' + document.getElementById('btn-scan').matches(':hover')`);

  // 2. The pointer away (on the window's blank corner of the status line),
  // the focus brought to Scan by Tab from the path box and Enter pressed.
  await session.actions().move({ origin: Origin.VIEWPORT, x: 1, y: 1 }).perform();
  await tabToScan();
  await (await session.switchTo().activeElement()).sendKeys(Key.ENTER);
  await waitFor('the second scan to start', () => inPage(`() => window.app.state.isScanning
    || document.activeElement.id === 'btn-scan'`), 60000, 20);
  await scanEnded();
  // Scan is disabled while it runs, which takes the focus from it: brought
  // back by Tab, so its ring shows again.
  await tabToScan();
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  await measure('focus on Scan after Tab and Enter', `() => { const b = document.getElementById('btn-scan');
    return 'focused ' + (document.activeElement === b) + ', ring ' + b.matches(':focus-visible'); }`);

  // 3. The pointer resting on a row of the tree and on the diagram.
  // The root's row: the list reuses its row elements, so the first in the
  // document may be one out of sight, under the status line.
  await pointTo('#tree-scroll .tree-row[data-index="0"]');
  await measure('pointer on a tree row', `() => 'hovered ' + !!document.querySelector('#tree-scroll .tree-row:hover')`);
  await pointTo('#diagram-container canvas');
  await measure('pointer on the diagram', `() => 'hovered ' + !!document.querySelector('#diagram-container canvas:hover')`);

  const worst = (k) => Math.max(...cases.map((c) => c[k].cores)).toFixed(3);
  console.log(`worst: ${worst('first')} cores in the first ${IDLE_S} s after the pointer came to rest, `
    + `${worst('left')} in the next ${IDLE_S} s (goal: under 0.05)`);
} finally {
  await close();
}
