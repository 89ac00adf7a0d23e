// The APFS panel of the Tools menu. This platform has no APFS volumes: the
// panel says so and keeps the automatic clean-up schedule that the back end
// stores under the settings key "apfs_schedule".
import { invoke } from '../../host/bridge.js';
import { elementIn as el } from '../../lib/dom.js';
import { tr } from '../../lib/tr.js';
import { holdFocus } from '../../ui/dialogs.js';

const DEFAULT_DAYS = 7;
// The schedule the Save button stores.
export function scheduleFrom(enabled, frequency, daysText) {
  const days = parseInt(daysText, 10);
  return { enabled: !!enabled, frequency: frequency || 'daily', retention_days: Number.isNaN(days) || days === 0 ? DEFAULT_DAYS : days, last_run: null };
}

async function loadVolumes(win, body) {
  const doc = win.document;
  body.replaceChildren(el(doc, 'span', 'spinner'), el(doc, 'span', null, ' ' + tr('apfs.loading')));
  try {
    const r = await invoke('list_apfs_volumes', {});
    const volumes = r && typeof r === 'object' ? r.volumes : undefined;
    body.replaceChildren(el(doc, 'div', null, Array.isArray(volumes) && volumes.length ? tr('apfs.volumes', { n: volumes.length }) : tr('apfs.none')));
  } catch (err) {
    const line = el(doc, 'div', 'apfs-error', err && err.message ? err.message : String(err));
    line.style.color = 'var(--accent-red, red)';
    body.replaceChildren(line);
  }
}

function scheduler(win) {
  const doc = win.document;
  const box = el(doc, 'div', 'apfs-scheduler');
  box.appendChild(el(doc, 'h4', null, '⏰ ' + tr('apfs.scheduler')));
  const enabled = el(doc, 'input');
  enabled.type = 'checkbox';
  enabled.id = 'apfs-sched-enabled';
  const label = el(doc, 'label');
  label.append(enabled, ' ' + tr('apfs.enable'));
  const freq = el(doc, 'select');
  freq.id = 'apfs-sched-freq';
  freq.append(new win.Option(tr('settings.sched_daily'), 'daily'), new win.Option(tr('settings.sched_weekly'), 'weekly'));
  const days = el(doc, 'input');
  days.type = 'number';
  days.id = 'apfs-sched-days';
  days.min = '1';
  days.max = '90';
  days.value = String(DEFAULT_DAYS);
  const save = el(doc, 'button', 'btn', tr('settings.save'));
  save.type = 'button';
  save.id = 'apfs-sched-save';
  const status = el(doc, 'span');
  status.id = 'apfs-sched-status';
  box.append(label, freq, el(doc, 'span', null, ' ' + tr('apfs.retention') + ' '), days, el(doc, 'span', null, ' ' + tr('apfs.days') + ' '), save, status);
  invoke('get_apfs_schedule', {}).then((r) => {
    const s = r && typeof r === 'object' && r.data && typeof r.data === 'object' ? r.data : r;
    if (!s || typeof s !== 'object' || s.success === false) return;
    enabled.checked = !!s.enabled;
    freq.value = s.frequency || 'daily';
    days.value = String(s.retention_days || DEFAULT_DAYS);
    status.textContent = '';
  }).catch(() => {});
  save.addEventListener('click', async () => {
    try {
      const r = await invoke('set_apfs_schedule', { schedule: scheduleFrom(enabled.checked, freq.value, days.value) });
      if (r && r.success === false) throw new Error(r.error || 'unknown error');
      status.textContent = tr('status.saved');
    } catch (err) {
      status.textContent = tr('status.error_prefix') + (err && err.message ? err.message : String(err));
    }
  });
  return box;
}

export function openApfsPanel(win) {
  const doc = win.document;
  doc.getElementById('apfs-overlay')?.remove();
  const layer = el(doc, 'div', 'smart-overlay');
  layer.id = 'apfs-overlay';
  const card = el(doc, 'div', 'smart-card apfs-card');
  const head = el(doc, 'div', 'apfs-header');
  head.appendChild(el(doc, 'span', null, '💾 ' + tr('menu.apfs_snapshots')));
  const refresh = el(doc, 'button', 'btn', '⟳');
  refresh.type = 'button';
  refresh.title = tr('action.refresh');
  const closeBtn = el(doc, 'button', 'btn', '✕');
  closeBtn.type = 'button';
  closeBtn.title = tr('welcome.close');
  closeBtn.setAttribute('aria-label', tr('welcome.close'));
  head.append(refresh, closeBtn);
  const body = el(doc, 'div', 'apfs-body');
  card.append(head, body, scheduler(win), el(doc, 'p', 'apfs-note', tr('apfs.note')));
  layer.appendChild(card);
  doc.body.appendChild(layer);
  const release = holdFocus(layer, { win, onEscape: close });
  function close() {
    release();
    layer.remove();
  }
  closeBtn.addEventListener('click', close);
  layer.addEventListener('click', (e) => { if (e.target === layer) close(); });
  refresh.addEventListener('click', () => loadVolumes(win, body));
  loadVolumes(win, body);
  return layer;
}
