import test from 'node:test';
import assert from 'node:assert/strict';
import {
  stateOf, toneOf, hoursText, deriveHealth, cutSerial, reportBaseName, textReport, jsonReport, attributeStatus,
  isBasicRecord, diskOptionText,
} from '../../../../frontend/js/tools/drives/smart-model.js';
import { fmtSize } from '../../../../frontend/js/lib/format.js';

test('power-on hours as text', () => {
  const cases = [[0, '—'], [undefined, '—'], [23, '23h'], [30, '1d 6h'], [9000, '1y 10d'], [24, '1d 0h']];
  for (const [h, text] of cases) assert.equal(hoursText(h), text, String(h));
});

test('state from status, else from the score, and its tone', () => {
  const cases = [
    [{ score: 84 }, 'Warning', 'warn'], [{ score: 85 }, 'Healthy', ''], [{ score: 54 }, 'Critical', 'crit'],
    [{ score: 'x' }, 'Critical', 'crit'], [{ status: 'Unhealthy', score: 100 }, 'Unhealthy', 'crit'],
  ];
  for (const [record, state, tone] of cases) {
    assert.equal(stateOf(record), state);
    assert.equal(toneOf(stateOf(record)), tone);
  }
});

const nvme = {
  device_id: '0', model: 'Fast NVMe 1.0 TB', firmware: '', serial: 'S'.repeat(30), interface: 'NVMe', media_type: 4,
  capacity: 1024, score: 0, status: 'Critical', temperature_c: 65, wear: 95, power_on_hours: 30, percentage_used: 95,
  read_errors_uncorrected: 3, write_errors_uncorrected: 0, source: 'nvme',
  attributes: [
    { id: '0b', name: 'Power Cycles', current: 12, worst: null, threshold: null, raw: '12', status: 'OK' },
    { id: '0e', name: 'Media Errors', current: 3, worst: null, threshold: null, raw: '3', status: 'WARN' },
  ],
};

test('derived figures of an NVMe record', () => {
  const d = deriveHealth(nvme, fmtSize);
  assert.deepEqual(d, {
    state: 'Critical', tone: 'crit', score: 0, temperature: '65°C', wear: 95, hours: 30, hoursText: '1d 6h',
    cycles: '12', uncorrected: 3, capacity: '1.00 KB', media: 'SSD',
  });
});

test('figures from attribute rows when the record has none', () => {
  const d = deriveHealth({ attributes: [
    { name: 'WEAR', raw: '7%' }, { name: 'power_on_hours', raw: '9000 h' }, { name: 'Uncorrected', raw: '2' },
  ] }, fmtSize);
  assert.equal(d.wear, 7);
  assert.equal(d.hours, 9000);
  assert.equal(d.uncorrected, 2);
  assert.equal(d.cycles, null);
  assert.equal(d.temperature, '—');
  assert.equal(d.capacity, '');
  assert.equal(d.media, 'Unknown');
});

test('serial cut, report names and attribute states', () => {
  assert.equal(cutSerial('A'.repeat(30)), 'A'.repeat(22) + '…');
  assert.equal(cutSerial('short'), 'short');
  assert.equal(reportBaseName({ model: 'Fast NVMe 1.0 TB' }), 'smart-report-Fast_NVMe_1_0_TB');
  assert.equal(reportBaseName({}), 'smart-report-disk');
  assert.deepEqual(['fail', 'WARNING', 'warn', 'ok', undefined].map((s) => attributeStatus(s)[0]),
    ['FAIL', 'WARN', 'WARN', 'OK', 'OK']);
  assert.equal(diskOptionText({ id: 2 }, fmtSize), 'Disk 2 — 0 B');
  assert.equal(diskOptionText({ id: 0, model: 'M', size: 2048 }, fmtSize), 'M — 2.00 KB');
});

test('reports hold the whole serial and the rows', () => {
  const now = new Date('2026-01-02T03:04:05.000Z');
  const d = deriveHealth(nvme, fmtSize);
  const text = textReport(nvme, d, now).split('\n');
  assert.equal(text[0], 'Vantorel S.M.A.R.T. Report');
  assert.equal(text[1], 'Generated: 2026-01-02T03:04:05.000Z');
  assert.equal(text[4], 'Serial: ' + 'S'.repeat(30));
  assert.equal(text[11], 'Wear: 95%');
  assert.equal(text[16], 'ID\tAttribute\tCurrent\tWorst\tThreshold\tRAW\tStatus');
  assert.equal(text[17], '0b\tPower Cycles\t12\t\t\t12\tOK');
  const empty = textReport({}, deriveHealth({}, fmtSize), now).split('\n');
  assert.equal(empty.at(-1), 'No S.M.A.R.T. attributes available for this drive.');
  assert.equal(empty[9], 'Health Score: ');
  const json = JSON.parse(jsonReport(nvme, d, now));
  assert.deepEqual(Object.keys(json), ['generated', 'device_id', 'model', 'firmware', 'serial', 'interface', 'capacity',
    'media', 'status', 'score', 'temperature_c', 'wear', 'power_on_hours', 'power_cycles', 'uncorrected', 'attributes']);
  assert.equal(json.serial, 'S'.repeat(30));
  assert.equal(json.attributes.length, 2);
  assert.match(jsonReport(nvme, d, now), /^\{\n  "generated"/);
});

test('basic-health hint only for CIM records without figures', () => {
  assert.equal(isBasicRecord({ source: 'wmi', temperature_c: null, wear: null }), true);
  assert.equal(isBasicRecord({ source: 'wmi', temperature_c: 30 }), false);
  assert.equal(isBasicRecord({ source: 'nvme' }), false);
});
