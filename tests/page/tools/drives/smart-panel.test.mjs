import test from 'node:test';
import assert from 'node:assert/strict';
import { setup, settle, key } from './support.mjs';
import { translateWith } from '../../translator-support.mjs';

translateWith('en');

const { publishApp, publishGlobals } = await import('../../../../frontend/js/app/publish.js');
const { installDriveTools } = await import('../../../../frontend/js/tools/drives/index.js');
// The drive tools as the page publishes them.
const publishDriveTools = (w) => { const tools = installDriveTools(w); publishApp(w, tools.app); publishGlobals(w, tools.globals); };

const disks = [{ id: 0, name: 'Fast NVMe', size: 2048 }, { id: 1, model: 'WDC' }];
const record = {
  device_id: '1', model: 'WDC WD10.EZEX', firmware: '', serial: 'X'.repeat(30), interface: 'SATA', media_type: -1,
  capacity: 0, score: 84, temperature_c: 41.6, wear: null, power_on_hours: 0, read_errors_uncorrected: 0,
  write_errors_uncorrected: 0, source: 'native',
  attributes: [{ id: '01', name: 'Health Status', current: 0, worst: null, threshold: null, raw: '0', status: 'OK' }],
};

function start(replies) {
  const env = setup(undefined, replies);
  publishDriveTools(env.w);
  return env;
}

test('the disk list fills the selector; a health answer renders banner, grid, tiles and table', async () => {
  const env = start({ list_disks: disks, get_smart_status: record });
  const { w, doc } = env;
  w.app.openSmartTools();
  assert.equal(doc.activeElement.id, 'smart-close');
  await settle();
  const select = doc.getElementById('smart-drive');
  assert.deepEqual([...select.options].map((o) => [o.value, o.textContent]), [['0', 'Fast NVMe — 2.00 KB'], ['1', 'WDC — 0 B']]);
  assert.equal(doc.getElementById('smart-status').textContent, 'Select a drive');
  select.value = '1';
  doc.getElementById('smart-scan').click();
  await settle();
  assert.deepEqual(env.calls.at(-1), { cmd: 'get_smart_status', args: { deviceId: '1' } });
  const banner = doc.querySelector('.smart-banner');
  assert.equal(banner.className, 'smart-banner warn');
  assert.equal(banner.querySelector('.banner-status').textContent, 'Warning');
  assert.equal(banner.querySelector('.banner-temp').textContent, '42°C');
  assert.equal(banner.querySelector('.banner-score').textContent, 'Health Score 84 / 100');
  const values = [...doc.querySelectorAll('.smart-info-cell .c-value')];
  assert.deepEqual(values.map((v) => v.textContent), ['WDC WD10.EZEX', '—', 'X'.repeat(22) + '…', 'SATA', '—', 'Unknown']);
  assert.equal(values[2].title, 'X'.repeat(30));
  assert.deepEqual([...doc.querySelectorAll('.tile-value')].map((v) => v.textContent), ['—', '—', '—', '0']);
  assert.deepEqual([...doc.querySelectorAll('.smart-attr-table tbody td')].map((c) => c.textContent),
    ['01', 'Health Status', '0', '—', '—', '0', 'OK']);
  assert.equal(doc.getElementById('smart-status').textContent, 'Health check complete');
  assert.equal(doc.getElementById('smart-scan').disabled, false);
});

// A disk without readings shows no score and no status, only why.
test('a disk without readings says health data is not available and why', async () => {
  const cases = [['not_nvme', 'it is not an NVMe disk'], ['needs_admin', 'reading it needs administrator rights'],
    ['unreadable', 'the disk did not give its readings']];
  for (const [why, text] of cases) {
    const bare = { ...record, score: null, status: null, no_readings: why, attributes: [] };
    const env = start({ list_disks: disks, get_smart_status: bare });
    env.w.app.openSmartTools();
    await settle();
    env.doc.getElementById('smart-scan').click();
    await settle();
    const doc = env.doc;
    const message = 'Health data is not available for this disk: ' + text + '.';
    assert.equal(doc.querySelector('.smart-no-readings').textContent, message, why);
    assert.equal(doc.querySelector('.banner-score'), null);
    assert.equal(doc.querySelector('.banner-status'), null);
    assert.equal(doc.querySelector('.smart-attr-table'), null);
    assert.equal(doc.querySelector('.smart-tiles-row'), null);
    assert.equal(doc.querySelector('.smart-info-cell .c-value').textContent, 'WDC WD10.EZEX');
    assert.equal(doc.getElementById('smart-status').textContent, message);
    env.doc.getElementById('smart-overlay')?.remove();
  }
});

test('a failed health request says why and leaves the list usable', async () => {
  const env = start({ list_disks: disks, get_smart_status: { success: false, error: 'S.M.A.R.T. data not available (need admin rights to open the physical drive)' } });
  env.w.app.openSmartTools();
  await settle();
  env.doc.getElementById('smart-scan').click();
  await settle();
  const status = env.doc.getElementById('smart-status');
  assert.equal(status.className, 'smart-status err');
  assert.equal(status.textContent, 'Error: S.M.A.R.T. data not available (need admin rights to open the physical drive)');
  assert.equal(env.doc.getElementById('smart-scan').disabled, false);
  assert.equal(env.doc.getElementById('smart-drive').disabled, false);
});

test('no disks, and a failing disk list', async () => {
  const env = start({ list_disks: [] });
  env.w.app.openSmartTools();
  await settle();
  assert.equal(env.doc.getElementById('smart-status').textContent, 'No physical disks detected.');
  assert.equal(env.doc.getElementById('smart-scan').disabled, true);
  env.replies.list_disks = () => Promise.reject(new Error('Disk enumeration failed: task 3 panicked'));
  env.doc.getElementById('smart-refresh').click();
  await settle();
  assert.equal(env.doc.getElementById('smart-status').textContent, 'Could not list drives: Disk enumeration failed: task 3 panicked');
});

test('auto scan: a listed id is checked once, an unknown one chooses nothing', async () => {
  const env = start({ list_disks: disks, get_smart_status: record });
  env.w.__smartAutoScan(1);
  await settle();
  assert.deepEqual(env.calls.map((c) => c.cmd), ['list_disks', 'get_smart_status']);
  env.doc.getElementById('smart-refresh').click();
  await settle();
  assert.equal(env.doc.getElementById('smart-drive').value, '0', 'a refresh selects the first disk again');
  env.w.__smartAutoScan('7');
  await settle();
  assert.equal(env.doc.querySelectorAll('#smart-overlay').length, 1, 'opening again replaces the panel');
  assert.equal(env.doc.getElementById('smart-drive').value, '');
  assert.equal(env.calls.filter((c) => c.cmd === 'get_smart_status').length, 1);
});

test('a CIM record shows the basic-health hint and the admin button returns to its label', async () => {
  const wmi = { ...record, source: 'wmi', temperature_c: null, score: 100, status: 'Healthy', attributes: [] };
  const env = start({ list_disks: disks, get_smart_status: wmi, restart_as_admin: () => Promise.reject(new Error('Command restart_as_admin not found')) });
  env.w.app.openSmartTools('0');
  await settle();
  assert.match(env.doc.getElementById('smart-status').textContent, /^Basic health report only/);
  assert.equal(env.doc.querySelector('.smart-no-attrs').colSpan, 7);
  const admin = env.doc.getElementById('smart-admin-btn');
  admin.click();
  assert.equal(admin.textContent, 'Restarting…');
  await settle();
  assert.equal(admin.textContent, 'Run as administrator');
  assert.equal(admin.disabled, false);
  assert.deepEqual(env.calls.at(-1), { cmd: 'restart_as_admin', args: { deviceId: '0' } });
});

test('closing by any way removes the key listener; Tab cycles inside', async () => {
  const env = start({ list_disks: disks });
  const { w, doc } = env;
  w.app.openSmartTools();
  await settle();
  const close = doc.getElementById('smart-close');
  doc.getElementById('smart-refresh').focus();
  key(w, doc.activeElement, 'Tab', { shiftKey: true });
  assert.equal(doc.activeElement.id, 'smart-scan');
  key(w, doc.activeElement, 'Tab');
  assert.equal(doc.activeElement.id, 'smart-refresh');
  close.click();
  assert.equal(doc.getElementById('smart-overlay'), null);
  // A later Escape with another overlay open must not reach a closed panel.
  w.app.openSmartTools();
  await settle();
  doc.getElementById('smart-overlay').click();
  assert.equal(doc.getElementById('smart-overlay'), null);
  w.app.openSmartTools();
  await settle();
  // Escape with a confirmation on top answers that one only.
  const confirmation = doc.createElement('div');
  confirmation.setAttribute('role', 'dialog');
  confirmation.setAttribute('aria-modal', 'true');
  doc.body.append(confirmation);
  key(w, doc.body, 'Escape');
  assert.ok(doc.getElementById('smart-overlay'), 'the panel stays under a confirmation');
  confirmation.remove();
  key(w, doc.body, 'Escape');
  assert.equal(doc.getElementById('smart-overlay'), null);
});

test('exports save a text and a JSON download named after the model', async () => {
  const env = start({ list_disks: disks, get_smart_status: record });
  const saved = [];
  env.w.URL.createObjectURL = (blob) => { saved.push({ blob }); return 'blob:x' + saved.length; };
  env.w.URL.revokeObjectURL = () => {};
  env.w.HTMLAnchorElement.prototype.click = function click() { saved.at(-1).name = this.download; };
  env.w.app.openSmartTools('1');
  await settle();
  env.doc.getElementById('smart-export').click();
  env.doc.getElementById('smart-export-json').click();
  assert.deepEqual(saved.map((s) => [s.name, s.blob.type]),
    [['smart-report-WDC_WD10_EZEX.txt', 'text/plain'], ['smart-report-WDC_WD10_EZEX.json', 'application/json']]);
  const text = await new Promise((resolve) => {
    const reader = new env.w.FileReader();
    reader.onload = () => resolve(reader.result);
    reader.readAsText(saved[0].blob);
  });
  assert.match(text, /^Vantorel S\.M\.A\.R\.T\. Report\nGenerated: /);
  assert.match(text, new RegExp('Serial: ' + 'X'.repeat(30)));
});
