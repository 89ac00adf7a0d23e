// The end-to-end runner gives each job a home of its own: the session bus
// it starts, and the services that bus starts on demand (the settings
// store, which a file chooser writes; the accessibility bus), write there
// and never into the folders of whoever ran the tests. A job here writes
// a setting through that bus, as the program's file chooser does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, mkdir, readdir, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const execFileP = promisify(execFile);
const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

// Every path below `dir`, relative to it.
async function everything(dir) {
  return (await readdir(dir, { recursive: true })).sort();
}

async function have(tool) {
  try {
    await execFileP('sh', ['-c', `command -v ${tool}`]);
    return true;
  } catch {
    return false;
  }
}

test("an end-to-end job writes nothing into the caller's home or user folders", async (t) => {
  if (!(await have('gsettings'))) return t.skip('gsettings is missing (libglib2.0-bin)');
  const root = await mkdtemp(path.join(os.tmpdir(), 'vt-e2e-folders-'));
  try {
    const caller = { HOME: 'home', XDG_CONFIG_HOME: 'config', XDG_DATA_HOME: 'data', XDG_CACHE_HOME: 'cache', XDG_STATE_HOME: 'state' };
    for (const [name, dir] of Object.entries(caller)) {
      caller[name] = path.join(root, dir);
      await mkdir(caller[name]);
    }
    const job = path.join(root, 'job', 'folders.test.mjs');
    await mkdir(path.dirname(job));
    // Runs once, with the release program only; it starts no program.
    await writeFile(job, `// Runs with the release program only
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
const caller = ${JSON.stringify(caller)};
test('the job sees a home of its own and its settings store writes there', () => {
  for (const [name, dir] of Object.entries(caller)) assert.notEqual(process.env[name], dir, name);
  execFileSync('gsettings', ['set', 'org.gtk.Settings.FileChooser', 'show-hidden', 'true']);
  assert.equal(execFileSync('gsettings', ['get', 'org.gtk.Settings.FileChooser', 'show-hidden'], { encoding: 'utf8' }).trim(), 'true');
  assert.ok(readFileSync(process.env.XDG_CONFIG_HOME + '/dconf/user').length > 0, 'the store wrote into the job home');
});
`);
    const env = { ...process.env, ...caller, VT_E2E_JOBS: '1' };
    delete env.NODE_TEST_CONTEXT;  // the job's runner is a runner of its own, not a child of this one
    const run = await execFileP(path.join(top, 'tests/e2e/run.sh'), [job], { cwd: top, env, maxBuffer: 1 << 24 })
      .catch((failed) => failed);
    assert.match(run.stdout, /^# pass 1$/m, `${run.stdout}\n${run.stderr}`);
    for (const [name, dir] of Object.entries(caller)) assert.deepEqual(await everything(dir), [], `${name} (${dir})`);
  } finally {
    await rm(root, { recursive: true, force: true });
  }
});
