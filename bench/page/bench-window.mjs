// The real window for the page benchmarks, driven through WebKitWebDriver
// like the end-to-end tests: a private home whose settings skip the tips and
// the scan time-out, the driver, its session (scripts may run ten minutes)
// and `inPage` for page scripts; `close` ends the program and the driver
// and removes the private home.
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { app, privateEnv, startDriver, startSession, inPageValue } from '../../tests/e2e/harness.mjs';

export async function benchWindow() {
  const { root, env } = await privateEnv({ VANTorel_CDP_PORT: '1', VT_APP: app });
  env.VT_EXIT_FILE = path.join(root, 'exit-code');
  await mkdir(path.join(env.XDG_CONFIG_HOME, 'vantorel'), { recursive: true });
  await writeFile(path.join(env.XDG_CONFIG_HOME, 'vantorel', 'settings.json'),
    JSON.stringify({ tips_dismissed: true, scan_timeout_secs: 0 }));
  const driver = await startDriver(env);
  const session = await startSession(driver.url, [], env);
  await session.manage().setTimeouts({ script: 600000 });
  const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
  const close = async () => {
    await inPage(`() => { window.__VANTOREL__.core.invoke('exit_app'); }`).catch(() => {});
    try { await session.quit(); } catch { /* already gone */ }
    driver.proc.kill();
    await rm(root, { recursive: true, force: true, maxRetries: 5 }).catch(() => {});
  };
  return { root, env, driver, session, inPage, close };
}
