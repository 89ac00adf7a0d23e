// The page's bridge to the back end: adapts the host bridge that the shell
// places on window.__VANTOREL__ (before any page script) into one `invoke`,
// queues calls until the host can take them, unwraps the reply envelope, and
// publishes the command contract and the small formatting helpers.
//
// Published: window.__VANTOREL__.invoke, window.__VANTOREL__.__ready (the
// bridge-ready flag), the window event "bridge-ready",
// window.__contract { check, names, install }, fmtSize, fmtSpeed, debounce,
// escHtml, canvasShadowBlur.

import { fmtSize, fmtSpeed, debounce, escHtml, canvasShadowBlur } from '../lib/format.js';
import { READY_EVENT, READY_FLAG } from './host.js';

export { fmtSize, fmtSpeed, debounce, escHtml, canvasShadowBlur };

const RETRY_MS = 100;
const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Reply keys the page expects, by command. Presence only; types are not checked.
export const CONTRACT = {
  get_app_info: { fields: ['version', 'name', 'os', 'arch'] },
  get_app_version: { fields: ['version', 'name'] },
  get_app_data_dir: { fields: ['path'] },
  is_sandboxed: { fields: ['sandboxed'] },
  request_permissions: { fields: ['permissions'] },
  check_for_updates: { fields: ['version'] },
  get_memory_info: { fields: ['total', 'used', 'percentUsed'] },
  get_scan_progress: { fields: ['files_found', 'dirs_found', 'bytes_found', 'is_running', 'current_dir', 'elapsed_secs'] },
  get_scan_result: {
    fields: ['stats', 'root_info', 'scan_id'],
    nested: {
      stats: ['total_files', 'total_dirs', 'total_size', 'scan_time_ms', 'size_human'],
      root_info: ['root_index', 'total_nodes', 'total_chunks'],
    },
  },
  get_stats: { fields: ['total_files', 'total_dirs', 'total_size', 'scan_time_ms', 'size_human'] },
  get_chunk: { fields: ['chunk_id', 'total_chunks', 'total_nodes', 'nodes'] },
  get_children: { arrayOf: ['name', 'node_type'], orPage: true },
  list_drives: { arrayOf: ['path', 'total_bytes', 'free_bytes', 'used_bytes', 'usage_pct', 'percentFull'] },
  get_volume_stats: { arrayOf: ['path', 'total_bytes', 'free_bytes', 'used_bytes'] },
  list_disks: { arrayOf: ['id', 'name'] },
  get_dir_stats: { fields: ['path', 'total_bytes', 'files', 'dirs'] },
  get_dup_stats: { fields: ['phase', 'filesScanned', 'groups', 'wastedBytes'] },
  get_dup_result: { fields: ['groups', 'wastedBytes', 'filesScanned', 'cancelled'] },
  list_downloads_candidates: { fields: ['path', 'files'] },
  get_trash_path: 'string',
  get_home_dir: 'string',
  get_downloads_dir: 'string',
  pick_directory: 'string',
  get_icon: 'string',
  get_file_preview: { fields: ['mime', 'base64'] },
  install_update: { fields: ['started'] },
};

function violations(expect, value) {
  const out = [];
  if (expect === 'string') {
    if (typeof value !== 'string') out.push('expected a string');
    return out;
  }
  if (expect.arrayOf) {
    // A paged reply holds its array under "rows".
    if (expect.orPage && isPlainObject(value) && Array.isArray(value.rows)) value = value.rows;
    if (!Array.isArray(value)) return ['expected an array'];
    value.forEach((el, i) => {
      for (const key of expect.arrayOf) if (!(key in el)) out.push(`[${i}] missing .${key}`);
    });
  }
  if (expect.fields) {
    if (!isPlainObject(value)) return [...out, 'expected an object'];
    for (const key of expect.fields) if (!hasOwn(value, key)) out.push(`missing .${key}`);
    for (const [key, subs] of Object.entries(expect.nested || {})) {
      if (!isPlainObject(value[key])) {
        out.push(`.${key} is not an object`);
        continue;
      }
      for (const sub of subs) if (!hasOwn(value[key], sub)) out.push(`.${key}.${sub} missing`);
    }
  }
  return out;
}

export function contractCheck(command, result) {
  const expect = CONTRACT[command];
  if (!expect) return true;
  let value = result;
  if (isPlainObject(result) && hasOwn(result, 'success')) {
    if (result.success === false) return true;
    value = result.data;
  }
  const found = violations(expect, value);
  if (found.length === 0) return true;
  console.warn(`[contract] ${command} violated: ${found.join(', ')}`, value);
  return false;
}

function wrapWithCheck(fn) {
  return function checkedInvoke(command, ...rest) {
    return Promise.resolve(fn.call(this, command, ...rest)).then((result) => {
      try {
        contractCheck(command, result);
      } catch (_) {
        // A malformed array element stops the check; the caller still gets its result.
      }
      return result;
    });
  };
}

// Wraps the bridge object's and its core module's invoke so every reply is
// checked; a frozen core module is left as it is.
export function installContractCheck(host) {
  for (const target of [host, host && host.core]) {
    if (!target || typeof target.invoke !== 'function') continue;
    try {
      const desc = Object.getOwnPropertyDescriptor(target, 'invoke');
      const wrapped = wrapWithCheck(target.invoke);
      if (!desc || desc.writable || desc.set) target.invoke = wrapped;
      else if (desc.configurable)
        Object.defineProperty(target, 'invoke', { value: wrapped, writable: true, configurable: true });
    } catch (_) {
      // Installing is best effort.
    }
  }
}

// The host object comes from the shell: its invoke may be missing, late or
// frozen, so its shape is checked (optional by design).
// Connects the page to the host bridge object `host` of `win`; returns the
// page's invoke, the contract check and the formatters the page publishes.
export function setupBridge(win, host) {
  const coreInvoke = () => (host.core && typeof host.core.invoke === 'function' ? host.core.invoke.bind(host.core) : null);
  let hostInvoke = typeof host.invoke === 'function' ? host.invoke.bind(host) : coreInvoke();
  let ready = false;
  let pending = [];
  let timer = null;

  function perform(command, args, resolve, reject) {
    if (!hostInvoke) {
      reject(new Error('No IPC bridge available: ' + command));
      return;
    }
    Promise.resolve(hostInvoke(command, args)).then(
      (reply) => resolve(reply !== null && typeof reply === 'object' && hasOwn(reply, 'data') ? reply.data : reply),
      reject,
    );
  }

  function runPending() {
    const calls = pending;
    pending = [];
    for (const call of calls) {
      try {
        call.run();
      } catch (err) {
        console.error('[Vantorel] Pending invoke error:', err);
        call.reject(err);
      }
    }
  }

  function tryReady() {
    if (ready) return;
    if (!hostInvoke) hostInvoke = coreInvoke();
    if (hostInvoke) {
      ready = true;
      host[READY_FLAG] = true;
      win.dispatchEvent(new win.Event(READY_EVENT));
      runPending();
      return;
    }
    if (timer === null) {
      timer = win.setTimeout(() => {
        timer = null;
        tryReady();
      }, RETRY_MS);
    }
  }

  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      if (ready) perform(command, args, resolve, reject);
      else pending.push({ run: () => perform(command, args, resolve, reject), reject });
    });
  }

  if (typeof host.invoke !== 'function') host.invoke = invoke;
  host[READY_FLAG] = false;
  const contract = {
    check: contractCheck,
    names: Object.keys(CONTRACT).sort(),
    install: () => installContractCheck(host),
  };

  if (win.document && win.document.readyState === 'loading') {
    win.document.addEventListener('DOMContentLoaded', tryReady, { once: true });
  } else {
    tryReady();
  }
  console.debug('[Vantorel] Bridge loaded');
  // Published as other scripts call them: debounce(fn, delay), the page's
  // window keeping the time.
  const debounced = (fn, delay) => debounce(win, fn, delay);
  return { invoke, contract, helpers: { fmtSize, fmtSpeed, debounce: debounced, escHtml, canvasShadowBlur } };
}

// The page's modules call the back end through the host bridge object's invoke
// (queued until ready, envelope unwrapped); host.js holds the one way to reach it.
export { invoke } from './host.js';
