// The layer check on a copy of src/ with one bad include each: the copy's
// translation unit is run through the debug build's own compile command
// (preprocessing only) under ninja, so the check reads the compiler's
// dependency record exactly as it does for the real build.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { run } from './child-output.mjs';
import { inBuildFolderAlone, unitSources } from '../../scripts/build-folder.mjs';

const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const realBuild = path.join(top, 'build-debug');
const realSrc = fs.realpathSync(path.join(top, 'src'));
let tmp;
let commands;

before(() => {
  assert.ok(fs.existsSync(path.join(realBuild, 'compile_commands.json')), 'needs the debug build (scripts/build.sh debug)');
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vt-layers-'));
  // A unit of several sources (the unity build's) stands for each of them
  // here: the same command, on one source.
  const perSource = (c) => {
    const listed = unitSources(c.file);
    if (!listed) return [c];
    return listed.map((f) => fs.realpathSync(f)).map((file) => ({ ...c, file, command: c.command.split(c.file).join(file) }));
  };
  commands = JSON.parse(fs.readFileSync(path.join(realBuild, 'compile_commands.json'), 'utf8'))
    .flatMap(perSource)
    .filter((c) => c.file.startsWith(`${realSrc}/`));
});

after(() => fs.rmSync(tmp, { recursive: true, force: true }));

// A copy of src/ with `line` put at the top of `file` (none for the plain
// copy) and each [file, text, replacement] of `edits` made, and a build folder whose compile commands are the debug build's,
// pointed at the copy. `flags` go onto the command of the unit `tu`.
// Preprocesses `tus` under ninja (the compiler's dependency record is what
// the check reads), then runs the check; gives what failed and its output.
// With `unity`, the `tus` are compiled as one unit of several sources, as
// the build compiles them.
async function checkCopy({ file, line, tus, tu, flags = '', edits = [], unity = false }) {
  const work = fs.mkdtempSync(path.join(tmp, 'case-'));
  const src = path.join(work, 'src');
  const build = path.join(work, 'build');
  fs.cpSync(realSrc, src, { recursive: true });
  if (file) {
    const target = path.join(src, file);
    fs.writeFileSync(target, `${line}\n${fs.readFileSync(target, 'utf8')}`);
  }
  for (const [rel, text, replacement] of edits) {
    const target = path.join(src, rel);
    const before = fs.readFileSync(target, 'utf8');
    assert.ok(before.includes(text), `${rel} holds no "${text}"`);
    fs.writeFileSync(target, before.replace(text, replacement));
  }
  fs.cpSync(path.join(realBuild, 'generated'), path.join(build, 'generated'), { recursive: true });
  const moved = (text) => text.split(`${realBuild}/`).join(`${build}/`).split(realSrc).join(src);
  const mine = commands.map((c) => {
    const file = moved(c.file);
    const extra = tu && file === path.join(src, tu) ? ` ${flags}` : '';
    return { ...c, directory: build, file, command: moved(c.command).replace(/ -o /, `${extra} -o `) };
  });
  const units = (tus ?? [tu]).map((rel) => path.join(src, rel));
  if (unity) {
    const sources = units.splice(0);
    const first = mine.find((m) => m.file === sources[0]);
    assert.ok(first, `no compile command for ${sources[0]}`);
    const file = path.join(build, 'Unity', 'unity_0_cxx.cxx');
    fs.mkdirSync(path.dirname(file));
    fs.writeFileSync(file, sources.map((f) => `#include "${f}"\n`).join('\n'));
    mine.splice(0, mine.length, ...mine.filter((m) => !sources.includes(m.file)), { ...first, file, command: first.command.split(sources[0]).join(file) });
    units.push(file);
  }
  fs.writeFileSync(path.join(build, 'compile_commands.json'), JSON.stringify(mine));
  const lines = [];
  units.forEach((source, i) => {
    const rel = path.relative(src, source);
    const c = mine.find((m) => m.file === source);
    assert.ok(c, `no compile command for ${rel}`);
    const words = c.command.split(/\s+/);
    const kept = [];
    for (let k = 0; k < words.length; k++) {
      if (words[k] === '-o') k++;
      else if (words[k] !== '-c' && words[k] !== source) kept.push(words[k]);
    }
    lines.push(`rule pp${i}`, `  command = ${kept.join(' ')} -E -MD -MF $out.d -o $out ${source}`, '  deps = gcc', '  depfile = $out.d');
    lines.push(`build tu${i}.i: pp${i} ${source}`);
  });
  fs.writeFileSync(path.join(build, 'build.ninja'), `${lines.join('\n')}\n`);
  const ninja = await run('ninja', ['-C', build]);
  if (ninja.status !== 0) return { failed: 'build', output: ninja.output };
  const check = await run('bash', [path.join(top, 'scripts/check-layers.sh'), '--build', build, '--src', src, '--built-only', '--only', 'includes']);
  return { failed: check.status === 0 ? null : 'check', status: check.status, output: check.output };
}

// What a layer would have on its search path if it linked GLib, which is
// what it takes for an include of GIO to build there.
const glibFlags = '-isystem /usr/include/glib-2.0 -isystem /usr/lib/x86_64-linux-gnu/glib-2.0/include';

// The scan engine's and the update engine's comments rewritten to allow
// what the rules across the tree still forbid.
const scanRulesAllow = ['engines/scan/CMakeLists.txt', '# May use: core/, platform/, fmt. Must not use: ipc/, sessions/, cmds/, app/,\n# shell/, other engines; no JSON.', '# May use: core/, platform/, fmt, ipc/, sessions/, nlohmann::json. Must not\n# use: cmds/, app/, shell/, other engines.'];
const updateRulesAllow = ['engines/update/CMakeLists.txt', 'other engines; no JSON (the release\n# record is read by the commands).', 'other engines.'];
// The acts module's and the duplicate finder's comments rewritten to let
// them use another engine area, which the floors and the engines' rule
// still forbid.
const actsRulesAllow = ['engines/acts/CMakeLists.txt', '# May use: core/, platform/, fmt. Must not use: ipc/, sessions/, cmds/, app/,\n# shell/, other engines; no JSON.', '# May use: core/, platform/, fmt, engines/trash/. Must not use: ipc/, sessions/,\n# cmds/, app/, shell/; no JSON.'];
const dupsRulesAllow = ['engines/dups/CMakeLists.txt', '# May use: core/, platform/, engines/acts/, libxxhash. Must not use: ipc/,\n# sessions/, cmds/, app/, shell/, other engines.', '# May use: core/, platform/, engines/acts/, engines/scan/, libxxhash. Must not\n# use: ipc/, sessions/, cmds/, app/, shell/.'];

const cases = [
  { name: 'an engine reaching a command by a relative path', file: 'engines/dups/walk.cpp', line: '#include "../../cmds/dups_cmds.h"', tu: 'engines/dups/walk.cpp', says: /engines\/dups includes cmds/ },
  { name: 'an engine reaching a command through the search path', file: 'engines/dups/walk.cpp', line: '#include <cmds/dups_cmds.h>', tu: 'engines/dups/walk.cpp', says: /engines\/dups includes cmds/ },
  { name: 'GIO in a command', file: 'cmds/dups_cmds.cpp', line: '#include <gio/gio.h>', tu: 'cmds/dups_cmds.cpp', flags: glibFlags, says: /<gio\/gio\.h> \(GLib\/GIO\) outside platform/ },
  { name: 'poll.h in an engine', file: 'engines/scan/tree.cpp', line: '#include <poll.h>', tu: 'engines/scan/tree.cpp', says: /<poll\.h> \(an OS header/ },
  { name: 'spawn.h in an engine', file: 'engines/apps/app_list.cpp', line: '#include <spawn.h>', tu: 'engines/apps/app_list.cpp', says: /<spawn\.h> \(an OS header/ },
  { name: 'one engine including another, from a header', file: 'engines/dups/walk.h', line: '#include "../scan/tree.h"', tu: 'engines/dups/walk.cpp', says: /engines\/dups includes engines\/scan/ },
  { name: 'ipc including sessions', file: 'ipc/reply.cpp', line: '#include "sessions/app_state.h"', tu: 'ipc/reply.cpp', says: /ipc includes sessions/ },
  { name: 'the browser engine including ipc', file: 'engines/browser/browser_data.cpp', line: '#include "ipc/reply.h"', tu: 'engines/browser/browser_data.cpp', says: /engines\/browser includes ipc/ },
  { name: 'the browser engine including sessions', file: 'engines/browser/browser_data.cpp', line: '#include "sessions/app_state.h"', tu: 'engines/browser/browser_data.cpp', says: /engines\/browser includes sessions/ },
  { name: 'the scan engine including sessions, from a header', file: 'engines/scan/scan_query.h', line: '#include "sessions/scan_session.h"', tu: 'engines/scan/scan_query.cpp', says: /engines\/scan includes sessions/ },
  { name: 'the scan engine including ipc', file: 'engines/scan/scan_query.cpp', line: '#include "ipc/reply.h"', tu: 'engines/scan/scan_query.cpp', says: /engines\/scan includes ipc/ },
  { name: 'a session including a command', file: 'sessions/dup_session.cpp', line: '#include "cmds/dups_cmds.h"', tu: 'sessions/dup_session.cpp', says: /sessions includes cmds/ },
  // The floors and the engines' rules hold even where a layer's comment would let the include pass.
  { name: 'an engine including sessions its comment allows', file: 'engines/scan/scan_query.cpp', line: '#include "sessions/scan_session.h"', tu: 'engines/scan/scan_query.cpp', edits: [scanRulesAllow], says: /engines\/scan includes sessions .*sessions\/ lies on a floor above engines\/scan\// },
  { name: 'an engine including ipc its comment allows', file: 'engines/scan/scan_query.cpp', line: '#include "ipc/reply.h"', tu: 'engines/scan/scan_query.cpp', edits: [scanRulesAllow], says: /engines\/scan includes ipc .*engines use neither ipc\/ nor sessions\// },
  { name: 'an engine writing JSON its comment allows', file: 'engines/scan/scan_result.cpp', line: '#include <nlohmann/json.hpp>', tu: 'engines/scan/scan_result.cpp', edits: [scanRulesAllow], says: /<nlohmann\/json\.hpp>: engines write no JSON/ },
  { name: 'an engine reaching JSON through a header', file: 'engines/update/release.cpp', line: '#include "core/json_limits.h"', tu: 'engines/update/release.cpp', edits: [updateRulesAllow], says: /engines\/update sees JSON .*engines write no JSON/ },
  // Roads around the include graph: a macro names the header, or a
  // forward declaration names a higher layer's type with no include at all.
  { name: 'an engine reaching a command from the second file of a unit', file: 'engines/dups/walk.cpp', line: '#include "../../cmds/dups_cmds.h"', tus: ['engines/dups/hashing.cpp', 'engines/dups/walk.cpp'], unity: true, says: /src\/engines\/dups\/walk\.cpp:1: .*engines\/dups includes cmds/ },
  { name: 'an include of a macro', file: 'engines/dups/walk.cpp', line: '#define VT_HEADER "sessions/dup_session.h"\n#include VT_HEADER', tu: 'engines/dups/walk.cpp', says: /#include VT_HEADER: an #include of a macro/ },
  { name: 'a higher layer forward-declared', file: 'ipc/reply.cpp', line: 'namespace sessions { struct AppState; }\nvoid vt_keep(sessions::AppState*);', tu: 'ipc/reply.cpp', says: /ipc names sessions \(namespace sessions\).*must not use sessions/ },
  // The decoder is a program of its own: nothing of the program reaches
  // its code, and it reaches nothing of the program's but platform/.
  { name: 'the platform layer including the decoder', file: 'platform/linux/picture_apart.cpp', line: '#include "decoder/decode.h"', tu: 'platform/linux/picture_apart.cpp', says: /platform includes decoder .*must not use decoder\// },
  { name: 'the driver including the decoder', file: 'driver/driver_main.cpp', line: '#include "decoder/decode.h"', tu: 'driver/driver_main.cpp', says: /driver includes decoder .*decoder\/ lies on a floor above driver\// },
  { name: 'the decoder including core', file: 'decoder/serve.cpp', line: '#include "core/text.h"', tu: 'decoder/serve.cpp', says: /decoder includes core .*decoder\/CMakeLists.txt says it must not use core\// },
  // The acts module is the floor beneath the other engine areas: they may use it, it uses none of them, and no
  // other area is used by another.
  { name: 'the acts module including the Trash engine', file: 'engines/acts/entries_guard.cpp', line: '#include "engines/trash/trash_info.h"', tu: 'engines/acts/entries_guard.cpp', says: /engines\/acts includes engines\/trash .*must not use engines\/trash\// },
  { name: 'the acts module including the Trash engine its comment allows', file: 'engines/acts/entries_guard.cpp', line: '#include "engines/trash/trash_info.h"', tu: 'engines/acts/entries_guard.cpp', edits: [actsRulesAllow], says: /engines\/acts includes engines\/trash .*engines\/trash\/ lies on a floor above engines\/acts\// },
  { name: 'one engine area including another its comment allows', file: 'engines/dups/walk.cpp', line: '#include "engines/scan/tree.h"', tu: 'engines/dups/walk.cpp', edits: [dupsRulesAllow], says: /engines\/dups includes engines\/scan .*an engine area uses no other but engines\/acts\// },
  { name: 'sessions including a command its comment allows', file: 'sessions/dup_session.cpp', line: '#include "cmds/dups_cmds.h"', tu: 'sessions/dup_session.cpp', edits: [['sessions/CMakeLists.txt', '# May use: engines/,', '# May use: cmds/, engines/,'], ['sessions/CMakeLists.txt', '# Must not use: ipc/, cmds/,', '# Must not use: ipc/,']], says: /sessions includes cmds .*cmds\/ lies on a floor above sessions\// },
];

describe('the layer check on a copy of src/', { concurrency: 4 }, () => {
  test('passes the untouched copy', async () => {
    const r = await checkCopy({ tus: [...new Set(cases.flatMap((c) => c.tus ?? [c.tu]))], tu: 'cmds/dups_cmds.cpp', flags: glibFlags });
    assert.equal(r.failed, null, r.output);
    assert.match(r.output, /keep to the layers/);
  });

  // Each engine area that acts on entries may use the acts module, a comment's "other engines" notwithstanding.
  for (const area of ['dups', 'browser', 'fileops']) {
    test(`passes the ${area} engine including the acts module`, async () => {
      const tu = fs.readdirSync(path.join(realSrc, 'engines', area)).filter((f) => f.endsWith('.cpp')).sort()[0];
      const r = await checkCopy({ file: `engines/${area}/${tu}`, line: '#include "engines/acts/entries.h"', tu: `engines/${area}/${tu}` });
      assert.equal(r.failed, null, r.output);
      assert.match(r.output, /keep to the layers/);
    });
  }

  for (const c of cases) {
    test(`fails on ${c.name}`, async () => {
      const r = await checkCopy(c);
      assert.equal(r.failed, 'check', r.output);
      assert.equal(r.status, 1, r.output);
      assert.match(r.output, c.says);
    });
  }
});

// What the build links: the real build's target graph with one upward link
// added, and two small layer libraries where a lower one calls a function
// that only a higher one defines (declared by hand, no include to see).
// Each case reads the real build or a folder of its own: they run side by side.
describe('the layer check on what the build links', { concurrency: true }, () => {
  const check = (extra) => run('bash', [path.join(top, 'scripts/check-layers.sh'), '--build', realBuild, '--only', 'links', ...extra]);
  // The real build's target graph in a file of its own, made as the check makes it.
  const graph = async () => {
    const dot = path.join(fs.mkdtempSync(path.join(tmp, 'graph-')), 'targets.dot');
    const made = await run(...inBuildFolderAlone(realBuild, 'cmake', [`--graphviz=${dot}`, realBuild]));
    assert.equal(made.status, 0, made.output);
    return dot;
  };

  test('passes the real build', async () => {
    const r = await check([]);
    assert.equal(r.status, 0, r.output);
    assert.match(r.output, /[1-9]\d* links and [1-9]\d* symbol uses between \d+ layer libraries keep to the layers/);
  });

  // The graph is made by configuring the build folder again; six at once
  // (the check, these cases, the check beside them) each get theirs.
  test('the target graph of one build made six times at once', async () => {
    const dots = await Promise.all(Array.from({ length: 6 }, graph));
    for (const dot of dots) assert.match(fs.readFileSync(dot, 'utf8'), /\/\/ vt_cmds -> /);
  });

  test('fails on an upward link in the target graph', async () => {
    const dot = await graph();
    fs.appendFileSync(dot, '    "nodeA" -> "nodeB" [ style = dotted ] // vt_platform -> vt_cmds\n');
    const r = await check(['--graph', dot]);
    assert.equal(r.status, 1, r.output);
    assert.match(r.output, /target vt_platform: platform links cmds \(vt_cmds\); platform\/CMakeLists.txt says it must not use cmds\//);
  });

  test('fails on the program linking the decoder\'s library', async () => {
    const dot = await graph();
    fs.appendFileSync(dot, '    "nodeA" -> "nodeB" [ style = dotted ] // vantorel-driver -> vt_decoder\n');
    const r = await check(['--graph', dot]);
    assert.equal(r.status, 1, r.output);
    assert.match(r.output, /target vantorel-driver: the program links the decoder's library \(vt_decoder\); only the decoder program, its tests and its benchmarks may/);
  });

  test('fails on an upward link through a target of no layer', async () => {
    const dot = await graph();
    fs.appendFileSync(dot, '    "nodeA" -> "nodeI" [ style = dotted ] // vt_platform -> vt_bridge\n');
    fs.appendFileSync(dot, '    "nodeI" -> "nodeB" [ style = dotted ] // vt_bridge -> vt_cmds\n');
    const r = await check(['--graph', dot]);
    assert.equal(r.status, 1, r.output);
    assert.match(r.output, /target vt_platform: platform links cmds \(vt_bridge -> vt_cmds\); platform\/CMakeLists.txt says it must not use cmds\//);
  });

  test('fails on a lower library using a symbol of a higher one', async () => {
    const work = fs.mkdtempSync(path.join(tmp, 'libs-'));
    const lib = async (unit, name, code) => {
      const dir = path.join(work, 'src', unit);
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, 'x.cpp'), code);
      const cc = await run('c++', ['-c', '-o', path.join(dir, 'x.o'), path.join(dir, 'x.cpp')]);
      assert.equal(cc.status, 0, cc.output);
      const ar = await run('ar', ['rcs', path.join(dir, `lib${name}.a`), path.join(dir, 'x.o')]);
      assert.equal(ar.status, 0, ar.output);
    };
    await lib('platform', 'vt_platform', 'namespace cmds { void answer(); }\nvoid reach() { cmds::answer(); }\n');
    await lib('cmds', 'vt_cmds', 'namespace cmds { void answer() {} }\n');
    await lib('core', 'vt_core', 'void reach();\nvoid lower() { reach(); }\n');
    const empty = path.join(work, 'none.dot');
    fs.writeFileSync(empty, 'digraph "x" {\n}\n');
    const r = await check(['--graph', empty, '--libs', work]);
    assert.equal(r.status, 1, r.output);
    assert.match(r.output, /library vt_platform: platform uses cmds \(cmds::answer\(\)\); platform\/CMakeLists.txt says it must not use cmds\//);
    // core calling down into platform is allowed: the only complaint is the upward one.
    assert.equal(r.output.split('\n').filter((l) => / uses /.test(l) && !l.startsWith('check-layers')).length, 1, r.output);
  });
});
