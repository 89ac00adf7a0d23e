// The headless driver runs where there is no display: neither it nor any
// library it loads may be a display library (GTK, GDK, WebKit, X11, Wayland,
// EGL/GL, the tray). Read from what the dynamic loader resolves (ldd), so a
// library pulled in through another one counts too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const drivers = ['build-debug', 'build'].map((dir) => path.join(top, dir, 'vantorel-driver')).filter((f) => fs.existsSync(f));
const display = /^(libgtk-|libgdk-3|libgdk_x11|libwebkit2gtk|libjavascriptcoregtk|libX11|libxcb|libwayland-|libEGL|libGL|libayatana|libatk|libcairo|libpango)/;

// The names of the libraries `file` loads, one per line of ldd's output.
function loaded(file) {
  return execFileSync('ldd', [file], { encoding: 'utf8' })
    .split('\n')
    .map((line) => path.basename(line.trim().split(/\s+/)[0] ?? ''))
    .filter(Boolean);
}

test('the driver is built', () => {
  assert.ok(drivers.length > 0, 'needs a build (scripts/build.sh debug or release)');
});

for (const driver of drivers) {
  test(`${path.relative(top, driver)} loads no display library`, () => {
    const libraries = loaded(driver);
    assert.ok(libraries.some((name) => name.startsWith('libc.so')), `ldd read nothing: ${libraries.join(' ')}`);
    assert.deepEqual(libraries.filter((name) => display.test(name)), []);
  });
}

// The check itself: the window, which is a display program, fails it.
test('the window program does load display libraries', (t) => {
  const window = ['build', 'build-debug'].map((dir) => path.join(top, dir, 'vantorel')).find((f) => fs.existsSync(f));
  if (!window) return t.skip('no window program built');
  assert.ok(loaded(window).some((name) => display.test(name)));
});
