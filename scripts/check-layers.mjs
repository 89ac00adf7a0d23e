// The layer check behind scripts/check-layers.sh. It reads what the compiler
// resolved in a build (compile_commands.json for each file's search path,
// `ninja -t deps` for the files each translation unit really included), finds
// for every #include in src/ the file it resolved to, and judges that edge by
// the rules written in the layers' CMakeLists.txt comments ("May use:" and
// "Must not use:") plus the rules that hold across the tree: the floors
// below (nothing uses a unit on a higher floor; the acts module,
// engines/acts, is a floor beneath the other engine areas), engines including
// neither sessions/ nor ipc/ and writing no JSON, no engine area including
// another but engines/acts, GTK and WebKit only in shell/,
// GLib/GIO only in platform/, decoder/ and shell/, OS headers only in
// platform/ and decoder/ (the picture decoder, a program of its own that
// nothing of the program uses or links).
// The same rules judge what the build links: each layer library's links in
// CMake's target graph (`cmake --graphviz`), and each symbol a layer library
// leaves undefined that another layer library defines (`nm`), so neither an
// upward target_link_libraries nor a hand-declared function of a higher
// layer gets past it.
// The page's modules (frontend/js) have floors of their own: every static
// import, re-export and import() of one module by another is judged by them.
// Usage: node scripts/check-layers.mjs [--build DIR] [--src DIR] [--built-only]
//          [--only includes|links|page] [--graph DOT] [--libs DIR] [--page DIR] [-v]
import { spawnSync } from 'node:child_process';
import { inBuildFolderAlone, unitSources } from './build-folder.mjs';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const buildDir = path.resolve(opt('--build', path.join(top, 'build-debug')));
const srcRoot = fs.realpathSync(path.resolve(opt('--src', path.join(top, 'src'))));
const generatedRoot = path.join(buildDir, 'generated');
const builtOnly = args.includes('--built-only');
const only = opt('--only', null);
const graphFile = opt('--graph', null);
const libsDir = path.resolve(opt('--libs', buildDir));
const verbose = args.includes('-v');
const pageRoot = path.resolve(opt('--page', path.join(top, 'frontend/js')));
const runs = (part) => !only || only === part;

const problems = [];
const fail = (text) => problems.push(text);

// ---- the units of src/ and their rules, read from the CMake comments ----

// A unit is a layer, or one engine area (engines/scan). main.cpp and driver/
// sit on top of every layer and have no rules of their own. decoder/ is the
// picture decoder, a program of its own beside them.
const layerNames = ['platform', 'core', 'ipc', 'sessions', 'cmds', 'app', 'shell/model', 'shell', 'driver', 'main.cpp', 'decoder'];
const engineAreas = fs
  .readdirSync(path.join(srcRoot, 'engines'), { withFileTypes: true })
  .filter((d) => d.isDirectory())
  .map((d) => `engines/${d.name}`);
const units = [...layerNames, ...engineAreas];

// The floors, lowest first: a unit may use only units on lower floors (or
// its own), whatever its CMake comment says. ipc/ and core/ serve every
// floor above platform/; engines sit below the sessions that run them, and
// the acts module (engines/acts, the one module that acts on entries) sits
// below the other engine areas, which may use it and no other area. The
// decoder sits above all: the program never decodes a picture itself, so
// nothing of it may use the decoder's code.
const actsArea = 'engines/acts';
const floorList = [['platform'], ['core'], ['ipc'], [actsArea], ['engines'], ['sessions'], ['cmds'], ['app'], ['shell/model'], ['shell'], ['driver', 'main.cpp'], ['decoder']];
function floorOf(unit) {
  const name = unit.startsWith('engines/') && unit !== actsArea ? 'engines' : unit;
  return floorList.findIndex((f) => f.includes(name));
}
const isEngine = (unit) => unit.startsWith('engines/');
// The engine areas a comment's "other engines" forbids to `unit`: all but
// itself, and but the acts module beneath them (its own floor rule keeps
// it from using them).
const otherEngines = (unit) => engineAreas.filter((u) => u !== unit && (unit === actsArea || u !== actsArea));
// What no engine may use: they return typed values to the sessions and
// commands above them and know neither the wire nor the running work.
const aboveEngines = new Set(['ipc', 'sessions']);

function unitOf(rel) {
  let best = '';
  for (const u of units) if ((rel === u || rel.startsWith(`${u}/`)) && u.length > best.length) best = u;
  return best;
}

// The leading comment of a CMakeLists.txt as one line of text.
function leadingComment(file) {
  const lines = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (!line.startsWith('#')) break;
    lines.push(line.replace(/^#\s?/, ''));
  }
  return lines.join(' ').replace(/\s+/g, ' ');
}

// Words of a "May use:" / "Must not use:" list that name no unit and no rule
// of this check: libraries the layer may link, read by the build, not here.
const libraryWords = /^(the C\+\+ library|GLib\/GIO|fmt|spdlog|libxxhash|zlib|nlohmann::json|nlohmann_json|OpenSSL's libcrypto|gdk-pixbuf|libwebp|libseccomp|fontconfig)$/;
// The units below another: everything but the top (shell/ and what sits on
// it) and the decoder program.
const top_ = new Set(['shell', 'driver', 'main.cpp', 'decoder']);
// Units that call the operating system directly: the platform layer, and
// the decoder program, whose sandbox is system calls.
const systemUnits = new Set(['platform', 'decoder']);

function unitRef(word, self) {
  const m = /^([a-z/]+?)\/?(?: itself)?$/.exec(word);
  if (!m) return null;
  const name = m[1];
  if (name === 'engines') return engineAreas;
  if (units.includes(name)) return [name];
  if (name === 'shell' && self === 'shell/model') return ['shell'];
  return null;
}

function readRules(unit) {
  const file = path.join(srcRoot, unit, 'CMakeLists.txt');
  const rules = { file: path.relative(srcRoot, file), mayUse: null, mustNot: new Set(), noJson: false, noOs: false, noGtk: false };
  if (!fs.existsSync(file)) return rules;
  const text = leadingComment(file);
  const may = /May use: (.*?)\.(?: Must not| Nothing|$)/.exec(text);
  if (may) {
    rules.mayUse = new Set();
    for (const raw of may[1].replace(/\([^)]*\)/g, '').split(',')) {
      const word = raw.trim();
      const ref = unitRef(word, unit);
      if (ref) ref.forEach((u) => rules.mayUse.add(u));
      else if (word === 'every layer below') units.filter((u) => !top_.has(u)).forEach((u) => rules.mayUse.add(u));
      else if (!libraryWords.test(word) && !/OS headers/.test(word))
        fail(`src/${rules.file}: cannot read "${word}" in "May use:"`);
    }
  }
  const mustNot = /Must not use: (.*?)\.(?: |$)/.exec(text);
  if (mustNot) {
    for (const raw of mustNot[1].replace(/\([^)]*\)/g, '').split(/[,;]/)) {
      const word = raw.trim();
      const ref = unitRef(word, unit);
      if (ref) ref.forEach((u) => rules.mustNot.add(u));
      else if (word === 'other engines') otherEngines(unit).forEach((u) => rules.mustNot.add(u));
      else if (word === 'any other layer of src/') units.filter((u) => u !== unit).forEach((u) => rules.mustNot.add(u));
      else if (/^(no JSON|nothing here sees JSON)$/.test(word)) rules.noJson = true;
      else if (word === 'no JSON replies') ['ipc'].forEach((u) => rules.mustNot.add(u));
      else if (word === 'no OS headers') rules.noOs = true;
      else if (/^(GTK|WebKit)$/.test(word)) rules.noGtk = true;
      else if (word) fail(`src/${rules.file}: cannot read "${word}" in "Must not use:"`);
    }
  }
  return rules;
}

const rules = Object.fromEntries(units.map((u) => [u, readRules(u)]));
for (const u of units)
  if ((!top_.has(u) || u === 'decoder') && !rules[u].mustNot.size)
    fail(`src/${rules[u].file}: no "Must not use:" line in its leading comment`);

// ---- what the compiler resolved ----

// One edge from a unit to another, judged by the first unit's rules:
// "{where}: {from} {verb} {to}{detail}; why".
function judgeUnits(from, to, where, verb, detail = '') {
  const r = rules[from];
  if (!to || to === from) return;
  edges.set(`${from} -> ${to}`, (edges.get(`${from} -> ${to}`) ?? 0) + 1);
  const said = `${where}: ${from} ${verb} ${to}${detail}`;
  if (r.mustNot.has(to)) fail(`${said}; ${r.file} says it must not use ${to}/`);
  else if (r.mayUse && !r.mayUse.has(to)) fail(`${said}; ${to}/ is not in the "May use:" list of ${r.file}`);
  // Whatever a comment says, the floors and the engines' rule hold.
  else if (floorOf(to) > floorOf(from)) fail(`${said}; ${to}/ lies on a floor above ${from}/`);
  else if (isEngine(from) && aboveEngines.has(to)) fail(`${said}; engines use neither ipc/ nor sessions/`);
  else if (isEngine(from) && isEngine(to) && to !== actsArea) fail(`${said}; an engine area uses no other but ${actsArea}/`);
}

const edges = new Map(); // "from -> to" -> count
let checkedIncludes = 0;
let checkedNames = 0;
let translationUnits = 0;
if (runs('includes')) checkIncludes();
function checkIncludes() {

const real = new Map();
function realOf(p) {
  if (!real.has(p)) {
    let r = null;
    try {
      r = fs.realpathSync(p);
    } catch {
      r = null;
    }
    real.set(p, r);
  }
  return real.get(p);
}

// The sources a translation unit compiles, by their real paths.
function sourcesOf(file) {
  return unitSources(file)?.map(realOf) ?? [file];
}

// Each source's search path, in the compiler's order.
const commands = JSON.parse(fs.readFileSync(path.join(buildDir, 'compile_commands.json'), 'utf8')).flatMap((c) =>
  sourcesOf(path.resolve(c.directory, c.file)).map((file) => ({ ...c, file })),
);
const searchPath = new Map();
for (const c of commands) {
  const words = c.command.split(/\s+/);
  const quote = [];
  const angle = [];
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    const take = (flag) => (w === flag ? words[++i] : w.slice(flag.length));
    if (w.startsWith('-iquote')) quote.push(take('-iquote'));
    else if (w.startsWith('-isystem')) angle.push(take('-isystem'));
    else if (w.startsWith('-I')) angle.push(take('-I'));
  }
  searchPath.set(realOf(path.resolve(c.directory, c.file)), {
    quote: quote.map((d) => path.resolve(c.directory, d)),
    angle: angle.map((d) => path.resolve(c.directory, d)),
  });
}
// The compiler's own directories come after those.
const compiler = commands.length ? commands[0].command.split(/\s+/)[0] : 'c++';
const probe = spawnSync(compiler, ['-xc++', '-E', '-v', '/dev/null'], { encoding: 'utf8' });
const systemDirs = [];
{
  let inList = false;
  for (const line of String(probe.stderr).split('\n')) {
    if (line.startsWith('#include <...> search starts here')) inList = true;
    else if (line.startsWith('End of search list')) inList = false;
    else if (inList) systemDirs.push(line.trim());
  }
}
if (!systemDirs.length) fail(`check-layers: cannot read the search path of ${compiler}`);

// The files each translation unit included, from ninja's record of the
// compiler's dependency output; the first one is the source itself.
const deps = spawnSync(...inBuildFolderAlone(buildDir, 'ninja', ['-C', buildDir, '-t', 'deps']), { encoding: 'utf8', maxBuffer: 1 << 30 });
if (deps.status !== 0) {
  console.error(`check-layers: ninja -t deps failed in ${buildDir}: ${deps.stderr}`);
  process.exit(2);
}
const tus = [];
{
  let current = null;
  for (const line of deps.stdout.split('\n')) {
    if (!line) continue;
    if (!line.startsWith(' ')) {
      current = { object: line.split(':')[0], files: [] };
      tus.push(current);
    } else current.files.push(path.resolve(buildDir, line.trim()));
  }
}
// A unit of several sources is judged once for each, on all it included.
tus.splice(
  0,
  tus.length,
  ...tus.flatMap((tu) =>
    tu.files.length ? sourcesOf(tu.files[0]).map((source) => ({ ...tu, files: [source, ...tu.files.slice(1)] })) : [tu],
  ),
);

// The layer of a file of the tree ("" for a file outside src/ and the generated headers).
function relInTree(file) {
  for (const root of [srcRoot, generatedRoot]) if (file.startsWith(`${root}/`)) return file.slice(root.length + 1);
  return null;
}

// OS headers: the C library's and the kernel's, except the C standard's own.
const osFiles = new Set(
  spawnSync('dpkg-query', ['-L', 'libc6-dev', 'linux-libc-dev'], { encoding: 'utf8' })
    .stdout.split('\n')
    .filter((f) => f.endsWith('.h')),
);
const standardC = new Set(
  'assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign stdarg stdatomic stdbool stddef stdint stdio stdlib stdnoreturn string tgmath threads time uchar wchar wctype'
    .split(' ')
    .map((n) => `${n}.h`),
);
function kindOfOutside(file, spelled) {
  if (/\/(gtk-3\.0|webkitgtk-4\.1|libayatana-appindicator3-0\.1)\//.test(file)) return 'GTK/WebKit';
  if (/\/(glib-2\.0|gio-unix-2\.0)\//.test(file)) return 'GLib/GIO';
  if (file.includes('/nlohmann/')) return 'JSON';
  if (osFiles.has(file) && !standardC.has(spelled)) return 'OS';
  return 'library';
}

const directiveCache = new Map();
function directivesOf(file) {
  if (!directiveCache.has(file)) {
    const list = [];
    fs.readFileSync(file, 'utf8')
      .split('\n')
      .forEach((line, i) => {
        const m = /^\s*#\s*include\s*([<"])([^>"]+)[>"]/.exec(line);
        if (m) list.push({ line: i + 1, quoted: m[1] === '"', spelled: m[2] });
        // `#include NAME` includes what a macro says, which no reader of
        // the text can follow: refused outright.
        else if (/^\s*#\s*include\b/.test(line)) list.push({ line: i + 1, macro: true, spelled: line.trim() });
      });
    directiveCache.set(file, list);
  }
  return directiveCache.get(file);
}

// Resolves one directive the way the compiler searches; null when the file
// it names was not part of this translation unit (a branch not taken).
function resolve(from, d, sp, included) {
  const dirs = [...(d.quoted ? [path.dirname(from), ...sp.quote] : []), ...sp.angle, ...systemDirs];
  for (const dir of dirs) {
    const candidate = path.resolve(dir, d.spelled);
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) {
      const r = realOf(candidate);
      return included.has(r) ? r : null;
    }
  }
  return null;
}

// ---- the edges and their judgement ----

const checked = new Set();
for (const tu of tus) {
  const included = new Set(tu.files.map(realOf).filter(Boolean));
  const source = realOf(tu.files[0] ?? '');
  const rel = source && relInTree(source);
  if (!rel) continue;
  translationUnits++;
  const sp = searchPath.get(source) ?? { quote: [], angle: [] };
  for (const file of included) {
    const fileRel = relInTree(file);
    if (fileRel === null) continue;
    const from = unitOf(fileRel);
    if (!from) {
      fail(`src/${fileRel}: lies in no layer`);
      continue;
    }
    for (const d of directivesOf(file)) {
      const key = `${file}:${d.line}`;
      if (checked.has(key)) continue;
      if (d.macro) {
        checked.add(key);
        fail(`src/${fileRel}:${d.line}: ${d.spelled}: an #include of a macro, which no check can follow`);
        continue;
      }
      const target = resolve(file, d, sp, included);
      if (!target) continue;
      checked.add(key);
      judge(from, fileRel, d, target);
    }
  }
  // A layer that sees no JSON must not reach it through another header either.
  const unit = unitOf(rel);
  if (rules[unit]?.noJson || isEngine(unit)) {
    const json = [...included].find((f) => f.includes('/nlohmann/'));
    const why = isEngine(unit) ? 'engines write no JSON' : `${rules[unit].file}: no JSON`;
    if (json) fail(`src/${rel}: ${unit} sees JSON (${json}) (${why})`);
  }
}

function judge(from, fileRel, d, target) {
  const where = `src/${fileRel}:${d.line}`;
  const spelled = d.quoted ? `"${d.spelled}"` : `<${d.spelled}>`;
  const r = rules[from];
  const targetRel = relInTree(target);
  if (targetRel !== null) {
    const to = unitOf(targetRel);
    if (!to) fail(`${where}: ${spelled} resolves to ${targetRel}, which lies in no layer`);
    else judgeUnits(from, to, where, 'includes', ` (${spelled} -> ${targetRel})`);
    return;
  }
  const kind = kindOfOutside(target, d.spelled);
  if (kind === 'GTK/WebKit' && (from !== 'shell' || r.noGtk)) fail(`${where}: ${spelled} (GTK/WebKit) outside shell/`);
  else if (kind === 'GLib/GIO' && !systemUnits.has(from) && from !== 'shell') fail(`${where}: ${spelled} (GLib/GIO) outside platform/, decoder/ and shell/`);
  else if (kind === 'OS' && !systemUnits.has(from)) fail(`${where}: ${spelled} (an OS header, ${target}) outside platform/ and decoder/`);
  else if (kind === 'JSON' && isEngine(from)) fail(`${where}: ${spelled}: engines write no JSON (the commands do)`);
  else if (kind === 'JSON' && r.noJson) fail(`${where}: ${spelled}: ${r.file} says no JSON`);
}

// Every translation unit of src/ must have been compiled, or its includes went unseen.
const seen = new Set(tus.map((t) => realOf(t.files[0] ?? '')));
const missing = commands.map((c) => realOf(path.resolve(c.directory, c.file))).filter((f) => f && relInTree(f) !== null && !seen.has(f));
if (missing.length && !builtOnly)
  fail(`check-layers: ${missing.length} file(s) of src/ not compiled in ${buildDir} (build it first), e.g. ${missing[0]}`);
checkedIncludes = checked.size;
checkNames();
}

// ---- the names each layer writes ----

// A forward declaration needs no include: `namespace sessions { struct X; }`
// in ipc/ builds and links while it names a higher layer. So every namespace
// belongs to the unit that declares it most, and a file that opens or
// qualifies a namespace of another unit is judged as an edge to that unit.
function checkNames() {
  const files = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (/\.(h|hpp|cpp|cc)$/.test(e.name)) files.push(p);
    }
  };
  walk(srcRoot);
  // Comments, strings and character literals say nothing about what a file uses.
  const code = (text) =>
    text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|R"([^(]*)\([\s\S]*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'/g, (m) =>
      m.replace(/[^\n]/g, ' '),
    );
  const parsed = files.map((file) => {
    const rel = path.relative(srcRoot, file);
    return { rel, unit: unitOf(rel), text: code(fs.readFileSync(file, 'utf8')) };
  });
  const opened = /\bnamespace\s+([A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)\s*\{/g;
  const counts = new Map(); // namespace -> Map(unit -> declarations)
  for (const { unit, text } of parsed) {
    if (!unit) continue;
    for (const m of text.matchAll(opened)) {
      const name = m[1].split('::')[0];
      const byUnit = counts.get(name) ?? new Map();
      byUnit.set(unit, (byUnit.get(unit) ?? 0) + 1);
      counts.set(name, byUnit);
    }
  }
  const owner = new Map();
  for (const [name, byUnit] of counts) owner.set(name, [...byUnit].sort((a, b) => b[1] - a[1])[0][0]);
  for (const { rel, unit, text } of parsed) {
    if (!unit) continue;
    const lines = text.split('\n');
    const seen = new Set();
    lines.forEach((line, i) => {
      const uses = [...line.matchAll(/(?<![\w:])([A-Za-z_]\w*)::/g)].map((m) => [m[1], `${m[1]}::`]);
      const opens = [...line.matchAll(/\bnamespace\s+([A-Za-z_]\w*)/g)].map((m) => [m[1], `namespace ${m[1]}`]);
      for (const [name, how] of [...uses, ...opens]) {
        const to = owner.get(name);
        if (!to || to === unit || seen.has(`${name} ${how}`)) continue;
        seen.add(`${name} ${how}`);
        checkedNames++;
        judgeUnits(unit, to, `src/${rel}:${i + 1}`, 'names', ` (${how})`);
      }
    });
  }
}

// ---- what the build links ----

// The layer libraries: each libvt_*.a under the libraries' folder, its unit
// from where it lies (src/engines/scan/libvt_engine_scan.a: engines/scan).
// A library outside src/ (the page's asset table) belongs to no layer.
function layerLibraries(dir) {
  const out = new Map(); // target name -> { unit, file }
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (/^libvt_.*\.a$/.test(e.name)) {
        const rel = path.relative(path.join(dir, 'src'), d);
        const unit = rel.startsWith('..') ? null : unitOf(rel);
        if (unit) out.set(e.name.slice(3, -2), { unit, file: p });
      }
    }
  };
  walk(dir);
  return out;
}
const libraries = runs('links') ? layerLibraries(libsDir) : new Map();

// Links: CMake's target graph, one "A -> B" comment per edge.
function linkEdges() {
  let dot = graphFile;
  let text;
  if (dot) text = fs.readFileSync(dot, 'utf8');
  else {
    const tmp = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'vt-layers-graph-'));
    dot = path.join(tmp, 'targets.dot');
    const made = spawnSync(...inBuildFolderAlone(buildDir, 'cmake', [`--graphviz=${dot}`, buildDir]), { encoding: 'utf8' });
    if (made.status === 0) text = fs.readFileSync(dot, 'utf8');
    fs.rmSync(tmp, { recursive: true, force: true });
    if (made.status !== 0) {
      console.error(`check-layers: cmake --graphviz failed in ${buildDir}: ${made.stderr}`);
      process.exit(2);
    }
  }
  const list = [];
  // A target that depends on a program (add_dependencies: the decoder is
  // built with whatever starts it) is built after it, not linked with it.
  const programs = new Set([...text.matchAll(/\[ label = "([^"]+)", shape = egg \]/g)].map((m) => m[1]));
  for (const line of text.split('\n')) {
    const m = /->.*\/\/\s*(\S+)\s*->\s*(\S+)\s*$/.exec(line);
    if (m && !programs.has(m[2])) list.push([m[1], m[2]]);
  }
  return list;
}
// A link is judged by everything it brings in, not only its direct edge: a
// layer library that links an INTERFACE or other target which links a higher
// layer reaches that layer as surely as a direct link would. Each layer
// library is judged against every layer library it reaches, with the chain
// that leads there.
let linksChecked = 0;
// The program's own executables never link the decoder's library: only the
// decoder program, its tests and its benchmarks decode a picture.
const programs = ['vantorel', 'vantorel-driver'];
if (runs('links')) {
  const next = new Map(); // target -> targets it links
  for (const [a, b] of linkEdges()) next.set(a, [...(next.get(a) ?? []), b]);
  // Every target `a` reaches, each with the target it was reached from.
  const reached = (a) => {
    const via = new Map([[a, null]]);
    const queue = [a];
    while (queue.length) {
      const t = queue.shift();
      for (const b of next.get(t) ?? []) {
        if (via.has(b)) continue;
        via.set(b, t);
        queue.push(b);
      }
    }
    return via;
  };
  const chainTo = (a, b, via) => {
    const chain = [b];
    for (let p = via.get(b); p !== a; p = via.get(p)) chain.unshift(p);
    return chain.join(' -> ');
  };
  for (const [a, from] of libraries) {
    const via = reached(a);
    for (const [b] of via) {
      const to = libraries.get(b);
      if (!to || b === a) continue;
      linksChecked++;
      judgeUnits(from.unit, to.unit, `target ${a}`, 'links', ` (${chainTo(a, b, via)})`);
    }
  }
  for (const a of programs) {
    const via = reached(a);
    for (const [b] of via) {
      if (libraries.get(b)?.unit !== 'decoder') continue;
      linksChecked++;
      fail(`target ${a}: the program links the decoder's library (${chainTo(a, b, via)}); only the decoder program, its tests and its benchmarks may`);
    }
  }
}

// Symbols: what each layer library leaves undefined and another defines.
function symbols(file, flag) {
  const got = spawnSync('nm', ['-g', '-P', flag, file], { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (got.status !== 0) {
    console.error(`check-layers: nm ${file} failed: ${got.stderr}`);
    process.exit(2);
  }
  const out = [];
  for (const line of got.stdout.split('\n')) {
    const [name, type] = line.split(' ');
    if (name && type && !name.endsWith(':')) out.push([name, type]);
  }
  return out;
}
const definedBy = new Map(); // symbol -> unit, for strong definitions only
for (const [, lib] of libraries)
  for (const [name, type] of symbols(lib.file, '--defined-only'))
    if ('TDBR'.includes(type)) definedBy.set(name, definedBy.has(name) && definedBy.get(name) !== lib.unit ? null : lib.unit);
let symbolsChecked = 0;
const symbolEdges = new Set();
for (const [target, lib] of libraries) {
  const own = new Set(symbols(lib.file, '--defined-only').map(([n]) => n));
  for (const [name, type] of symbols(lib.file, '--undefined-only')) {
    if (type !== 'U' || own.has(name)) continue;
    const to = definedBy.get(name);
    if (!to || to === lib.unit) continue;
    symbolsChecked++;
    const key = `${lib.unit} ${to}`;
    if (symbolEdges.has(key)) continue;
    symbolEdges.add(key);
    const shown = spawnSync('c++filt', [name], { encoding: 'utf8' }).stdout.trim() || name;
    judgeUnits(lib.unit, to, `library ${target}`, 'uses', ` (${shown})`);
  }
}

// ---- the page's imports ----

// The page's floors, lowest first: a module may import only from its own
// floor or a lower one. lib/ is free of everything else; the bridge (host/)
// is used by the translation core (i18n/); ui/ holds the widgets every view
// uses; the views sit on it, the tools on the views, app/ (publish.js with
// it) wires them, and main.js boots the page.
const pageFloors = [['lib'], ['host'], ['i18n'], ['ui'], ['panels', 'tree', 'diagram', 'scan', 'galaxy'], ['tools'], ['app'], ['main.js']];
const pageUnitOf = (rel) => rel.split('/')[0];
const pageFloorOf = (unit) => pageFloors.findIndex((f) => f.includes(unit));
let pageImports = 0;
let pageModules = 0;
if (runs('page')) await checkPage();

async function checkPage() {
  const { parse } = await import('acorn');
  const files = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (/\.m?js$/.test(e.name)) files.push(p);
    }
  };
  walk(pageRoot);
  // Every module specifier in the tree: import/export ... from and import().
  const specifiers = (node, out) => {
    if (!node || typeof node.type !== 'string') return out;
    if (/^(ImportDeclaration|ExportNamedDeclaration|ExportAllDeclaration|ImportExpression)$/.test(node.type) && node.source) {
      if (node.source.type === 'Literal' && typeof node.source.value === 'string') out.push({ spec: node.source.value, line: node.loc.start.line });
      else out.push({ spec: null, line: node.loc.start.line });
    }
    for (const v of Object.values(node)) {
      if (Array.isArray(v)) v.forEach((c) => specifiers(c, out));
      else if (v && typeof v === 'object' && typeof v.type === 'string') specifiers(v, out);
    }
    return out;
  };
  for (const file of files) {
    const rel = path.relative(pageRoot, file);
    const from = pageUnitOf(rel);
    const where = `frontend/js/${rel}`;
    if (pageFloorOf(from) < 0) {
      fail(`${where}: ${from} lies on none of the page's floors`);
      continue;
    }
    pageModules++;
    let tree;
    try {
      tree = parse(fs.readFileSync(file, 'utf8'), { ecmaVersion: 'latest', sourceType: 'module', locations: true });
    } catch (err) {
      fail(`${where}: cannot be read as a module: ${err.message}`);
      continue;
    }
    for (const { spec, line } of specifiers(tree, [])) {
      if (spec === null) {
        fail(`${where}:${line}: an import() of a computed name, which no check can follow`);
        continue;
      }
      // Only the page's own modules have floors; the page has no runtime library.
      if (!spec.startsWith('./') && !spec.startsWith('../')) continue;
      const target = path.relative(pageRoot, path.resolve(path.dirname(file), spec));
      if (target.startsWith('..')) continue;
      pageImports++;
      const to = pageUnitOf(target);
      if (to === from) continue;
      edges.set(`page ${from} -> ${to}`, (edges.get(`page ${from} -> ${to}`) ?? 0) + 1);
      if (pageFloorOf(to) < 0) fail(`${where}:${line}: imports ${spec}, which lies on none of the page's floors`);
      else if (pageFloorOf(to) > pageFloorOf(from)) fail(`${where}:${line}: ${from} imports ${to} (${spec}); ${to} lies on a floor above ${from}`);
    }
  }
}

if (verbose) for (const [k, n] of [...edges].sort()) console.log(`${String(n).padStart(5)}  ${k}`);
if (problems.length) {
  for (const p of problems) console.error(p);
  console.error(`check-layers: ${problems.length} include(s), link(s), symbol use(s) or page import(s) break the layers; see above`);
  process.exit(1);
}
const said = [];
if (runs('includes')) said.push(`${checkedIncludes} includes of ${translationUnits} translation units, ${checkedNames} names of other layers' namespaces`);
if (runs('links')) said.push(`${linksChecked} links and ${symbolsChecked} symbol uses between ${libraries.size} layer libraries`);
const srcSaid = said.length ? `${said.join(', ')} keep to the layers` : null;
const pageSaid = runs('page') ? `${pageImports} imports of ${pageModules} page modules keep to the page's floors` : null;
console.log(`check-layers: ${[srcSaid, pageSaid].filter(Boolean).join('; ')}`);
