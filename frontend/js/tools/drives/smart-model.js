// The drive-health panel's reading of a health record, free of the DOM: the
// state, the derived figures, and the text and JSON reports.

export const SERIAL_CUT = 22;
const HOURS_PER_YEAR = 8760;
const HOURS_PER_DAY = 24;

const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

export function stateOf(record) {
  if (typeof record.status === 'string' && record.status) return record.status;
  const score = record.score;
  if (isNum(score) && score >= 85) return 'Healthy';
  if (isNum(score) && score >= 55) return 'Warning';
  return 'Critical';
}

// '' (green), 'warn' or 'crit'.
export function toneOf(state) {
  const s = String(state).toLowerCase();
  if (s === 'warning') return 'warn';
  if (s === 'critical' || s === 'unhealthy') return 'crit';
  return '';
}

function attribute(record, ...names) {
  const rows = Array.isArray(record.attributes) ? record.attributes : [];
  const wanted = names.map((n) => n.toLowerCase());
  return rows.find((r) => r && typeof r.name === 'string' && wanted.includes(r.name.toLowerCase()));
}

function numberIn(raw) {
  const m = String(raw ?? '').match(/-?\d+(?:\.\d+)?/);
  return m ? Number(m[0]) : undefined;
}

function wholeIn(raw) {
  const m = String(raw ?? '').match(/\d+/);
  return m ? Number(m[0]) : undefined;
}

export function mediaText(record) {
  if (record.media_type === 4) return 'SSD';
  if (record.media_type === 3) return 'HDD';
  return 'Unknown';
}

export function hoursText(hours) {
  if (!isNum(hours) || hours <= 0) return '—';
  const years = Math.floor(hours / HOURS_PER_YEAR);
  const days = Math.floor((hours % HOURS_PER_YEAR) / HOURS_PER_DAY);
  if (years > 0) return `${years}y ${days}d`;
  if (days > 0) return `${days}d ${hours % HOURS_PER_DAY}h`;
  return `${hours}h`;
}

// Everything the banner, tiles and reports show, derived once.
export function deriveHealth(record, fmtSize) {
  const wearRow = attribute(record, 'wear');
  let wear = isNum(record.wear) ? record.wear : wearRow ? numberIn(wearRow.raw) : undefined;
  if (wear === undefined || Number.isNaN(wear)) wear = null;
  const hoursRow = attribute(record, 'power on hours', 'power_on_hours');
  const hours = isNum(record.power_on_hours) ? record.power_on_hours : hoursRow ? wholeIn(hoursRow.raw) ?? 0 : 0;
  const cyclesRow = attribute(record, 'power cycles');
  const errorsRow = attribute(record, 'uncorrected', 'media errors');
  // The NVMe record carries its media errors both as read_errors_uncorrected
  // and as the "Media Errors" row: the row counts only when the record's own
  // figures say nothing, so one error is not shown as two.
  const own = (isNum(record.read_errors_uncorrected) ? record.read_errors_uncorrected : 0)
    + (isNum(record.write_errors_uncorrected) ? record.write_errors_uncorrected : 0);
  const uncorrected = own > 0 ? own : (errorsRow ? wholeIn(errorsRow.raw) ?? 0 : 0);
  const state = stateOf(record);
  return {
    state,
    tone: toneOf(state),
    score: isNum(record.score) ? record.score : null,
    temperature: isNum(record.temperature_c) ? `${Math.round(record.temperature_c)}°C` : '—',
    wear,
    hours,
    hoursText: hoursText(hours),
    cycles: cyclesRow && cyclesRow.raw != null ? cyclesRow.raw : null,
    uncorrected,
    capacity: isNum(record.capacity) && record.capacity > 0 ? fmtSize(record.capacity) : '',
    media: mediaText(record),
  };
}

export function cutSerial(serial) {
  const s = serial == null ? '' : String(serial);
  return s.length > SERIAL_CUT ? s.slice(0, SERIAL_CUT) + '…' : s;
}

export function reportBaseName(record) {
  const model = typeof record.model === 'string' && record.model ? record.model : 'disk';
  return 'smart-report-' + model.replace(/[^A-Za-z0-9_]+/g, '_');
}

const text = (v) => (v === undefined || v === null ? '' : String(v));
const COLUMNS = ['ID', 'Attribute', 'Current', 'Worst', 'Threshold', 'RAW', 'Status'];

export function textReport(record, d, now) {
  const lines = [
    'Vantorel S.M.A.R.T. Report',
    'Generated: ' + now.toISOString(),
    'Model: ' + text(record.model),
    'Firmware: ' + text(record.firmware),
    'Serial: ' + text(record.serial),
    'Interface: ' + text(record.interface),
    'Capacity: ' + d.capacity,
    'Media: ' + d.media,
    'Status: ' + d.state,
    'Health Score: ' + text(d.score),
    'Temperature: ' + d.temperature,
    'Wear: ' + (d.wear === null ? '' : d.wear + '%'),
    'Power-On Hours: ' + d.hoursText,
    'Power Cycles: ' + text(d.cycles),
    'Uncorrected Errors: ' + d.uncorrected,
    '',
  ];
  const rows = Array.isArray(record.attributes) ? record.attributes : [];
  if (!rows.length) {
    lines.push('No S.M.A.R.T. attributes available for this drive.');
  } else {
    lines.push(COLUMNS.join('\t'));
    for (const r of rows) lines.push([r.id, r.name, r.current, r.worst, r.threshold, r.raw, r.status].map(text).join('\t'));
  }
  return lines.join('\n');
}

export function jsonReport(record, d, now) {
  return JSON.stringify({
    generated: now.toISOString(),
    device_id: text(record.device_id),
    model: text(record.model),
    firmware: text(record.firmware),
    serial: text(record.serial),
    interface: text(record.interface),
    capacity: isNum(record.capacity) ? record.capacity : 0,
    media: d.media,
    status: d.state,
    score: d.score,
    temperature_c: isNum(record.temperature_c) ? record.temperature_c : null,
    wear: d.wear,
    power_on_hours: d.hours,
    power_cycles: d.cycles,
    uncorrected: d.uncorrected,
    attributes: Array.isArray(record.attributes) ? record.attributes : [],
  }, null, 2);
}

// "OK", "WARN" or "FAIL" with its dot class.
export function attributeStatus(status) {
  const s = String(status ?? '').toLowerCase();
  if (s === 'fail') return ['FAIL', 'fail'];
  if (s === 'warn' || s === 'warning') return ['WARN', 'warn'];
  return ['OK', 'ok'];
}

// The basic-health hint shows for a CIM record without temperature and wear figures.
export function isBasicRecord(record) {
  return record.source === 'wmi' && !isNum(record.temperature_c) && (!isNum(record.wear) || !isNum(record.percentage_used));
}

export function diskOptionText(disk, fmtSize) {
  const name = disk.name || disk.model || 'Disk ' + disk.id;
  return name + ' — ' + fmtSize(isNum(disk.size) ? disk.size : 0);
}
