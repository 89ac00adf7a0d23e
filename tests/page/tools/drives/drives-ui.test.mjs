import test from 'node:test';
import assert from 'node:assert/strict';
import { setup, settle, key } from './support.mjs';

const PAGE = `<!doctype html><html><body>
  <div id="drive-selector" class="drive-selector drive-dropdown-wrap">
    <button id="btn-drive"><span id="drive-selected">/</span></button>
    <div id="drive-menu" class="drive-menu dropdown-menu"></div>
  </div>
  <input id="scan-path"><button id="btn-scan">Scan</button>
  <div id="welcome-volumes"></div><div id="elsewhere"></div>
</body></html>`;

const { initDrives } = await import('../../../../frontend/js/tools/drives/drives.js');

const vols = [
  { path: '/', name: '/', total_bytes: 1000, free_bytes: 50, used_bytes: 950, percentFull: 95, usage_pct: 95 },
  { path: '/home', name: 'Home', total_bytes: 2048, free_bytes: 1024, used_bytes: 1024, percentFull: 50, usage_pct: 50 },
];

function start(replies, scanText = '') {
  const env = setup(PAGE, replies);
  env.doc.getElementById('scan-path').value = scanText;
  initDrives(env.w, env.doc.getElementById('scan-path'), env.doc.getElementById('btn-scan'));
  return env;
}

test('the menu lists volumes, marks the one under the scan box and reads sizes', async () => {
  const { doc, calls } = start({ list_drives: vols, get_volume_stats: [] }, '/home/me/docs');
  await settle();
  const items = [...doc.querySelectorAll('.drive-item')];
  assert.deepEqual(items.map((i) => i.dataset.path), ['/', '/home']);
  assert.deepEqual(items.map((i) => i.classList.contains('active')), [false, true]);
  assert.equal(items[0].querySelector('.drive-pct').textContent, '95%');
  assert.equal(items[0].querySelector('.drive-bar-fill').style.background, 'rgb(248, 81, 73)');
  assert.equal(items[1].querySelector('.drive-size').textContent, '1.00 KB free / 2.00 KB');
  assert.equal(items[1].querySelector('.drive-label').textContent, 'Home');
  assert.equal(doc.querySelector('.drive-menu-head .drive-refresh').textContent, '↻ refresh');
  assert.equal(calls.filter((c) => c.cmd === 'list_drives').length, 1);
});

test('names go in as text', async () => {
  const { doc } = start({ list_drives: [{ path: '/m', name: '<img src=x onerror=alert(1)>' }], get_volume_stats: [] });
  await settle();
  assert.equal(doc.querySelector('img'), null);
  assert.equal(doc.querySelector('.drive-name').textContent, '<img src=x onerror=alert(1)>');
});

test('a mount point whose name is not UTF-8 shows its stray byte as a code, one that holds U+FFFD its code, and choosing it puts that mount', async () => {
  const { doc } = start({ list_drives: [{ path: '/mnt/T\uDCE9l' }, { path: '/mnt/T\uFFFDl' }], get_volume_stats: [] }, '/elsewhere');
  await settle();
  const { scanBoxPath } = await import('../../../../frontend/js/scan/scan-box.js');
  const items = [...doc.querySelectorAll('.drive-item')];
  assert.deepEqual(items.map((i) => [i.querySelector('.drive-label').textContent, i.querySelector('.drive-name').textContent]),
    [['/mnt/T\u20390xE9\u203Al', '/mnt/T\u20390xE9\u203Al'], ['/mnt/T\u2039U+FFFD\u203Al', '/mnt/T\u2039U+FFFD\u203Al']]);
  items[0].click();
  const box = doc.getElementById('scan-path');
  assert.deepEqual([box.value, scanBoxPath(box), doc.getElementById('drive-selected').textContent],
    ['/mnt/T\uFFFDl', '/mnt/T\uDCE9l', '/mnt/T\u20390xE9\u203Al']);
});

test('with an empty box the first volume fills it; an empty answer leaves the menu', async () => {
  const env = start({ list_drives: JSON.stringify(vols), get_volume_stats: [] });
  await settle();
  assert.equal(env.doc.getElementById('scan-path').value, '/');
  assert.equal(env.doc.getElementById('drive-selected').textContent, '/');
  env.replies.list_drives = [];
  env.doc.getElementById('btn-drive').click();
  await settle();
  assert.equal(env.doc.querySelectorAll('.drive-item').length, 2);
});

test('choosing a row fills the box, closes the menu and scans', async () => {
  const { w, doc } = start({ list_drives: vols, get_volume_stats: [] }, '/tmp/x');
  await settle();
  let scans = 0;
  doc.getElementById('btn-scan').addEventListener('click', () => { scans += 1; });
  assert.ok(doc.querySelectorAll('.drive-item')[0].classList.contains('active'), '/tmp/x lies on /');
  doc.getElementById('btn-drive').click();
  await settle();
  const menu = doc.getElementById('drive-menu');
  assert.ok(menu.classList.contains('active'));
  key(w, menu.querySelectorAll('.drive-item')[0], 'ArrowDown');
  assert.equal(doc.activeElement, menu.querySelectorAll('.drive-item')[0]);
  key(w, doc.activeElement, 'ArrowDown');
  key(w, doc.activeElement, 'ArrowDown');
  assert.equal(doc.activeElement.dataset.path, '/home');
  key(w, doc.activeElement, 'Enter');
  assert.equal(doc.getElementById('scan-path').value, '/home');
  assert.equal(doc.getElementById('drive-selected').textContent, '/home');
  assert.equal(menu.classList.contains('active'), false);
  assert.equal(scans, 1);
  assert.ok(menu.querySelectorAll('.drive-item')[1].classList.contains('active'));
});

test('Escape and an outside click close the menu', async () => {
  const { w, doc } = start({ list_drives: vols, get_volume_stats: [] }, '/');
  await settle();
  const menu = doc.getElementById('drive-menu');
  doc.getElementById('btn-drive').click();
  await settle();
  key(w, menu, 'Escape');
  assert.equal(menu.classList.contains('active'), false);
  assert.equal(doc.activeElement, doc.getElementById('btn-drive'));
  // Opened with the mouse, focus stays outside the menu: Escape still closes it.
  doc.getElementById('btn-drive').click();
  await settle();
  doc.getElementById('elsewhere').setAttribute('tabindex', '-1');
  doc.getElementById('elsewhere').focus();
  key(w, doc.body, 'Escape');
  assert.equal(menu.classList.contains('active'), false);
  assert.equal(doc.activeElement, doc.getElementById('btn-drive'));
  doc.getElementById('btn-drive').click();
  await settle();
  doc.getElementById('elsewhere').click();
  assert.equal(menu.classList.contains('active'), false);
});

test('start page: ten rows, the rest counted, Refresh asks again', async () => {
  const twelve = Array.from({ length: 12 }, (_, i) => ({ path: '/v' + i, name: 'V' + i, total_bytes: 2048, used_bytes: 1024, usage_pct: 50 }));
  const env = start({ list_drives: [], get_volume_stats: twelve });
  await settle();
  const box = env.doc.getElementById('welcome-volumes');
  assert.equal(box.querySelectorAll('.welcome-volume').length, 10);
  assert.equal(box.querySelector('.welcome-volumes-more').textContent, '+2 more');
  assert.equal(box.querySelector('.welcome-volume-size').textContent, '1.00 KB / 2.00 KB');
  env.replies.get_volume_stats = [];
  env.doc.getElementById('refresh-volumes').click();
  await settle();
  assert.equal(box.textContent, 'No drives found');
  assert.deepEqual(env.calls.filter((c) => c.cmd === 'get_volume_stats').map((c) => c.args), [{}, {}]);
});
