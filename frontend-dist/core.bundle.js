(() => {
  // frontend/js/format.js
  function fmtSize(bytes) {
    const n = Number(bytes);
    if (!(n > 0)) return "0 B";
    const units = ["B", "KB", "MB", "GB", "TB", "PB"];
    const i = Math.max(0, Math.min(5, Math.floor(Math.log(n) / Math.log(1024))));
    if (i === 0) return `${Math.round(n)} B`;
    return `${(n / Math.pow(1024, i)).toFixed(2)} ${units[i]}`;
  }
  function fmtSpeed(bytesPerSecond) {
    const n = Number(bytesPerSecond);
    if (!(n > 0)) return "0 B/s";
    const units = ["B/s", "KB/s", "MB/s", "GB/s"];
    const i = Math.max(0, Math.min(3, Math.floor(Math.log(n) / Math.log(1024))));
    const q = n / Math.pow(1024, i);
    return `${q.toFixed(q < 10 ? 2 : 1)} ${units[i]}`;
  }
  function debounce(fn, delay) {
    let timer = null;
    return function debounced(...args) {
      clearTimeout(timer);
      timer = setTimeout(() => fn.apply(this, args), delay || 150);
    };
  }
  function escHtml(value) {
    return String(value).replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  }
  function canvasShadowBlur(radius) {
    return radius || 0;
  }

  // frontend/js/host.js
  var HOST_GLOBAL = "__VANTOREL__";
  var READY_FLAG = "__ready";
  var READY_EVENT = "vantorel-bridge-ready";
  function hostBridge(win = window) {
    const b = win[HOST_GLOBAL];
    return b && (typeof b === "object" || typeof b === "function") ? b : null;
  }
  function hasInvoke(win = window) {
    const b = hostBridge(win);
    return !!(b && typeof b.invoke === "function");
  }
  function invoke(cmd, args, win = window) {
    const b = hostBridge(win);
    if (!b || typeof b.invoke !== "function") return Promise.reject(new Error("No IPC bridge available: " + cmd));
    try {
      return Promise.resolve(args === void 0 ? b.invoke(cmd) : b.invoke(cmd, args));
    } catch (err) {
      return Promise.reject(err);
    }
  }
  function isReady(win = window) {
    const b = hostBridge(win);
    return !!(b && b[READY_FLAG] === true);
  }
  function listen(name, handler, win = window) {
    const b = hostBridge(win);
    if (!b) return null;
    const ev = b.event && typeof b.event.listen === "function" ? b.event : b;
    if (typeof ev.listen !== "function") return null;
    return ev.listen(name, handler);
  }

  // frontend/js/bridge.js
  var RETRY_MS = 100;
  var READY_EVENT2 = "vantorel-bridge-ready";
  var hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  var isPlainObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
  var CONTRACT = {
    get_app_info: { fields: ["version", "name", "os", "arch"] },
    get_app_version: { fields: ["version", "name"] },
    get_app_data_dir: { fields: ["path"] },
    is_sandboxed: { fields: ["sandboxed"] },
    request_permissions: { fields: ["permissions"] },
    check_for_updates: { fields: ["version"] },
    get_memory_info: { fields: ["total", "used", "percentUsed"] },
    get_scan_progress: { fields: ["files_found", "dirs_found", "bytes_found", "is_running", "current_dir", "elapsed_secs"] },
    get_scan_result: {
      fields: ["stats", "root_info", "scan_id"],
      nested: {
        stats: ["total_files", "total_dirs", "total_size", "scan_time_ms", "size_human"],
        root_info: ["root_index", "total_nodes", "total_chunks"]
      }
    },
    get_stats: { fields: ["total_files", "total_dirs", "total_size", "scan_time_ms", "size_human"] },
    get_chunk: { fields: ["chunk_id", "total_chunks", "total_nodes", "nodes"] },
    get_children: { arrayOf: ["name", "node_type"] },
    list_drives: { arrayOf: ["path", "total_bytes", "free_bytes", "used_bytes", "usage_pct", "percentFull"] },
    get_volume_stats: { arrayOf: ["path", "total_bytes", "free_bytes", "used_bytes"] },
    list_disks: { arrayOf: ["id", "name"] },
    get_dir_stats: { fields: ["path", "total_bytes", "files", "dirs"] },
    get_dup_stats: { fields: ["phase", "filesScanned", "groups", "wastedBytes"] },
    get_dup_result: { fields: ["groups", "wastedBytes", "filesScanned", "cancelled"] },
    list_downloads_candidates: { fields: ["path", "files"] },
    get_trash_path: "string",
    get_home_dir: "string",
    pick_directory: "string",
    get_icon: "string",
    get_file_preview: { fields: ["mime", "base64"] },
    install_update: { fields: ["started"] }
  };
  function violations(expect, value) {
    const out = [];
    if (expect === "string") {
      if (typeof value !== "string") out.push("expected a string");
      return out;
    }
    if (expect.arrayOf) {
      if (!Array.isArray(value)) return ["expected an array"];
      value.forEach((el3, i) => {
        for (const key of expect.arrayOf) if (!(key in el3)) out.push(`[${i}] missing .${key}`);
      });
    }
    if (expect.fields) {
      if (!isPlainObject(value)) return [...out, "expected an object"];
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
  function contractCheck(command, result) {
    const expect = CONTRACT[command];
    if (!expect) return true;
    let value = result;
    if (isPlainObject(result) && hasOwn(result, "success")) {
      if (result.success === false) return true;
      value = result.data;
    }
    const found = violations(expect, value);
    if (found.length === 0) return true;
    console.warn(`[contract] ${command} violated: ${found.join(", ")}`, value);
    return false;
  }
  function wrapWithCheck(fn) {
    return function checkedInvoke(command, ...rest) {
      return Promise.resolve(fn.call(this, command, ...rest)).then((result) => {
        try {
          contractCheck(command, result);
        } catch (_) {
        }
        return result;
      });
    };
  }
  function installContractCheck(host) {
    for (const target of [host, host && host.core]) {
      if (!target || typeof target.invoke !== "function") continue;
      try {
        const desc = Object.getOwnPropertyDescriptor(target, "invoke");
        const wrapped = wrapWithCheck(target.invoke);
        if (!desc || desc.writable || desc.set) target.invoke = wrapped;
        else if (desc.configurable)
          Object.defineProperty(target, "invoke", { value: wrapped, writable: true, configurable: true });
      } catch (_) {
      }
    }
  }
  function setupBridge(win) {
    const host = win.__VANTOREL__ || (win.__VANTOREL__ = {});
    const coreInvoke = () => host.core && typeof host.core.invoke === "function" ? host.core.invoke.bind(host.core) : null;
    let hostInvoke = typeof host.invoke === "function" ? host.invoke.bind(host) : coreInvoke();
    let ready = false;
    let pending = [];
    let timer = null;
    function perform(command, args, resolve, reject) {
      if (!hostInvoke) {
        reject(new Error("No IPC bridge available: " + command));
        return;
      }
      Promise.resolve(hostInvoke(command, args)).then(
        (reply) => resolve(reply !== null && typeof reply === "object" && hasOwn(reply, "data") ? reply.data : reply),
        reject
      );
    }
    function runPending() {
      const calls = pending;
      pending = [];
      for (const call2 of calls) {
        try {
          call2.run();
        } catch (err) {
          console.error("[Vantorel] Pending invoke error:", err);
          call2.reject(err);
        }
      }
    }
    function tryReady() {
      if (ready) return;
      if (!hostInvoke) hostInvoke = coreInvoke();
      if (hostInvoke) {
        ready = true;
        host.__ready = true;
        win.dispatchEvent(new win.Event(READY_EVENT2));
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
    function invoke2(command, args) {
      return new Promise((resolve, reject) => {
        if (ready) perform(command, args, resolve, reject);
        else pending.push({ run: () => perform(command, args, resolve, reject), reject });
      });
    }
    if (typeof host.invoke !== "function") host.invoke = invoke2;
    host.__ready = false;
    win.__contract = {
      check: contractCheck,
      names: Object.keys(CONTRACT).sort(),
      install: () => installContractCheck(host)
    };
    Object.assign(win, { fmtSize, fmtSpeed, debounce, escHtml, canvasShadowBlur });
    if (win.document && win.document.readyState === "loading") {
      win.document.addEventListener("DOMContentLoaded", tryReady, { once: true });
    } else {
      tryReady();
    }
    console.debug("[Vantorel] Bridge loaded");
    return invoke2;
  }
  if (typeof window !== "undefined") setupBridge(window);

  // frontend/js/i18n-core.js
  var flag = (cc) => String.fromCodePoint(...[...cc].map((c) => 127397 + c.charCodeAt(0)));
  var LANGUAGES = Object.freeze([
    ["en", "US", "English"],
    ["de", "DE", "Deutsch"],
    ["fr", "FR", "Français"],
    ["es", "ES", "Español"],
    ["it", "IT", "Italiano"],
    ["pt", "BR", "Português"],
    ["nl", "NL", "Nederlands"],
    ["pl", "PL", "Polski"],
    ["sv", "SE", "Svenska"],
    ["da", "DK", "Dansk"],
    ["nb", "NO", "Norsk"],
    ["fi", "FI", "Suomi"],
    ["cs", "CZ", "Čeština"],
    ["ro", "RO", "Română"],
    ["tr", "TR", "Türkçe"],
    ["id", "ID", "Bahasa Indonesia"],
    ["vi", "VN", "Tiếng Việt"],
    ["ru", "RU", "Русский"],
    ["uk", "UA", "Українська"],
    ["ar", "SA", "العربية"],
    ["zh", "CN", "简体中文"],
    ["zh-tw", "TW", "繁體中文"],
    ["ja", "JP", "日本語"],
    ["ko", "KR", "한국어"],
    ["hi", "IN", "हिन्दी"]
  ].map(([code, cc, label2]) => Object.freeze({ code, flag: flag(cc), label: label2 })));
  var CODES = Object.freeze(LANGUAGES.map((l) => l.code));
  var NATIVE_MENU_KEYS = Object.freeze([
    "menu.tray_open",
    "menu.tray_last_scan",
    "menu.exit",
    "about.title",
    "menu.settings",
    "diagram.pie",
    "menu.galaxy",
    "diagram.treemap",
    "lang.auto",
    "menu.language",
    "menu.view",
    "menu.tools",
    "menu.window",
    "menu.help",
    "menu.show_main_window",
    "tools.scan_downloads",
    "tools.scan_trash",
    "trash.title",
    "menu.find_files",
    "menu.empty_folders",
    "menu.cleanup_downloads",
    "smart.title",
    "menu.browser_tools",
    "menu.apfs_snapshots",
    "tools.find_duplicates",
    "menu.export_html",
    "menu.preferences",
    "menu.clear_scan",
    "tools.empty_trash",
    "menu.check_updates"
  ]);
  var EXTRA_TABLE = "ui-extra";
  var MARKER_KEY = "toolbar.title";
  var has = (obj, key) => !!obj && Object.prototype.hasOwnProperty.call(obj, key);
  function detectFrom(preferred) {
    for (const tag of preferred || []) {
      const primary = String(tag || "").split("-")[0].toLowerCase();
      if (CODES.includes(primary)) return primary;
    }
    return "en";
  }
  function resolveChoice(choice, detected) {
    if (choice === "auto") return detected;
    if (CODES.includes(choice)) return choice;
    const primary = String(choice ?? "").split("-")[0];
    return CODES.includes(primary) ? primary : "en";
  }
  function systemCode(answer) {
    if (typeof answer !== "string" || !answer) return null;
    const primary = answer.split("-")[0].toLowerCase();
    return CODES.includes(primary) ? primary : null;
  }
  function tablePresent(table) {
    return has(table, MARKER_KEY);
  }
  function lookup(tables, resolved, key) {
    const own = tables[resolved];
    if (has(own, key)) return own[key];
    if (resolved !== "en" && has(tables.en, key)) return tables.en[key];
    return key;
  }
  function menuStrings(tables, resolved) {
    const out = {};
    for (const key of NATIVE_MENU_KEYS) out[key] = lookup(tables, resolved, key);
    return out;
  }
  function namesToLoad(tables, code, extraMerged) {
    const names = [];
    if (!tablePresent(tables[code])) names.push(code);
    if (code !== "en" && !tablePresent(tables.en)) names.push("en");
    if (names.length || !extraMerged) names.push(EXTRA_TABLE);
    return names;
  }

  // frontend/js/i18n.js
  var STORAGE_KEY = "vantorel-lang";
  var DEBUG_KEY = "vantorel-debug";
  var EVENT_NAME = "locale-changed";
  var addedTexts = [];
  var current = null;
  function registerTexts(texts) {
    addedTexts.push(texts);
    if (current) current.mergeAdded();
  }
  var ATTRS = [
    ["data-i18n", (el3, text5) => {
      el3.textContent = text5;
    }],
    ["data-i18n-placeholder", (el3, text5) => {
      el3.placeholder = text5;
    }],
    ["data-i18n-title", (el3, text5) => {
      el3.title = text5;
    }],
    ["data-i18n-aria-label", (el3, text5) => {
      el3.setAttribute("aria-label", text5);
    }],
    // Texts come from the page's own table assets, never from outside input.
    ["data-i18n-html", (el3, text5) => {
      el3.innerHTML = text5;
    }]
  ];
  function storageGet(win, key) {
    try {
      return win.localStorage.getItem(key);
    } catch {
      return null;
    }
  }
  function storageSet(win, key, value) {
    try {
      win.localStorage.setItem(key, value);
    } catch {
    }
  }
  function loadScript(win, name) {
    return new Promise((resolve) => {
      const s = win.document.createElement("script");
      s.src = "i18n/" + name + ".js";
      s.onload = () => resolve(true);
      s.onerror = () => resolve(false);
      win.document.head.appendChild(s);
    });
  }
  var Translator = class {
    constructor(win, load) {
      this.win = win;
      this.load = load;
      this.tables = {};
      this.raw = storageGet(win, STORAGE_KEY) || "auto";
      this.resolved = resolveChoice(this.raw, this.detectLocale());
      this.loading = Promise.resolve();
      this.persistChoice = null;
    }
    detectLocale() {
      const nav = this.win.navigator || {};
      const list = nav.languages && nav.languages.length ? nav.languages : [nav.language || "en"];
      return detectFrom(list);
    }
    t(key) {
      return lookup(this.tables, this.resolved, key);
    }
    hasTexts() {
      return tablePresent(this.tables[this.resolved]) || tablePresent(this.tables.en);
    }
    absorb() {
      const data = this.win.I18N_DATA;
      if (!data || typeof data !== "object") return;
      for (const [code, table] of Object.entries(data)) {
        if (table && typeof table === "object") this.tables[code] = table;
      }
      this.mergeAdded();
    }
    mergeAdded() {
      for (const texts of addedTexts) {
        for (const [code, table] of Object.entries(texts)) {
          const own = this.tables[code] = this.tables[code] || {};
          Object.assign(own, table);
        }
      }
    }
    async loadOne(name) {
      let ok = false;
      try {
        ok = await this.load(name);
      } catch {
        ok = false;
      }
      if (ok) this.absorb();
      else this.tables[name] = {};
    }
    // Loads run one after another: a later request waits for the running one
    // and then loads whatever is still missing for its own language.
    loadTables(code) {
      this.loading = this.loading.then(async () => {
        const extraMerged = !!(this.win.I18N_DATA && this.win.I18N_DATA.__uiExtra);
        for (const name of namesToLoad(this.tables, code, extraMerged)) await this.loadOne(name);
      });
      return this.loading;
    }
    relabel() {
      if (!this.hasTexts()) return;
      for (const [attr, apply] of ATTRS) {
        for (const el3 of this.win.document.querySelectorAll("[" + attr + "]")) apply(el3, this.t(el3.getAttribute(attr)));
      }
    }
    sendMenuTexts() {
      if (!hasInvoke(this.win) || !this.hasTexts()) return;
      const args = { locale: this.resolved, raw: this.raw, strings: menuStrings(this.tables, this.resolved) };
      Promise.resolve().then(() => invoke("set_locale", args)).catch(() => {
      });
    }
    announce() {
      const detail = { locale: this.resolved, raw: this.raw };
      this.win.document.documentElement.setAttribute("lang", this.resolved);
      this.win.dispatchEvent(new this.win.CustomEvent(EVENT_NAME, { detail }));
    }
    settle() {
      this.resolved = resolveChoice(this.raw, this.detectLocale());
      this.relabel();
      this.sendMenuTexts();
    }
    // Under "auto" the operating system's language wins when it is one of ours.
    async refine() {
      if (this.raw !== "auto" || !hasInvoke(this.win)) return;
      let answer;
      try {
        answer = await invoke("get_system_locale");
      } catch {
        return;
      }
      const code = systemCode(answer);
      if (this.raw !== "auto" || !code || code === this.resolved) return;
      this.resolved = code;
      await this.loadTables(code);
      this.relabel();
      this.sendMenuTexts();
      this.announce();
    }
    // Every change fires "locale-changed" twice: at once with the texts at
    // hand, and again once the new tables are in.
    setLocale(choice, opts = {}) {
      this.raw = String(choice ?? "auto");
      storageSet(this.win, STORAGE_KEY, this.raw);
      if (opts.persist !== false && typeof this.persistChoice === "function") {
        try {
          this.persistChoice(this.raw);
        } catch {
        }
      }
      this.settle();
      this.announce();
      this.loadTables(this.resolved).then(() => {
        this.settle();
        this.refine();
        this.announce();
      });
    }
    start() {
      return this.loadTables(this.resolved).then(async () => {
        this.settle();
        await this.refine();
        this.announce();
      });
    }
  };
  function installI18n(win = window, options = {}) {
    const tr2 = new Translator(win, options.loadScript || ((name) => loadScript(win, name)));
    current = tr2;
    tr2.mergeAdded();
    const t2 = (key) => tr2.t(key);
    const api = {
      LANGUAGES,
      CODES,
      setLocale: (choice, opts) => tr2.setLocale(choice, opts),
      getLocale: () => ({ raw: tr2.raw, resolved: tr2.resolved }),
      t: t2,
      detectLocale: () => tr2.detectLocale(),
      ready: tr2.start(),
      relabel: () => tr2.relabel(),
      // The application main stores each choice in the settings through this
      // hook, so a language picked in the native menu persists like one
      // picked in the page.
      setPersist: (fn) => {
        tr2.persistChoice = fn;
      }
    };
    if (storageGet(win, DEBUG_KEY)) {
      console.debug("[i18n] Detected locale: " + tr2.detectLocale() + ", selected: " + tr2.raw + " → " + tr2.resolved);
    }
    win.I18N = api;
    win.t = t2;
    win.__ = t2;
    return api;
  }

  // frontend/js/toast.js
  var MAX_TOASTS = 3;
  var ACTION_MS = 1e4;
  var LEAVE_MS = 300;
  var KINDS = {
    error: { ms: 6e3, glyph: "✖" },
    success: { ms: 4e3, glyph: "✓" },
    info: { ms: 4e3, glyph: "ℹ" },
    warning: { ms: 4e3, glyph: "⚠" }
  };
  function toastSpec(kind, action) {
    const spec = KINDS[kind] || { ms: 4e3, glyph: "ℹ" };
    const hasLabel = !!(action && action.label);
    return { ms: hasLabel ? ACTION_MS : spec.ms, glyph: spec.glyph };
  }
  function container(doc) {
    let c = doc.getElementById("toast-container");
    if (!c) {
      c = doc.createElement("div");
      c.id = "toast-container";
      c.className = "toast-container";
      c.setAttribute("aria-live", "polite");
      c.setAttribute("aria-atomic", "false");
      doc.body.appendChild(c);
    }
    return c;
  }
  function dismiss(win, toast2) {
    if (toast2.classList.contains("toast-leaving")) return;
    toast2.classList.remove("toast-visible");
    toast2.classList.add("toast-leaving");
    win.setTimeout(() => toast2.remove(), LEAVE_MS);
  }
  function closeButton(win, toast2) {
    const close = win.document.createElement("button");
    close.type = "button";
    close.className = "toast-close";
    close.textContent = "×";
    const label2 = typeof win.t === "function" ? win.t("dialog.close") : "Close";
    close.title = label2;
    close.setAttribute("aria-label", label2);
    close.setAttribute("data-i18n-title", "dialog.close");
    close.setAttribute("data-i18n-aria-label", "dialog.close");
    close.addEventListener("click", () => dismiss(win, toast2));
    return close;
  }
  function installToasts(win = window) {
    const showToast = (message, kind = "info", action) => {
      try {
        const doc = win.document;
        kind = kind || "info";
        const { ms, glyph } = toastSpec(kind, action);
        const box = container(doc);
        while (box.children.length >= MAX_TOASTS) box.firstElementChild.remove();
        const toast2 = doc.createElement("div");
        toast2.className = "toast toast-" + kind;
        const icon = doc.createElement("span");
        icon.className = "toast-icon";
        icon.textContent = glyph;
        const text5 = doc.createElement("span");
        text5.className = "toast-message";
        text5.textContent = String(message ?? "");
        toast2.append(icon, text5);
        if (action && action.label && typeof action.onClick === "function") {
          const btn = doc.createElement("button");
          btn.type = "button";
          btn.className = "toast-action";
          btn.textContent = String(action.label);
          btn.addEventListener("click", () => {
            dismiss(win, toast2);
            action.onClick();
          });
          toast2.appendChild(btn);
        }
        toast2.appendChild(closeButton(win, toast2));
        box.appendChild(toast2);
        const raf = win.requestAnimationFrame ? win.requestAnimationFrame.bind(win) : (fn) => win.setTimeout(fn, 16);
        raf(() => toast2.classList.add("toast-visible"));
        let timer = win.setTimeout(() => dismiss(win, toast2), ms);
        toast2.addEventListener("mouseenter", () => {
          win.clearTimeout(timer);
          timer = null;
        });
        toast2.addEventListener("mouseleave", () => {
          win.clearTimeout(timer);
          timer = win.setTimeout(() => dismiss(win, toast2), ms);
        });
      } catch (err) {
        console.error("[Vantorel] toast failed:", err);
      }
    };
    win.showToast = showToast;
    return showToast;
  }

  // frontend/js/dialogs.js
  var FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])';
  var NAME_MAX = 120;
  function focusables(container2) {
    return [...container2.querySelectorAll(FOCUSABLE)].filter((el3) => !el3.disabled && el3.getAttribute("tabindex") !== "-1");
  }
  function trapFocus(container2, win = window) {
    if (!container2) return () => {
    };
    const doc = container2.ownerDocument || win.document;
    const onKey = (e) => {
      if (e.key !== "Tab") return;
      const items = focusables(container2);
      if (!items.length) return;
      const first = items[0];
      const last = items[items.length - 1];
      const active = doc.activeElement;
      if (!container2.contains(active)) {
        e.preventDefault();
        (e.shiftKey ? last : first).focus();
      } else if (e.shiftKey && active === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && active === last) {
        e.preventDefault();
        first.focus();
      }
    };
    doc.addEventListener("keydown", onKey);
    return () => doc.removeEventListener("keydown", onKey);
  }
  function label(win, key, fallback) {
    const text5 = typeof win.t === "function" ? win.t(key) : "";
    return typeof text5 === "string" && text5 ? text5 : fallback;
  }
  function accessibleName(message) {
    const first = String(message ?? "").split("\n")[0].slice(0, NAME_MAX);
    return first || "Dialog";
  }
  function button(doc, text5, primary) {
    const b = doc.createElement("button");
    b.type = "button";
    b.className = primary ? "dlg-btn dlg-btn-primary" : "dlg-btn";
    b.textContent = text5;
    return b;
  }
  function buildDialog(doc, opts) {
    const overlay = doc.createElement("div");
    overlay.className = "dlg-overlay";
    overlay.setAttribute("role", "dialog");
    overlay.setAttribute("aria-modal", "true");
    overlay.setAttribute("aria-label", accessibleName(opts.message));
    const card = doc.createElement("div");
    card.className = "dlg-card";
    const body = doc.createElement("div");
    body.className = "dlg-body";
    body.textContent = String(opts.message ?? "");
    let field = null;
    if ("placeholder" in opts) {
      field = doc.createElement("input");
      field.type = "text";
      field.className = "dlg-input";
      field.value = opts.value == null ? "" : String(opts.value);
      body.appendChild(field);
    }
    const row = doc.createElement("div");
    row.className = "dlg-buttons";
    const cancel = opts.cancelText ? button(doc, opts.cancelText, false) : null;
    const ok = button(doc, opts.confirmText, true);
    if (cancel) row.appendChild(cancel);
    row.appendChild(ok);
    card.append(body, row);
    overlay.appendChild(card);
    return { overlay, card, field, ok, cancel };
  }
  function showDialog(opts, win = window) {
    const doc = win.document;
    return new Promise((resolve) => {
      const { overlay, card, field, ok, cancel } = buildDialog(doc, opts);
      if (cancel) cancel.addEventListener("click", () => close(null));
      doc.body.appendChild(overlay);
      const release = trapFocus(card, win);
      const onKey = (e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          close(null);
        } else if (e.key === "Enter" && field) {
          e.preventDefault();
          close(field.value);
        }
      };
      doc.addEventListener("keydown", onKey);
      let done = false;
      function close(value) {
        if (done) return;
        done = true;
        release();
        doc.removeEventListener("keydown", onKey);
        overlay.remove();
        resolve(value);
      }
      ok.addEventListener("click", () => close(field ? field.value : true));
      (field || ok).focus();
    });
  }
  function installDialogs(win = window) {
    const ok = () => label(win, "dialog.ok", "OK");
    const cancel = () => label(win, "dialog.cancel", "Cancel");
    win.confirmDialog = (message) => showDialog({ message, confirmText: ok(), cancelText: cancel() }, win);
    win.yesNoDialog = (message, yes, no) => showDialog({
      message,
      confirmText: yes || label(win, "dialog.yes", "Yes"),
      cancelText: no || label(win, "dialog.no", "No")
    }, win);
    win.alertDialog = (message) => showDialog({ message, confirmText: ok() }, win);
    win.promptDialog = (message, value) => showDialog({
      message,
      placeholder: "",
      value,
      confirmText: ok(),
      cancelText: cancel()
    }, win);
    win.trapFocus = (container2) => trapFocus(container2, win);
  }

  // frontend/js/settings-store.js
  var SAVE_FAILED = "Failed to save settings";
  var DEFAULT_TIMEOUT_SECS = 120;
  var MAX_TIMEOUT_SECS = 3600;
  var DIAGRAM_THEMES = Object.freeze(["default", "forest", "desert", "ice", "fairy"]);
  var DEFAULT_DIAGRAM_THEME = "fairy";
  var MIN_SIZE_OPTIONS = Object.freeze(["0", "1048576", "104857600", "1073741824"]);
  var isPlainObject2 = (v) => !!v && typeof v === "object" && !Array.isArray(v);
  function scanTimeoutSeconds(value) {
    return Number.isInteger(value) && value >= 0 && value <= MAX_TIMEOUT_SECS ? value : DEFAULT_TIMEOUT_SECS;
  }
  function isLightTheme(theme, prefersLight2) {
    return theme === "light" || theme === "auto" && !!prefersLight2;
  }
  function diagramThemeName(value) {
    return DIAGRAM_THEMES.includes(value) ? value : DEFAULT_DIAGRAM_THEME;
  }
  function minSizeSelectValue(stored) {
    return MIN_SIZE_OPTIONS.includes(String(stored)) ? String(stored) : "0";
  }
  function errorText(err) {
    if (err && typeof err === "object" && typeof err.message === "string") return err.message;
    return String(err ?? "Unknown error");
  }
  async function loadSettings() {
    const s = await invoke("load_settings");
    return isPlainObject2(s) ? s : {};
  }
  function reportSaveFailure(message) {
    const w = typeof window !== "undefined" ? window : null;
    if (!w || typeof w.showToast !== "function") return;
    const template = typeof w.t === "function" ? w.t("toast.failed") : "Failed: {err}";
    const text5 = typeof template === "string" && template.includes("{err}") ? template.replace("{err}", message) : "Failed: " + message;
    w.showToast(text5, "error");
  }
  async function saveSettings(patch) {
    let reply;
    try {
      reply = await invoke("save_settings", { settings: patch });
    } catch (err) {
      console.error("[Vantorel] save_settings failed:", err);
      reportSaveFailure(errorText(err) || SAVE_FAILED);
      return false;
    }
    if (isPlainObject2(reply) && reply.success === false) {
      console.error("[Vantorel] save_settings failed:", reply.error);
      reportSaveFailure(typeof reply.error === "string" && reply.error ? reply.error : SAVE_FAILED);
      return false;
    }
    return true;
  }
  async function updateObjectSetting(key, change) {
    let current2 = {};
    try {
      const all = await loadSettings();
      if (isPlainObject2(all[key])) current2 = { ...all[key] };
    } catch (err) {
      console.error("[Vantorel] load_settings failed:", err);
    }
    change(current2);
    return saveSettings({ [key]: current2 });
  }
  function makeSettingsApi() {
    const getSetting = async (key, fallback) => {
      try {
        const all = await loadSettings();
        return Object.prototype.hasOwnProperty.call(all, key) && all[key] !== void 0 ? all[key] : fallback;
      } catch (err) {
        console.error("[Vantorel] load_settings failed:", err);
        return fallback;
      }
    };
    const setSetting = (key, value) => saveSettings({ [key]: value });
    return { getSetting, setSetting };
  }

  // frontend/js/splitters.js
  var MIN_LEFT = 200;
  var MIN_DETAIL = 300;
  var MIN_DIAGRAM = 80;
  var MIN_TOPFILES = 60;
  var TF_RESERVED = 220;
  var TF_FALLBACK = 150;
  var clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));
  function leftWidth(start, dx, layoutWidth) {
    return clamp(start + dx, MIN_LEFT, Math.max(MIN_LEFT, layoutWidth - MIN_DETAIL));
  }
  function diagramHeight(start, dy, columnHeight) {
    return clamp(start - dy, MIN_DIAGRAM, Math.max(MIN_DIAGRAM, columnHeight - MIN_DIAGRAM));
  }
  function topfilesHeight(start, dy, panelHeight) {
    return clamp(start - dy, MIN_TOPFILES, Math.max(MIN_TOPFILES, panelHeight - TF_RESERVED));
  }
  var px = (el3, prop) => {
    const v = parseInt(el3 && el3.style[prop], 10);
    return Number.isFinite(v) ? v : 0;
  };
  function elements(doc) {
    const get = (id) => doc.getElementById(id);
    return {
      layout: get("main-layout"),
      left: get("left-column"),
      tree: get("tree-panel"),
      diagram: get("diagram-panel"),
      detail: get("detail-panel"),
      topfiles: get("topfiles-card"),
      v: get("v-splitter"),
      h: get("h-splitter"),
      tf: get("tf-splitter")
    };
  }
  function fixLeft(el3, width) {
    el3.left.style.width = width + "px";
    el3.left.style.flex = "0 0 " + width + "px";
  }
  function fixDiagram(el3, height) {
    el3.diagram.style.height = height + "px";
    el3.diagram.style.flex = "0 0 " + height + "px";
    if (el3.tree) el3.tree.style.flex = "1 1 0";
  }
  function fixTopfiles(el3, height) {
    el3.topfiles.style.height = height + "px";
    el3.topfiles.classList.add("tf-pinned");
  }
  async function restore(el3) {
    try {
      const layout = (await loadSettings()).layout || {};
      if (layout.left_width && el3.left) fixLeft(el3, Number(layout.left_width));
      if (layout.diag_height && el3.diagram) fixDiagram(el3, Number(layout.diag_height));
      if (layout.topfiles_height && el3.topfiles) fixTopfiles(el3, Number(layout.topfiles_height));
    } catch {
    }
  }
  function save(el3) {
    const sizes = {};
    if (el3.left && el3.left.style.width) sizes.left_width = px(el3.left, "width");
    if (el3.diagram && el3.diagram.style.height) sizes.diag_height = px(el3.diagram, "height");
    if (el3.topfiles && el3.topfiles.style.height) sizes.topfiles_height = px(el3.topfiles, "height");
    if (!Object.keys(sizes).length) return Promise.resolve(false);
    return updateObjectSetting("layout", (layout) => Object.assign(layout, sizes));
  }
  function drag(win, handle, cursor, onStart, onMove, onEnd) {
    const doc = win.document;
    handle.addEventListener("mousedown", (e) => {
      e.preventDefault();
      onStart(e);
      handle.classList.add("active");
      const body = doc.body;
      const prevCursor = body.style.cursor;
      const prevSelect = body.style.userSelect;
      body.style.cursor = cursor;
      body.style.userSelect = "none";
      const move = (ev) => onMove(ev);
      const up = () => {
        doc.removeEventListener("mousemove", move);
        doc.removeEventListener("mouseup", up);
        handle.classList.remove("active");
        body.style.cursor = prevCursor;
        body.style.userSelect = prevSelect;
        onEnd();
      };
      doc.addEventListener("mousemove", move);
      doc.addEventListener("mouseup", up);
    });
  }
  function installSplitters(win = window) {
    const el3 = elements(win.document);
    const size = (node, prop) => node ? node.getBoundingClientRect()[prop] : 0;
    const done = () => {
      save(el3);
    };
    let start = 0;
    let origin = 0;
    if (el3.v && el3.left) {
      drag(
        win,
        el3.v,
        "col-resize",
        (e) => {
          origin = e.clientX;
          start = size(el3.left, "width");
        },
        (e) => fixLeft(el3, leftWidth(start, e.clientX - origin, size(el3.layout, "width"))),
        done
      );
      el3.v.addEventListener("dblclick", () => {
        el3.left.style.width = "";
        el3.left.style.flex = "";
      });
    }
    if (el3.h && el3.diagram) {
      drag(
        win,
        el3.h,
        "row-resize",
        (e) => {
          origin = e.clientY;
          start = size(el3.diagram, "height");
        },
        (e) => fixDiagram(el3, diagramHeight(start, e.clientY - origin, size(el3.left, "height"))),
        done
      );
      el3.h.addEventListener("dblclick", () => {
        el3.diagram.style.height = "";
        el3.diagram.style.flex = "";
        if (el3.tree) el3.tree.style.flex = "";
      });
    }
    if (el3.tf && el3.topfiles) {
      drag(win, el3.tf, "row-resize", (e) => {
        origin = e.clientY;
        const h = size(el3.topfiles, "height");
        start = h < 50 ? TF_FALLBACK : h;
      }, (e) => fixTopfiles(el3, topfilesHeight(start, e.clientY - origin, size(el3.detail, "height"))), done);
      el3.tf.addEventListener("dblclick", () => {
        el3.topfiles.style.height = "";
        el3.topfiles.classList.remove("tf-pinned");
      });
    }
    return restore(el3);
  }

  // frontend/js/theme.js
  var DIAGRAM_POLL_MS = 50;
  var DIAGRAM_POLL_TRIES = 60;
  function prefersLight(win) {
    try {
      return !!(win.matchMedia && win.matchMedia("(prefers-color-scheme: light)").matches);
    } catch {
      return false;
    }
  }
  function showTheme(win, light) {
    const doc = win.document;
    doc.body.classList.toggle("light-theme", light);
    const btn = doc.getElementById("btn-theme");
    if (!btn) return;
    const key = light ? "theme.toggle.dark" : "theme.toggle.light";
    btn.textContent = light ? "☀" : "☾";
    btn.setAttribute("data-i18n-title", key);
    btn.title = typeof win.t === "function" ? win.t(key) : key;
  }
  function selectDiagramTheme(win, name) {
    for (const dot of win.document.querySelectorAll(".theme-btn")) {
      dot.style.borderColor = dot.dataset.theme === name ? "#fff" : "transparent";
    }
    const d = win.__diagram;
    if (d && typeof d.setTheme === "function") d.setTheme(name);
  }
  function selectWhenReady(win, name) {
    let tries = 0;
    const attempt = () => {
      if (win.__diagram) {
        selectDiagramTheme(win, name);
        return;
      }
      if (++tries < DIAGRAM_POLL_TRIES) win.setTimeout(attempt, DIAGRAM_POLL_MS);
    };
    attempt();
  }
  function installTheme(win = window) {
    win.app = win.app || {};
    win.app.initTheme = async (getSetting, setSetting) => {
      const doc = win.document;
      const stored = await getSetting("theme", "dark");
      let light = isLightTheme(stored ?? "dark", prefersLight(win));
      showTheme(win, light);
      const btn = doc.getElementById("btn-theme");
      if (btn) {
        btn.addEventListener("click", () => {
          light = !doc.body.classList.contains("light-theme");
          showTheme(win, light);
          setSetting("theme", light ? "light" : "dark");
        });
      }
      const language = await getSetting("language", "auto");
      if (language && language !== "auto" && win.I18N) win.I18N.setLocale(language, { persist: false });
      const hint = doc.getElementById("theme-hint");
      if (hint) {
        hint.setAttribute("data-i18n", "diagram.theme_hint");
        hint.textContent = typeof win.t === "function" ? win.t("diagram.theme_hint") : "diagram.theme_hint";
      }
      for (const dot of doc.querySelectorAll(".theme-btn")) {
        dot.addEventListener("click", () => {
          selectDiagramTheme(win, dot.dataset.theme);
          setSetting("diagram_theme", dot.dataset.theme);
        });
      }
      selectWhenReady(win, diagramThemeName(await getSetting("diagram_theme", "fairy")));
    };
  }

  // frontend/js/tree-view-text.js
  var NO_NODE = 4294967295;
  function tr(key, vars, fallback) {
    const w = typeof window !== "undefined" ? window : {};
    const look = typeof w.__ === "function" ? w.__ : typeof w.t === "function" ? w.t : null;
    let text5 = look ? look(key) : key;
    if (typeof text5 !== "string") text5 = key;
    if (fallback !== void 0 && (text5 === "" || text5 === key)) text5 = fallback;
    if (vars) {
      for (const [name, value] of Object.entries(vars)) {
        text5 = text5.split("{" + name + "}").join(String(value));
      }
    }
    return text5;
  }
  function baseName(path) {
    const p = String(path ?? "");
    const cut2 = Math.max(p.lastIndexOf("\\"), p.lastIndexOf("/"));
    return cut2 >= 0 ? p.slice(cut2 + 1) : p;
  }
  function parentPath(path) {
    const p = String(path ?? "");
    const cut2 = Math.max(p.lastIndexOf("\\"), p.lastIndexOf("/"));
    if (cut2 < 0) return p;
    if (cut2 === 0) return p.slice(0, 1);
    return p.slice(0, cut2);
  }
  function trimTrailingSeparators(path) {
    return String(path ?? "").replace(/[\\/]+$/, "");
  }
  function extensionOf(name) {
    const n = String(name ?? "");
    const dot = n.lastIndexOf(".");
    return dot >= 0 ? n.slice(dot + 1).toLowerCase() : "";
  }
  function el(tag, className, text5) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text5 !== void 0 && text5 !== null) node.textContent = String(text5);
    return node;
  }
  function rowCells(rowEl) {
    const indent = el("span", "indent");
    indent.style.display = "inline-block";
    const bar = el("span", "tree-pct-bar");
    const fill = el("span", "tree-pct-fill");
    bar.appendChild(fill);
    const c = {
      indent,
      toggle: el("span", "toggle"),
      icon: el("span", "icon"),
      bar,
      fill,
      name: el("span", "node-name"),
      pct: el("span", "node-pct"),
      size: el("span", "node-size"),
      files: el("span", "node-files"),
      dirs: el("span", "node-dirs"),
      date: el("span", "node-date")
    };
    rowEl.replaceChildren(c.indent, c.toggle, c.icon, c.bar, c.name, c.pct, c.size, c.files, c.dirs, c.date);
    rowEl._cells = c;
    return c;
  }
  var statusMakers = /* @__PURE__ */ new WeakMap();
  var watchedWindows = /* @__PURE__ */ new WeakSet();
  function statusLine() {
    return document.getElementById("tree-status") || document.querySelector(".status-bar");
  }
  function watchLocale() {
    if (typeof window === "undefined" || watchedWindows.has(window)) return;
    watchedWindows.add(window);
    const win = window;
    win.addEventListener("locale-changed", () => {
      const line = win.document.getElementById("tree-status") || win.document.querySelector(".status-bar");
      const make = line && statusMakers.get(line);
      if (make) line.textContent = make();
    });
  }
  function setStatus(text5) {
    const line = statusLine();
    if (!line) return;
    const make = typeof text5 === "function" ? text5 : null;
    line.removeAttribute("data-i18n");
    if (make) statusMakers.set(line, make);
    else statusMakers.delete(line);
    line.textContent = make ? make() : text5;
    watchLocale();
  }
  function appendStatus(more) {
    const line = statusLine();
    if (!line) return;
    const tail = typeof more === "function" ? more : () => more;
    const make = statusMakers.get(line);
    if (make) statusMakers.set(line, () => make() + tail());
    line.textContent += tail();
  }
  function forgetStatusMaker(line) {
    if (line) statusMakers.delete(line);
  }
  function resolvedLanguage() {
    const w = typeof window !== "undefined" ? window : {};
    const i18n = w.I18N && typeof w.I18N.getLocale === "function" ? w.I18N.getLocale() : null;
    return i18n && i18n.resolved || "en";
  }
  function pluralS(n) {
    try {
      return new Intl.PluralRules(resolvedLanguage()).select(Number(n) || 0) === "one" ? "" : "s";
    } catch {
      return Number(n) === 1 ? "" : "s";
    }
  }
  function groupDigits(n) {
    const v = Math.round(Number(n) || 0);
    return String(v).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  }
  function localNumber(n) {
    const v = Number(n) || 0;
    try {
      return v.toLocaleString();
    } catch {
      return String(v);
    }
  }
  function publish(name, value) {
    if (typeof window !== "undefined") window[name] = value;
  }
  function copyText(text5) {
    const clip = typeof window !== "undefined" && window.navigator && window.navigator.clipboard;
    if (!clip || typeof clip.writeText !== "function") return Promise.reject(new Error("Clipboard not available"));
    return clip.writeText(String(text5));
  }
  function showIcon(iconEl, icon) {
    if (typeof icon !== "string") return;
    if (icon.startsWith("data:") && !icon.includes('"')) {
      const img = document.createElement("img");
      img.width = 16;
      img.height = 16;
      img.alt = "";
      img.src = icon;
      iconEl.replaceChildren(img);
    } else if (icon.length < 10) {
      iconEl.textContent = icon;
    }
  }

  // frontend/js/error-boundary.js
  var MESSAGE_MAX = 300;
  var BANNER_AFTER = 3;
  function errorMessage(value) {
    try {
      let m;
      if (value && typeof value === "object") m = value.message || value.reason || value;
      else m = value;
      if (m === void 0 || m === null || m === "") m = "Unknown error";
      return String(m).slice(0, MESSAGE_MAX);
    } catch {
      return "Unknown error";
    }
  }
  function text(win, key, fallback) {
    const v = typeof win.t === "function" ? win.t(key) : key;
    return !v || v === key ? fallback : v;
  }
  function banner(win, message) {
    const doc = win.document;
    let el3 = doc.querySelector(".error-banner");
    const line = text(win, "error.repeated", "Vantorel hit repeated errors: {err}").replace("{err}", message);
    if (el3 && el3.isConnected) {
      el3.querySelector("[data-eb-msg]").textContent = line;
      return el3;
    }
    el3 = doc.createElement("div");
    el3.className = "error-banner";
    el3.setAttribute("role", "alert");
    const glyph = doc.createElement("span");
    glyph.textContent = "⚠";
    const msg = doc.createElement("span");
    msg.setAttribute("data-eb-msg", "");
    msg.textContent = line;
    const reload = doc.createElement("button");
    reload.type = "button";
    reload.textContent = text(win, "dialog.reload", "Reload");
    reload.addEventListener("click", () => win.location.reload());
    const close = doc.createElement("button");
    close.type = "button";
    close.textContent = "✕";
    close.setAttribute("aria-label", text(win, "dialog.dismiss", "Dismiss"));
    close.addEventListener("click", () => el3.remove());
    el3.append(glyph, msg, reload, close);
    doc.body.appendChild(el3);
    return el3;
  }
  function installErrorBoundary(win = window) {
    let count = 0;
    const report = (kind, value) => {
      try {
        count += 1;
        const message = errorMessage(value);
        console.error("[Vantorel error-boundary][" + kind + "]", value);
        if (typeof win.showToast === "function") {
          const tpl = typeof win.t === "function" ? win.t("toast.failed") : "";
          const msg = typeof tpl === "string" && tpl.includes("{err}") ? tpl.replace("{err}", message) : "Failed: " + message;
          win.showToast(msg, "error");
        }
        const status = win.document.querySelector(".status-bar");
        if (status) {
          status.removeAttribute("data-i18n");
          forgetStatusMaker(status);
          status.textContent = text(win, "status.error_prefix", "Error: ") + message;
          status.style.color = "#f85149";
        }
        if (count >= BANNER_AFTER) banner(win, message);
      } catch {
      }
    };
    win.addEventListener("error", (e) => report("uncaught", e && (e.error || e.message)));
    win.addEventListener("unhandledrejection", (e) => report("unhandledrejection", e && e.reason !== void 0 ? e.reason : e));
    win.__errorBoundary = {
      reset: () => {
        try {
          count = 0;
          const el3 = win.document.querySelector(".error-banner");
          if (el3) el3.remove();
        } catch {
        }
      }
    };
    return report;
  }

  // frontend/js/chunk-loader-icons.js
  var FOLDER_KEY = "__folder__";
  var ICON_SIDE = 16;
  var ICON_BYTES = ICON_SIDE * ICON_SIDE * 4;
  var MIN_REPLY_CHARS = 100;
  var EMOJI_GROUPS = [
    [[FOLDER_KEY], "📁"],
    [["exe", "dll", "msi"], "⚙️"],
    [["iso", "vhd", "vhdx"], "💿"],
    [["zip", "rar", "7z", "gz"], "📦"],
    [["pdf"], "📄"],
    [["png", "jpg", "jpeg", "gif", "bmp", "webp"], "🖼️"],
    [["mp4", "avi", "mkv", "mov", "wmv"], "🎥"],
    [["mp3", "wav", "flac", "ogg", "aac"], "🎵"],
    [["txt", "log", "md", "csv", "json", "xml", "yml", "yaml"], "📝"]
  ];
  function iconKey(name, isDir2) {
    if (isDir2) return FOLDER_KEY;
    const lower = String(name ?? "").toLowerCase();
    const dot = lower.lastIndexOf(".");
    const key = dot >= 0 ? lower.slice(dot + 1) : lower;
    return key || "file";
  }
  function builtinEmoji(key) {
    for (const [keys, emoji] of EMOJI_GROUPS) if (keys.includes(key)) return emoji;
    return "📄";
  }
  function pixelsToDataUrl(base64) {
    const raw = atob(base64);
    const canvas = document.createElement("canvas");
    canvas.width = ICON_SIDE;
    canvas.height = ICON_SIDE;
    const ctx = canvas.getContext("2d");
    const image = ctx.createImageData(ICON_SIDE, ICON_SIDE);
    const n = Math.min(raw.length, ICON_BYTES);
    for (let k = 0; k < n; k++) image.data[k] = raw.charCodeAt(k);
    ctx.putImageData(image, 0, 0);
    return canvas.toDataURL("image/png");
  }
  var IconCache = class {
    constructor() {
      this.cache = /* @__PURE__ */ new Map();
      this.pending = /* @__PURE__ */ new Map();
    }
    getIcon(name, isDir2) {
      const key = iconKey(name, isDir2);
      if (this.cache.has(key)) return Promise.resolve(this.cache.get(key));
      if (this.pending.has(key)) return new Promise((resolve) => this.pending.get(key).push(resolve));
      const waiters = [];
      this.pending.set(key, waiters);
      return this._load(key, name, !!isDir2).then((icon) => {
        this.cache.set(key, icon);
        for (const w of waiters) w(icon);
        this.pending.delete(key);
        return icon;
      });
    }
    async _load(key, name, isDir2) {
      try {
        const reply = await invoke("get_icon", { path: String(name ?? ""), isDir: isDir2 });
        const text5 = typeof reply === "string" ? reply : "";
        if (text5.length < MIN_REPLY_CHARS) throw new Error("Invalid icon data (" + text5.length + " bytes)");
        return pixelsToDataUrl(text5);
      } catch {
        return builtinEmoji(key);
      }
    }
  };
  if (typeof window !== "undefined" && !window.__ICON_CACHE__) window.__ICON_CACHE__ = new IconCache();
  publish("IconCache", IconCache);

  // frontend/js/chunk-loader.js
  var CHUNK_SIZE = 1e4;
  function logReject(cmd, err) {
    console.error("[Vantorel] " + cmd + " failed:", err);
  }
  var ChunkLoader = class {
    constructor() {
      this.onProgress = null;
      this._cancelled = false;
      this._reset(0, 0, null, "");
    }
    _reset(totalNodes, totalChunks, scanId, rootPath) {
      this.scanId = scanId;
      this.totalNodes = totalNodes;
      this.totalChunks = totalChunks;
      this.rootPath = rootPath || "";
      this.allNodes = [];
      this.parentMap = /* @__PURE__ */ new Map();
      this.loadedChunks = /* @__PURE__ */ new Set();
      this.removed = /* @__PURE__ */ new Set();
      this.completeChildren = /* @__PURE__ */ new Set();
    }
    prepare(totalNodes, totalChunks, scanId, rootPath) {
      this._reset(Number(totalNodes) || 0, Number(totalChunks) || 0, scanId ?? null, rootPath);
    }
    async release() {
      this._cancelled = true;
      const oldId = this.scanId;
      this._reset(0, 0, null, "");
      try {
        if (oldId !== null && oldId !== void 0) {
          await invoke("release_scan", { scanId: oldId }).catch((e) => logReject("release_scan", e));
        }
      } finally {
        this._cancelled = false;
      }
    }
    // A node is listed under its parent only once it is stored, so a node seen
    // for the first time cannot be listed yet; only a node stored again needs
    // the search, which keeps a folder of many thousand children linear.
    _link(node, i, seenBefore) {
      const parent = node.parent;
      if (parent === NO_NODE || parent === void 0 || parent === null) return;
      let list = this.parentMap.get(parent);
      if (!list) {
        list = [];
        this.parentMap.set(parent, list);
      }
      if (!seenBefore || !list.includes(i)) list.push(i);
    }
    _put(node, i) {
      if (this.removed.has(i)) return false;
      const seenBefore = this.allNodes[i] !== void 0;
      node._arenaIndex = i;
      this.allNodes[i] = node;
      this._link(node, i, seenBefore);
      return true;
    }
    async loadChunk(c) {
      if (this._cancelled || this.loadedChunks.has(c)) return;
      if (!Number.isInteger(c) || c < 0 || c >= this.totalChunks) {
        console.warn("[Vantorel] loadChunk: index out of range", c);
        return;
      }
      const generation = this.allNodes;
      let reply;
      try {
        reply = await invoke("get_chunk", { scanId: this.scanId, chunkIndex: c });
      } catch (e) {
        logReject("get_chunk", e);
        throw e;
      }
      if (this.allNodes !== generation) return;
      if (!reply || !Array.isArray(reply.nodes)) {
        console.warn("[Vantorel] loadChunk: invalid chunk payload for", c);
        return;
      }
      const first = typeof reply.start_index === "number" ? reply.start_index : c * CHUNK_SIZE;
      for (let k = 0; k < reply.nodes.length; k++) {
        const i = first + k;
        if (i >= this.totalNodes) {
          console.warn("[Vantorel] loadChunk: arena index out of bounds", i);
          break;
        }
        const row = reply.nodes[k];
        if (row && typeof row === "object") this._put(row, i);
      }
      this.loadedChunks.add(c);
      if (typeof this.onProgress === "function") this.onProgress(this.loadedChunks.size, this.totalChunks);
    }
    getNode(i) {
      return this.allNodes[i] || null;
    }
    storeNode(node, i) {
      if (!node || typeof node !== "object") return null;
      if (!Number.isInteger(i) || i < 0 || i >= this.totalNodes) return null;
      return this._put(node, i) ? i : null;
    }
    getChildrenIndices(i) {
      return this.parentMap.get(i) || [];
    }
    setChildrenIndices(i, list, complete = false) {
      this.parentMap.set(i, list);
      if (complete) this.completeChildren.add(i);
    }
    async fetchChildren(i) {
      const known = this.getChildrenIndices(i);
      if (known.length > 0) return known.slice();
      if (this._cancelled) return [];
      return this.fetchChildrenBackend(i);
    }
    async fetchChildrenBackend(i) {
      if (i === NO_NODE) return [];
      const generation = this.allNodes;
      let rows;
      try {
        rows = await invoke("get_children", { nodeIndex: i, scanId: this.scanId });
      } catch (e) {
        logReject("get_children", e);
        throw e;
      }
      if (this.allNodes !== generation || !Array.isArray(rows)) return [];
      return rows.filter((r) => r && !this.removed.has(r.arena_index));
    }
    async ensureChunks(from, to) {
      const loads = [];
      for (let c = Math.max(0, from); c < to && c < this.totalChunks; c++) {
        if (!this.loadedChunks.has(c)) loads.push(this.loadChunk(c).catch(() => {
        }));
      }
      await Promise.all(loads);
    }
    // Drops a node and every known descendant from the page's copy. The
    // ancestors keep their sizes: the back end's arena is not changed.
    removeSubtree(i) {
      const top = this.getNode(i);
      const queue = [i];
      const gone = [];
      for (let head = 0; head < queue.length; head++) {
        const k = queue[head];
        if (this.removed.has(k)) continue;
        this.removed.add(k);
        gone.push(k);
        for (const child of this.getChildrenIndices(k)) queue.push(child);
        this.parentMap.delete(k);
        if (k < this.allNodes.length) this.allNodes[k] = null;
      }
      const parent = top ? top.parent : void 0;
      const siblings = this.parentMap.get(parent);
      if (siblings) this.parentMap.set(parent, siblings.filter((k) => k !== i));
      return gone;
    }
  };
  publish("ChunkLoader", ChunkLoader);

  // frontend/js/virtual-scroll.js
  var SPARE_CLASS = "tree-row-spare";
  var DEFAULTS = { estimatedRowHeight: 26, overscan: 10, maxVisible: 5e3, renderCell: null };
  function visibleRange(scrollTop, viewportHeight, total, opts) {
    const o = { ...DEFAULTS, ...opts };
    if (!(total > 0)) return null;
    const h = o.estimatedRowHeight;
    let first = Math.max(0, Math.floor(scrollTop / h) - o.overscan);
    let last = Math.min(total - 1, Math.ceil((scrollTop + viewportHeight) / h) + o.overscan);
    if (last - first + 1 > o.maxVisible) {
      const centre = Math.floor((first + last) / 2);
      first = Math.max(0, centre - Math.floor(o.maxVisible / 2));
      last = Math.min(total - 1, first + o.maxVisible - 1);
      if (last - first + 1 < o.maxVisible) first = Math.max(0, last - o.maxVisible + 1);
    }
    return { first, last };
  }
  function scrollTopForIndex(i, viewportHeight, rowHeight) {
    return Math.max(0, i * rowHeight - viewportHeight / 3);
  }
  var VirtualScroll = class {
    constructor(element, options) {
      this.el = element;
      this.opts = { ...DEFAULTS, ...options };
      this.totalItems = 0;
      this.totalHeight = 0;
      this.scrollTop = 0;
      this.viewportHeight = element.clientHeight || 0;
      this.rows = /* @__PURE__ */ new Map();
      this.rowCache = [];
      this.firstVisible = -1;
      this.lastVisible = -1;
      this.spacer = document.createElement("div");
      this.spacer.style.cssText = "pointer-events:none;";
      element.insertBefore(this.spacer, element.firstChild);
      element.addEventListener("scroll", () => {
        this.scrollTop = element.scrollTop;
        this._update(false);
      }, { passive: true });
      if (typeof ResizeObserver === "function") {
        this._observer = new ResizeObserver(() => {
          this.viewportHeight = element.clientHeight || 0;
          this._update(false);
        });
        this._observer.observe(element);
      }
    }
    setTotalItems(count, height) {
      this.totalItems = Math.max(0, count | 0);
      this.totalHeight = height ?? this.totalItems * this.opts.estimatedRowHeight;
      this.spacer.style.height = this.totalHeight + "px";
      this._update(true);
    }
    refresh() {
      this.viewportHeight = this.el.clientHeight || 0;
      this.scrollTop = this.el.scrollTop || 0;
      this._update(true);
    }
    scrollToIndex(i) {
      const top = scrollTopForIndex(i, this.viewportHeight, this.opts.estimatedRowHeight);
      this.el.scrollTop = top;
      this.scrollTop = this.el.scrollTop || top;
    }
    // A row leaving the window stays in the document, hidden, and is moved
    // to the next index that needs one: moving and refilling an element costs
    // the page far less than taking it out and putting it back.
    _recycle(index, row) {
      this.rows.delete(index);
      this.rowCache.push(row);
    }
    _hideSpares() {
      for (const row of this.rowCache) {
        if (row.className === SPARE_CLASS) continue;
        row.className = SPARE_CLASS;
        row.style.display = "none";
        row.removeAttribute("data-index");
      }
    }
    _update(force) {
      const range = visibleRange(this.scrollTop, this.viewportHeight, this.totalItems, this.opts);
      if (!range) {
        for (const [i, row] of [...this.rows]) this._recycle(i, row);
        this._hideSpares();
        this.firstVisible = this.lastVisible = -1;
        return;
      }
      const { first, last } = range;
      for (const [i, row] of [...this.rows]) {
        if (i < first || i > last) this._recycle(i, row);
      }
      const h = this.opts.estimatedRowHeight;
      for (let i = first; i <= last; i++) {
        let row = this.rows.get(i);
        if (row) {
          if (force) this._fill(i, row);
          continue;
        }
        row = this.rowCache.pop();
        if (!row) {
          row = document.createElement("div");
          row.style.position = "absolute";
          row.style.left = "0";
          row.style.right = "0";
          this.el.appendChild(row);
        }
        row.className = "tree-row";
        row.style.display = "";
        row.style.top = i * h + "px";
        row.style.height = h + "px";
        row.setAttribute("data-index", String(i));
        this.rows.set(i, row);
        this._fill(i, row);
      }
      this._hideSpares();
      this.firstVisible = first;
      this.lastVisible = last;
    }
    _fill(i, row) {
      if (typeof this.opts.renderCell === "function") this.opts.renderCell(i, row);
    }
  };
  publish("VirtualScroll", VirtualScroll);

  // frontend/js/tree-view-model.js
  var MAX_ROWS = 5e3;
  var DESCENDANT_SEARCH_LIMIT = 5e4;
  var PATH_STEP_LIMIT = 200;
  var ROOT_WAIT_TRIES = 50;
  var ROOT_WAIT_MS = 100;
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  function isDir(node) {
    return !!node && (node.node_type === 0 || node.node_type === "Directory");
  }
  function nodePath(loader, i, rootPath) {
    const names = [];
    let k = i;
    for (let steps = 0; steps < PATH_STEP_LIMIT && k !== 0 && k !== NO_NODE; steps++) {
      const node = loader.getNode(k);
      if (!node) break;
      names.push(String(node.name ?? ""));
      k = node.parent;
    }
    if (names.length === 0) return "";
    names.reverse();
    const root = String(rootPath ?? "");
    if (root === "") return names.join("/");
    const sep = root.includes("\\") ? "\\" : "/";
    return trimTrailingSeparators(root) + sep + names.join(sep);
  }
  function nodeDepth(loader, node) {
    if (typeof node.depth === "number") return node.depth;
    let d = 0;
    let k = node.parent;
    while (d < PATH_STEP_LIMIT && k !== NO_NODE && k !== void 0) {
      const up = loader.getNode(k);
      d++;
      if (!up) break;
      k = up.parent;
    }
    return d;
  }
  var SORT_KEYS = { pct: "size", size: "size", files: "file_count", dirs: "dir_count", date: "mtime" };
  function compareNodes(a, b, sortBy) {
    if (!a || !b) return 0;
    if (sortBy === "name") return String(a.name ?? "").localeCompare(String(b.name ?? ""));
    const key = SORT_KEYS[sortBy] || "size";
    return (Number(a[key]) || 0) - (Number(b[key]) || 0);
  }
  function sortChildren(loader, indices, sortBy, sortDesc) {
    const sign = sortDesc ? -1 : 1;
    return indices.slice().sort((x, y) => sign * compareNodes(loader.getNode(x), loader.getNode(y), sortBy));
  }
  function nextSort(current2, column) {
    if (current2.sortBy === column) return { sortBy: column, sortDesc: !current2.sortDesc };
    return { sortBy: column, sortDesc: true };
  }
  function parseCustomTypes(answer) {
    if (answer === null || answer === void 0) return null;
    const parts = String(answer).split(",").map((p) => p.trim().toLowerCase()).filter(Boolean);
    return parts.length ? parts.join("|") : null;
  }
  function passesFileFilters(node, minSize, typeFilter) {
    if (isDir(node)) return true;
    if ((Number(node.size) || 0) < (Number(minSize) || 0)) return false;
    if (typeFilter && typeFilter !== "all") {
      return typeFilter.split("|").includes(extensionOf(node.name));
    }
    return true;
  }
  function hasMatchingDescendant(loader, i, filter) {
    const stack = [...loader.getChildrenIndices(i)];
    let visited = 0;
    while (stack.length) {
      const k = stack.pop();
      if (++visited > DESCENDANT_SEARCH_LIMIT) return true;
      const node = loader.getNode(k);
      if (!node) continue;
      if (String(node.name ?? "").toLowerCase().includes(filter)) return true;
      for (const c of loader.getChildrenIndices(k)) stack.push(c);
    }
    return false;
  }
  var sleepMs = (ms) => new Promise((r) => setTimeout(r, ms));
  async function childrenOf(loader, i, generation) {
    const known = loader.getChildrenIndices(i);
    if (loader.completeChildren.has(i)) return known;
    let rows;
    try {
      rows = await loader.fetchChildrenBackend(i);
    } catch {
      return loader.allNodes === generation ? known : null;
    }
    if (loader.allNodes !== generation) return null;
    const stored = [];
    for (const r of rows) {
      const k = loader.storeNode(r, r && r.arena_index);
      if (k !== null) stored.push(k);
    }
    loader.setChildrenIndices(i, stored, true);
    return stored;
  }
  async function buildRows(loader, opts) {
    const { expanded, sortBy, sortDesc, nameFilter = "", minSize = 0, typeFilter = "all" } = opts;
    const wait = opts.sleep || sleepMs;
    const generation = loader.allNodes;
    const out = { rows: [], maxSize: 0, maxFileCount: 0, maxDirCount: 0 };
    if (loader.totalNodes === 0) return out;
    for (let n = 0; n < ROOT_WAIT_TRIES && !loader.getNode(0); n++) {
      await wait(ROOT_WAIT_MS);
      if (loader.allNodes !== generation) return null;
    }
    const stack = [[0, 0]];
    while (stack.length && out.rows.length < MAX_ROWS) {
      const [i, d] = stack.pop();
      const node = loader.getNode(i);
      if (!node) continue;
      if (nameFilter && d > 0 && !String(node.name ?? "").toLowerCase().includes(nameFilter) && !hasMatchingDescendant(loader, i, nameFilter)) continue;
      if (!passesFileFilters(node, minSize, typeFilter)) continue;
      out.rows.push(i);
      out.maxSize = Math.max(out.maxSize, Number(node.size) || 0);
      out.maxFileCount = Math.max(out.maxFileCount, Number(node.file_count) || 0);
      out.maxDirCount = Math.max(out.maxDirCount, Number(node.dir_count) || 0);
      if (!isDir(node) || !expanded.has(i)) continue;
      const kids = await childrenOf(loader, i, generation);
      if (kids === null || loader.allNodes !== generation) return null;
      const sorted = sortChildren(loader, kids.filter((k) => loader.getNode(k)), sortBy, sortDesc);
      for (let k = sorted.length - 1; k >= 0; k--) stack.push([sorted[k], d + 1]);
    }
    return out;
  }
  function formatDate(mtime, lang = "en") {
    if (!(Number(mtime) > 0)) return "—";
    const d = new Date(Number(mtime) * 1e3);
    if (lang && lang !== "en") {
      try {
        return d.toLocaleDateString(lang === "zh-tw" ? "zh-TW" : lang, { day: "numeric", month: "short", year: "numeric" });
      } catch {
      }
    }
    return d.getDate() + " " + MONTHS[d.getMonth()] + " " + d.getFullYear();
  }
  function barColour(pct) {
    if (pct > 70) return "linear-gradient(90deg, var(--accent-red), var(--accent-red))";
    if (pct > 40) return "linear-gradient(90deg, var(--accent-orange), #bb8009)";
    if (pct > 10) return "linear-gradient(90deg, #3fb950, var(--accent-green))";
    return "var(--accent-green)";
  }
  var EXT_EMOJI = [
    ["jpg jpeg png gif bmp webp svg ico heic avif", "🖼️"],
    ["mp4 mov avi mkv wmv flv webm m4v", "🎬"],
    ["mp3 wav flac ogg aac m4a wma", "🎵"],
    ["zip tar gz bz2 7z rar dmg iso", "🗜️"],
    ["pdf", "📕"],
    ["doc docx xls xlsx ppt pptx pages numbers key", "📄"],
    ["exe msi dll app dmg pkg", "⚙️"],
    ["deb rpm apk", "📦"],
    ["txt md rtf csv log json xml yml yaml toml", "📝"],
    ["js ts py rs cpp c h hpp java go rb php swift kt", "💻"],
    ["html css scss less", "🌐"],
    ["ttf otf woff woff2", "🔤"]
  ].map(([list, emoji]) => [new Set(list.split(" ")), emoji]);
  function emojiForName(name) {
    const ext = extensionOf(name);
    for (const [set, emoji] of EXT_EMOJI) if (set.has(ext)) return emoji;
    return "📄";
  }
  function csvField(text5) {
    const s = String(text5);
    return /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
  }
  function selectionCsv(entries) {
    let out = "Path,Size,File Count,Dir Count,Type\n";
    for (const { path, node } of entries) {
      if (!node || !path) continue;
      const type = node.node_type === 1 ? "File" : "Directory";
      out += [csvField(path), node.size || 0, node.file_count || 0, node.dir_count || 0, type].join(",") + "\n";
    }
    return out;
  }
  function pathSegmentsBelow(rootPath, path) {
    const norm = (p) => String(p).replace(/\\/g, "/");
    const root = norm(trimTrailingSeparators(rootPath));
    const target = norm(path);
    if (!target.startsWith(root)) return null;
    const rest = target.slice(root.length);
    if (rest !== "" && root !== "" && !rest.startsWith("/")) return null;
    return rest.split("/").filter(Boolean);
  }

  // frontend/js/tree-view-menu.js
  var MARGIN = 8;
  var ASSUMED_SIZE = 220;
  function menuPosition(x, y, width, height, viewW, viewH) {
    const w = width || ASSUMED_SIZE;
    const h = height || ASSUMED_SIZE;
    const left = Math.max(0, Math.min(x, viewW - w - MARGIN));
    const top = Math.max(0, Math.min(y, viewH - h - MARGIN));
    return { left, top };
  }
  function placeMenu(menu, x, y) {
    const rect = menu.getBoundingClientRect();
    const { left, top } = menuPosition(x, y, rect.width, rect.height, window.innerWidth, window.innerHeight);
    menu.style.left = left + "px";
    menu.style.top = top + "px";
  }

  // frontend/js/tree-view-actions.js
  var MENU_ITEMS = [
    ["explorer", "📂 ", "action.explorer"],
    ["terminal", "💻 ", "action.terminal"],
    ["scan-here", "🔍 ", "action.scan_here"],
    null,
    ["properties", "⚙️ ", "action.properties"],
    ["copy", "📋 ", "action.copy_path"],
    ["copy-size", "💰 ", "action.copy_size"],
    ["delete", "🗑️ ", "action.move_to_trash"]
  ];
  function failed(text5) {
    const msg = tr("toast.failed", { err: text5 }, "Failed: {err}");
    if (typeof window.alertDialog === "function") window.alertDialog(msg);
    else console.error("[Vantorel]", msg);
  }
  function quietly(cmd, path) {
    invoke(cmd, { path }).catch((e) => console.error("[Vantorel] " + cmd + " failed:", e));
  }
  var writeClipboard = copyText;
  var TreeActions = class {
    constructor(tree) {
      this.tree = tree;
      this.menu = null;
      this.menuIndex = null;
      this.batchBar = null;
      document.addEventListener("click", (e) => {
        if (this.menu && !this.menu.contains(e.target)) this.hideMenu();
      });
      document.addEventListener("keydown", (e) => {
        if (e.key === "Escape") this.hideMenu();
      });
    }
    get loader() {
      return this.tree.loader;
    }
    _buildMenu() {
      if (this.menu) return this.menu;
      const menu = el("div", "tree-context-menu");
      menu.id = "tree-context-menu";
      menu.setAttribute("role", "menu");
      menu.style.display = "none";
      for (const item of MENU_ITEMS) {
        if (!item) {
          menu.appendChild(el("div", "tctx-sep"));
          continue;
        }
        const [action, glyph, key] = item;
        const btn = el("div", action === "delete" ? "tctx-item tctx-del" : "tctx-item");
        btn.setAttribute("role", "menuitem");
        btn.setAttribute("data-action", action);
        btn.dataset.glyph = glyph;
        btn.dataset.key = key;
        btn.addEventListener("click", (e) => {
          e.stopPropagation();
          const i = this.menuIndex;
          this.hideMenu();
          if (i !== null) this.run(action, i);
        });
        menu.appendChild(btn);
      }
      document.body.appendChild(menu);
      this.menu = menu;
      return menu;
    }
    openMenu(i, x, y) {
      const menu = this._buildMenu();
      for (const btn of menu.querySelectorAll(".tctx-item")) {
        btn.textContent = btn.dataset.glyph + tr(btn.dataset.key);
      }
      this.menuIndex = i;
      menu.style.display = "block";
      placeMenu(menu, x, y);
    }
    hideMenu() {
      if (this.menu) this.menu.style.display = "none";
      this.menuIndex = null;
    }
    async run(action, i) {
      const node = this.loader.getNode(i);
      if (!node) return;
      const path = this.tree.pathOf(i);
      if (action === "copy-size") {
        const text5 = fmtSize(node.size);
        await writeClipboard(text5).catch(() => {
        });
        return setStatus(() => tr("status.copied", { path: text5 }));
      }
      if (action === "delete") return this.moveToTrash(i);
      if (!path) return;
      if (action === "explorer" || action === "properties") quietly(action === "explorer" ? "open_explorer" : "open_properties", path);
      else if (action === "terminal") quietly("open_terminal", isDir(node) ? path : parentPath(path));
      else if (action === "copy") {
        await writeClipboard(path).catch(() => {
        });
        setStatus(() => tr("status.copied", { path }));
      } else if (action === "scan-here") {
        const box = document.getElementById("scan-path");
        const btn = document.getElementById("btn-scan");
        if (box) box.value = path;
        if (btn) btn.click();
      }
    }
    async moveToTrash(i) {
      const node = this.loader.getNode(i);
      const path = node ? this.tree.pathOf(i) : "";
      if (!node || !path) return;
      let reply;
      try {
        reply = await window.app.deletePath(path);
      } catch (e) {
        return failed(e && e.message ? e.message : String(e));
      }
      if (reply && reply.success === false) return failed(reply.error || "unknown error");
      try {
        this.loader.removeSubtree(i);
        this._forget(i);
        await this.tree.rebuild();
        setStatus(() => tr("status.moved_to_trash", { name: node.name || "?" }));
        this.offerUndo([path]);
      } catch (e) {
        failed(e && e.message ? e.message : String(e));
      }
    }
    _forget(i) {
      this.tree.expanded.delete(i);
      for (const k of [...this.tree.expanded]) if (!this.loader.getNode(k)) this.tree.expanded.delete(k);
      this.tree.selectedIndices.delete(i);
      if (this.tree.selectedIndex === i) this.tree.selectedIndex = null;
      this.tree.pathCache.clear();
    }
    async removePaths(paths) {
      const norm = (p) => trimTrailingSeparators(p).toLowerCase();
      const wanted = new Set(paths.map(norm));
      const names = new Set(paths.map((p) => baseName(trimTrailingSeparators(p)).toLowerCase()));
      const matches = [];
      this.loader.allNodes.forEach((node, i) => {
        if (node && names.has(String(node.name ?? "").toLowerCase()) && wanted.has(norm(this.tree.pathOf(i)))) matches.push(i);
      });
      for (const i of matches) {
        this.loader.removeSubtree(i);
        this._forget(i);
      }
      if (matches.length) {
        this.tree.pathCache.clear();
        await this.tree.rebuild();
      }
      return matches.length;
    }
    async offerUndo(paths) {
      let items;
      try {
        items = await invoke("list_trash", {});
      } catch (e) {
        return console.error("[Vantorel] list_trash failed:", e);
      }
      if (!Array.isArray(items)) return;
      const moved = new Set(paths.map((p) => String(p).toLowerCase()));
      const found = items.filter((it) => it && moved.has(String(it.original_path ?? "").toLowerCase()));
      if (!found.length || typeof window.showToast !== "function") return;
      window.showToast(tr("toast.undo_trash"), "info", {
        label: tr("action.undo"),
        onClick: async () => {
          let count = 0;
          for (const it of found) {
            try {
              const r = await invoke("restore_trash", { trashPath: it.path, originalPath: it.original_path });
              if (!(r && r.success === false)) count++;
            } catch {
            }
          }
          if (count > 0) window.showToast(tr("toast.restored_items", { count }), "success");
        }
      });
    }
    updateBatchBar() {
      const picked = [...this.tree.selectedIndices];
      if (picked.length < 2) return this.hideBatchBar();
      if (!this.batchBar) this.batchBar = this._buildBatchBar();
      this.batchBar.querySelector(".batch-count").textContent = tr("tree.batch_selected", { n: picked.length }, "{n} selected");
    }
    hideBatchBar() {
      if (this.batchBar) this.batchBar.remove();
      this.batchBar = null;
    }
    _buildBatchBar() {
      const bar = el("div", "tree-batch-bar");
      bar.id = "tree-batch-bar";
      bar.appendChild(el("span", "batch-count"));
      const add = (glyph, key, english, fn) => {
        const b = el("button", "batch-btn", glyph);
        const label2 = el("span", null, tr(key, null, english));
        label2.setAttribute("data-i18n", key);
        b.appendChild(label2);
        b.type = "button";
        b.addEventListener("click", fn);
        bar.appendChild(b);
      };
      add("📋 ", "tree.copy_paths", "Copy paths", () => this._copyPaths());
      add("📄 ", "tree.export_csv", "Export CSV", () => this._exportCsv());
      add("🗑 ", "action.move_selected_to_trash", "Move selected to Trash", () => this._trashSelected());
      document.body.appendChild(bar);
      return bar;
    }
    _selectedPaths() {
      return [...this.tree.selectedIndices].map((i) => this.tree.pathOf(i)).filter(Boolean);
    }
    async _copyPaths() {
      const paths = this._selectedPaths();
      try {
        await writeClipboard(paths.join("\n"));
        if (typeof window.showToast === "function") window.showToast(tr("tree.copied_paths", { n: paths.length }, "Copied {n} paths"), "success");
      } catch (e) {
        if (typeof window.alertDialog === "function") window.alertDialog(tr("tree.copy_failed", { error: e && e.message ? e.message : e }, "Could not copy: {error}"));
      }
    }
    _exportCsv() {
      const entries = [...this.tree.selectedIndices].map((i) => ({ path: this.tree.pathOf(i), node: this.loader.getNode(i) }));
      const blob = new Blob([selectionCsv(entries)], { type: "text/csv" });
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = "vantorel-selection-" + Date.now() + ".csv";
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 0);
    }
    async _trashSelected() {
      const picked = [...this.tree.selectedIndices].map((i) => ({ i, path: this.tree.pathOf(i) })).filter((p) => p.path);
      let moved = 0;
      for (const { i, path } of picked) {
        let reply;
        try {
          reply = await window.app.deletePath(path);
        } catch {
          continue;
        }
        if (reply && reply.success === false) continue;
        moved++;
        this.loader.removeSubtree(i);
        this._forget(i);
      }
      this.tree.selectedIndices.clear();
      this.tree.selectedIndex = null;
      this.hideBatchBar();
      await this.tree.rebuild();
      setStatus(() => tr("status.moved_to_trash", { name: tr("tree.moved_items", { n: moved }, "{n} item(s)") }));
      this.offerUndo(picked.map((p) => p.path));
    }
    // Reveals a path below the scanned root: opens each folder on the way,
    // asking the back end for child lists the page does not hold yet.
    async reveal(path) {
      if (!path) return console.log("[Vantorel] Jump: no loader data yet");
      const root = this.tree.rootPath();
      if (!root) return console.log("[Vantorel] Jump: no scan path");
      const segments = pathSegmentsBelow(root, path);
      if (segments === null) return console.log("[Vantorel] Jump: path mismatch");
      if (segments.length === 0) return;
      const loader = this.loader;
      const gen = loader.allNodes;
      let cur = 0;
      for (const seg of segments) {
        this.tree.expanded.add(cur);
        let next = loader.getChildrenIndices(cur).find((k) => loader.getNode(k) && loader.getNode(k).name === seg);
        if (next === void 0) {
          let rows;
          try {
            rows = await loader.fetchChildrenBackend(cur);
          } catch {
            break;
          }
          if (loader.allNodes !== gen) return;
          const stored = rows.map((r) => loader.storeNode(r, r.arena_index)).filter((k) => k !== null);
          loader.setChildrenIndices(cur, stored);
          next = stored.find((k) => loader.getNode(k).name === seg);
        }
        if (next === void 0) return console.log("[Vantorel] Jump: could not find path in tree:", path);
        cur = next;
      }
      await this.tree.rebuild();
      this.tree.select(cur);
      setStatus(() => tr("status.jumped", { path }));
    }
  };

  // frontend/js/stats-panel.js
  var TOP_DIRS_SHOWN = 5;
  var AGE_KEYS = { lt_1m: "insights.age_lt_1m", "1m_6m": "insights.age_1m_6m", "6m_12m": "insights.age_6m_12m", gt_1y: "insights.age_gt_1y" };
  function formatDuration(ms) {
    const t2 = Number(ms) || 0;
    if (t2 < 1e3) return t2 + " ms";
    if (t2 < 6e4) return (t2 / 1e3).toFixed(2) + " s";
    const minutes = Math.floor(t2 / 6e4);
    return minutes + "m " + ((t2 - minutes * 6e4) / 1e3).toFixed(1) + "s";
  }
  function formatCount(n) {
    const v = Number(n) || 0;
    try {
      const lang = typeof document !== "undefined" && document.documentElement.lang || "en-US";
      return new Intl.NumberFormat(lang).format(v);
    } catch {
      return String(v);
    }
  }
  function ageBarWidth(pct) {
    return Math.max(2, Math.min(100, Number(pct) || 0));
  }
  var $ = (id) => document.getElementById(id);
  var StatsPanel = class {
    constructor() {
      this.content = $("stats-content");
      this._last = null;
      window.addEventListener("locale-changed", () => {
        if (this._last) this.render(this._last);
      });
    }
    _values() {
      const ids = ["stat-files", "stat-dirs", "stat-size", "stat-time"];
      return ids.map((id) => $(id));
    }
    _insightsBlock() {
      let wrap2 = $("insights-wrap");
      if (!wrap2 && this.content) {
        wrap2 = el("div", "insights-wrap");
        wrap2.id = "insights-wrap";
        this.content.appendChild(wrap2);
      }
      return wrap2;
    }
    updateLive(files, dirs, elapsedSecs) {
      const [f, d, , t2] = this._values();
      if (f) f.textContent = formatCount(files || 0);
      if (d) d.textContent = formatCount(dirs || 0);
      if (t2 && elapsedSecs !== void 0 && elapsedSecs !== null) t2.textContent = formatDuration(elapsedSecs * 1e3);
    }
    clear() {
      this._last = null;
      for (const v of this._values()) if (v) v.textContent = "—";
      const wrap2 = $("insights-wrap");
      if (wrap2) wrap2.replaceChildren();
    }
    render(stats) {
      this._last = stats || null;
      if (!stats) return this.clear();
      const [f, d, s, t2] = this._values();
      if (f) f.textContent = formatCount(stats.total_files);
      if (d) d.textContent = formatCount(stats.total_dirs);
      if (s) s.textContent = fmtSize(stats.total_size);
      if (t2) t2.textContent = formatDuration(stats.scan_time_ms);
      const wrap2 = this._insightsBlock();
      if (!wrap2) return;
      wrap2.replaceChildren();
      if (stats.insights) this._renderInsights(wrap2, stats.insights);
    }
    _renderInsights(wrap2, ins) {
      const dirs = Array.isArray(ins.top_dirs) ? ins.top_dirs : [];
      if (dirs.length) {
        wrap2.appendChild(el("div", "insights-heading", tr("insights.top_dirs")));
        for (const row of dirs.slice(0, TOP_DIRS_SHOWN)) {
          const btn = el("button", "insight-dir");
          btn.type = "button";
          btn.setAttribute("data-path", String(row.path ?? ""));
          btn.append(
            el("span", "insight-swatch"),
            el("span", "insight-name", row.name ?? ""),
            el("span", "insight-pct", formatCount(row.pct) + "%"),
            el("span", "insight-size", row.size_human || fmtSize(row.size))
          );
          btn.addEventListener("click", () => {
            window.dispatchEvent(new CustomEvent("diagram-jump-to-path", { detail: { path: row.path } }));
          });
          wrap2.appendChild(btn);
        }
      }
      const old = ins.old_files;
      if (old && Number(old.count) > 0) {
        wrap2.appendChild(el("div", "insight-old", "🗄️ " + tr("insights.old_files", { count: formatCount(old.count), size: fmtSize(old.size) })));
      }
      const ages = Array.isArray(ins.ages) ? ins.ages : [];
      if (ages.length) {
        wrap2.appendChild(el("div", "insights-heading", tr("insights.age_title")));
        for (const row of ages) {
          if (!(Number(row.size) > 0)) continue;
          const entry = el("div", "insight-age");
          const line = el("div", "insight-age-line");
          line.append(
            el("span", "insight-age-label", tr(AGE_KEYS[row.key] || "insights.age_unknown")),
            el("span", "insight-age-value", fmtSize(row.size) + " · " + tr("insights.age_files", { count: formatCount(row.count) }, "{count} files"))
          );
          const track = el("div", "insight-age-track");
          const fill = el("div", "insight-age-fill");
          fill.style.width = ageBarWidth(row.pct) + "%";
          track.appendChild(fill);
          entry.append(line, track);
          wrap2.appendChild(entry);
        }
      }
    }
  };
  function renderSelectionCard(index, tree) {
    const node = index === null || index === void 0 ? null : tree.loader.getNode(index);
    const set = (id, text5) => {
      const e = $(id);
      if (e) e.textContent = text5;
    };
    const buttons = [...document.querySelectorAll(".sel-action")];
    if (!node) {
      for (const id of ["sel-name", "sel-size", "sel-files", "sel-type"]) set(id, "");
      for (const b of buttons) {
        b.disabled = true;
        b.onclick = null;
      }
      return;
    }
    set("sel-name", node.name ? String(node.name) : tr("tree.root"));
    set("sel-size", fmtSize(node.size));
    set("sel-files", (Number(node.file_count) || 0).toLocaleString());
    set("sel-type", isDir(node) ? tr("sel.type_directory", null, "Directory") : tr("sel.type_file", null, "File"));
    for (const b of buttons) {
      b.disabled = false;
      const action = b.getAttribute("data-action");
      b.onclick = () => {
        if (action === "trash" || action === "delete") tree.actions.moveToTrash(index);
        else tree.actions.run(action, index);
      };
    }
  }
  publish("StatsPanel", StatsPanel);

  // frontend/js/tree-view.js
  var ROW_HEIGHT = 26;
  var OVERSCAN = 15;
  var INDENT_PX = 18;
  var NAME_FILTER_DELAY_MS = 200;
  var CHUNKS_AROUND_FOLDER = 3;
  var PAGE_STEP = 10;
  var MODAL_SELECTOR = '[role="dialog"], [aria-modal="true"], .overlay-base, .vt-overlay, .scan-errors-modal';
  var $2 = (id) => document.getElementById(id);
  var TreeView = class {
    constructor(_viewportId, loader) {
      this.loader = loader;
      this.visibleNodes = [];
      this.expanded = /* @__PURE__ */ new Set();
      this.selectedIndex = null;
      this.selectedIndices = /* @__PURE__ */ new Set();
      this.scanStatus = null;
      this.onSelect = null;
      this.maxSize = 0;
      this.maxFileCount = 0;
      this.maxDirCount = 0;
      this.sortBy = "size";
      this.sortDesc = true;
      this.nameFilter = "";
      this.typeFilter = "all";
      this.pathCache = /* @__PURE__ */ new Map();
      this._buildSeq = 0;
      this.scrollEl = $2("tree-scroll");
      if (this.scrollEl) {
        this.vs = new VirtualScroll(this.scrollEl, {
          estimatedRowHeight: ROW_HEIGHT,
          overscan: OVERSCAN,
          renderCell: (p, rowEl) => this._renderRow(p, rowEl)
        });
        this._wireRows();
      }
      this.actions = new TreeActions(this);
      this._wireHeader();
      this._wireFilters();
      document.addEventListener("keydown", (e) => this._onKey(e));
      window.addEventListener("diagram-jump-to-path", (e) => this.actions.reveal(e.detail && e.detail.path));
      window.addEventListener("locale-changed", () => {
        if (this.vs) this.vs.refresh();
        const badge = $2("node-count");
        if (badge) badge.textContent = tr("tree.shown", { n: localNumber(this.visibleNodes.length) });
        if (this.selectedIndex !== null) renderSelectionCard(this.selectedIndex, this);
        this._renderBreadcrumb();
        this.actions.updateBatchBar();
      });
      this._loadSort();
    }
    // The root remembered for the scan; every path is built from it.
    rootPath() {
      return this.loader.rootPath || "";
    }
    pathOf(i) {
      if (this.pathCache.has(i)) return this.pathCache.get(i);
      const p = nodePath(this.loader, i, this.rootPath());
      this.pathCache.set(i, p);
      return p;
    }
    async _loadSort() {
      try {
        const settings = await invoke("load_settings", {});
        const stored = settings && settings.tree;
        if (stored && typeof stored === "object") {
          if (typeof stored.sort_by === "string" && stored.sort_by) this.sortBy = stored.sort_by;
          if (typeof stored.sort_desc === "boolean") this.sortDesc = stored.sort_desc;
        }
      } catch (e) {
        console.warn("[Vantorel] tree: settings read failed", e);
      }
      this._markSortHeader();
      this.rebuild();
    }
    async rebuild() {
      const token = ++this._buildSeq;
      const gen = this.loader.allNodes;
      const keepScroll = this.scrollEl ? this.scrollEl.scrollTop : 0;
      const opts = {
        expanded: this.expanded,
        sortBy: this.sortBy,
        sortDesc: this.sortDesc,
        nameFilter: this.nameFilter,
        minSize: window.__minSizeBytes || 0,
        typeFilter: this.typeFilter
      };
      const stale = () => token !== this._buildSeq || this.loader.allNodes !== gen;
      let res = await buildRows(this.loader, opts).catch((e) => {
        console.error("[Vantorel] tree build failed", e);
        return null;
      });
      if (stale() || !res) return;
      const loader = this.loader;
      if (res.rows.length === 0 && !loader.getNode(0) && loader.totalChunks > 0 && !loader.loadedChunks.has(0)) {
        await loader.loadChunk(0).catch((e) => console.error("[Vantorel] tree: chunk 0 failed", e));
        if (stale()) return;
        res = await buildRows(loader, opts).catch(() => null);
        if (stale() || !res) return;
      }
      this._apply(res, keepScroll);
    }
    _apply(res, keepScroll) {
      this.visibleNodes = res.rows;
      this.maxSize = res.maxSize;
      this.maxFileCount = res.maxFileCount;
      this.maxDirCount = res.maxDirCount;
      this.pathCache.clear();
      const n = res.rows.length;
      if (this.vs) {
        this.vs.setTotalItems(n, n * ROW_HEIGHT);
        if (keepScroll > 0) {
          this.scrollEl.scrollTop = keepScroll;
          this.vs.refresh();
        }
      }
      const badge = $2("node-count");
      if (badge) badge.textContent = tr("tree.shown", { n: localNumber(n) });
      this._writeStatus();
    }
    // The status is written as a function of what holds now, so a language
    // change re-makes the same message in the new language.
    _writeStatus() {
      if (this.scanStatus && this.scanStatus.scanId !== this.loader.scanId) this.scanStatus = null;
      const n = this.visibleNodes.length;
      const scanStatus = this.scanStatus;
      if (scanStatus) return setStatus(typeof scanStatus.render === "function" ? scanStatus.render : scanStatus.message);
      if (n === 0 && this.loader.loadedChunks.size < this.loader.totalChunks) {
        return setStatus(() => tr("tree.loading", null, "Loading tree..."));
      }
      setStatus(() => tr("tree.visible", { n: localNumber(n), s: pluralS(n) }));
    }
    clear() {
      this._buildSeq++;
      this.visibleNodes = [];
      this.expanded.clear();
      this.selectedIndex = null;
      this.selectedIndices.clear();
      this.maxSize = this.maxFileCount = this.maxDirCount = 0;
      this.scanStatus = null;
      this.pathCache.clear();
      this.actions.hideBatchBar();
      this.actions.hideMenu();
      this._renderBreadcrumb();
      renderSelectionCard(null, this);
      if (this.vs) this.vs.setTotalItems(0);
      const badge = $2("node-count");
      if (badge) badge.textContent = tr("tree.shown", { n: "0" });
    }
    select(i) {
      this.selectedIndex = i;
      this.selectedIndices = /* @__PURE__ */ new Set([i]);
      this.actions.updateBatchBar();
      const pos = this.visibleNodes.indexOf(i);
      if (pos >= 0 && this.vs) {
        this.vs.scrollToIndex(pos);
        this.vs.refresh();
      }
      this._afterSelection();
    }
    _afterSelection() {
      renderSelectionCard(this.selectedIndex, this);
      this._renderBreadcrumb();
      if (typeof this.onSelect === "function") this.onSelect(this.selectedIndex);
    }
    _toggleMulti(i) {
      if (this.selectedIndices.has(i)) this.selectedIndices.delete(i);
      else this.selectedIndices.add(i);
      this.selectedIndex = i;
      this.actions.updateBatchBar();
      if (this.vs) this.vs.refresh();
      this._afterSelection();
    }
    async toggleExpand(i) {
      const node = this.loader.getNode(i);
      if (!isDir(node)) return;
      if (this.expanded.has(i)) {
        this.expanded.delete(i);
      } else {
        this.expanded.add(i);
        const first = Math.floor((i + 1) / 1e4);
        await this.loader.ensureChunks(first, first + CHUNKS_AROUND_FOLDER);
      }
      await this.rebuild();
    }
    removePaths(paths) {
      return this.actions.removePaths(paths);
    }
    _wireRows() {
      const rowOf = (e) => {
        const rowEl = e.target.closest && e.target.closest(".tree-row");
        if (!rowEl || !this.scrollEl.contains(rowEl)) return null;
        const i = Number(rowEl.getAttribute("data-index"));
        return Number.isInteger(i) ? i : null;
      };
      this.scrollEl.addEventListener("click", (e) => {
        const i = rowOf(e);
        if (i === null) return;
        if (e.target.closest(".toggle")) this.toggleExpand(i);
        else if (e.shiftKey) this._toggleMulti(i);
        else this.select(i);
      });
      this.scrollEl.addEventListener("dblclick", (e) => {
        const i = rowOf(e);
        if (i === null || e.target.closest(".toggle")) return;
        if (isDir(this.loader.getNode(i))) this.toggleExpand(i);
        else this.actions.run("explorer", i);
      });
      this.scrollEl.addEventListener("contextmenu", (e) => {
        const i = rowOf(e);
        if (i === null) return;
        e.preventDefault();
        this.select(i);
        this.actions.openMenu(i, e.clientX, e.clientY);
      });
    }
    _renderRow(p, rowEl) {
      const i = this.visibleNodes[p];
      const node = this.loader.getNode(i);
      if (!node) {
        rowEl.replaceChildren();
        rowEl._cells = null;
        return;
      }
      const dir = isDir(node);
      const selected = i === this.selectedIndex || this.selectedIndices.has(i);
      rowEl.className = selected ? "tree-row selected" : "tree-row";
      rowEl.setAttribute("data-index", String(i));
      rowEl.title = this.pathOf(i);
      const pct = this.maxSize > 0 ? (Number(node.size) || 0) / this.maxSize * 100 : 0;
      const c = rowEl._cells || rowCells(rowEl);
      c.indent.style.width = nodeDepth(this.loader, node) * INDENT_PX + "px";
      c.toggle.textContent = dir ? this.expanded.has(i) ? "▼" : "▶" : "";
      c.icon.textContent = dir ? "📁" : emojiForName(node.name);
      c.fill.style.width = Math.max(1, pct) + "%";
      c.fill.style.background = barColour(pct);
      c.name.textContent = node.name ? String(node.name) : tr("tree.root");
      c.pct.textContent = pct.toFixed(1) + "%";
      c.size.textContent = fmtSize(node.size);
      c.files.textContent = dir ? localNumber(node.file_count) : "—";
      c.dirs.textContent = dir ? localNumber(node.dir_count) : "—";
      c.date.textContent = formatDate(node.mtime);
      this._askIcon(c.icon, dir ? "__folder__" : node.name, dir, rowEl, i);
    }
    _askIcon(iconEl, name, dir, rowEl, i) {
      const cache = window.__ICON_CACHE__;
      if (!cache) return;
      cache.getIcon(name, dir).then((icon) => {
        if (rowEl.getAttribute("data-index") !== String(i) || !iconEl.isConnected) return;
        showIcon(iconEl, icon);
      });
    }
    _renderBreadcrumb() {
      const bc = $2("tree-breadcrumb");
      if (!bc) return;
      bc.replaceChildren();
      const i = this.selectedIndex;
      const node = i === null ? null : this.loader.getNode(i);
      if (!node) {
        bc.style.display = "none";
        return;
      }
      const chain = [];
      for (let k = i, steps = 0; steps < 1e3 && k !== 4294967295; steps++) {
        const n = this.loader.getNode(k);
        if (!n) break;
        chain.unshift(k);
        k = n.parent;
      }
      chain.forEach((k, pos) => {
        if (pos > 0) bc.appendChild(el("span", "crumb-sep", "/"));
        const last = pos === chain.length - 1;
        const btn = el("button", last ? "crumb-seg last" : "crumb-seg", this.loader.getNode(k).name || tr("tree.root"));
        btn.type = "button";
        btn.setAttribute("data-idx", String(k));
        if (!last) btn.addEventListener("click", () => this.select(k));
        bc.appendChild(btn);
      });
      bc.style.display = "";
    }
    _wireHeader() {
      for (const cell of document.querySelectorAll(".tree-col-sort")) {
        cell.tabIndex = 0;
        const activate = (e) => {
          if (e.target.closest && e.target.closest(".col-resize")) return;
          const next = nextSort(this, cell.getAttribute("data-col"));
          this.sortBy = next.sortBy;
          this.sortDesc = next.sortDesc;
          this._markSortHeader();
          this.rebuild();
          invoke("save_settings", { settings: { tree: { sort_by: this.sortBy, sort_desc: this.sortDesc } } }).catch(() => {
          });
        };
        cell.addEventListener("click", activate);
        cell.addEventListener("keydown", (e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            activate(e);
          }
        });
      }
      this._markSortHeader();
    }
    _markSortHeader() {
      for (const cell of document.querySelectorAll(".tree-col-sort")) {
        const on = cell.getAttribute("data-col") === this.sortBy;
        cell.classList.remove("sort-desc", "sort-asc");
        if (on) cell.classList.add(this.sortDesc ? "sort-desc" : "sort-asc");
        cell.setAttribute("aria-sort", on ? this.sortDesc ? "descending" : "ascending" : "none");
      }
    }
    _wireFilters() {
      const input = $2("tree-filter");
      if (input) {
        const later = debounce(() => this.rebuild(), NAME_FILTER_DELAY_MS);
        input.addEventListener("input", () => {
          this.nameFilter = input.value.trim().toLowerCase();
          later();
        });
      }
      const buttons = [...document.querySelectorAll(".type-filter")];
      const press = (btn, filter) => {
        for (const b of buttons) {
          b.classList.toggle("active", b === btn);
          b.setAttribute("aria-pressed", b === btn ? "true" : "false");
        }
        this.typeFilter = filter;
        this.rebuild();
      };
      for (const btn of buttons) {
        btn.addEventListener("click", async () => {
          const ext = btn.getAttribute("data-ext") || "all";
          if (ext !== "custom") return press(btn, ext);
          const answer = typeof window.promptDialog === "function" ? await window.promptDialog(tr("tree.custom_prompt"), "") : null;
          const parsed = parseCustomTypes(answer);
          if (parsed) press(btn, parsed);
        });
      }
    }
    _onKey(e) {
      if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return;
      const active = document.activeElement;
      if (active && /^(INPUT|TEXTAREA|SELECT)$/.test(active.tagName)) return;
      if (active && active.isContentEditable) return;
      if (active && active.closest && active.closest(MODAL_SELECTOR)) return;
      const list = this.visibleNodes;
      if (list.length === 0) return;
      const cur = this.selectedIndex ?? list[0];
      const pos = Math.max(0, list.indexOf(cur));
      const node = this.loader.getNode(cur);
      const go = (p) => this.select(list[Math.max(0, Math.min(list.length - 1, p))]);
      const handlers = {
        ArrowDown: () => go(pos + 1),
        ArrowUp: () => go(pos - 1),
        ArrowRight: () => {
          if (isDir(node)) this.toggleExpand(cur);
        },
        ArrowLeft: () => {
          if (isDir(node) && this.expanded.has(cur)) this.toggleExpand(cur);
          else if (node && node.parent !== 4294967295 && this.loader.getNode(node.parent)) this.select(node.parent);
        },
        Enter: () => isDir(node) ? this.toggleExpand(cur) : this.actions.run("explorer", cur),
        Delete: () => this.actions.moveToTrash(cur),
        F2: () => this.actions.run("copy", cur),
        Home: () => go(0),
        End: () => go(list.length - 1),
        PageDown: () => go(pos + PAGE_STEP),
        PageUp: () => go(pos - PAGE_STEP)
      };
      const handler = handlers[e.key];
      if (!handler) return;
      e.preventDefault();
      handler();
    }
  };
  publish("TreeView", TreeView);

  // frontend/js/diagram-layout.js
  var MAX_FILES = 50;
  var ZOOM_MIN = 0.05;
  var ZOOM_MAX = 10;
  var PIE_LABEL_MIN_ANGLE = 0.2;
  var PIE_LABELS_MAX = 8;
  var TREEMAP_MIN_PART = 10;
  function prepareFiles(topFiles, fmtSize2) {
    const list = Array.isArray(topFiles) ? topFiles.slice(0, MAX_FILES) : [];
    const files = list.map((f, index) => {
      const size = Number(f && f.size) || 0;
      return {
        path: f && f.path || "?",
        size,
        size_human: f && f.size_human || (fmtSize2 ? fmtSize2(size) : String(size)),
        index
      };
    });
    return files.sort((a, b) => b.size - a.size);
  }
  function shorten(name, n) {
    const s = String(name ?? "");
    if (s.length <= n) return s;
    if (n <= 1) return s.slice(0, 1);
    return s.slice(0, n - 1) + "…";
  }
  function labelName(path) {
    return baseName(path) || String(path ?? "");
  }
  function pieLayout(files, W, H) {
    const legendW = Math.min(120, 0.18 * W);
    const area = W - legendW - 18;
    const cx = 6 + area / 2;
    const cy = H / 2;
    const r = Math.min(area / 2, H / 2) - 4;
    const sum = files.reduce((acc, f) => acc + f.size, 0);
    const total = 1 + sum;
    let angle = -Math.PI / 2;
    const slices = files.map((f) => {
      const start = angle;
      angle += f.size / total * 2 * Math.PI;
      return { start, end: angle };
    });
    return { cx, cy, r, legendX: W - legendW - 6, legendW, total, sum, slices };
  }
  function pieLabels(files, layout, measure) {
    const boxes = [];
    const out = [];
    for (let k = 0; k < files.length && k < PIE_LABELS_MAX; k++) {
      const { start, end } = layout.slices[k];
      if (end - start <= PIE_LABEL_MIN_ANGLE) continue;
      const mid = (start + end) / 2;
      const text5 = shorten(labelName(files[k].path), 16);
      const x = layout.cx + Math.cos(mid) * layout.r * 0.65;
      const y = layout.cy + Math.sin(mid) * layout.r * 0.65;
      const w = measure(text5) + 4;
      const box = { x0: x - w / 2, x1: x + w / 2, y0: y - 5.5, y1: y + 5.5 };
      if (boxes.some((b) => box.x0 < b.x1 && box.x1 > b.x0 && box.y0 < b.y1 && box.y1 > b.y0)) continue;
      boxes.push(box);
      out.push({ index: k, text: text5, x, y });
    }
    return out;
  }
  function bestSplit(items, areas, wide, L, O) {
    const V = items.reduce((acc2, k) => acc2 + areas[k], 0);
    let best = 1;
    let bestScore = Infinity;
    let acc = 0;
    for (let k = 1; k < items.length; k++) {
      acc += areas[items[k - 1]];
      const q = acc / V;
      const r1 = wide ? q * L / O : O / (q * L);
      const r2 = wide ? (1 - q) * L / O : O / ((1 - q) * L);
      const score = Math.max(r1, r2) + 2 * Math.abs(q - 0.5);
      if (score < bestScore) {
        bestScore = score;
        best = k;
      }
    }
    return { k: best, V };
  }
  function treemapLayout(files, W, H) {
    const w = W - 8;
    const h = H - 26;
    if (!files.length || w < 20 || h < 20) return null;
    const A = w * h;
    const T = 1 + files.reduce((acc, f) => acc + f.size, 0);
    const raw = files.map((f) => Math.max(1e-3 * A, f.size / T * A));
    const scale = A / raw.reduce((a, b) => a + b, 0);
    const areas = raw.map((a) => a * scale);
    const rects = [];
    const stack = [{ x: 4, y: 4, w, h, items: files.map((_, k) => k) }];
    while (stack.length) {
      const rect = stack.pop();
      if (rect.items.length === 0) continue;
      if (rect.items.length === 1) {
        rects.push({ index: rect.items[0], x: rect.x, y: rect.y, w: rect.w, h: rect.h });
        continue;
      }
      const wide = rect.w >= rect.h;
      const { k, V } = bestSplit(rect.items, areas, wide, wide ? rect.w : rect.h, wide ? rect.h : rect.w);
      const firstItems = rect.items.slice(0, k);
      const B = firstItems.reduce((acc, i) => acc + areas[i], 0) / V;
      if (wide) {
        const w1 = Math.max(TREEMAP_MIN_PART, B * rect.w);
        stack.push({ x: rect.x, y: rect.y, w: w1, h: rect.h, items: firstItems });
        stack.push({ x: rect.x + w1, y: rect.y, w: Math.max(TREEMAP_MIN_PART, rect.w - w1), h: rect.h, items: rect.items.slice(k) });
      } else {
        const h1 = Math.max(TREEMAP_MIN_PART, B * rect.h);
        stack.push({ x: rect.x, y: rect.y, w: rect.w, h: h1, items: firstItems });
        stack.push({ x: rect.x, y: rect.y + h1, w: rect.w, h: Math.max(TREEMAP_MIN_PART, rect.h - h1), items: rect.items.slice(k) });
      }
    }
    return rects;
  }
  function barLayout(n, W, H) {
    const u = H - 24;
    const b = Math.max(6, Math.min(14, Math.floor(u / n))) * 3;
    const g = Math.max(2, Math.floor(0.25 * b));
    const m = Math.max(1, Math.min(n, Math.floor(u / (b + g))));
    const top = Math.max(4, Math.floor((u - m * (b + g)) / 2));
    return { trackX: 8, trackW: W - 16, barH: b, gap: g, count: m, top };
  }
  function barLength(size, reference, trackW) {
    const pct = reference > 0 ? size / reference * 100 : 0;
    return { pct, length: Math.max(2, Math.round(trackW * pct / 100)) };
  }
  function contentBox(mode, baseW, baseH) {
    if (baseW === 0 && baseH === 0) return mode === "bar" ? { w: 1200, h: 400 } : { w: 0, h: 200 };
    return { w: baseW, h: baseH };
  }
  function fitZoom(viewW, viewH, content, mode, hasFiles) {
    if (!hasFiles) return { zoom: 1, panX: 0, panY: 0 };
    const zoom = Math.min(viewW / (content.w + 20), viewH / (content.h + 20)) * (mode === "bar" ? 1 : 0.92);
    return { zoom, panX: (viewW - content.w * zoom) / 2, panY: (viewH - content.h * zoom) / 2 };
  }
  function clampZoom(z) {
    const v = Number(z);
    if (!Number.isFinite(v)) return 1;
    return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, v));
  }
  function pointInSlice(px2, py, s) {
    const dx = px2 - s.cx;
    const dy = py - s.cy;
    if (Math.hypot(dx, dy) > s.radius) return false;
    const TWO_PI = 2 * Math.PI;
    const norm = (a2) => (a2 % TWO_PI + TWO_PI) % TWO_PI;
    const a = norm(Math.atan2(dy, dx));
    const start = norm(s.startAngle);
    const span = s.endAngle - s.startAngle;
    if (span >= TWO_PI) return true;
    const rel = norm(a - start);
    return rel <= span;
  }
  function pointInRect(px2, py, r) {
    return px2 >= r.x && px2 <= r.x + r.w && py >= r.y && py <= r.y + r.h;
  }
  function parseColour(c) {
    const s = String(c).trim();
    let m = /^#([0-9a-f]{3})$/i.exec(s);
    if (m) return m[1].split("").map((h) => parseInt(h + h, 16));
    m = /^#([0-9a-f]{6})/i.exec(s);
    if (m) return [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16));
    m = /^rgba?\(([^)]+)\)/i.exec(s);
    if (m) return m[1].split(",").slice(0, 3).map((v) => Math.round(parseFloat(v)) || 0);
    return [0, 0, 0];
  }
  var toHex = (rgb) => "#" + rgb.map((v) => Math.max(0, Math.min(255, v)).toString(16).padStart(2, "0")).join("");
  function lighten(c, p) {
    return toHex(parseColour(c).map((v) => Math.min(255, v + Math.round(2.55 * p))));
  }
  function darken(c, p) {
    return toHex(parseColour(c).map((v) => Math.max(0, v - Math.round(2.55 * p))));
  }
  function blend(a, b, f) {
    const x = parseColour(a);
    const y = parseColour(b);
    return toHex(x.map((v, i) => Math.round(v + (y[i] - v) * f)));
  }

  // frontend/js/diagram-draw.js
  var RIPPLE_MS = 240;
  var LEGEND_ROWS = 18;
  var SCHEMES = {
    default: ["#58a6ff", "#3fb950", "#d29922", "#f85149", "#bc8cff", "#79c0ff", "#56d364", "#e3b341", "#ff7b72", "#d2a8ff", "#8b949e", "#484f58", "#f0883e", "#7ee787", "#a5d6ff", "#ffa657", "#ff7b72", "#c9d1d9", "#f778ba", "#db6d28"],
    forest: ["#1a3c2a", "#2d6a4f", "#40916c", "#52b788", "#74c69d", "#95d5b2", "#b7e4c7", "#d8f3dc", "#52796f", "#354f52", "#2d6a4f", "#40916c", "#52b788", "#74c69d", "#95d5b2", "#6b705c", "#7f8c6b", "#a5a58d", "#cb997e", "#936639"],
    desert: ["#f4a460", "#e8b87a", "#d4a373", "#c9955e", "#e9c46a", "#f4d06f", "#f8f0e3", "#faedcd", "#e3b341", "#d29922", "#cc8b3c", "#b5835a", "#a67c52", "#8b5e34", "#6b4226", "#f4a261", "#e76f51", "#db6d28", "#c75b22", "#a84a1c"],
    ice: ["#e0f7fa", "#b2ebf2", "#80deea", "#4dd0e1", "#26c6da", "#00bcd4", "#00acc1", "#0097a7", "#00838f", "#006064", "#e0f7fa", "#b2ebf2", "#80deea", "#4dd0e1", "#26c6da", "#84ffff", "#18ffff", "#00e5ff", "#00b8d4", "#0091ea"],
    fairy: ["#fce4ec", "#f8bbd0", "#f48fb1", "#f06292", "#ec407a", "#e91e63", "#d81b60", "#c2185b", "#ad1457", "#880e4f", "#f3e5f5", "#e1bee7", "#ce93d8", "#ba68c8", "#ab47bc", "#9c27b0", "#8e24aa", "#7b1fa2", "#6a1b9a", "#4a148c"]
  };
  var HIGHLIGHT = { default: "#ffd700", forest: "#f8f9a0", desert: "#ff6b35", ice: "#ffffff", fairy: "#fff0f5" };
  function palette(light) {
    return light ? { bg: "#ffffff", text: "#1f2328", muted: "#656d76", label: "rgba(31,35,56,0.92)", label2: "rgba(31,35,56,0.72)", hoverBar: "#9a6700", firstBar: "#953800" } : { bg: "#0d1117", text: "#e6edf3", muted: "#8b949e", label: "rgba(255,255,255,0.9)", label2: "rgba(255,255,255,0.7)", hoverBar: "#ffd700", firstBar: "#f8c87a" };
  }
  function itemColour(theme, k, light) {
    const c = (SCHEMES[theme] || SCHEMES.fairy)[k % 20];
    return light ? darken(c, 42) : c;
  }
  var blur = (r) => typeof canvasShadowBlur === "function" ? canvasShadowBlur(r) : r;
  function fillFor(d, k) {
    const base = itemColour(d.theme, k, d.light);
    const hl = HIGHLIGHT[d.theme] || HIGHLIGHT.fairy;
    const hovered = k === d.hovered;
    const selected = k === d.selected;
    if (hovered) return { fill: hl, hovered, selected };
    if (selected) return { fill: blend(base, hl, 0.5), hovered, selected };
    return { fill: base, hovered, selected };
  }
  function rippleShare(d) {
    if (!d.mouseInside || !d.rippleTime) return null;
    const t2 = (d.now - d.rippleTime) / RIPPLE_MS;
    return t2 >= 0 && t2 < 1 ? t2 : null;
  }
  function drawPie(ctx, d, W, H) {
    const files = d.files;
    const L = pieLayout(files, W, H);
    const regions = [];
    const col = d.colours;
    files.forEach((f, k) => {
      const { start, end } = L.slices[k];
      const { fill, hovered, selected } = fillFor(d, k);
      const mid = (start + end) / 2;
      const push = (hovered ? 14 * d.scatter : 0) + (selected ? 8 : 0);
      const cx = L.cx + Math.cos(mid) * push;
      const cy = L.cy + Math.sin(mid) * push;
      const radius = hovered && d.mouseInside ? 0.985 * L.r : L.r;
      ctx.save();
      if (hovered || selected) {
        const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, Math.max(1, radius));
        g.addColorStop(0, lighten(fill, hovered ? 20 : 5));
        g.addColorStop(0.7, fill);
        g.addColorStop(1, darken(fill, 10));
        ctx.fillStyle = g;
        ctx.shadowColor = hovered ? "rgba(255,215,0,0.5)" : "rgba(88,166,255,0.25)";
        ctx.shadowBlur = blur(hovered ? 24 : 12);
      } else {
        ctx.fillStyle = fill;
      }
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.arc(cx, cy, Math.max(0, radius), start, end);
      ctx.closePath();
      ctx.fill();
      ctx.shadowBlur = 0;
      if (selected) outline(ctx, "rgba(255,215,0,0.7)", 2.5);
      else if (hovered && d.mouseInside) outline(ctx, "rgba(255,215,0,0.4)", 2);
      ctx.restore();
      regions.push({ index: k, path: f.path, size: f.size, size_human: f.size_human, type: "pie", cx, cy, startAngle: start, endAngle: end, radius });
    });
    if (d.showLabels) {
      ctx.font = "bold 10px sans-serif";
      ctx.fillStyle = col.label;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      for (const lab of pieLabels(files, L, (t3) => ctx.measureText(t3).width)) ctx.fillText(lab.text, lab.x, lab.y);
    }
    const t2 = rippleShare(d);
    if (t2 !== null) {
      ctx.save();
      ctx.globalAlpha = 0.06 * (1 - t2);
      ctx.fillStyle = "#ffffff";
      ctx.beginPath();
      ctx.arc(L.cx, L.cy, 0.3 * L.r * t2, 0, 2 * Math.PI);
      ctx.fill();
      ctx.restore();
    }
    drawLegend(ctx, d, L);
    if (d.showLabels) {
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      ctx.fillStyle = col.muted;
      ctx.font = "12px sans-serif";
      ctx.fillText(tr("diagram.top_n", { n: files.length }, "Top {n}"), L.cx, L.cy - 8);
      ctx.fillStyle = col.text;
      ctx.font = "bold 13px sans-serif";
      ctx.fillText(fmtSize(L.sum), L.cx, L.cy + 10);
    }
    return regions;
  }
  function outline(ctx, colour, width) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.stroke();
  }
  function drawLegend(ctx, d, L) {
    ctx.font = "10px sans-serif";
    ctx.textAlign = "left";
    ctx.textBaseline = "middle";
    let y = 16;
    d.files.slice(0, LEGEND_ROWS).forEach((f, k) => {
      ctx.fillStyle = itemColour(d.theme, k, d.light);
      ctx.fillRect(L.legendX, y - 4, 8, 8);
      ctx.fillStyle = d.colours.text;
      const pct = (f.size / L.total * 100).toFixed(1) + "%";
      ctx.fillText(shorten(labelName(f.path), 18) + " " + pct, L.legendX + 12, y);
      y += 15;
    });
    if (d.files.length > LEGEND_ROWS) {
      ctx.fillStyle = d.colours.muted;
      ctx.fillText(tr("progress.more", { count: d.files.length - LEGEND_ROWS }, "+{count} more"), L.legendX, y);
    }
  }
  function centredMessage(ctx, d, W, H, text5) {
    ctx.fillStyle = d.colours.muted;
    ctx.font = "14px sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(text5, W / 2, H / 2);
  }
  function drawTreemap(ctx, d, W, H) {
    const rects = treemapLayout(d.files, W, H);
    if (!rects) {
      centredMessage(ctx, d, W, H, tr("diagram.no_data", null, "No data"));
      return [];
    }
    const regions = [];
    for (const r of rects) {
      const k = r.index;
      const f = d.files[k];
      const { fill, hovered, selected } = fillFor(d, k);
      let x = r.x + 1;
      let y = r.y + 1;
      const w = Math.max(2, r.w - 2);
      const h = Math.max(2, r.h - 2);
      if (hovered) {
        const dx = W / 2 - (x + w / 2);
        const dy = H / 2 - (y + h / 2);
        const len = Math.hypot(dx, dy) || 1;
        x += dx / len * 8 * d.scatter;
        y += dy / len * 8 * d.scatter;
      }
      ctx.save();
      if (hovered || selected) {
        const g = ctx.createRadialGradient(x, y, 0, x, y, Math.max(1, 0.8 * Math.max(w, h)));
        g.addColorStop(0, lighten(fill, hovered ? 18 : 8));
        g.addColorStop(0.6, fill);
        g.addColorStop(1, darken(fill, 12));
        ctx.fillStyle = g;
        ctx.shadowColor = hovered ? "rgba(255,215,0,0.5)" : "rgba(255,215,0,0.25)";
        ctx.shadowBlur = blur(hovered ? 24 : 12);
      } else {
        ctx.fillStyle = fill;
      }
      ctx.beginPath();
      ctx.rect(x, y, w, h);
      ctx.fill();
      ctx.shadowBlur = 0;
      if (selected) outline(ctx, "rgba(255,215,0,0.7)", 2.5);
      else if (hovered && d.mouseInside) outline(ctx, "rgba(255,215,0,0.4)", 2);
      if (w > 44 && h > 16) tileLabels(ctx, d, f, x, y, w, h);
      ctx.restore();
      regions.push({ index: k, path: f.path, size: f.size, size_human: f.size_human, type: "treemap", x, y, w, h });
    }
    const t2 = rippleShare(d);
    if (t2 !== null) {
      const e = 0.2 * Math.min(W, H) * t2;
      ctx.save();
      ctx.globalAlpha = 0.04 * (1 - t2);
      ctx.fillStyle = "#ffffff";
      ctx.beginPath();
      ctx.ellipse(W / 2, H / 2, 1.2 * e, 0.8 * e, 0, 0, 2 * Math.PI);
      ctx.fill();
      ctx.restore();
    }
    ctx.fillStyle = d.colours.muted;
    ctx.font = "10px sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "bottom";
    ctx.fillText(tr("diagram.caption", { n: d.files.length }, "Top {n} Files by Size"), W / 2, H - 2);
    return regions;
  }
  function tileLabels(ctx, d, f, x, y, w, h) {
    ctx.beginPath();
    ctx.rect(x + 1, y + 1, w - 2, h - 2);
    ctx.clip();
    ctx.textAlign = "left";
    ctx.textBaseline = "top";
    if (d.showLabels) {
      ctx.font = "bold 9px sans-serif";
      ctx.fillStyle = d.colours.label;
      ctx.fillText(shorten(labelName(f.path), Math.max(6, Math.floor((w - 8) / 5.5))), x + 3, y + 3);
    }
    if (w > 70 && h > 28) {
      ctx.font = "8px sans-serif";
      ctx.fillStyle = d.colours.label2;
      ctx.fillText(f.size_human, x + 3, y + 14);
    }
  }
  function drawBars(ctx, d, W, H) {
    const files = d.files.slice(0, 100);
    const B = barLayout(files.length, W, H);
    const ref = files.length ? files[0].size : 0;
    const regions = [];
    for (let i = 0; i < B.count; i++) {
      const f = files[i];
      const top = B.top + i * (B.barH + B.gap);
      const { pct, length } = barLength(f.size, ref, B.trackW);
      const { fill, hovered, selected } = fillFor(d, i);
      ctx.fillStyle = "rgba(128,128,128,0.1)";
      roundRect(ctx, B.trackX, top, B.trackW, B.barH, 2);
      ctx.fill();
      ctx.fillStyle = hovered || selected ? HIGHLIGHT[d.theme] || HIGHLIGHT.fairy : fill;
      roundRect(ctx, B.trackX, top, length, B.barH, 2);
      ctx.fill();
      if (hovered || selected) {
        ctx.save();
        ctx.shadowColor = "rgba(255,215,0,0.3)";
        ctx.shadowBlur = blur(8);
        ctx.fill();
        ctx.restore();
      }
      const size = B.barH > 24 ? 12 : B.barH > 10 ? 9 : 7;
      ctx.font = "bold " + size + "px sans-serif";
      const text5 = shorten(labelName(f.path), 28) + "  " + pct.toFixed(1) + "%";
      const tw = ctx.measureText(text5).width;
      const x = Math.max(12, 8 + Math.min(length + 6, B.trackW - tw - 8));
      ctx.save();
      ctx.fillStyle = hovered ? d.colours.hoverBar : i === 0 ? d.colours.firstBar : d.colours.text;
      ctx.shadowColor = "rgba(0,0,0,0.5)";
      ctx.shadowBlur = blur(2);
      ctx.textAlign = "left";
      ctx.textBaseline = "middle";
      ctx.fillText(text5, x, top + B.barH / 2);
      ctx.restore();
      regions.push({ index: i, path: f.path, size: f.size, size_human: f.size_human, type: "bar", x: 4, y: top, w: B.trackW, h: B.barH });
    }
    return regions;
  }
  function roundRect(ctx, x, y, w, h, r) {
    ctx.beginPath();
    if (typeof ctx.roundRect === "function") ctx.roundRect(x, y, w, h, r);
    else ctx.rect(x, y, w, h);
  }

  // frontend/js/diagram-menu.js
  var MARGIN2 = 8;
  var ENTRANCE_SETTLE_MS = 120;
  var BLOOM_MS = 120;
  var ZOOM_MATCH = 0.01;
  var ITEMS = [
    ["explorer", "📂 ", "action.explorer"],
    ["terminal", "💻 ", "action.terminal"],
    ["tree", "🌲 ", "action.jump_in_tree"],
    null,
    ["properties", "⚙️ ", "action.properties"],
    ["copy", "📋 ", "action.copy_path"],
    null,
    ["delete", "🗑️ ", "action.move_to_trash"]
  ];
  function diagramMenuPosition(x, y, w, h, viewW, viewH) {
    const left = Math.max(0, Math.min(x, viewW - w - MARGIN2));
    let top;
    if (y + h + MARGIN2 <= viewH) top = y;
    else {
      top = y - h - MARGIN2;
      if (top < 0) top = viewH - h - MARGIN2;
    }
    top = Math.max(0, top);
    return { left, top, maxHeight: Math.min(0.7 * viewH, viewH - top - MARGIN2) };
  }
  var DiagramMenu = class {
    constructor(diagram) {
      this.diagram = diagram;
      this.path = null;
      this.el = el("div", "diag-ctx-menu");
      this.el.setAttribute("role", "menu");
      this.el.style.display = "none";
      for (const item of ITEMS) {
        if (!item) {
          this.el.appendChild(el("div", "diag-ctx-sep"));
          continue;
        }
        const [action, glyph, key] = item;
        const b = el("div", action === "delete" ? "diag-ctx-item diag-ctx-del" : "diag-ctx-item");
        b.setAttribute("data-action", action);
        b.setAttribute("role", "menuitem");
        b.dataset.glyph = glyph;
        b.dataset.key = key;
        b.addEventListener("click", (e) => {
          e.stopPropagation();
          const path = this.path;
          this.hide();
          if (path) this.run(action, path);
        });
        this.el.appendChild(b);
      }
      document.body.appendChild(this.el);
      document.addEventListener("click", (e) => {
        if (!this.el.contains(e.target) && e.target !== diagram.canvas) this.hide();
      });
      document.addEventListener("keydown", (e) => {
        if (e.key === "Escape") this.hide();
      });
    }
    open(path, x, y) {
      for (const b of this.el.querySelectorAll(".diag-ctx-item")) b.textContent = b.dataset.glyph + tr(b.dataset.key);
      this.path = path;
      this.el.style.display = "block";
      const r = this.el.getBoundingClientRect();
      const pos = diagramMenuPosition(x, y, r.width, r.height, window.innerWidth, window.innerHeight);
      this.el.style.left = pos.left + "px";
      this.el.style.top = pos.top + "px";
      this.el.style.maxHeight = pos.maxHeight + "px";
    }
    hide() {
      this.el.style.display = "none";
      this.path = null;
    }
    async run(action, path) {
      const quiet = (cmd) => invoke(cmd, { path }).catch(() => {
      });
      if (action === "explorer" || action === "terminal") {
        quiet(action === "explorer" ? "open_explorer" : "open_terminal");
        setStatus(() => tr("status.opened", { path }));
      } else if (action === "tree") {
        window.dispatchEvent(new CustomEvent("diagram-jump-to-path", { detail: { path } }));
      } else if (action === "properties") {
        quiet("open_properties");
      } else if (action === "copy") {
        await copyText(path).catch(() => {
        });
        setStatus(() => tr("status.copied", { path }));
      } else if (action === "delete") {
        let reply;
        try {
          reply = await window.app.deletePath(path);
        } catch {
          return;
        }
        if (reply && reply.success === false) return;
        this.diagram.removePath(path);
        setStatus(() => tr("status.moved_to_trash", { name: path }));
      }
    }
  };
  var DiagramTooltip = class {
    constructor() {
      this.el = el("div", "diagram-tooltip");
      this.el.style.display = "none";
      document.body.appendChild(this.el);
    }
    show(text5, x, y) {
      this.el.textContent = text5;
      this.el.style.left = x + "px";
      this.el.style.top = y + "px";
      this.el.style.display = "block";
    }
    hide() {
      this.el.style.display = "none";
    }
  };
  var EffectLayers = class {
    constructor(container2) {
      this.glow = el("div", "diagram-glow");
      this.sheen = el("div", "diagram-sheen");
      container2.append(this.glow, this.sheen);
      this._blooming = false;
    }
    move(e, container2) {
      const r = container2.getBoundingClientRect();
      const x = e.clientX - r.left;
      const y = e.clientY - r.top;
      this.glow.style.background = `radial-gradient(circle 80px at ${x}px ${y}px, rgba(255,255,255,0.035), transparent 70%)`;
      const px2 = r.width ? x / r.width * 100 : 0;
      const py = r.height ? y / r.height * 100 : 0;
      this.sheen.style.backgroundPosition = `${px2}% ${py}%`;
    }
    show(on) {
      this.glow.style.opacity = on ? "1" : "0";
      this.sheen.style.opacity = on ? "1" : "0";
    }
    entrance(canvas, reduced) {
      if (reduced) {
        canvas.style.transition = "none";
        canvas.style.transform = "scale(1)";
        canvas.style.opacity = "1";
        canvas.style.filter = "none";
        return;
      }
      canvas.style.transition = "none";
      canvas.style.transform = "scale(0.95) rotate(-3deg)";
      canvas.style.opacity = "0";
      canvas.style.filter = "brightness(0.9)";
      void canvas.offsetWidth;
      canvas.style.transition = "transform 0.4s cubic-bezier(0.16, 1, 0.3, 1), opacity 0.4s, filter 0.12s";
      canvas.style.transform = `scale(1) rotate(${(Math.random() * 0.4 - 0.2).toFixed(3)}deg)`;
      canvas.style.opacity = "1";
      canvas.style.filter = "brightness(1)";
      setTimeout(() => {
        canvas.style.transform = "scale(1) rotate(0deg)";
      }, ENTRANCE_SETTLE_MS);
    }
    bloom(canvas, onStart) {
      if (this._blooming) return;
      this._blooming = true;
      canvas.style.transition = "filter 0.12s";
      canvas.style.filter = "brightness(1.05) saturate(1.1)";
      onStart();
      setTimeout(() => {
        canvas.style.filter = "brightness(1) saturate(1)";
        this._blooming = false;
      }, BLOOM_MS);
    }
  };
  function wireDiagramModes(diagram) {
    if (!diagram || !diagram.container) return;
    const app = window.app || {};
    const modeButtons = [...document.querySelectorAll(".diagram-mode")];
    for (const btn of modeButtons) {
      btn.addEventListener("click", () => {
        const mode = btn.getAttribute("data-mode");
        for (const b of modeButtons) b.classList.toggle("active", b === btn);
        invoke("save_settings", { settings: { diagram_mode: mode } }).catch(() => {
        });
        const galaxy = document.getElementById("galaxy-container");
        if (mode === "galaxy") {
          diagram.container.hidden = true;
          if (galaxy) galaxy.hidden = false;
          if (typeof app.openGalaxyView === "function") app.openGalaxyView(diagram);
          return;
        }
        if (typeof app.closeGalaxyView === "function") {
          try {
            app.closeGalaxyView();
          } catch (e) {
            console.error("[Vantorel] galaxy view dispose failed", e);
          }
        }
        if (galaxy) galaxy.hidden = true;
        diagram.container.hidden = false;
        diagram.setMode(mode);
      });
    }
    const labels = document.getElementById("diagram-labels");
    if (labels) {
      labels.addEventListener("click", () => {
        diagram.setLabels(!diagram._showLabels);
        labels.classList.toggle("active", diagram._showLabels);
        if (diagram.data) diagram.setData(diagram.data);
      });
    }
  }
  function wireDiagramZoom(diagram) {
    if (!diagram || !diagram.container) return;
    const zoomButtons = [...document.querySelectorAll(".zoom-btn")];
    for (const btn of zoomButtons) {
      btn.addEventListener("click", () => {
        for (const b of zoomButtons) b.classList.toggle("active", b === btn);
        const v = btn.getAttribute("data-zoom");
        diagram.setZoom(v === "fit" ? "fit" : Number(v));
      });
    }
    diagram.onZoomChanged = (zoom) => {
      const label2 = document.getElementById("zoom-label");
      if (label2) label2.textContent = Math.round(zoom * 100) + "%";
      for (const b of zoomButtons) {
        const v = b.getAttribute("data-zoom");
        if (v === "fit") continue;
        b.classList.toggle("active", Math.abs(Number(v) - zoom) <= ZOOM_MATCH);
      }
    };
  }
  if (typeof window !== "undefined") {
    window.app = window.app || {};
    window.app.wireDiagramModes = wireDiagramModes;
    window.app.wireDiagramZoom = wireDiagramZoom;
  }

  // frontend/js/diagram.js
  var MODES = /* @__PURE__ */ new Set(["pie", "treemap", "bar"]);
  var RESIZE_DELAY_MS = 100;
  var BLOOM_DELAY_MS = 600;
  var DRAG_THRESHOLD = 5;
  var MAX_BITMAP_SIDE = 8192;
  var reducedMotion = () => typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  var nextFrame = (fn) => typeof requestAnimationFrame === "function" ? requestAnimationFrame(fn) : setTimeout(fn, 16);
  var DiagramRenderer = class {
    constructor(containerId) {
      this.container = document.getElementById(containerId);
      if (!this.container) return;
      this.mode = "pie";
      this.data = null;
      this.files = [];
      this.hitRegions = [];
      this._hoveredIndex = -1;
      this._selectedIndex = -1;
      this._showLabels = true;
      this._theme = "fairy";
      this._zoom = 1;
      this._panX = 0;
      this._panY = 0;
      this._userZoom = false;
      this._baseW = 0;
      this._baseH = 0;
      this._cssW = 1;
      this._cssH = 1;
      this._scrollMode = false;
      this._scatterAmt = 0;
      this._rippleTime = 0;
      this._mouseInside = false;
      this._scale = 1;
      this.onZoomChanged = null;
      this._buildCanvas();
      this.tooltip = new DiagramTooltip();
      this.menu = new DiagramMenu(this);
      this.effects = new EffectLayers(this.container);
      this._wireEvents();
      window.addEventListener("resize", debounce(() => this.resize(), RESIZE_DELAY_MS));
      window.addEventListener("locale-changed", () => {
        if (this.canvas) this.canvas.setAttribute("aria-label", tr("diagram.top50"));
        this.draw();
      });
      if (typeof MutationObserver === "function") {
        new MutationObserver(() => this.draw()).observe(document.body, { attributes: true, attributeFilter: ["class"] });
      }
      this.resize();
    }
    _buildCanvas() {
      const c = document.createElement("canvas");
      c.style.cssText = "width:100%;height:100%;display:block;position:relative;z-index:1;opacity:0;";
      c.setAttribute("role", "img");
      c.tabIndex = 0;
      c.setAttribute("aria-label", tr("diagram.top50"));
      this.container.appendChild(c);
      this.canvas = c;
      this.ctx = typeof c.getContext === "function" ? c.getContext("2d") : null;
    }
    setData(stats) {
      if (!this.container) return;
      this.data = stats || null;
      this.files = stats ? prepareFiles(stats.top_files, fmtSize) : [];
      this._hoveredIndex = -1;
      this._selectedIndex = -1;
      this._userZoom = false;
      nextFrame(() => {
        this.resize();
        nextFrame(() => {
          this.resize();
          if (stats) this.effects.entrance(this.canvas, reducedMotion());
        });
      });
      if (stats && !reducedMotion()) {
        setTimeout(() => this.effects.bloom(this.canvas, () => {
          this._rippleTime = Date.now();
          this.draw();
        }), BLOOM_DELAY_MS);
      }
    }
    setMode(name) {
      if (!MODES.has(name) || !this.container) return;
      this.mode = name;
      this._userZoom = false;
      this.resize();
    }
    setTheme(name) {
      if (!SCHEMES[name]) return;
      this._theme = name;
      this.draw();
    }
    setLabels(on) {
      this._showLabels = !!on;
    }
    setZoom(value) {
      if (!this.container) return;
      if (value === "fit") {
        this._userZoom = false;
        this.resize();
      } else {
        this._zoom = clampZoom(value);
        this._panX = 0;
        this._panY = 0;
        this._userZoom = true;
        this.container.scrollLeft = 0;
        this.container.scrollTop = 0;
        this._layout();
        this.draw();
      }
      this._zoomChanged();
    }
    _zoomChanged() {
      if (typeof this.onZoomChanged === "function") this.onZoomChanged(this._zoom);
    }
    _box() {
      return contentBox(this.mode, this._baseW, this._baseH);
    }
    resize() {
      if (!this.container) return;
      this._baseW = this.container.clientWidth || 0;
      this._baseH = this.container.clientHeight || 0;
      if (!this._userZoom) {
        const fit = fitZoom(this._baseW, this._baseH, this._box(), this.mode, !!this.data && this.files.length > 0);
        this._zoom = fit.zoom;
        this._panX = fit.panX;
        this._panY = fit.panY;
      }
      this._layout();
      const c = this.container;
      c.scrollLeft = Math.min(c.scrollLeft, Math.max(0, c.scrollWidth - c.clientWidth));
      c.scrollTop = Math.min(c.scrollTop, Math.max(0, c.scrollHeight - c.clientHeight));
      this.draw();
    }
    _layout() {
      const box = this._box();
      const dpr = window.devicePixelRatio || 1;
      this._cssW = Math.max(1, Math.round(box.w * this._zoom));
      this._cssH = Math.max(1, Math.round(box.h * this._zoom));
      const viewW = this.container.clientWidth;
      const viewH = this.container.clientHeight;
      this._scrollMode = this._cssW > viewW + 1 || this._cssH > viewH + 1;
      if (!this._scrollMode) {
        this.container.style.overflow = "hidden";
        this.canvas.style.width = "100%";
        this.canvas.style.height = "100%";
        this.canvas.width = Math.max(1, Math.round(viewW * dpr));
        this.canvas.height = Math.max(1, Math.round(viewH * dpr));
        this._scale = dpr;
      } else {
        this.container.style.overflow = "auto";
        this.canvas.style.width = this._cssW + "px";
        this.canvas.style.height = this._cssH + "px";
        this._panX = 0;
        this._panY = 0;
        const s = Math.min(1, MAX_BITMAP_SIDE / Math.max(this._cssW, this._cssH));
        this.canvas.width = Math.max(1, Math.round(this._cssW * dpr * s));
        this.canvas.height = Math.max(1, Math.round(this._cssH * dpr * s));
        this._scale = dpr * s;
      }
    }
    draw() {
      const ctx = this.ctx;
      if (!ctx) return;
      const light = document.body.classList.contains("light-theme");
      const colours = palette(light);
      ctx.setTransform(this._scale, 0, 0, this._scale, 0, 0);
      const w = this.canvas.width / this._scale;
      const h = this.canvas.height / this._scale;
      ctx.clearRect(0, 0, w, h);
      this.hitRegions = [];
      if (!this.data) return;
      ctx.fillStyle = colours.bg;
      ctx.fillRect(0, 0, w, h);
      if (this.files.length === 0) {
        ctx.fillStyle = colours.muted;
        ctx.font = "14px sans-serif";
        ctx.textAlign = "center";
        ctx.textBaseline = "middle";
        ctx.fillText(tr("diagram.no_file_data", null, "No file data. Run a scan first."), w / 2, h / 2);
        return;
      }
      const d = {
        files: this.files,
        theme: this._theme,
        light,
        colours,
        hovered: this._hoveredIndex,
        selected: this._selectedIndex,
        scatter: this._scatterAmt,
        showLabels: this._showLabels,
        mouseInside: this._mouseInside,
        rippleTime: this._rippleTime,
        now: Date.now()
      };
      const box = this._box();
      ctx.save();
      ctx.translate(this._panX, this._panY);
      ctx.scale(this._zoom, this._zoom);
      const fn = this.mode === "treemap" ? drawTreemap : this.mode === "bar" ? drawBars : drawPie;
      this.hitRegions = fn(ctx, d, box.w, box.h);
      ctx.restore();
    }
    // Maps a pointer position on the canvas back into the content box.
    _toContent(clientX, clientY) {
      const rect = this.canvas.getBoundingClientRect();
      return { x: (clientX - rect.left - this._panX) / this._zoom, y: (clientY - rect.top - this._panY) / this._zoom };
    }
    hitAt(clientX, clientY) {
      const p = this._toContent(clientX, clientY);
      for (let k = this.hitRegions.length - 1; k >= 0; k--) {
        const r = this.hitRegions[k];
        if (r.type === "pie" ? pointInSlice(p.x, p.y, r) : pointInRect(p.x, p.y, r)) return r;
      }
      return null;
    }
    _wireEvents() {
      const c = this.canvas;
      let press = null;
      let dragged = false;
      c.addEventListener("mousedown", (e) => {
        if (e.button !== 0) return;
        press = { x: e.clientX, y: e.clientY, sl: this.container.scrollLeft, st: this.container.scrollTop };
        dragged = false;
      });
      window.addEventListener("mousemove", (e) => {
        if (!press) return;
        const moved = Math.abs(e.clientX - press.x) + Math.abs(e.clientY - press.y);
        if (moved > DRAG_THRESHOLD) dragged = true;
        if (dragged && this._scrollMode) {
          this.container.scrollLeft = press.sl - (e.clientX - press.x);
          this.container.scrollTop = press.st - (e.clientY - press.y);
        }
      });
      window.addEventListener("mouseup", () => {
        press = null;
        setTimeout(() => {
          dragged = false;
        }, 0);
      });
      c.addEventListener("mousemove", (e) => this._hover(e));
      c.addEventListener("mouseenter", () => {
        this._mouseInside = true;
        this.effects.show(true);
      });
      c.addEventListener("mouseleave", () => {
        this._mouseInside = false;
        this.tooltip.hide();
        this.effects.show(false);
        if (this._hoveredIndex !== -1) {
          this._hoveredIndex = -1;
          this._scatterAmt = 0;
          this.draw();
        }
      });
      c.addEventListener("click", (e) => {
        if (!dragged) this._click(e.clientX, e.clientY, false);
      });
      c.addEventListener("contextmenu", (e) => {
        e.preventDefault();
        this._click(e.clientX, e.clientY, true);
      });
      c.addEventListener("keydown", (e) => {
        if (e.key !== "Enter" && e.key !== " ") return;
        e.preventDefault();
        const r = c.getBoundingClientRect();
        this._click(r.left + r.width / 2, r.top + r.height / 2, true);
      });
      c.addEventListener("wheel", (e) => this._wheel(e), { passive: false });
    }
    _hover(e) {
      this.effects.move(e, this.container);
      const hit = this.hitAt(e.clientX, e.clientY);
      if (hit) {
        if (hit.index !== this._hoveredIndex) {
          this._hoveredIndex = hit.index;
          this._scatterAmt = 1;
          this.draw();
        }
        this.canvas.style.cursor = "pointer";
        this.tooltip.show(hit.path + "  [" + hit.size_human + "]", e.clientX + 12, e.clientY - 10);
      } else {
        if (this._hoveredIndex !== -1) {
          this._hoveredIndex = -1;
          this._scatterAmt = 0;
          this.draw();
        }
        this.tooltip.hide();
        this.canvas.style.cursor = "default";
      }
    }
    _click(x, y, context) {
      if (!context) this.menu.hide();
      const hit = this.hitAt(x, y);
      this._selectedIndex = hit ? hit.index : -1;
      this.draw();
      if (!hit) return context ? this.menu.hide() : void 0;
      if (context) this.menu.open(hit.path, x, y);
      else window.dispatchEvent(new CustomEvent("diagram-jump-to-path", { detail: { path: hit.path } }));
    }
    _wheel(e) {
      e.preventDefault();
      const old = this._zoom;
      const next = clampZoom(old * (e.deltaY > 0 ? 0.9 : 1.1));
      if (next === old) return;
      const rect = this.container.getBoundingClientRect();
      const px2 = e.clientX - rect.left;
      const py = e.clientY - rect.top;
      const wasScroll = this._scrollMode;
      const cx = wasScroll ? (this.container.scrollLeft + px2) / old : (px2 - this._panX) / old;
      const cy = wasScroll ? (this.container.scrollTop + py) / old : (py - this._panY) / old;
      this._zoom = next;
      this._userZoom = true;
      this._layout();
      if (this._scrollMode) {
        this.container.scrollLeft = cx * next - px2;
        this.container.scrollTop = cy * next - py;
      } else {
        this._panX = px2 - cx * next;
        this._panY = py - cy * next;
      }
      this.draw();
      this._zoomChanged();
    }
    // Drops a file moved to the Recycle Bin from the drawing.
    removePath(path) {
      this.files = this.files.filter((f) => f.path !== path);
      this._selectedIndex = -1;
      this._hoveredIndex = -1;
      this.draw();
    }
  };
  publish("DiagramRenderer", DiagramRenderer);

  // frontend/js/top-files.js
  var ROWS_SHOWN = 50;
  var BADGE_EXTS = /* @__PURE__ */ new Set(["iso", "vhd", "vhdx", "zip", "rar", "7z", "exe", "dll", "pdf", "msi", "crdownload", "txt", "log"]);
  var EMOJI = [
    [["iso"], "💿"],
    [["vhd", "vhdx"], "📀"],
    [["zip", "rar", "7z"], "📦"],
    [["exe", "dll", "msi"], "⚙️"],
    [["pdf", "doc", "docx"], "📄"],
    [["png", "jpg", "jpeg"], "🖼️"],
    [["mp4", "avi", "mkv"], "🎥"],
    [["mp3", "wav", "flac"], "🎵"],
    [["txt", "log"], "📝"],
    [["crdownload"], "⏳"]
  ];
  var MENU = [
    ["explorer", "📂 ", "action.explorer", "Open in Explorer"],
    ["terminal", "💻 ", "action.terminal", "Open Terminal"],
    null,
    ["properties", "⚙️ ", "action.properties", "Properties"],
    ["copy", "📋 ", "action.copy_path", "Copy Path"],
    null,
    ["delete", "🗑️ ", "action.move_to_trash", "Move to Trash"]
  ];
  function extOf(path) {
    const p = String(path ?? "");
    const dot = p.lastIndexOf(".");
    return dot >= 0 ? p.slice(dot + 1).toLowerCase() : "";
  }
  function topFileEmoji(path) {
    const ext = extOf(path);
    for (const [exts, emoji] of EMOJI) if (exts.includes(ext)) return emoji;
    return "📄";
  }
  function badgeFor(path) {
    const ext = extOf(path).replace(/[^a-z0-9]/gi, "").toLowerCase();
    return BADGE_EXTS.has(ext) ? ext : null;
  }
  var entryPath = (entry) => typeof entry === "string" ? entry : entry && entry.path;
  var TopFilesPanel = class {
    constructor() {
      this.body = document.getElementById("topfiles-body");
      this.menu = null;
      this.menuPath = null;
      this._writeHeader();
      this.list = [];
      this.withActions = true;
      window.addEventListener("locale-changed", () => {
        this._writeHeader();
        this.render(this.list, this.withActions);
      });
      document.addEventListener("click", (e) => {
        if (this.menu && !this.menu.contains(e.target)) this.hideMenu();
      });
      document.addEventListener("keydown", (e) => {
        if (e.key === "Escape") this.hideMenu();
      });
    }
    _writeHeader() {
      const table = document.getElementById("topfiles-table");
      const head = table && table.querySelector("thead tr");
      if (!head) return;
      const cell = (text5, mark) => {
        const th = el("th", null, text5);
        th.appendChild(el("span", "sort-arrow", mark));
        return th;
      };
      const action = el("th", null, tr("action.action"));
      action.style.width = "40px";
      head.replaceChildren(cell("#", "▼"), cell(tr("sel.name"), "▲▼"), cell(tr("sel.size"), "▼"), action);
    }
    render(list, withActions) {
      if (!this.body) return;
      this.list = Array.isArray(list) ? list : [];
      this.withActions = !!withActions;
      this.body.replaceChildren();
      if (this.list.length === 0) {
        const tr0 = el("tr");
        const td = el("td", "topfiles-empty", "📭 " + tr("empty.topfiles"));
        td.colSpan = withActions ? 4 : 3;
        tr0.appendChild(td);
        this.body.appendChild(tr0);
        return;
      }
      this.list.slice(0, ROWS_SHOWN).forEach((entry, k) => this.body.appendChild(this._row(entry, k)));
    }
    _row(entry, k) {
      const path = entryPath(entry) || "?";
      const row = el("tr");
      row.setAttribute("aria-selected", "false");
      const pathCell = el("td", "topfiles-path");
      const icon = el("span", "tf-icon", topFileEmoji(path));
      pathCell.append(icon, el("span", "tf-path", path));
      pathCell.lastChild.title = path;
      const badge = badgeFor(path);
      if (badge) pathCell.appendChild(el("span", "file-type-badge " + badge, badge));
      const size = typeof entry === "object" && entry ? entry.size_human || fmtSize(entry.size) : "";
      row.append(el("td", "tf-num", String(k + 1)), pathCell, el("td", "tf-size", size));
      if (this.withActions) {
        const cell = el("td", "tf-action");
        const btn = el("button", "tf-trash", "🗑");
        btn.type = "button";
        btn.title = tr("topfiles.move_to_trash") + path;
        btn.addEventListener("click", (e) => {
          e.stopPropagation();
          this.moveToTrash(path);
        });
        cell.appendChild(btn);
        row.appendChild(cell);
      }
      row.addEventListener("click", () => this._select(row, path));
      row.addEventListener("contextmenu", (e) => {
        e.preventDefault();
        this.openMenu(path, e.clientX, e.clientY);
      });
      this._askIcon(icon, path);
      return row;
    }
    _askIcon(iconEl, path) {
      const cache = window.__ICON_CACHE__;
      if (!cache) return;
      cache.getIcon(path, false).then((icon) => showIcon(iconEl, icon));
    }
    _select(row, path) {
      for (const r of this.body.querySelectorAll("tr.selected")) {
        r.classList.remove("selected");
        r.setAttribute("aria-selected", "false");
      }
      row.classList.add("selected");
      row.setAttribute("aria-selected", "true");
      setStatus(() => tr("status.selected", { path }));
    }
    async moveToTrash(path) {
      let reply;
      try {
        reply = await invoke("delete_path", { path });
      } catch (e) {
        return this._failed(e && e.message ? e.message : String(e));
      }
      if (reply && reply.success === false) return this._failed(reply.error || "unknown error");
      setStatus(() => tr("status.moved_to_trash", { name: path }));
      const stats = window.app && window.app.state && window.app.state.currentStats;
      const source = stats && Array.isArray(stats.top_files) ? stats.top_files : this.list;
      const kept = source.filter((entry) => entryPath(entry) !== path);
      if (stats && Array.isArray(stats.top_files)) stats.top_files = kept;
      this.render(kept, true);
    }
    _failed(text5) {
      if (typeof window.alertDialog === "function") window.alertDialog(tr("toast.failed", { err: text5 }, "Failed: {err}"));
    }
    _buildMenu() {
      if (this.menu) return this.menu;
      const menu = el("div", "topfiles-context-menu");
      menu.style.display = "none";
      menu.setAttribute("role", "menu");
      for (const item of MENU) {
        if (!item) {
          menu.appendChild(el("div", "tfctx-sep"));
          continue;
        }
        const [action, glyph, key, english] = item;
        const btn = el("div", action === "delete" ? "tfctx-item tfctx-del" : "tfctx-item");
        btn.setAttribute("data-action", action);
        btn.setAttribute("role", "menuitem");
        btn.dataset.label = glyph + "\0" + key + "\0" + english;
        btn.addEventListener("click", (e) => {
          e.stopPropagation();
          const path = this.menuPath;
          this.hideMenu();
          if (path) this.run(action, path);
        });
        menu.appendChild(btn);
      }
      document.body.appendChild(menu);
      this.menu = menu;
      return menu;
    }
    openMenu(path, x, y) {
      const menu = this._buildMenu();
      for (const btn of menu.querySelectorAll(".tfctx-item")) {
        const [glyph, key, english] = btn.dataset.label.split("\0");
        btn.textContent = glyph + tr(key, null, english);
      }
      this.menuPath = path;
      menu.style.display = "block";
      placeMenu(menu, x, y);
    }
    hideMenu() {
      if (this.menu) this.menu.style.display = "none";
      this.menuPath = null;
    }
    async run(action, path) {
      const quiet = (cmd, p) => invoke(cmd, { path: p }).catch(() => {
      });
      if (action === "explorer") quiet("open_explorer", path);
      else if (action === "terminal") quiet("open_terminal", parentPath(path));
      else if (action === "properties") quiet("open_properties", path);
      else if (action === "delete") await this.moveToTrash(path);
      else if (action === "copy") {
        await copyText(path).catch(() => {
        });
        setStatus(() => tr("status.copied", { path }));
      }
    }
  };
  publish("TopFilesPanel", TopFilesPanel);

  // frontend/js/scan-flow-progress.js
  var MAX_SAMPLES = 40;
  var DEFAULT_TIMEOUT_SECS2 = 120;
  var MAX_TIMEOUT_SECS2 = 3600;
  var ETA_CAP_SECS = 36e3;
  var MB = 1048576;
  function parseScanPaths(text5) {
    const whole = String(text5 ?? "").trim().replace(/^["']+|["']+$/g, "");
    const parts = whole.split(";").map((p) => p.trim()).filter(Boolean);
    return { path: parts[0] || "", queue: parts.slice(1) };
  }
  function timeoutFromSetting(v) {
    return Number.isInteger(v) && v >= 0 && v <= MAX_TIMEOUT_SECS2 ? v : DEFAULT_TIMEOUT_SECS2;
  }
  function retryTimeoutSecs(timeout) {
    return Math.min(MAX_TIMEOUT_SECS2, Math.max(DEFAULT_TIMEOUT_SECS2, 2 * timeout));
  }
  var two = (n) => String(n).padStart(2, "0");
  function clockText(secs) {
    const s = Math.max(0, Math.floor(Number(secs) || 0));
    return two(Math.floor(s / 60)) + ":" + two(s % 60);
  }
  function speedText(bytes, elapsed, files) {
    if (!(elapsed > 0 && files > 0)) return { text: "—", colour: "#8b949e" };
    const v = bytes / elapsed / MB;
    const colour = v > 100 ? "#3fb950" : v > 30 ? "#d29922" : "#8b949e";
    return { text: v.toFixed(v < 10 ? 2 : 1) + " MB/s", colour };
  }
  function smoothRate(r, files, elapsed) {
    const rate = elapsed > 0 ? files / elapsed : 0;
    if (!(rate > 0)) return r;
    return r === 0 ? rate : 0.8 * r + 0.2 * rate;
  }
  function percentDone(files, dirs, elapsed) {
    const p = elapsed <= 5 ? files / 5e3 * 20 : Math.min(95, files / Math.max(1, files + dirs) * 50 + elapsed / 1200 * 50);
    return Math.min(95, Math.max(1, p));
  }
  function remainingSecs(files, dirs, elapsed, r) {
    const ratio = files / Math.max(1, files + dirs);
    if (!(elapsed > 5 && ratio > 0 && r > 0)) return null;
    const total = files / ratio;
    const t2 = Math.min(ETA_CAP_SECS, Math.max(0, total - files) / r);
    return Number.isFinite(t2) ? t2 : null;
  }
  function etaText(t2) {
    return two(Math.floor(t2 / 60)) + ":" + two(Math.floor(t2 % 60));
  }
  var ENUM_ERROR = /^(?:FindFirstFileW|FindNextFileW): directory "(.*)": .* \(os error (\d+)\)$/s;
  function formatScanError(text5) {
    const s = String(text5 ?? "");
    if (s.startsWith("Access denied: ")) return tr("error.access_denied") + ": " + s.slice(15);
    if (s.startsWith("TIMEOUT: ")) return tr("error.timeout") + ": " + s.slice(9);
    const m = ENUM_ERROR.exec(s);
    if (m) {
      const path = m[1].replace(/\\\\/g, "\\");
      return m[2] === "5" ? tr("error.access_denied") + ": " + path : tr("error.some_folders_skipped") + " (" + path + ")";
    }
    return s;
  }
  function partialMessage(termination) {
    const keys = { cancelled: "scan.partial_cancelled", timed_out: "scan.partial_timed_out", limit_reached: "scan.partial_limit" };
    return tr(keys[termination] || "scan.partial_interrupted") || "Scan was interrupted - results are partial";
  }
  function terminationOf({ timeoutLine, result, record }) {
    let t2 = timeoutLine ? "timed_out" : result && result.stats && result.stats.termination || record && record.termination || "interrupted";
    if (!(result && result.stats) && t2 === "completed") t2 = "interrupted";
    return t2;
  }
  function firstTimeoutLine(errors) {
    return (Array.isArray(errors) ? errors : []).find((e) => typeof e === "string" && e.startsWith("TIMEOUT: ")) || null;
  }
  function errorSummaryParts(summary) {
    const s = summary || {};
    const parts = [];
    const add = (n, key) => {
      if (Number(n) > 0) parts.push(tr(key) + " x" + n);
    };
    add(s.permission_denied, "error.access_denied");
    add(s.timeout, "error.timeout");
    add(s.io_error, "error.some_folders_skipped");
    add(s.other, "error.more");
    return parts;
  }
  function badgeText(count, summary) {
    let text5 = "⚠ " + tr("error.badge", { count });
    if (summary && count > 0) {
      text5 += " (P:" + (summary.permission_denied || 0) + " T:" + (summary.timeout || 0) + " I:" + (summary.io_error || 0) + ")";
    }
    return text5;
  }
  function volumeFor(scanPath, rows) {
    const norm = (p) => String(p ?? "").replace(/\\/g, "/").toLowerCase();
    const target = norm(scanPath);
    let best = null;
    let bestLen = -1;
    for (const row of Array.isArray(rows) ? rows : []) {
      const mount = norm(row && (row.path ?? row.id));
      if (!mount || !target.startsWith(mount)) continue;
      const next = target.charAt(mount.length);
      if (next && !mount.endsWith("/") && next !== "/") continue;
      if (mount.length > bestLen) {
        best = row;
        bestLen = mount.length;
      }
    }
    return best;
  }
  function freeSpaceText(row, fmtSize2) {
    if (!row || row.free_bytes === void 0 || row.free_bytes === null) return "";
    const free = tr("status.free_space", { size: fmtSize2(row.free_bytes) }, "Free: {size}");
    return " · " + (row.total_bytes ? free + " / " + fmtSize2(row.total_bytes) : free);
  }
  function nextHistory(list, path) {
    const old = Array.isArray(list) ? list : [];
    if (old[0] === path) return null;
    return [path, ...old.filter((p) => p !== path)].slice(0, 10);
  }
  function progressFolder(currentDir) {
    return "📂 " + baseName(currentDir);
  }
  function speedColour(ratio) {
    return ratio > 0.8 ? "#f85149" : ratio > 0.4 ? "#3fb950" : "#d29922";
  }

  // frontend/js/scan-flow-chart.js
  var MB2 = 1048576;
  var blur2 = (r) => typeof canvasShadowBlur === "function" ? canvasShadowBlur(r) : r;
  function chartPoints(samples, width, H) {
    const n = samples.length;
    const m = Math.max(...samples.map((s) => s.bps)) || 1;
    const innerW = width - 8;
    const innerH = H - 8;
    const step = innerW / Math.max(n - 1, 1);
    return {
      m,
      step,
      points: samples.map((s, i) => ({ x: 4 + i * step, y: 4 + innerH - s.bps / m * innerH, ratio: s.bps / m }))
    };
  }
  function drawSpeedChart(canvas, samples) {
    if (!canvas || samples.length < 2) return;
    canvas.width = canvas.clientWidth || canvas.width;
    const ctx = typeof canvas.getContext === "function" ? canvas.getContext("2d") : null;
    if (!ctx) return;
    const width = canvas.width;
    const H = canvas.height;
    const { m, step, points } = chartPoints(samples, width, H);
    ctx.clearRect(0, 0, width, H);
    ctx.font = "8px monospace";
    ctx.fillStyle = "rgba(255,255,255,0.3)";
    ctx.textAlign = "right";
    ctx.textBaseline = "middle";
    ctx.fillText((m / MB2).toFixed(m > MB2 ? 0 : 1) + " MB/s", width - 4, 6);
    ctx.fillText("0 MB/s", width - 4, H - 6);
    ctx.globalAlpha = 0.15;
    for (const p of points) {
      ctx.fillStyle = speedColour(p.ratio);
      ctx.fillRect(p.x - step / 2, p.y, step, H - 4 - p.y);
    }
    ctx.globalAlpha = 1;
    ctx.save();
    ctx.shadowColor = "rgba(0,0,0,0.4)";
    ctx.shadowBlur = blur2(3);
    ctx.lineWidth = 3;
    ctx.lineJoin = "round";
    for (let i = 0; i + 1 < points.length; i++) {
      ctx.strokeStyle = speedColour((points[i].ratio + points[i + 1].ratio) / 2);
      ctx.beginPath();
      ctx.moveTo(points[i].x, points[i].y);
      ctx.lineTo(points[i + 1].x, points[i + 1].y);
      ctx.stroke();
    }
    ctx.restore();
    const last = samples[samples.length - 1];
    const mbs = last.bps / MB2;
    ctx.save();
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.shadowColor = "rgba(0,0,0,0.7)";
    ctx.shadowBlur = blur2(6);
    ctx.fillStyle = mbs > 100 ? "#3fb950" : mbs > 30 ? "#d29922" : "#e6edf3";
    ctx.font = "bold 28px monospace";
    ctx.fillText(fmtSpeed(last.bps), width / 2, H / 2 - 8);
    ctx.fillStyle = "#e6edf3";
    ctx.shadowBlur = blur2(3);
    ctx.font = "bold 11px monospace";
    ctx.fillText(Math.round(last.fps).toLocaleString() + " files/sec", width / 2, H / 2 + 18);
    ctx.restore();
    ctx.font = "10px monospace";
    ctx.fillStyle = "#f85149";
    ctx.textAlign = "right";
    ctx.textBaseline = "top";
    ctx.fillText("peak " + fmtSpeed(m), width - 4, 4);
  }

  // frontend/js/scan-flow-ui.js
  var LIVE_ROWS = 500;
  var ERRORS_SHOWN = 200;
  var ERROR_LINE_CHARS = 80;
  var $3 = (id) => document.getElementById(id);
  var setText = (id, text5) => {
    const e = $3(id);
    if (e) e.textContent = text5;
  };
  function resetProgressCard(path) {
    setText("progress-path", tr("progress.scanning_path", { path }));
    setText("progress-files", "0");
    setText("progress-dirs", "0");
    setText("progress-speed-val", "");
    setText("progress-elapsed-val", "0s");
    setText("progress-eta-val", "—");
    setText("progress-dir", "");
  }
  function showCounters(files, dirs, bytes, elapsed, record) {
    const raw = $3("progress-raw");
    if (raw) raw.textContent = ("raw: " + JSON.stringify(record)).slice(0, 150);
    setText("progress-files", groupDigits(files));
    setText("progress-dirs", groupDigits(dirs));
    setText("progress-elapsed-val", clockText(elapsed));
    const speed = speedText(bytes, elapsed, files);
    const val = $3("progress-speed-val");
    if (val) {
      val.textContent = speed.text;
      val.style.color = speed.colour;
    }
    if (record.current_dir) setText("progress-dir", progressFolder(record.current_dir));
  }
  function showPercentAndEta(files, dirs, elapsed, eta) {
    const p = percentDone(files, dirs, elapsed);
    const bar = $3("progress-pct-bar");
    if (bar) bar.style.width = p + "%";
    setText("progress-pct-text", Math.round(p) + "%");
    if (eta !== null) setText("progress-eta-val", etaText(eta));
  }
  function renderLiveTree(entries) {
    const scroll = $3("tree-scroll");
    if (!scroll) return;
    let live = $3("live-tree");
    if (!live) {
      live = el("div", "live-tree");
      live.id = "live-tree";
      scroll.appendChild(live);
    }
    const shown = entries.slice(-LIVE_ROWS).reverse();
    const rows = [el("div", "live-tree-head", "⏳ " + tr("progress.live_scan", { count: entries.length }))];
    for (const path of shown) rows.push(el("div", "live-tree-row", "📄 " + path));
    live.replaceChildren(...rows);
  }
  function removeLiveTree() {
    const live = $3("live-tree");
    if (live) live.remove();
  }
  var retryButtons = /* @__PURE__ */ new WeakMap();
  function makeRetryButton(path) {
    const btn = el("button", "retry-admin-btn", tr("error.run_admin"));
    btn.type = "button";
    btn.setAttribute("data-path", encodeURIComponent(path));
    btn.addEventListener("click", async () => {
      btn.disabled = true;
      btn.textContent = tr("error.restarting");
      try {
        const reply = await invoke("restart_as_admin", { deviceId: "" });
        if (reply && reply.success === false) btn.textContent = tr("toast.failed", { err: reply.error || "" });
      } catch (e) {
        btn.textContent = tr("toast.failed", { err: e && e.message ? e.message : String(e) });
      }
    }, { once: true });
    return btn;
  }
  function forgetErrorsLine(box) {
    if (box) {
      retryButtons.delete(box);
      box.replaceChildren();
      box.style.display = "none";
    }
  }
  function showErrorsLine(box, record, path) {
    if (!box) return;
    const count = Number(record.error_count) || 0;
    if (count <= 0) {
      box.style.display = "none";
      return;
    }
    const parts = errorSummaryParts(record.errors_summary);
    const detail = parts.length ? parts.join(" ") : formatScanError(record.last_error).slice(0, ERROR_LINE_CHARS);
    let btn = retryButtons.get(box);
    if (!btn || btn.getAttribute("data-path") !== encodeURIComponent(path)) {
      btn = makeRetryButton(path);
      retryButtons.set(box, btn);
    }
    box.replaceChildren(
      "🔒 ",
      el("b", null, String(count)),
      " " + detail + " · ",
      el("small", "scan-errors-note", tr("error.some_folders_skipped")),
      btn
    );
    box.style.display = "block";
  }
  var badgeWindows = /* @__PURE__ */ new WeakSet();
  var badgeCounts = /* @__PURE__ */ new WeakMap();
  function redrawBadgeOnLocale() {
    if (typeof window === "undefined" || badgeWindows.has(window)) return;
    badgeWindows.add(window);
    window.addEventListener("locale-changed", () => {
      const badge = $3("scan-error-badge");
      if (badge && badgeCounts.has(badge)) badge.textContent = badgeText(...badgeCounts.get(badge));
    });
  }
  function showErrorBadge(errors, summary) {
    const old = $3("scan-error-badge");
    if (old) old.remove();
    const header = document.querySelector("#tree-panel .panel-header");
    if (!header) return;
    const badge = el("button", "scan-error-badge", badgeText(errors.length, summary));
    badgeCounts.set(badge, [errors.length, summary]);
    redrawBadgeOnLocale();
    badge.id = "scan-error-badge";
    badge.type = "button";
    badge.title = tr("progress.view_errors");
    badge.setAttribute("data-i18n-title", "progress.view_errors");
    badge.addEventListener("click", () => openErrorsModal(errors));
    header.appendChild(badge);
  }
  function openErrorsModal(errors) {
    const backdrop = el("div", "scan-errors-modal");
    const card = el("div", "scan-errors-card");
    const head = el("div", "scan-errors-head", "⚠ " + tr("progress.scan_errors", { count: errors.length }));
    const close = el("button", "sb-close", "✕");
    close.type = "button";
    close.setAttribute("aria-label", tr("dialog.close", null, "Close"));
    close.setAttribute("data-i18n-aria-label", "dialog.close");
    head.appendChild(close);
    const body = el("div", "scan-errors-body");
    for (const e of errors.slice(0, ERRORS_SHOWN)) body.appendChild(el("div", "scan-errors-row", formatScanError(e)));
    if (errors.length > ERRORS_SHOWN) {
      body.appendChild(el("div", "scan-errors-more", "+" + (errors.length - ERRORS_SHOWN) + " " + tr("error.more")));
    }
    card.append(head, body);
    backdrop.appendChild(card);
    close.addEventListener("click", () => backdrop.remove());
    backdrop.addEventListener("click", (e) => {
      if (e.target === backdrop) backdrop.remove();
    });
    document.body.appendChild(backdrop);
  }
  async function appendFreeSpace(path, scanId, state) {
    let reply;
    try {
      reply = await invoke("list_drives");
    } catch {
      return;
    }
    if (state.currentScanId !== scanId || !state.currentStats) return;
    const rows = Array.isArray(reply) ? reply : reply && reply.data;
    const row = volumeFor(path, rows);
    if (freeSpaceText(row, fmtSize)) appendStatus(() => freeSpaceText(row, fmtSize));
  }

  // frontend/js/scan-flow.js
  var POLL_MS = 1500;
  var MAX_FAILED_POLLS = 4;
  var RESULT_ASKS = 20;
  var LIVE_EVERY_MS = 400;
  var LIVE_KEEP = 500;
  var FLASH_MS = 950;
  var STATUS_ERROR_CHARS = 200;
  var TOAST_ERROR_CHARS = 160;
  var $4 = (id) => document.getElementById(id);
  var toast = (text5, kind, action) => {
    if (typeof window.showToast === "function") window.showToast(text5, kind, action);
  };
  var errText = (e) => e && e.message ? e.message : String(e);
  var frame = (fn) => typeof requestAnimationFrame === "function" ? requestAnimationFrame(fn) : setTimeout(fn, 16);
  var cancelFrame = (id) => typeof cancelAnimationFrame === "function" ? cancelAnimationFrame(id) : clearTimeout(id);
  function initScan(o) {
    const app = window.app || (window.app = {});
    const st = () => app.state;
    const sleep2 = o.sleep || ((ms) => new Promise((r) => setTimeout(r, ms)));
    let retryTimeout = null;
    let cancelFlag = false;
    const setButtons = (scanning) => {
      for (const b of [o.btnScan, o.btnRescan, o.btnBrowse]) if (b) b.disabled = scanning;
      if (o.btnCancel) o.btnCancel.disabled = !scanning;
    };
    const overlay = (on) => {
      if (o.progressOverlay) o.progressOverlay.classList.toggle("active", on);
    };
    function resetViews() {
      const s = st();
      s.isScanning = true;
      cancelFlag = false;
      s.currentScanId = null;
      s.currentScanResult = null;
      s.currentStats = null;
      o.loader.prepare(0, 0, null);
      o.treeView.clear();
      o.statsPanel.render(null);
      o.diagram.setData(null);
      o.topFiles.render([], true);
      setStatus(() => tr("progress.scanning"));
      const status = $4("progress-status");
      if (status) status.textContent = tr("progress.scanning");
      for (const id of ["cleanup-overlay", "scan-error-badge"]) {
        const e = $4(id);
        if (e) e.remove();
      }
      forgetErrorsLine(o.errDisplay);
      setButtons(true);
      if (o.btnExport) o.btnExport.disabled = true;
    }
    async function recordHistory(path) {
      try {
        const settings = await invoke("load_settings", {});
        const list = nextHistory(settings && settings.scan_history, path);
        if (list) await invoke("save_settings", { settings: { scan_history: list } });
      } catch (e) {
        console.warn("[Vantorel] scan history update failed", e);
      }
    }
    async function readTimeout() {
      const v = typeof app.getSetting === "function" ? await app.getSetting("scan_timeout_secs", DEFAULT_TIMEOUT_SECS2) : DEFAULT_TIMEOUT_SECS2;
      return typeof app.scanTimeoutSeconds === "function" ? app.scanTimeoutSeconds(v) : timeoutFromSetting(v);
    }
    async function startScan() {
      const { path, queue } = parseScanPaths(o.scanPath.value);
      if (!path) return toast(tr("toast.need_path"), "error");
      const r = {
        path,
        follow: false,
        timeout: DEFAULT_TIMEOUT_SECS2,
        scanId: null,
        record: null,
        files: 0,
        dirs: 0,
        bytes: 0,
        elapsed: 0,
        rate: 0,
        samples: [],
        live: [],
        lastLive: 0,
        startedAt: Date.now(),
        done: false,
        zeroStreak: 0,
        frame: null,
        timeoutLine: null,
        message: null
      };
      resetViews();
      if (queue.length) window.__pendingScans = queue;
      recordHistory(path);
      const engine = $4("progress-engine");
      if (engine) engine.textContent = tr("progress.engine_text", { threads: window.navigator.hardwareConcurrency || 4 });
      invoke("request_permissions", { path }).catch(() => {
      });
      r.follow = !!(o.chkFollow && o.chkFollow.checked);
      let timeout = retryTimeout;
      retryTimeout = null;
      overlay(true);
      resetProgressCard(path);
      let finished = false;
      try {
        r.timeout = timeout === null ? await readTimeout() : timeout;
        if (cancelFlag) {
          setStatus(() => tr("status.scan_cancelled", { files: "0" }));
          return;
        }
        const reply = await invoke("start_scan", { path, followSymlinks: r.follow, timeoutSecs: r.timeout });
        if (reply && reply.error) throw new Error(reply.error);
        r.scanId = reply && reply.scan_id !== void 0 && reply.scan_id !== null ? reply.scan_id : 1;
        st().currentScanId = r.scanId;
        o.loader.scanId = r.scanId;
        if (cancelFlag) invoke("cancel_scan", {}).catch(() => {
        });
        r.startedAt = Date.now();
        await follow(r);
        await finish(r);
        finished = true;
      } catch (e) {
        setStatus(() => tr("status.error_prefix") + errText(e));
      } finally {
        commonEnd(r, finished);
      }
    }
    async function follow(r) {
      let failures = 0;
      while (!r.done) {
        await sleep2(POLL_MS);
        if (r.done) break;
        let rec;
        try {
          rec = await invoke("get_scan_progress", { scanId: r.scanId });
        } catch {
          if (++failures >= MAX_FAILED_POLLS) {
            invoke("cancel_scan", {}).catch(() => {
            });
            throw new Error("Scan progress unavailable");
          }
          continue;
        }
        if (rec && rec.error) throw new Error(rec.error);
        failures = 0;
        applyProgress(r, rec || {});
        if (rec && rec.is_running === false && rec.phase >= 3) break;
      }
      r.done = true;
      if (r.frame !== null) cancelFrame(r.frame);
      r.frame = null;
      const speed = $4("progress-speed-val");
      if (speed) speed.textContent = "✓";
    }
    function applyProgress(r, rec) {
      if (r.done) return;
      r.record = rec;
      r.files = Number(rec.files_found) || 0;
      r.dirs = Number(rec.dirs_found) || 0;
      r.bytes = Number(rec.bytes_found) || 0;
      r.elapsed = Number(rec.elapsed_secs) || 0;
      r.zeroStreak = r.files === 0 && r.dirs === 0 ? r.zeroStreak + 1 : 0;
      if (r.zeroStreak === 10) {
        const raw = $4("progress-raw");
        if (raw) {
          raw.hidden = false;
          raw.style.display = "block";
        }
      }
      showCounters(r.files, r.dirs, r.bytes, r.elapsed, rec);
      r.rate = smoothRate(r.rate, r.files, r.elapsed);
      if (Array.isArray(rec.live_entries)) {
        const seen = new Set(r.live);
        for (const p of rec.live_entries) if (!seen.has(p)) r.live.push(String(p));
        if (r.live.length > LIVE_KEEP) r.live.splice(0, r.live.length - LIVE_KEEP);
      }
      if (r.frame === null) r.frame = frame(() => {
        r.frame = null;
        drawFrame(r);
      });
      showErrorsLine(o.errDisplay, rec, r.path);
      if (rec.is_running === false || rec.phase >= 3) r.done = true;
    }
    function drawFrame(r) {
      const s = st();
      const live = o.progressOverlay && o.progressOverlay.classList.contains("active");
      if (!live || !s.isScanning || s.currentScanId !== r.scanId) return;
      if (r.elapsed > 0 && r.files > 0) {
        r.samples.push({ fps: r.files / r.elapsed, bps: r.bytes / r.elapsed });
        if (r.samples.length > MAX_SAMPLES) r.samples.shift();
        drawSpeedChart($4("speed-chart"), r.samples);
      }
      showPercentAndEta(r.files, r.dirs, r.elapsed, remainingSecs(r.files, r.dirs, r.elapsed, r.rate));
      o.statsPanel.updateLive(r.files, r.dirs, r.elapsed);
      const now = Date.now();
      if (r.record && Array.isArray(r.record.live_entries) && now - r.lastLive >= LIVE_EVERY_MS) {
        r.lastLive = now;
        renderLiveTree(r.live);
      }
    }
    async function askResult(r) {
      r.timeoutLine = firstTimeoutLine(r.record && r.record.errors);
      for (let ask = 1; ask <= RESULT_ASKS; ask++) {
        const rep = await invoke("get_scan_result", { scanId: r.scanId }).catch(() => null);
        if (rep && rep.stats) return rep;
        if (r.timeoutLine || rep && rep.error === "No scan result") return null;
        if (ask < RESULT_ASKS) await sleep2(ask <= 5 ? 100 : 500);
      }
      return null;
    }
    async function finish(r) {
      const s = st();
      const result = await askResult(r);
      overlay(false);
      if (typeof o.hideWelcome === "function") o.hideWelcome();
      const termination = terminationOf({ timeoutLine: r.timeoutLine, result, record: r.record });
      r.render = termination !== "completed" ? () => partialMessage(termination) : null;
      r.message = r.render ? r.render() : null;
      const info = result && result.root_info;
      const hasTree = !!info && info.total_chunks > 0 && info.total_nodes > 0;
      let firstChunk = null;
      if (hasTree) {
        o.loader.prepare(info.total_nodes, info.total_chunks, r.scanId, r.path);
        firstChunk = o.loader.loadChunk(0).catch((e) => console.error("[Vantorel] chunk 0 failed", e));
      }
      if (r.message) toast(r.message, "warning");
      if (result) showResult(r, result, termination);
      else showFallback(r, termination);
      if (r.message) keepMessage(r);
      removeLiveTree();
      if (hasTree) {
        await firstChunk;
        o.treeView.expanded.add(0);
        await o.treeView.rebuild().catch((e) => console.error("[Vantorel] tree rebuild failed", e));
        const offer = app.offerDownloadsCleanup || window.offerDownloadsCleanup;
        if (typeof offer === "function") Promise.resolve().then(offer).catch((e) => console.error("[Vantorel]", e));
      }
      await reportErrors(r);
      if (termination === "timed_out" && !r.timeoutLine) r.timeoutLine = r.message;
      if (r.message) keepMessage(r);
      appendFreeSpace(r.path, r.scanId, s);
      if (o.btnExport) o.btnExport.disabled = !result;
      const badge = $4("node-count");
      if (badge) badge.textContent = tr("tree.shown", { n: localNumber(o.treeView.visibleNodes.length) });
    }
    function showResult(r, result, termination) {
      const s = st();
      const stats = result.stats;
      stats.termination = termination;
      s.currentScanResult = result;
      s.currentStats = stats;
      window.dispatchEvent(new CustomEvent("scan-complete", { detail: { path: r.path, stats } }));
      o.statsPanel.render(stats);
      o.diagram.setData(stats);
      setStatus(r.render || (() => tr("status.complete", { files: groupDigits(stats.total_files), dirs: groupDigits(stats.total_dirs) })));
      o.topFiles.render(Array.isArray(stats.top_files) ? stats.top_files : [], true);
      if (!r.message && o.btnScan) {
        o.btnScan.classList.remove("btn-success-flash");
        void o.btnScan.offsetWidth;
        o.btnScan.classList.add("btn-success-flash");
        setTimeout(() => o.btnScan.classList.remove("btn-success-flash"), FLASH_MS);
      }
    }
    function showFallback(r, termination) {
      const stats = {
        total_files: r.files,
        total_dirs: r.dirs,
        total_size: 0,
        scan_time_ms: Date.now() - r.startedAt,
        top_files: [],
        file_type_breakdown: [],
        termination
      };
      st().currentStats = stats;
      o.statsPanel.render(stats);
      o.diagram.setData(stats);
      const el3 = $4("progress-elapsed-val");
      if (el3) el3.textContent = clockText((Date.now() - r.startedAt) / 1e3);
      o.topFiles.render([], true);
    }
    function keepMessage(r) {
      o.treeView.scanStatus = { scanId: r.scanId, message: r.message, render: r.render };
      setStatus(r.render || r.message);
    }
    async function reportErrors(r) {
      let rec;
      try {
        rec = await invoke("get_scan_progress", { scanId: r.scanId });
      } catch (e) {
        return console.warn("[Vantorel] scan errors read failed", e);
      }
      const errors = rec && Array.isArray(rec.errors) ? rec.errors.map(String) : [];
      if (!errors.length) return;
      r.timeoutLine = firstTimeoutLine(errors) || r.timeoutLine;
      const shown = formatScanError(r.timeoutLine || errors[0]);
      r.message = (r.message ? r.message + " " : "") + tr("status.scan_finished_errors") + shown.slice(0, STATUS_ERROR_CHARS);
      toast(tr("toast.scan_errors") + shown.slice(0, TOAST_ERROR_CHARS), "warning");
      showErrorBadge(errors, rec.errors_summary);
    }
    function commonEnd(r, finished) {
      r.done = true;
      if (r.frame !== null) cancelFrame(r.frame);
      removeLiveTree();
      st().isScanning = false;
      setButtons(false);
      overlay(false);
      if (r.timeoutLine) return timeoutDialog(r);
      const queue = window.__pendingScans;
      if (finished && Array.isArray(queue) && queue.length) {
        o.scanPath.value = queue.shift();
        o.btnScan.click();
      }
    }
    async function timeoutDialog(r) {
      const s = st();
      const statsThen = s.currentStats;
      const offered = retryTimeoutSecs(r.timeout);
      if (typeof window.yesNoDialog !== "function") return;
      const yes = await window.yesNoDialog(
        tr("scan.timeout_help") + "\n\n" + formatScanError(r.timeoutLine),
        tr("scan.retry_timeout", { seconds: offered }),
        tr("action.close")
      );
      if (s.isScanning || s.currentScanId !== r.scanId || s.currentStats !== statsThen) return;
      if (!yes) {
        window.__pendingScans = [];
        return;
      }
      o.scanPath.value = r.path;
      if (o.chkFollow) o.chkFollow.checked = r.follow;
      retryTimeout = offered;
      o.btnScan.click();
    }
    function cancel() {
      const s = st();
      if (!s.isScanning) return;
      cancelFlag = true;
      window.__pendingScans = [];
      const status = $4("progress-status");
      if (status) status.textContent = tr("status.cancelling");
      if (o.btnCancel) o.btnCancel.disabled = true;
      if (s.currentScanId !== null && s.currentScanId !== void 0) {
        invoke("cancel_scan", {}).catch((e) => console.error("[Vantorel] cancel_scan failed", e));
      }
    }
    async function clearScan(textKey) {
      const s = st();
      if (s.isScanning) {
        invoke("cancel_scan", {}).catch(() => {
        });
        s.isScanning = false;
      }
      s.currentStats = null;
      s.currentScanResult = null;
      await o.loader.release();
      o.treeView.clear();
      await o.treeView.rebuild();
      o.statsPanel.clear();
      o.diagram.setData(null);
      o.topFiles.render([], true);
      if (o.btnExport) o.btnExport.disabled = true;
      const dup = $4("btn-duplicates");
      if (dup) dup.style.display = "none";
      setStatus(() => tr(textKey || "status.clear_scan"));
      if (typeof o.showWelcome === "function") o.showWelcome();
    }
    o.btnScan.addEventListener("click", () => {
      if (!o.btnScan.disabled) startScan();
    });
    if (o.btnRescan) o.btnRescan.addEventListener("click", () => {
      if (!o.btnScan.disabled) o.btnScan.click();
    });
    if (o.btnCancel) o.btnCancel.addEventListener("click", cancel);
    const overlayCancel = $4("progress-cancel");
    if (overlayCancel && o.btnCancel) overlayCancel.addEventListener("click", () => o.btnCancel.click());
    app.clearScan = clearScan;
    return { startScan, cancel, clearScan };
  }
  if (typeof window !== "undefined") {
    window.app = window.app || {};
    window.app.initScan = initScan;
  }
  publish("initScan", initScan);

  // frontend/js/tools/dups/texts.js
  var TEXTS = {
    en: {
      "dup.keep_one": "Each group keeps at least one file.",
      "dup.no_files_selected": "No files selected.",
      "dup.summary": "{groups} groups · {size} reclaimable",
      "dup.partial": "(partial)",
      "dup.each": "{size} each",
      "dup.group_reclaimable": "{size} reclaimable",
      "dup.start_failed": "Could not start the duplicate search: {error}"
    },
    de: {
      "dup.keep_one": "Jede Gruppe behält mindestens eine Datei.",
      "dup.no_files_selected": "Keine Dateien ausgewählt.",
      "dup.summary": "{groups} Gruppen · {size} freigebbar",
      "dup.partial": "(unvollständig)",
      "dup.each": "je {size}",
      "dup.group_reclaimable": "{size} freigebbar",
      "dup.start_failed": "Die Duplikatsuche konnte nicht gestartet werden: {error}"
    },
    fr: {
      "dup.keep_one": "Chaque groupe conserve au moins un fichier.",
      "dup.no_files_selected": "Aucun fichier sélectionné.",
      "dup.summary": "{groups} groupes · {size} récupérables",
      "dup.partial": "(partiel)",
      "dup.each": "{size} chacun",
      "dup.group_reclaimable": "{size} récupérables",
      "dup.start_failed": "Impossible de lancer la recherche de doublons : {error}"
    },
    es: {
      "dup.keep_one": "Cada grupo conserva al menos un archivo.",
      "dup.no_files_selected": "No hay archivos seleccionados.",
      "dup.summary": "{groups} grupos · {size} recuperables",
      "dup.partial": "(parcial)",
      "dup.each": "{size} cada uno",
      "dup.group_reclaimable": "{size} recuperables",
      "dup.start_failed": "No se pudo iniciar la búsqueda de duplicados: {error}"
    },
    it: {
      "dup.keep_one": "Ogni gruppo conserva almeno un file.",
      "dup.no_files_selected": "Nessun file selezionato.",
      "dup.summary": "{groups} gruppi · {size} recuperabili",
      "dup.partial": "(parziale)",
      "dup.each": "{size} ciascuno",
      "dup.group_reclaimable": "{size} recuperabili",
      "dup.start_failed": "Impossibile avviare la ricerca dei duplicati: {error}"
    },
    pt: {
      "dup.keep_one": "Cada grupo mantém pelo menos um arquivo.",
      "dup.no_files_selected": "Nenhum arquivo selecionado.",
      "dup.summary": "{groups} grupos · {size} recuperáveis",
      "dup.partial": "(parcial)",
      "dup.each": "{size} cada",
      "dup.group_reclaimable": "{size} recuperáveis",
      "dup.start_failed": "Não foi possível iniciar a busca de duplicatas: {error}"
    },
    nl: {
      "dup.keep_one": "Elke groep houdt minstens één bestand.",
      "dup.no_files_selected": "Geen bestanden geselecteerd.",
      "dup.summary": "{groups} groepen · {size} terug te winnen",
      "dup.partial": "(gedeeltelijk)",
      "dup.each": "{size} per stuk",
      "dup.group_reclaimable": "{size} terug te winnen",
      "dup.start_failed": "Het zoeken naar duplicaten kon niet starten: {error}"
    },
    pl: {
      "dup.keep_one": "Każda grupa zachowuje co najmniej jeden plik.",
      "dup.no_files_selected": "Nie wybrano plików.",
      "dup.summary": "Grupy: {groups} · do odzyskania {size}",
      "dup.partial": "(częściowo)",
      "dup.each": "{size} każdy",
      "dup.group_reclaimable": "do odzyskania {size}",
      "dup.start_failed": "Nie udało się uruchomić wyszukiwania duplikatów: {error}"
    },
    sv: {
      "dup.keep_one": "Varje grupp behåller minst en fil.",
      "dup.no_files_selected": "Inga filer valda.",
      "dup.summary": "{groups} grupper · {size} kan frigöras",
      "dup.partial": "(ofullständigt)",
      "dup.each": "{size} styck",
      "dup.group_reclaimable": "{size} kan frigöras",
      "dup.start_failed": "Dubblettsökningen kunde inte startas: {error}"
    },
    da: {
      "dup.keep_one": "Hver gruppe beholder mindst én fil.",
      "dup.no_files_selected": "Ingen filer valgt.",
      "dup.summary": "{groups} grupper · {size} kan frigøres",
      "dup.partial": "(delvis)",
      "dup.each": "{size} pr. stk.",
      "dup.group_reclaimable": "{size} kan frigøres",
      "dup.start_failed": "Dubletsøgningen kunne ikke startes: {error}"
    },
    nb: {
      "dup.keep_one": "Hver gruppe beholder minst én fil.",
      "dup.no_files_selected": "Ingen filer valgt.",
      "dup.summary": "{groups} grupper · {size} kan frigjøres",
      "dup.partial": "(delvis)",
      "dup.each": "{size} hver",
      "dup.group_reclaimable": "{size} kan frigjøres",
      "dup.start_failed": "Duplikatsøket kunne ikke startes: {error}"
    },
    fi: {
      "dup.keep_one": "Jokaiseen ryhmään jää vähintään yksi tiedosto.",
      "dup.no_files_selected": "Ei valittuja tiedostoja.",
      "dup.summary": "{groups} ryhmää · {size} vapautettavissa",
      "dup.partial": "(osittainen)",
      "dup.each": "{size} kukin",
      "dup.group_reclaimable": "{size} vapautettavissa",
      "dup.start_failed": "Kaksoiskappaleiden hakua ei voitu aloittaa: {error}"
    },
    cs: {
      "dup.keep_one": "Každá skupina si ponechá alespoň jeden soubor.",
      "dup.no_files_selected": "Nejsou vybrány žádné soubory.",
      "dup.summary": "Skupiny: {groups} · lze uvolnit {size}",
      "dup.partial": "(částečné)",
      "dup.each": "{size} každý",
      "dup.group_reclaimable": "lze uvolnit {size}",
      "dup.start_failed": "Hledání duplikátů se nepodařilo spustit: {error}"
    },
    ro: {
      "dup.keep_one": "Fiecare grup păstrează cel puțin un fișier.",
      "dup.no_files_selected": "Niciun fișier selectat.",
      "dup.summary": "{groups} grupuri · {size} recuperabili",
      "dup.partial": "(parțial)",
      "dup.each": "{size} fiecare",
      "dup.group_reclaimable": "{size} recuperabili",
      "dup.start_failed": "Căutarea duplicatelor nu a putut porni: {error}"
    },
    tr: {
      "dup.keep_one": "Her grupta en az bir dosya kalır.",
      "dup.no_files_selected": "Hiç dosya seçilmedi.",
      "dup.summary": "{groups} grup · {size} geri kazanılabilir",
      "dup.partial": "(kısmi)",
      "dup.each": "her biri {size}",
      "dup.group_reclaimable": "{size} geri kazanılabilir",
      "dup.start_failed": "Yinelenen dosya araması başlatılamadı: {error}"
    },
    id: {
      "dup.keep_one": "Setiap grup menyimpan setidaknya satu file.",
      "dup.no_files_selected": "Tidak ada file yang dipilih.",
      "dup.summary": "{groups} grup · {size} dapat dikosongkan",
      "dup.partial": "(sebagian)",
      "dup.each": "masing-masing {size}",
      "dup.group_reclaimable": "{size} dapat dikosongkan",
      "dup.start_failed": "Pencarian duplikat tidak dapat dimulai: {error}"
    },
    vi: {
      "dup.keep_one": "Mỗi nhóm luôn giữ lại ít nhất một tệp.",
      "dup.no_files_selected": "Chưa chọn tệp nào.",
      "dup.summary": "{groups} nhóm · có thể giải phóng {size}",
      "dup.partial": "(một phần)",
      "dup.each": "mỗi tệp {size}",
      "dup.group_reclaimable": "có thể giải phóng {size}",
      "dup.start_failed": "Không thể bắt đầu tìm tệp trùng lặp: {error}"
    },
    ru: {
      "dup.keep_one": "В каждой группе остаётся хотя бы один файл.",
      "dup.no_files_selected": "Файлы не выбраны.",
      "dup.summary": "Групп: {groups} · можно освободить {size}",
      "dup.partial": "(частично)",
      "dup.each": "по {size}",
      "dup.group_reclaimable": "можно освободить {size}",
      "dup.start_failed": "Не удалось запустить поиск дубликатов: {error}"
    },
    uk: {
      "dup.keep_one": "У кожній групі залишається щонайменше один файл.",
      "dup.no_files_selected": "Файли не вибрано.",
      "dup.summary": "Груп: {groups} · можна звільнити {size}",
      "dup.partial": "(частково)",
      "dup.each": "по {size}",
      "dup.group_reclaimable": "можна звільнити {size}",
      "dup.start_failed": "Не вдалося запустити пошук дублікатів: {error}"
    },
    ar: {
      "dup.keep_one": "تحتفظ كل مجموعة بملف واحد على الأقل.",
      "dup.no_files_selected": "لم يتم تحديد أي ملفات.",
      "dup.summary": "{groups} مجموعات · {size} قابلة للاسترداد",
      "dup.partial": "(جزئي)",
      "dup.each": "{size} لكل ملف",
      "dup.group_reclaimable": "{size} قابلة للاسترداد",
      "dup.start_failed": "تعذر بدء البحث عن الملفات المكررة: {error}"
    },
    zh: {
      "dup.keep_one": "每组至少保留一个文件。",
      "dup.no_files_selected": "未选择任何文件。",
      "dup.summary": "{groups} 组 · 可回收 {size}",
      "dup.partial": "（部分）",
      "dup.each": "每个 {size}",
      "dup.group_reclaimable": "可回收 {size}",
      "dup.start_failed": "无法启动重复文件搜索：{error}"
    },
    "zh-tw": {
      "dup.keep_one": "每組至少保留一個檔案。",
      "dup.no_files_selected": "未選取任何檔案。",
      "dup.summary": "{groups} 組 · 可回收 {size}",
      "dup.partial": "（部分）",
      "dup.each": "每個 {size}",
      "dup.group_reclaimable": "可回收 {size}",
      "dup.start_failed": "無法啟動重複檔案搜尋：{error}"
    },
    ja: {
      "dup.keep_one": "各グループには少なくとも 1 つのファイルが残ります。",
      "dup.no_files_selected": "ファイルが選択されていません。",
      "dup.summary": "{groups} グループ · {size} 解放可能",
      "dup.partial": "（一部）",
      "dup.each": "各 {size}",
      "dup.group_reclaimable": "{size} 解放可能",
      "dup.start_failed": "重複ファイルの検索を開始できませんでした: {error}"
    },
    ko: {
      "dup.keep_one": "각 그룹에는 최소 한 개의 파일이 남습니다.",
      "dup.no_files_selected": "선택된 파일이 없습니다.",
      "dup.summary": "{groups}개 그룹 · {size} 확보 가능",
      "dup.partial": "(일부)",
      "dup.each": "각 {size}",
      "dup.group_reclaimable": "{size} 확보 가능",
      "dup.start_failed": "중복 파일 검색을 시작할 수 없습니다: {error}"
    },
    hi: {
      "dup.keep_one": "हर समूह में कम से कम एक फ़ाइल रखी जाती है।",
      "dup.no_files_selected": "कोई फ़ाइल चयनित नहीं है।",
      "dup.summary": "{groups} समूह · {size} खाली किया जा सकता है",
      "dup.partial": "(आंशिक)",
      "dup.each": "प्रत्येक {size}",
      "dup.group_reclaimable": "{size} खाली किया जा सकता है",
      "dup.start_failed": "डुप्लिकेट खोज शुरू नहीं हो सकी: {error}"
    }
  };

  // frontend/js/tools/dups/dup-model.js
  var POLL_MS2 = 200;
  var CANCEL_POLL_MS = 100;
  var CANCEL_POLL_LIMIT = 300;
  var PAGE_LIMIT = 100;
  var MOVE_BATCH = 10;
  var ALREADY_RUNNING = "Duplicate scan already running";
  var IMAGE_EXT = /\.(png|jpe?g|gif|bmp|webp)$/i;
  var isImagePath = (path) => typeof path === "string" && IMAGE_EXT.test(path);
  function barPercent(phase, files) {
    const f = Number(files) || 0;
    if (phase === 1) return Math.min(33, f / 5e3 * 33);
    if (phase === 2) return Math.min(66, 33 + f / 5e3 * 33);
    if (phase === 3) return 95;
    return Math.min(95, f / 1e4 * 100);
  }
  function statusKey(phase) {
    if (phase === 3) return "dup.processing";
    if (phase === 2) return "dup.hashing";
    return "dup.scanning";
  }
  function progressView(stats, locale) {
    const s = stats && typeof stats === "object" ? stats : {};
    const num2 = (v) => (Number(v) || 0).toLocaleString(locale);
    const phase = Number(s.phase) || 0;
    return {
      phase,
      files: num2(s.filesScanned),
      groups: num2(s.groups),
      wastedBytes: Number(s.wastedBytes) || 0,
      currentFile: typeof s.currentFile === "string" ? s.currentFile : "",
      statusKey: statusKey(phase),
      bar: barPercent(phase, s.filesScanned)
    };
  }
  var DupSelection = class {
    constructor(groups) {
      this.sizes = groups.map((g) => Array.isArray(g && g.files) ? g.files.length : 0);
      this.sets = this.sizes.map(() => []);
      this.selectAll();
    }
    get count() {
      return this.sets.reduce((n, s) => n + s.length, 0);
    }
    has(g, i) {
      return this.sets[g].includes(i);
    }
    // Selects or unselects one file; false when that would select a group's
    // last unselected file (nothing changes then).
    set(g, i, on) {
      const set = this.sets[g];
      if (!on) {
        const at = set.indexOf(i);
        if (at >= 0) set.splice(at, 1);
        return true;
      }
      if (set.includes(i)) return true;
      if (set.length + 1 >= this.sizes[g]) return false;
      set.push(i);
      return true;
    }
    // The group's box: every file but the first, or none.
    setGroup(g, on) {
      this.sets[g] = on ? this._allButFirst(g) : [];
    }
    selectNone() {
      this.sets = this.sizes.map(() => []);
    }
    selectAll() {
      this.sets = this.sizes.map((_, g) => this._allButFirst(g));
    }
    // Keeps the first of the largest files of each group. The paths carry no
    // size of their own, so every copy compares equal and the first is kept.
    keepLargest(sizesOf = () => 0) {
      this.sets = this.sizes.map((n, g) => {
        let keep = 0;
        for (let i = 1; i < n; i++) if (sizesOf(g, i) > sizesOf(g, keep)) keep = i;
        const out = [];
        for (let i = 0; i < n; i++) if (i !== keep) out.push(i);
        return out;
      });
    }
    // The paths to move, group by group in selection order; a group that would
    // lose every copy is skipped whole.
    paths(groups) {
      const out = [];
      this.sets.forEach((set, g) => {
        if (set.length === 0 || set.length >= this.sizes[g]) return;
        for (const i of set) out.push(groups[g].files[i]);
      });
      return out;
    }
    _allButFirst(g) {
      const out = [];
      for (let i = 1; i < this.sizes[g]; i++) out.push(i);
      return out;
    }
  };
  async function moveInBatches(paths, move, onBatch = () => {
  }) {
    let moved = 0;
    let failed2 = 0;
    let processed = 0;
    for (let at = 0; at < paths.length; at += MOVE_BATCH) {
      const batch = paths.slice(at, at + MOVE_BATCH);
      const outcomes = await Promise.allSettled(batch.map((p) => Promise.resolve().then(() => move(p))));
      for (const o of outcomes) {
        if (o.status === "fulfilled" && o.value && o.value.success !== false) moved++;
        else failed2++;
      }
      processed += batch.length;
      onBatch(Math.min(processed, paths.length), paths.length);
    }
    return { moved, failed: failed2 };
  }
  var movePercent = (done, total) => total > 0 ? Math.round(done / total * 100) : 0;
  function nextPageArgs(page, rendered) {
    return { offset: (Number(page && page.offset) || 0) + rendered, limit: PAGE_LIMIT };
  }
  function mergePages(first, next) {
    if (!next || !Array.isArray(next.groups)) throw new Error("Invalid duplicate result page");
    return {
      groups: [...first.groups || [], ...next.groups],
      offset: first.offset,
      totalGroups: next.totalGroups,
      hasMore: next.hasMore,
      wastedBytes: next.wastedBytes !== void 0 ? next.wastedBytes : first.wastedBytes
    };
  }
  function summaryText(t2, fmt, groupCount, wastedBytes, cancelled) {
    const summary = t2("dup.summary").replace("{groups}", String(groupCount)).replace("{size}", fmt(wastedBytes || 0));
    if (!cancelled) return summary;
    if (groupCount === 0) return t2("dup.cancelled") + " — " + t2("dup.no_duplicates");
    return "⚠ " + t2("dup.cancelled") + " — " + summary + " " + t2("dup.partial");
  }
  function moveResultText(t2, moved, failed2) {
    if (failed2 > 0) return "⚠ " + t2("duplicates.delete_warning").replace("{n}", String(moved)).replace("{m}", String(failed2));
    return "✅ " + t2("duplicates.delete_success").replace("{n}", String(moved));
  }

  // frontend/js/tools/dups/dup-scanner.js
  registerTexts(TEXTS);
  var ELLIPSIS_AT = 90;
  function el2(doc, tag, props = {}, ...children) {
    const node = doc.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
      if (k === "class") node.className = v;
      else if (k === "i18n") node.setAttribute("data-i18n", v);
      else if (k === "i18nTitle") node.setAttribute("data-i18n-title", v);
      else if (k in node) node[k] = v;
      else node.setAttribute(k, v);
    }
    for (const c of children) node.append(c);
    return node;
  }
  var cut = (text5) => text5.length > ELLIPSIS_AT ? "…" + text5.slice(-(ELLIPSIS_AT - 1)) : text5;
  var sleep = (win, ms) => new Promise((r) => win.setTimeout(r, ms));
  var dataOf = (reply) => reply && typeof reply === "object" && "data" in reply && reply.data && typeof reply.data === "object" ? reply.data : reply;
  var DupScanner = class {
    constructor(win = window) {
      this.win = win;
      this.doc = win.document;
      this._running = false;
      this._cancelling = false;
      this._previewCache = /* @__PURE__ */ new Map();
      this._previewPending = /* @__PURE__ */ new Set();
      this._texts = [];
      this._page = null;
      this._cancelled = false;
      this.overlay = this._buildOverlay();
      this.resultsPanel = this._buildResults();
      this.doc.body.append(this.overlay, this.resultsPanel);
      const btn = this.doc.getElementById("btn-duplicates");
      if (btn) btn.addEventListener("click", () => this.open());
      win.addEventListener("locale-changed", () => this._texts.forEach((fn) => fn()));
      this.doc.addEventListener("keydown", (e) => {
        if (e.key !== "Escape" || this.resultsPanel.style.display === "none" || this.overlay.style.display !== "none") return;
        if (this.doc.querySelector(".dlg-overlay")) return;
        this.hideResults();
      });
    }
    t(key) {
      return typeof this.win.t === "function" ? this.win.t(key) : key;
    }
    _fmtSize(bytes) {
      return typeof this.win.fmtSize === "function" ? this.win.fmtSize(bytes) : fmtSize(bytes);
    }
    _toast(message, kind) {
      if (typeof this.win.showToast === "function") this.win.showToast(message, kind);
    }
    _buildOverlay() {
      const d = this.doc;
      const counter = (id, key) => el2(d, "div", { class: "dup-counter" }, el2(d, "span", { i18n: key, textContent: this.t(key) }), el2(d, "b", { id, textContent: "0" }));
      this._cancelBtn = el2(d, "button", { id: "dup-cancel-btn", type: "button", class: "btn", i18n: "btn.cancel", textContent: this.t("btn.cancel") });
      this._cancelBtn.addEventListener("click", () => this.cancel());
      const card = el2(
        d,
        "div",
        { class: "dup-progress-card", role: "dialog", "aria-modal": "true" },
        el2(d, "h3", { i18n: "dup.title", textContent: this.t("dup.title") }),
        el2(d, "div", { id: "dup-progress-status", class: "dup-progress-status", textContent: this.t("dup.scanning") }),
        el2(
          d,
          "div",
          { class: "dup-counters" },
          counter("dup-progress-files", "progress.files"),
          counter("dup-progress-groups", "dup.groups"),
          counter("dup-progress-wasted", "dup.wasted")
        ),
        el2(d, "div", { id: "dup-progress-bar-wrap", class: "dup-progress-bar-wrap" }, el2(d, "div", { id: "dup-progress-bar", class: "dup-progress-bar" })),
        el2(d, "div", { id: "dup-progress-file", class: "dup-progress-file" }),
        this._cancelBtn
      );
      const overlay = el2(d, "div", { id: "dup-progress-overlay", class: "dup-progress-overlay" }, card);
      overlay.style.display = "none";
      return overlay;
    }
    _buildResults() {
      const d = this.doc;
      const close = el2(d, "button", { id: "dup-close-results", type: "button", class: "btn", i18n: "trash.close", textContent: this.t("trash.close") });
      close.addEventListener("click", () => this.hideResults());
      const card = el2(
        d,
        "div",
        { class: "dup-results-card", role: "dialog" },
        el2(
          d,
          "div",
          { class: "dup-results-head" },
          el2(d, "h3", { i18n: "dup.results_title", textContent: this.t("dup.results_title") }),
          el2(d, "span", { id: "dup-summary", class: "dup-summary" }),
          close
        ),
        el2(d, "div", { id: "dup-groups-list", class: "dup-groups-list" })
      );
      const panel = el2(d, "div", { id: "dup-results-panel", class: "dup-results-panel" }, card);
      panel.addEventListener("click", (e) => {
        if (e.target === panel) this.hideResults();
      });
      panel.style.display = "none";
      return panel;
    }
    hideResults() {
      this.resultsPanel.style.display = "none";
    }
    // The folder of the scan box, else the home folder.
    async open() {
      const box = this.doc.getElementById("scan-path");
      let path = box ? String(box.value || "").trim() : "";
      if (!path) {
        let answer;
        try {
          answer = await invoke("get_home_dir");
        } catch {
          const host = hostBridge(this.win);
          if (!host || typeof host.homeDir !== "function") {
            this._toast(this.t("toast.select_folder_first"), "info");
            return;
          }
          try {
            answer = await host.homeDir();
          } catch {
            answer = null;
          }
        }
        path = typeof answer === "string" ? answer : answer && typeof answer.data === "string" ? answer.data : "";
        if (!path) return;
      }
      await this.start(path);
    }
    async start(path) {
      this.overlay.style.display = "flex";
      this.hideResults();
      this._cancelBtn.disabled = false;
      this._setBar(0);
      this._running = true;
      this._cancelling = false;
      let reply;
      try {
        reply = await invoke("find_duplicates", { path });
      } catch (err) {
        this._running = false;
        this.overlay.style.display = "none";
        console.error("Failed to start duplicate scan:", err);
        return;
      }
      if (reply && reply.success === false && reply.error !== ALREADY_RUNNING) {
        this._running = false;
        this.overlay.style.display = "none";
        this._toast(this.t("dup.start_failed").replace("{error}", String(reply.error || "")), "error");
        return;
      }
      this._poll();
    }
    _poll() {
      let inFlight = false;
      const timer = this.win.setInterval(async () => {
        if (!this._running) {
          this.win.clearInterval(timer);
          return;
        }
        if (inFlight) return;
        inFlight = true;
        try {
          const stats = await invoke("get_dup_stats", {});
          if (!this._running) return;
          if (stats) this._updateProgress(stats);
          const phase = Number(stats && stats.phase) || 0;
          if (phase >= 4) {
            this.win.clearInterval(timer);
            this.overlay.style.display = "none";
            try {
              const page = await invoke("get_dup_result", {});
              if (page && page.groups) this._showResults(page, false);
            } catch (err) {
              console.error("Failed to get dup result:", err);
            }
          } else if (phase === 0) {
            this.win.clearInterval(timer);
            this.overlay.style.display = "none";
          }
        } catch (err) {
          console.debug("[Vantorel] duplicate progress poll failed:", err);
        } finally {
          inFlight = false;
        }
      }, POLL_MS2);
    }
    _setBar(percent) {
      const bar = this.doc.getElementById("dup-progress-bar");
      if (bar) bar.style.width = percent + "%";
    }
    _updateProgress(stats) {
      const v = progressView(stats, this.doc.documentElement.lang || void 0);
      const $5 = (id) => this.doc.getElementById(id);
      $5("dup-progress-files").textContent = v.files;
      $5("dup-progress-groups").textContent = v.groups;
      $5("dup-progress-wasted").textContent = this._fmtSize(v.wastedBytes);
      $5("dup-progress-file").textContent = cut(v.currentFile);
      $5("dup-progress-file").title = v.currentFile;
      $5("dup-progress-status").textContent = this.t(v.statusKey);
      this._setBar(v.bar);
    }
    // Stops following, asks the search to stop, waits for it to end (at most
    // 30 s) and shows what it had found, marked as cancelled.
    async cancel() {
      if (this._cancelling) return;
      this._running = false;
      this._cancelling = true;
      this._cancelBtn.disabled = true;
      try {
        await invoke("cancel_dup_scan", {});
      } catch {
      }
      let page = null;
      for (let i = 0; i < CANCEL_POLL_LIMIT; i++) {
        await sleep(this.win, CANCEL_POLL_MS);
        try {
          const stats = await invoke("get_dup_stats", {});
          if (stats) this._updateProgress(stats);
          const phase = Number(stats && stats.phase) || 0;
          if (phase >= 4 || phase === 0) {
            const reply = await invoke("get_dup_result", {});
            if (reply && reply.groups) page = reply;
            break;
          }
        } catch {
        }
      }
      this._showResults(page || { groups: [], wastedBytes: 0 }, true);
      this.overlay.style.display = "none";
      this._cancelling = false;
    }
    _showResults(page, cancelled) {
      const d = this.doc;
      const groups = Array.isArray(page && page.groups) ? page.groups : [];
      const wasted = Number(page && page.wastedBytes) || 0;
      this._page = { groups, offset: Number(page && page.offset) || 0, totalGroups: page && page.totalGroups, hasMore: !!(page && page.hasMore), wastedBytes: wasted };
      this._cancelled = !!cancelled;
      this._texts = [];
      const list = d.getElementById("dup-groups-list");
      list.textContent = "";
      const summary = d.getElementById("dup-summary");
      const drawSummary = () => {
        summary.textContent = summaryText((k) => this.t(k), (b) => this._fmtSize(b), groups.length, wasted, cancelled);
      };
      drawSummary();
      this._texts.push(drawSummary);
      if (groups.length === 0) {
        const empty = el2(d, "div", { class: "dup-empty" });
        const drawEmpty = () => {
          empty.textContent = "✨ " + this.t(cancelled ? "dup.cancelled" : "dup.no_duplicates");
        };
        drawEmpty();
        this._texts.push(drawEmpty);
        list.append(empty);
        this.resultsPanel.style.display = "block";
        return;
      }
      const selection = new DupSelection(groups);
      this._selection = selection;
      list.append(this._actionBar(groups, selection, wasted));
      groups.forEach((group, g) => list.append(this._groupCard(group, g, selection)));
      this._refreshCount(selection);
      if (this._page.hasMore) list.append(this._loadMoreButton());
      this.resultsPanel.style.display = "block";
    }
    _actionBar(groups, selection, wasted) {
      const d = this.doc;
      const count = el2(d, "span", { id: "dup-selected-count", class: "dup-selected-count" });
      const before = el2(d, "span");
      const after = el2(d, "span");
      const drawLabel = () => {
        const [a, b = ""] = this.t("dup.files_selected").split("{n}");
        before.textContent = a;
        after.textContent = b;
      };
      drawLabel();
      this._texts.push(drawLabel);
      const btn = (id, key, onClick, titleKey) => {
        const b = el2(d, "button", { id, type: "button", class: "btn btn-sm", i18n: key, textContent: this.t(key) });
        if (titleKey) {
          b.setAttribute("data-i18n-title", titleKey);
          b.title = this.t(titleKey);
        }
        b.addEventListener("click", onClick);
        return b;
      };
      const sync = () => {
        this._syncBoxes(selection);
        this._refreshCount(selection);
      };
      const none = btn("dup-select-none", "dup.select_none", () => {
        selection.selectNone();
        sync();
        for (const box of this.doc.querySelectorAll("#dup-groups-list .dup-group-check")) box.checked = false;
      });
      const all = btn("dup-select-all", "trash.select_all", () => {
        selection.selectAll();
        sync();
      });
      const largest = btn("dup-keep-largest", "dup.keep_largest", () => {
        selection.keepLargest();
        sync();
      }, "dup.keep_largest_title");
      const del = el2(d, "button", { id: "dup-delete-btn", type: "button", class: "btn btn-danger btn-sm" });
      const drawDel = () => {
        if (!del.disabled) del.textContent = "🗑 " + this.t("action.move_selected_to_trash");
      };
      drawDel();
      this._texts.push(drawDel);
      del.addEventListener("click", () => this._moveSelected(groups, selection, del));
      const fill = el2(d, "div", { id: "dup-delete-progress-fill", class: "dup-delete-progress-fill" });
      const bar = el2(d, "div", { id: "dup-delete-progress", class: "dup-delete-progress" }, fill);
      bar.style.display = "none";
      const waste = el2(d, "span", { class: "dup-reclaim", textContent: this._fmtSize(wasted) });
      return el2(
        d,
        "div",
        { class: "dup-action-bar" },
        el2(
          d,
          "div",
          { class: "dup-action-row" },
          el2(
            d,
            "span",
            { class: "dup-selected" },
            "🔍 ",
            before,
            count,
            after,
            " · ",
            waste,
            " ",
            el2(d, "span", { i18n: "dup.reclaimable", textContent: this.t("dup.reclaimable") })
          ),
          el2(d, "span", { class: "dup-actions" }, none, all, largest, del)
        ),
        bar
      );
    }
    _groupCard(group, g, selection) {
      const d = this.doc;
      const files = Array.isArray(group.files) ? group.files : [];
      const sizeText = group.sizeHuman || this._fmtSize(group.size);
      const wastedText = group.wastedHuman || this._fmtSize(group.wasted);
      const groupBox = el2(d, "input", { type: "checkbox", id: "selall-" + g, class: "dup-group-check", checked: true });
      const title = el2(d, "span", { class: "dup-group-title" });
      const body = el2(d, "div", { class: "dup-group-body" });
      let folded = null;
      const copies = () => this.t("duplicates.copies").replace("{n}", String(group.count ?? files.length));
      const drawTitle = () => {
        title.textContent = folded === null ? "📁 " + copies() + " · " + this.t("dup.each").replace("{size}", sizeText) : (folded ? "▶" : "▼") + " " + copies();
      };
      const waste = el2(d, "span", { class: "dup-group-waste" });
      const drawWaste = () => {
        waste.textContent = "♻ " + this.t("dup.group_reclaimable").replace("{size}", wastedText);
      };
      drawTitle();
      drawWaste();
      this._texts.push(drawTitle, drawWaste);
      const head = el2(d, "div", { class: "dup-group-head" }, groupBox, title, waste);
      head.addEventListener("click", (e) => {
        if (e.target === groupBox) return;
        folded = !folded;
        body.style.display = folded ? "none" : "";
        drawTitle();
      });
      groupBox.addEventListener("change", () => {
        selection.setGroup(g, groupBox.checked);
        this._syncBoxes(selection, g);
        this._refreshCount(selection);
      });
      files.forEach((path, i) => body.append(this._fileRow(String(path), g, i, selection, sizeText)));
      const card = el2(d, "div", { class: "dup-group-card" }, head, body);
      card.dataset.group = String(g);
      card.style.opacity = "0";
      card.style.transform = "translateY(10px)";
      this.win.setTimeout(() => {
        card.style.opacity = "1";
        card.style.transform = "none";
      }, 120 * g);
      return card;
    }
    _fileRow(path, g, i, selection, sizeText) {
      const d = this.doc;
      const box = el2(d, "input", { type: "checkbox", class: "dup-file-check", checked: selection.has(g, i) });
      box.dataset.group = String(g);
      box.dataset.index = String(i);
      const marker = el2(d, "span", { class: i === 0 ? "dup-marker dup-keep" : "dup-marker" });
      const drawMarker = () => {
        marker.textContent = i === 0 ? "🔙 " + this.t("duplicates.keep") : "🗑";
      };
      drawMarker();
      this._texts.push(drawMarker);
      const row = el2(d, "div", { class: "dup-file-row" }, box, marker);
      let thumb = null;
      if (isImagePath(path)) {
        thumb = el2(d, "img", { class: "dup-thumb", title: path, alt: "" });
        thumb.addEventListener("click", (e) => {
          e.stopPropagation();
          invoke("open_explorer", { path }).catch(() => {
          });
        });
        row.append(thumb);
        this._loadPreview(path, thumb);
      }
      row.append(el2(d, "span", { class: "dup-path", title: path, textContent: path }), el2(d, "span", { class: "dup-size", textContent: sizeText }));
      box.addEventListener("change", () => {
        if (!selection.set(g, i, box.checked)) {
          box.checked = false;
          this._toast(this.t("dup.keep_one"), "info");
        }
        this._refreshCount(selection);
      });
      row.addEventListener("click", (e) => {
        if (e.target === box || e.target === thumb) return;
        box.checked = !box.checked;
        box.dispatchEvent(new this.win.Event("change"));
      });
      return row;
    }
    _syncBoxes(selection, only) {
      for (const box of this.doc.querySelectorAll("#dup-groups-list .dup-file-check")) {
        const g = Number(box.dataset.group);
        if (only !== void 0 && g !== only) continue;
        box.checked = selection.has(g, Number(box.dataset.index));
      }
    }
    _refreshCount(selection) {
      const count = this.doc.getElementById("dup-selected-count");
      if (count) count.textContent = String(selection.count);
    }
    _loadMoreButton() {
      const d = this.doc;
      const btn = el2(d, "button", { type: "button", class: "btn dup-load-more", i18n: "duplicates.load_more", textContent: this.t("duplicates.load_more") });
      btn.addEventListener("click", async () => {
        btn.disabled = true;
        btn.setAttribute("data-i18n", "duplicates.loading");
        btn.textContent = this.t("duplicates.loading");
        try {
          const next = await invoke("get_dup_result", nextPageArgs(this._page, this._page.groups.length));
          this._showResults(mergePages(this._page, next), this._cancelled);
        } catch (err) {
          btn.disabled = false;
          btn.setAttribute("data-i18n", "duplicates.retry");
          btn.textContent = this.t("duplicates.retry");
          console.error("Failed to load duplicate result page:", err);
        }
      });
      return btn;
    }
    _loadPreview(path, img) {
      if (!path) return;
      const cached = this._previewCache.get(path);
      if (cached) {
        img.src = cached;
        return;
      }
      if (this._previewPending.has(path) || !isImagePath(path)) return;
      this._previewPending.add(path);
      invoke("get_file_preview", { path }).then((reply) => {
        this._previewPending.delete(path);
        const data = dataOf(reply);
        if (!data || typeof data.base64 !== "string") return;
        const url = "data:" + (data.mime || "image/png") + ";base64," + data.base64;
        this._previewCache.set(path, url);
        img.src = url;
      }, () => {
        this._previewPending.delete(path);
      });
    }
    async _moveSelected(groups, selection, btn) {
      const paths = selection.paths(groups);
      if (paths.length === 0) {
        if (typeof this.win.alertDialog === "function") await this.win.alertDialog(this.t("dup.no_files_selected"));
        return;
      }
      const bar = this.doc.getElementById("dup-delete-progress");
      const fill = this.doc.getElementById("dup-delete-progress-fill");
      btn.disabled = true;
      btn.textContent = this.t("status.moving_to_trash");
      bar.style.display = "block";
      const app = this.win.app || {};
      const move = (p) => typeof app.deletePath === "function" ? app.deletePath(p) : invoke("delete_path", { path: p });
      const { moved, failed: failed2 } = await moveInBatches(paths, move, (done, total) => {
        btn.textContent = this.t("status.moving_progress").replace("{done}", String(done)).replace("{total}", String(total));
        fill.style.width = movePercent(done, total) + "%";
      });
      bar.style.display = "none";
      fill.style.width = "0%";
      btn.textContent = moveResultText((k) => this.t(k), moved, failed2);
      if (failed2 === 0) btn.classList.add("dup-done");
    }
  };
  function installDupScanner(win = window) {
    win.DupScanner = class extends DupScanner {
      constructor() {
        super(win);
      }
    };
    win.app = win.app || {};
    win.app.openDuplicates = () => {
      const btn = win.document.getElementById("btn-duplicates");
      if (btn) btn.click();
    };
  }
  if (typeof window !== "undefined") installDupScanner(window);

  // frontend/js/shortcuts.js
  var FIELD_TAGS = ["INPUT", "TEXTAREA", "SELECT"];
  var HELP_ROWS = [
    ["Ctrl+L", "shortcut.focus_path"],
    ["Ctrl+S", "shortcut.start_scan"],
    ["Ctrl+R", "shortcut.rescan"],
    ["Ctrl+E", "shortcut.export"],
    ["Ctrl+F", "shortcut.filter"],
    ["Ctrl+Enter", "shortcut.start_scan"],
    ["Esc", "shortcut.close"],
    ["?", "shortcut.title"]
  ];
  var clickIfEnabled = (el3) => {
    if (el3 && !el3.disabled) el3.click();
  };
  function shortcutAction(e, targetTag) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
    if (FIELD_TAGS.includes(targetTag)) return null;
    const k = String(e.key || "").toLowerCase();
    if (k === "?" || e.shiftKey && k === "/") return "help";
    return { l: "focus-path", s: "scan", e: "export", r: "rescan", f: "filter" }[k] || null;
  }
  function showShortcutHelp(win = window) {
    const doc = win.document;
    if (doc.getElementById("shortcut-help-overlay")) return;
    const t2 = (k) => typeof win.t === "function" ? win.t(k) : k;
    const overlay = doc.createElement("div");
    overlay.id = "shortcut-help-overlay";
    overlay.className = "shortcut-help-overlay";
    const card = doc.createElement("div");
    card.className = "shortcut-help-card";
    card.setAttribute("role", "dialog");
    const title = doc.createElement("h3");
    title.append("? ");
    const titleText = doc.createElement("span");
    titleText.setAttribute("data-i18n", "shortcut.title");
    titleText.textContent = t2("shortcut.title");
    title.appendChild(titleText);
    card.appendChild(title);
    for (const [keys, textKey] of HELP_ROWS) {
      const row = doc.createElement("div");
      row.className = "shortcut-row";
      const kbd = doc.createElement("kbd");
      kbd.textContent = keys;
      const label2 = doc.createElement("span");
      label2.setAttribute("data-i18n", textKey);
      label2.textContent = t2(textKey);
      row.append(kbd, label2);
      card.appendChild(row);
    }
    overlay.appendChild(card);
    const close = () => {
      overlay.remove();
      doc.removeEventListener("keydown", onKey);
    };
    const onKey = (e) => {
      if (e.key === "Escape") close();
    };
    overlay.addEventListener("click", (e) => {
      if (e.target === overlay) close();
    });
    doc.addEventListener("keydown", onKey);
    doc.body.appendChild(overlay);
  }
  function installMainShortcuts(win = window) {
    const doc = win.document;
    const byId = (id) => doc.getElementById(id);
    doc.addEventListener("keydown", (e) => {
      const action = shortcutAction(e, e.target && e.target.tagName);
      if (!action) return;
      e.preventDefault();
      if (action === "focus-path") byId("scan-path")?.focus();
      else if (action === "scan") clickIfEnabled(byId("btn-scan"));
      else if (action === "export") clickIfEnabled(byId("btn-export"));
      else if (action === "rescan") clickIfEnabled(byId("btn-rescan"));
      else if (action === "filter") byId("tree-filter")?.focus();
      else if (action === "help") showShortcutHelp(win);
    });
  }
  function installBasicShortcuts(win, { scanPath, btnScan, btnBrowse }) {
    const doc = win.document;
    doc.addEventListener("keydown", (e) => {
      const mod = e.ctrlKey || e.metaKey;
      if (mod && e.key === "Enter") {
        e.preventDefault();
        clickIfEnabled(btnScan);
      } else if (mod && e.key === "o") {
        e.preventDefault();
        clickIfEnabled(btnBrowse);
      } else if (mod && e.key === "f") {
        const filter = doc.getElementById("tree-filter");
        if (filter) {
          e.preventDefault();
          filter.focus();
        }
      } else if (e.key === "Escape") {
        doc.getElementById("about-overlay")?.classList.remove("active");
        const s = doc.getElementById("settings-overlay");
        if (s && s.style.display !== "none" && s.style.display !== "") s.style.display = "none";
      }
    });
    if (scanPath && btnScan) {
      scanPath.addEventListener("keydown", (e) => {
        if (e.key === "Enter" && !(e.ctrlKey || e.metaKey)) btnScan.click();
      });
    }
  }

  // frontend/js/memory-bar.js
  var REFRESH_MS = 3e3;
  var WARNING_PCT = 70;
  var CRITICAL_PCT = 85;
  var num = (v) => typeof v === "number" && Number.isFinite(v) ? v : 0;
  function memoryView(info, proc) {
    const total = num(info && info.total);
    let sys = null;
    if (total > 0) {
      const used = info.used != null ? num(info.used) : total - num(info.free);
      const free = info.free != null ? num(info.free) : total - used;
      const pct = Math.round(used / total * 100);
      sys = { used, free, total, pct, level: pct > CRITICAL_PCT ? "critical" : pct > WARNING_PCT ? "warning" : "" };
    }
    const resident = num(proc && proc.resident);
    const app = resident > 0 ? { resident, pct: total > 0 ? Math.round(resident / total * 100) : null } : null;
    return { sys, app };
  }
  function draw(doc, view) {
    const set = (id, text5) => {
      const el3 = doc.getElementById(id);
      if (el3) el3.textContent = text5;
    };
    if (view.sys) {
      const { used, free, total, pct, level } = view.sys;
      const fill = doc.getElementById("ram-sys-fill");
      if (fill) {
        fill.style.width = pct + "%";
        fill.classList.add("ram-bar-fill-sys");
        fill.classList.toggle("critical", level === "critical");
        fill.classList.toggle("warning", level === "warning");
      }
      set("ram-sys-text", fmtSize(used) + " / " + fmtSize(total) + " (" + pct + "%)");
      set("ram-detail-sys-used", fmtSize(used));
      set("ram-detail-sys-free", fmtSize(free));
      set("ram-detail-sys-total", fmtSize(total));
      set("ram-detail-sys-pct", pct + "%");
    }
    if (view.app) {
      const { resident, pct } = view.app;
      const fill = doc.getElementById("ram-app-fill");
      if (fill && pct !== null) fill.style.width = pct + "%";
      set("ram-app-text", fmtSize(resident) + (pct !== null ? " (" + pct + "%)" : ""));
      set("ram-detail-app", fmtSize(resident));
      set("ram-detail-app-pct", pct !== null ? pct + "%" : "—");
    }
  }
  function installMemoryBar(win = window) {
    const doc = win.document;
    const refresh = async () => {
      const [info, proc] = await Promise.all([
        invoke("get_memory_info").catch(() => null),
        invoke("get_process_memory").catch(() => null)
      ]);
      try {
        draw(doc, memoryView(info, proc));
      } catch (err) {
        console.debug("[Vantorel] memory bar:", err);
      }
    };
    const bar = doc.getElementById("ram-bar");
    const panel = doc.getElementById("ram-detail-panel");
    if (bar && panel) {
      bar.addEventListener("click", () => {
        const open = panel.style.display !== "flex";
        panel.style.display = open ? "flex" : "none";
        refresh();
        if (open && typeof win.showToast === "function") win.showToast(win.t ? win.t("tools.memory_refreshed") : "Memory refreshed", "info");
      });
      doc.getElementById("btn-ram-detail-close")?.addEventListener("click", (e) => {
        e.stopPropagation();
        panel.style.display = "none";
      });
    }
    refresh();
    win.setInterval(refresh, REFRESH_MS);
    return refresh;
  }

  // frontend/js/settings-dialog.js
  var DIAGRAM_CHOICES = ["pie", "treemap", "bar"];
  var HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;
  function presetPaths(home) {
    const base = typeof home === "string" && home ? home.replace(/\/+$/, "") : "";
    const presets = [["settings.preset_quick", "/home"]];
    if (base) presets.push(["settings.preset_downloads", base + "/Downloads"], ["settings.preset_desktop", base + "/Desktop"]);
    return presets;
  }
  var PRESET_ENGLISH = {
    "settings.preset_quick": "Quick Scan",
    "settings.preset_downloads": "Downloads",
    "settings.preset_desktop": "Desktop"
  };
  function text2(win, key, english) {
    const got = typeof win.t === "function" ? win.t(key) : key;
    return typeof got === "string" && got && got !== key ? got : english;
  }
  function labelGlyphOptions(win) {
    for (const o of win.document.querySelectorAll("option[data-key]")) {
      const glyph = o.dataset.glyph || "";
      if (o.dataset.english === void 0) o.dataset.english = o.textContent.slice(glyph.length);
      o.textContent = glyph + text2(win, o.dataset.key, o.dataset.english);
    }
  }
  function timeoutFromField(text5) {
    if (String(text5).trim() === "") return null;
    const n = Number(text5);
    return Number.isInteger(n) && n >= 0 && n <= MAX_TIMEOUT_SECS ? n : null;
  }
  function scheduleToStore(enabled, frequency, path, stored) {
    const out = { enabled: !!enabled, frequency: frequency === "weekly" ? "weekly" : "daily", path: String(path).trim() };
    if (isPlainObject2(stored) && stored.last_run !== void 0 && stored.last_run !== null) out.last_run = stored.last_run;
    return out;
  }
  function failToast(win, err) {
    if (typeof win.showToast !== "function") return;
    const tpl = typeof win.t === "function" ? win.t("toast.failed") : "Failed: {err}";
    const msg = errorText(err);
    win.showToast(tpl.includes("{err}") ? tpl.replace("{err}", msg) : "Failed: " + msg, "error");
  }
  function controls(doc) {
    const $5 = (id) => doc.getElementById(id);
    return {
      overlay: $5("settings-overlay"),
      path: $5("settings-default-path"),
      timeout: $5("settings-scan-timeout"),
      theme: $5("settings-theme"),
      language: $5("settings-language"),
      presets: $5("settings-presets"),
      terminal: $5("settings-terminal"),
      diagram: $5("settings-diagram"),
      accent: $5("settings-accent"),
      confirm: $5("settings-confirm-delete"),
      tray: $5("settings-disable-tray"),
      autostart: $5("settings-autostart"),
      follow: $5("settings-follow-symlinks"),
      schedEnabled: $5("settings-sched-enabled"),
      schedFreq: $5("settings-sched-freq"),
      schedPath: $5("settings-sched-path"),
      schedLast: $5("settings-sched-last"),
      close: $5("settings-close"),
      save: $5("settings-save")
    };
  }
  function addLanguages(win, c) {
    const langs = win.I18N ? win.I18N.LANGUAGES : [];
    for (const l of langs) {
      const o = win.document.createElement("option");
      o.value = l.code;
      o.textContent = l.flag + " " + l.label;
      c.language.appendChild(o);
    }
  }
  async function addPresets(win, c) {
    let home = null;
    try {
      const a = await invoke("get_home_dir");
      home = typeof a === "string" ? a : null;
    } catch {
    }
    for (const [key, path] of presetPaths(home)) {
      const b = win.document.createElement("button");
      b.type = "button";
      b.className = "settings-preset";
      b.dataset.path = path;
      b.setAttribute("data-i18n", key);
      b.textContent = text2(win, key, PRESET_ENGLISH[key]);
      b.addEventListener("click", () => {
        c.path.value = path;
      });
      c.presets.appendChild(b);
    }
  }
  function showLastReport(win, c, schedule) {
    if (!c.schedLast) return;
    const t2 = (k) => typeof win.t === "function" ? win.t(k) : k;
    const last = isPlainObject2(schedule) ? schedule.last_run : void 0;
    const draw2 = () => {
      if (typeof last === "number" && Number.isFinite(last)) {
        c.schedLast.textContent = t2("settings.sched_last").replace("{date}", new Date(last).toLocaleString());
      } else {
        c.schedLast.textContent = t2("settings.sched_never");
      }
    };
    draw2();
    if (c.lastReportListener) win.removeEventListener("locale-changed", c.lastReportListener);
    c.lastReportListener = draw2;
    win.addEventListener("locale-changed", draw2);
  }
  function fillFromSettings(win, c, s) {
    if (typeof s.terminal_choice === "string" && s.terminal_choice) c.terminal.value = s.terminal_choice;
    if (DIAGRAM_CHOICES.includes(s.diagram_mode)) c.diagram.value = s.diagram_mode;
    if (typeof s.accent_color === "string" && HEX_COLOUR.test(s.accent_color)) c.accent.value = s.accent_color.toLowerCase();
    if (typeof s.confirm_delete === "boolean") c.confirm.checked = s.confirm_delete;
    if (typeof s.disable_tray === "boolean") c.tray.checked = s.disable_tray;
    if (typeof s.follow_symlinks === "boolean") c.follow.checked = s.follow_symlinks;
    else c.follow.checked = !!win.document.getElementById("chk-follow-symlinks")?.checked;
    const sched = isPlainObject2(s.report_schedule) ? s.report_schedule : {};
    c.schedEnabled.checked = sched.enabled === true;
    if (sched.frequency === "daily" || sched.frequency === "weekly") c.schedFreq.value = sched.frequency;
    if (typeof sched.path === "string") c.schedPath.value = sched.path;
    showLastReport(win, c, sched);
  }
  async function fillAtStart(win, c) {
    loadSettings().then((s) => fillFromSettings(win, c, s)).catch(() => {
      c.follow.checked = !!win.document.getElementById("chk-follow-symlinks")?.checked;
    });
    invoke("get_autostart").then((on) => {
      if (typeof on === "boolean") c.autostart.checked = on;
    }).catch(() => {
    });
  }
  function openFromTools(win, c, scanPath) {
    c.timeout.value = "120";
    c.path.value = scanPath && scanPath.value ? scanPath.value : "";
    c.theme.value = "auto";
    c.language.value = "auto";
    c.overlay.style.display = "flex";
    loadSettings().then((s) => {
      c.timeout.value = String(scanTimeoutSeconds(s.scan_timeout_secs));
      if (typeof s.default_scan_path === "string" && s.default_scan_path) c.path.value = s.default_scan_path;
      if (typeof s.theme === "string" && s.theme) c.theme.value = s.theme;
      if (typeof s.language === "string" && s.language) c.language.value = s.language;
    }).catch(() => {
    });
  }
  function collect(c) {
    return {
      default_scan_path: c.path.value,
      scan_timeout_secs: scanTimeoutSeconds(timeoutFromField(c.timeout.value)),
      theme: c.theme.value || "auto",
      language: c.language.value || "auto",
      autostart: c.autostart.checked,
      terminal_choice: c.terminal.value,
      accent_color: c.accent.value,
      confirm_delete: c.confirm.checked,
      disable_tray: c.tray.checked,
      follow_symlinks: c.follow.checked,
      diagram_mode: c.diagram.value
    };
  }
  function applyNow(win, values) {
    const doc = win.document;
    const box = doc.getElementById("chk-follow-symlinks");
    if (box) box.checked = values.follow_symlinks;
    if (DIAGRAM_CHOICES.includes(values.diagram_mode)) {
      doc.querySelector('.diagram-mode[data-mode="' + values.diagram_mode + '"]')?.click();
    }
    const prefersLight2 = !!(win.matchMedia && win.matchMedia("(prefers-color-scheme: light)").matches);
    if (values.theme === "light" || values.theme === "dark" || values.theme === "auto") {
      doc.body.classList.toggle("light-theme", isLightTheme(values.theme, prefersLight2));
    }
    if (values.language !== "auto" && win.I18N) win.I18N.setLocale(values.language, { persist: false });
  }
  async function save2(win, c) {
    if (timeoutFromField(c.timeout.value) === null || !c.timeout.checkValidity()) {
      c.timeout.reportValidity();
      return false;
    }
    const values = collect(c);
    let stored;
    try {
      stored = (await loadSettings()).report_schedule;
    } catch {
      stored = void 0;
    }
    values.report_schedule = scheduleToStore(c.schedEnabled.checked, c.schedFreq.value, c.schedPath.value, stored);
    invoke("set_autostart", { enabled: values.autostart }).catch((e) => failToast(win, e));
    invoke("set_tray_enabled", { enabled: !values.disable_tray }).catch((e) => failToast(win, e));
    const saved = await saveSettings(values);
    applyNow(win, values);
    if (!saved) return false;
    c.overlay.style.display = "none";
    return true;
  }
  function installTip(win) {
    const doc = win.document;
    const tip = doc.getElementById("tip-overlay");
    const close = doc.getElementById("tip-close");
    if (!tip || !close) return;
    close.addEventListener("click", () => {
      tip.style.display = "none";
      if (doc.getElementById("tip-dont-show")?.checked) saveSettings({ tips_dismissed: true });
    });
    const ready = win.I18N && win.I18N.ready ? win.I18N.ready : Promise.resolve();
    ready.catch(() => {
    }).then(() => loadSettings()).then(
      (s) => {
        if (!s.tips_dismissed) tip.style.display = "flex";
      },
      (err) => {
        console.debug("[Vantorel] tip settings:", err);
        tip.style.display = "flex";
      }
    );
  }
  function installSettings(win = window) {
    win.app = win.app || {};
    win.app.scanTimeoutSeconds = scanTimeoutSeconds;
    let installed = false;
    win.app.initSettings = ({ scanPath, btnScan, btnBrowse } = {}) => {
      if (installed) return;
      installed = true;
      const c = controls(win.document);
      if (c.overlay) {
        addLanguages(win, c);
        addPresets(win, c);
        labelGlyphOptions(win);
        win.addEventListener("locale-changed", () => labelGlyphOptions(win));
        fillAtStart(win, c);
        c.accent.addEventListener("input", () => win.document.documentElement.style.setProperty("--accent", c.accent.value));
        c.save.addEventListener("click", () => {
          save2(win, c);
        });
        const hide = () => {
          c.overlay.style.display = "none";
        };
        c.close.addEventListener("click", hide);
        c.overlay.addEventListener("click", (e) => {
          if (e.target === c.overlay) hide();
        });
        win.app.openSettings = () => openFromTools(win, c, scanPath);
      }
      installTip(win);
      installBasicShortcuts(win, { scanPath, btnScan, btnBrowse });
      installMemoryBar(win);
    };
  }

  // frontend/js/boot-bridge.js
  var BRIDGE_WAIT_MS = 3e4;
  var BRIDGE_POLL_MS = 50;
  function waitForBridge(win = window, timeoutMs = BRIDGE_WAIT_MS) {
    return new Promise((resolve) => {
      let done = false;
      let poll = null;
      const finish = (outcome) => {
        if (done) return;
        done = true;
        win.clearTimeout(timer);
        if (poll) win.clearInterval(poll);
        win.removeEventListener(READY_EVENT, onReady);
        resolve(outcome === "ready" && !hasInvoke(win) ? "no-invoke" : outcome);
      };
      const onReady = () => finish("ready");
      const timer = win.setTimeout(() => finish("timeout"), timeoutMs);
      if (hasInvoke(win) && isReady(win)) {
        finish("ready");
        return;
      }
      if (hasInvoke(win)) {
        poll = win.setInterval(() => {
          if (isReady(win)) finish("ready");
        }, BRIDGE_POLL_MS);
        return;
      }
      win.addEventListener(READY_EVENT, onReady, { once: true });
    });
  }
  function wrap(fn, check) {
    return function wrappedInvoke(cmd, args) {
      return Promise.resolve(fn.apply(this, arguments)).then((result) => {
        try {
          check(cmd, result);
        } catch {
        }
        return result;
      });
    };
  }
  function replaceInvoke(obj, check) {
    if (!obj || typeof obj.invoke !== "function") return;
    try {
      const desc = Object.getOwnPropertyDescriptor(obj, "invoke");
      const wrapped = wrap(obj.invoke, check);
      if (!desc || desc.writable) obj.invoke = wrapped;
      else if (desc.configurable) Object.defineProperty(obj, "invoke", { value: wrapped, writable: true, configurable: true });
    } catch {
    }
  }
  function installContractCheck2(win = window) {
    const contract = win.__contract;
    if (contract && typeof contract.install === "function") {
      try {
        contract.install();
      } catch {
      }
      return true;
    }
    if (!contract || typeof contract.check !== "function") return false;
    const check = (cmd, result) => contract.check(cmd, result);
    const b = hostBridge(win);
    if (!b) return false;
    replaceInvoke(b, check);
    replaceInvoke(b.core, check);
    return true;
  }

  // frontend/js/boot-ui.js
  var MENUS = [["btn-drive", "drive-menu"], ["btn-fav", "fav-menu"], ["btn-tools", "tools-menu"], ["btn-lang", "lang-menu"]];
  function syncMenuButtons(win = window) {
    const doc = win.document;
    for (const [btnId, menuId] of MENUS) {
      const btn = doc.getElementById(btnId);
      const menu = doc.getElementById(menuId);
      if (!btn || !menu) continue;
      const sync = () => btn.setAttribute("aria-expanded", String(menu.classList.contains("active")));
      sync();
      new win.MutationObserver(sync).observe(menu, { attributes: true, attributeFilter: ["class"] });
    }
  }
  function guardOverlayFocus(win = window) {
    const doc = win.document;
    const about = doc.getElementById("about-overlay");
    const settings = doc.getElementById("settings-overlay");
    let release = null;
    let trapped = null;
    const update = () => {
      const target = about && about.classList.contains("active") ? about : settings && settings.style.display === "flex" ? settings : null;
      if (target === trapped) return;
      if (release) release();
      release = null;
      trapped = target;
      if (target && typeof win.trapFocus === "function") release = win.trapFocus(target);
    };
    const obs = new win.MutationObserver(update);
    if (about) obs.observe(about, { attributes: true, attributeFilter: ["class"] });
    if (settings) obs.observe(settings, { attributes: true, attributeFilter: ["style"] });
    update();
  }
  function wireCollapsibles(win = window) {
    for (const header of win.document.querySelectorAll(".collapsible .card-header")) {
      header.setAttribute("role", "button");
      header.tabIndex = 0;
      header.setAttribute("aria-expanded", "true");
      const toggle = () => {
        const card = header.closest(".collapsible");
        const collapsed = card.classList.toggle("collapsed");
        header.setAttribute("aria-expanded", String(!collapsed));
      };
      header.addEventListener("click", toggle);
      header.addEventListener("keydown", (e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          toggle();
        }
      });
    }
  }
  function text3(win, key, english) {
    const got = typeof win.t === "function" ? win.t(key) : key;
    return typeof got === "string" && got && got !== key ? got : english;
  }
  function setStatus2(win, text5, i18nKey) {
    const bar = win.document.querySelector(".status-bar");
    if (!bar) return null;
    if (i18nKey) bar.setAttribute("data-i18n", i18nKey);
    else bar.removeAttribute("data-i18n");
    forgetStatusMaker(bar);
    bar.textContent = text5;
    return bar;
  }
  function pathFromAnswer(answer) {
    if (typeof answer === "string") {
      if (answer.startsWith("{")) {
        try {
          return pathFromAnswer(JSON.parse(answer).data);
        } catch {
          return answer || null;
        }
      }
      return answer || null;
    }
    if (answer && typeof answer === "object") {
      const v = typeof answer.path === "string" ? answer.path : answer.data;
      return typeof v === "string" && v ? v : null;
    }
    return null;
  }
  function wireBrowse(win, scanPath, btnBrowse) {
    if (!btnBrowse) return;
    btnBrowse.addEventListener("click", async () => {
      let answer;
      try {
        answer = await invoke("pick_directory");
      } catch {
        setStatus2(win, text3(win, "status.type_path", "Click to type path manually"), "status.type_path");
        if (scanPath) {
          scanPath.focus();
          scanPath.select();
        }
        return;
      }
      const path = answer && typeof answer === "object" ? typeof answer.data === "string" ? answer.data : null : pathFromAnswer(answer);
      if (!path || !scanPath) return;
      scanPath.value = path;
      setStatus2(win, text3(win, "status.selected", "Selected: {path}").replace("{path}", path));
    });
  }
  function wireFollowSymlinks(win, settings, setSetting) {
    const doc = win.document;
    let box = doc.getElementById("chk-follow-symlinks");
    if (!box) {
      const label2 = doc.createElement("label");
      label2.className = "symlink-toggle";
      box = doc.createElement("input");
      box.type = "checkbox";
      box.id = "chk-follow-symlinks";
      label2.append(box, " Follow symlinks");
      const scan = doc.getElementById("btn-scan");
      if (scan && scan.parentNode) scan.parentNode.insertBefore(label2, scan);
    }
    if (typeof settings.follow_symlinks === "boolean") box.checked = settings.follow_symlinks;
    box.addEventListener("change", () => {
      setSetting("follow_symlinks", box.checked);
      const mirror = doc.getElementById("settings-follow-symlinks");
      if (mirror) mirror.checked = box.checked;
    });
    return box;
  }
  function wireMinSizeFilter(win, settings, setSetting) {
    const select = win.document.getElementById("min-size-filter");
    win.__minSizeBytes = typeof settings.min_size_filter === "number" ? settings.min_size_filter : 0;
    win.applySizeFilter = () => {
      try {
        const tree = win.__treeView;
        if (tree && typeof tree.rebuild === "function") tree.rebuild();
        const stats = win.__lastStats;
        const diagram = win.__diagram;
        if (stats && diagram && typeof diagram.setData === "function") {
          const min = win.__minSizeBytes || 0;
          const top = Array.isArray(stats.top_files) ? stats.top_files.filter((f) => (f && f.size) >= min) : [];
          diagram.setData({ ...stats, top_files: top });
        }
      } catch {
      }
    };
    if (!select) return;
    select.value = minSizeSelectValue(win.__minSizeBytes);
    select.addEventListener("change", () => {
      const n = Number(select.value);
      win.__minSizeBytes = Number.isFinite(n) ? n : 0;
      setSetting("min_size_filter", win.__minSizeBytes);
      win.applySizeFilter();
    });
  }
  function wireDragDrop(win, scanPath, btnScan) {
    const doc = win.document;
    doc.addEventListener("dragover", (e) => e.preventDefault());
    doc.addEventListener("drop", (e) => {
      e.preventDefault();
      const items = e.dataTransfer && e.dataTransfer.items ? [...e.dataTransfer.items] : [];
      const item = items.find((i) => i.kind === "file");
      const file = item && item.getAsFile ? item.getAsFile() : null;
      if (!file || typeof file.path !== "string" || !file.path || !scanPath) return;
      scanPath.value = file.path;
      if (btnScan) btnScan.click();
    });
  }

  // frontend/js/lang-menu.js
  var FILTER_DELAY_MS = 150;
  var AUTO_FLAG = "🖥️";
  function languageEntries(languages, filter, autoLabel) {
    const f = String(filter || "").toLowerCase();
    const rest = languages.filter((l) => !f || l.label.toLowerCase().includes(f) || l.code.includes(f));
    return [{ code: "auto", flag: AUTO_FLAG, label: autoLabel }, ...rest];
  }
  function entryButton(doc, entry, active) {
    const b = doc.createElement("button");
    b.type = "button";
    b.className = active ? "lang-item active" : "lang-item";
    b.dataset.lang = entry.code;
    b.setAttribute("role", "menuitem");
    const flag2 = doc.createElement("span");
    flag2.textContent = entry.flag;
    const label2 = doc.createElement("span");
    label2.textContent = entry.label;
    if (entry.code === "auto") label2.setAttribute("data-i18n", "lang.auto");
    const code = doc.createElement("span");
    code.className = "lang-code";
    code.textContent = entry.code;
    b.append(flag2, label2, code);
    return b;
  }
  function wireKeys(doc, { btn, menu, filter, list }, isOpen, close) {
    const items = () => [...list.querySelectorAll(".lang-item")];
    doc.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && isOpen()) {
        const fromFilter = e.target === filter;
        close();
        if (fromFilter) btn.focus();
      }
    });
    menu.addEventListener("keydown", (e) => {
      const all = items();
      const at = all.indexOf(doc.activeElement);
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        if (e.target === filter) {
          if (all[0]) all[0].focus();
          return;
        }
        const next = e.key === "ArrowDown" ? Math.min(all.length - 1, at + 1) : Math.max(0, at - 1);
        if (all[next]) all[next].focus();
      } else if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        if (at >= 0) all[at].click();
      }
    });
  }
  function installLanguageMenu(win = window) {
    const doc = win.document;
    const btn = doc.getElementById("btn-lang");
    const menu = doc.getElementById("lang-menu");
    const filter = doc.getElementById("lang-filter");
    const list = doc.getElementById("lang-list");
    if (!btn || !menu || !filter || !list || !win.I18N) return null;
    const i18n = win.I18N;
    const render = (text5) => {
      const raw = i18n.getLocale().raw;
      list.textContent = "";
      const entries = languageEntries(i18n.LANGUAGES, text5, i18n.t("lang.auto"));
      entries.forEach((entry, i) => {
        list.appendChild(entryButton(doc, entry, entry.code === raw));
        if (i === 0) {
          const sep = doc.createElement("div");
          sep.className = "lang-sep";
          list.appendChild(sep);
        }
      });
    };
    const isOpen = () => menu.classList.contains("active");
    const close = () => menu.classList.remove("active");
    btn.addEventListener("click", (e) => {
      e.stopPropagation();
      if (isOpen()) {
        close();
        return;
      }
      menu.classList.add("active");
      filter.value = "";
      render("");
      filter.focus();
    });
    filter.addEventListener("input", debounce(() => render(filter.value), FILTER_DELAY_MS));
    list.addEventListener("click", (e) => {
      const item = e.target.closest(".lang-item");
      if (!item) return;
      i18n.setLocale(item.dataset.lang);
      close();
    });
    doc.addEventListener("click", (e) => {
      if (isOpen() && !e.target.closest(".lang-dropdown-wrap")) close();
    });
    wireKeys(doc, { btn, menu, filter, list }, isOpen, close);
    win.addEventListener("locale-changed", () => {
      if (isOpen()) render(filter.value);
    });
    return { render };
  }

  // frontend/js/column-resize.js
  var MIN_COL_WIDTH = 40;
  var CELL_INSET = 8;
  var columnWidth = (start, dx) => Math.max(MIN_COL_WIDTH, start + dx);
  function collectWidths(header) {
    const widths = {};
    for (const col of header.querySelectorAll(".tree-col-sort")) {
      if (col.style.width && col.dataset.col) widths[col.dataset.col] = col.style.width;
    }
    return widths;
  }
  function applyStoredWidths(doc, colWidths) {
    if (!colWidths || typeof colWidths !== "object") return;
    for (const [col, width] of Object.entries(colWidths)) {
      const el3 = doc.querySelector('#tree-header .tree-col-sort[data-col="' + String(col).replace(/["\\]/g, "") + '"]');
      if (el3 && typeof width === "string") {
        el3.style.width = width;
        el3.style.flex = "none";
      }
    }
  }
  function installColumnResize(win = window) {
    const doc = win.document;
    const header = doc.getElementById("tree-header");
    if (!header) return;
    let active = null;
    let frame2 = 0;
    let pendingX = 0;
    const raf = win.requestAnimationFrame ? win.requestAnimationFrame.bind(win) : (fn) => win.setTimeout(fn, 16);
    const apply = () => {
      frame2 = 0;
      if (!active) return;
      const width = columnWidth(active.start, pendingX - active.x);
      active.col.style.width = width + "px";
      active.col.style.flex = "none";
      for (const cell of doc.querySelectorAll(".tree-row .node-" + active.col.dataset.col)) {
        cell.style.width = width - CELL_INSET + "px";
      }
    };
    header.addEventListener("mousedown", (e) => {
      const handle = e.target.closest && e.target.closest(".col-resize");
      if (!handle) return;
      e.preventDefault();
      e.stopPropagation();
      const col = handle.parentElement;
      const inline = parseFloat(col.style.width);
      active = { col, x: e.clientX, start: Number.isFinite(inline) ? inline : col.getBoundingClientRect().width };
    });
    doc.addEventListener("mousemove", (e) => {
      if (!active) return;
      pendingX = e.clientX;
      if (!frame2) frame2 = raf(apply);
    });
    doc.addEventListener("mouseup", () => {
      if (!active) return;
      active = null;
      const widths = collectWidths(header);
      if (Object.keys(widths).length) updateObjectSetting("layout", (layout) => {
        layout.col_widths = widths;
      });
    });
  }

  // frontend/js/app-main.js
  var STORE_URL = "https://vantorel.example.org/store";
  var REJECTION_MAX = 120;
  var t = (win, key) => typeof win.t === "function" ? win.t(key) : key;
  var text4 = (win, key, english) => {
    const got = t(win, key);
    return typeof got === "string" && got && got !== key ? got : english;
  };
  var call = (fn, ...args) => typeof fn === "function" ? fn(...args) : void 0;
  function newState() {
    return { isScanning: false, currentStats: null, currentScanResult: null, currentScanId: 0 };
  }
  function makeDeleteOperation(win, getSetting, command, confirmText) {
    return async (path) => {
      const confirm = await getSetting("confirm_delete", true);
      if (confirm !== false) {
        const ok = await win.confirmDialog(confirmText() + path);
        if (ok !== true) return { success: false, error: "cancelled" };
      }
      return invoke(command, { path });
    };
  }
  function installNamespace(win) {
    const app = win.app = win.app || {};
    app.state = newState();
    const { getSetting, setSetting } = makeSettingsApi();
    app.getSetting = getSetting;
    app.setSetting = setSetting;
    app.scanTimeoutSeconds = scanTimeoutSeconds;
    app.deletePath = makeDeleteOperation(win, getSetting, "delete_path", () => t(win, "confirm.move_trash_file"));
    app.deletePermanent = makeDeleteOperation(
      win,
      getSetting,
      "delete_permanent",
      () => t(win, "trash.delete_confirm").replace("{n}", "1")
    );
    app.isStoreBuild = () => {
      try {
        return win.document.getElementById("about-update-check").dataset.store === "true";
      } catch {
        return false;
      }
    };
    app.storeUrl = () => STORE_URL;
    return app;
  }
  function persistLanguageChoices(win, setSetting) {
    if (!win.I18N || typeof win.I18N.setPersist !== "function") return;
    let last;
    win.I18N.setPersist((choice) => {
      if (choice === last) return;
      last = choice;
      setSetting("language", choice);
    });
  }
  function createViews(win, app) {
    if (win.ChunkLoader) win.__loader = new win.ChunkLoader();
    if (win.TreeView) win.__treeView = new win.TreeView("tree-viewport", win.__loader);
    installColumnResize(win);
    if (win.TopFilesPanel) win.__topFiles = new win.TopFilesPanel();
    if (win.StatsPanel) win.__statsPanel = new win.StatsPanel();
    if (win.DiagramRenderer) win.__diagram = new win.DiagramRenderer("diagram-container");
    call(app.wireDiagramZoom, win.__diagram);
  }
  function wireWelcome(win, app, settings) {
    const doc = win.document;
    app.hideWelcome = () => doc.getElementById("welcome-placeholder")?.classList.add("hidden");
    app.showWelcome = () => doc.getElementById("welcome-placeholder")?.classList.remove("hidden");
    if (settings.welcome_dismissed === true) doc.getElementById("welcome-onboarding")?.setAttribute("hidden", "");
  }
  function defineScanPathArg(win) {
    win.__scanPathArg = (path) => {
      const box = win.document.getElementById("scan-path");
      if (!path || !box) return;
      box.value = String(path);
      win.document.getElementById("btn-scan")?.click();
    };
  }
  function subscribeLowDisk(win) {
    try {
      const r = listen("low-disk-space", (event) => {
        const payload = event && typeof event === "object" && "payload" in event ? event.payload : event;
        if (typeof payload === "string" && payload) win.showToast("? " + text4(win, "toast.low_disk", "Low disk space: {drives}").replace("{drives}", payload), "warning");
      }, win);
      if (r && typeof r.catch === "function") r.catch(() => {
      });
    } catch (err) {
      console.error("[Vantorel] low-disk-space subscription failed:", err);
    }
  }
  async function fillScanPath(win, settings) {
    const doc = win.document;
    const box = doc.getElementById("scan-path");
    if (typeof settings.accent_color === "string" && settings.accent_color) {
      doc.documentElement.style.setProperty("--accent", settings.accent_color);
    }
    if (box && !box.value && typeof settings.default_scan_path === "string" && settings.default_scan_path) {
      box.value = settings.default_scan_path;
    }
    try {
      const home = pathFromAnswer(await invoke("get_home_dir"));
      if (box && !box.value && home) box.value = home;
    } catch (err) {
      console.error("[Vantorel] get_home_dir failed:", err);
    }
  }
  function resetDiagramArea(win, app) {
    const doc = win.document;
    const galaxy = doc.getElementById("galaxy-container");
    if (galaxy) {
      galaxy.hidden = true;
      galaxy.textContent = "";
    }
    const diagram = doc.getElementById("diagram-container");
    if (diagram) diagram.hidden = false;
    for (const b of doc.querySelectorAll(".diagram-mode")) b.classList.toggle("active", b.dataset.mode === "pie");
    call(app.wireDiagramModes, win.__diagram);
  }
  function restoreDiagramMode(win, app, settings) {
    const mode = settings.diagram_mode;
    if (mode === "galaxy") {
      app.setSetting("diagram_mode", "pie");
      return;
    }
    if (typeof mode !== "string" || !mode) return;
    const btn = [...win.document.querySelectorAll(".diagram-mode")].find((b) => b.dataset.mode === mode);
    if (btn) btn.click();
  }
  function createDuplicateButton(win) {
    const doc = win.document;
    if (!doc.getElementById("btn-duplicates")) {
      const btn = doc.createElement("button");
      btn.id = "btn-duplicates";
      btn.type = "button";
      btn.hidden = true;
      doc.body.appendChild(btn);
    }
    if (win.DupScanner && !win.__dupScanner) win.__dupScanner = new win.DupScanner();
  }
  async function showVersion(win) {
    try {
      const info = await invoke("get_app_info");
      const el3 = win.document.getElementById("about-version-num");
      if (el3 && info && typeof info.version === "string") el3.textContent = info.version;
    } catch (err) {
      console.error("[Vantorel] get_app_info failed:", err);
    }
  }
  function ensureScanErrorsLine(win) {
    const doc = win.document;
    let el3 = doc.getElementById("scan-errors");
    if (!el3) {
      el3 = doc.createElement("div");
      el3.id = "scan-errors";
      el3.className = "scan-errors";
      el3.hidden = true;
      const overlay = doc.getElementById("progress-overlay");
      if (overlay) (overlay.querySelector(".progress-card") || overlay).appendChild(el3);
    }
    return el3;
  }
  function scanOptions(win, app, chkFollow) {
    const $5 = (id) => win.document.getElementById(id);
    return {
      loader: win.__loader,
      treeView: win.__treeView,
      diagram: win.__diagram,
      topFiles: win.__topFiles,
      statsPanel: win.__statsPanel,
      scanPath: $5("scan-path"),
      btnBrowse: $5("btn-browse"),
      btnScan: $5("btn-scan"),
      btnRescan: $5("btn-rescan"),
      btnCancel: $5("btn-cancel"),
      btnExport: $5("btn-export"),
      progressOverlay: $5("progress-overlay"),
      progressPath: $5("progress-path"),
      chkFollow,
      errDisplay: ensureScanErrorsLine(win),
      hideWelcome: app.hideWelcome,
      showWelcome: app.showWelcome,
      sleep: (ms) => new Promise((r) => win.setTimeout(r, ms))
    };
  }
  async function connect(win) {
    setStatus2(win, t(win, "status.connecting"), "status.connecting");
    const outcome = await waitForBridge(win);
    if (outcome === "timeout") {
      setStatus2(win, t(win, "status.backend_error").replace("{error}", text4(win, "status.bridge_timeout", "The bridge did not answer within 30 s.")));
      return false;
    }
    if (outcome === "no-invoke") {
      console.error("[Vantorel] The host bridge has no invoke operation.");
      return false;
    }
    setStatus2(win, t(win, "status.connected"), "status.connected");
    invoke("run_apfs_cleanup").catch(() => {
    });
    installContractCheck2(win);
    return true;
  }
  async function bootSteps(win) {
    if (!await connect(win)) return;
    const app = installNamespace(win);
    persistLanguageChoices(win, app.setSetting);
    await call(app.initTheme, app.getSetting, app.setSetting);
    invoke("is_sandboxed").catch(() => {
    });
    if (win.I18N && win.I18N.ready) await win.I18N.ready.catch(() => {
    });
    createViews(win, app);
    let settings = {};
    try {
      settings = await loadSettings();
    } catch (err) {
      console.error("[Vantorel] load_settings failed:", err);
    }
    applyStoredWidths(win.document, settings.layout && settings.layout.col_widths);
    await wireRest(win, app, settings);
  }
  async function wireRest(win, app, settings) {
    const $5 = (id) => win.document.getElementById(id);
    wireWelcome(win, app, settings);
    syncMenuButtons(win);
    guardOverlayFocus(win);
    wireCollapsibles(win);
    if (win.__loader) {
      win.__loader.onProgress = (loaded, total) => {
        const bar = win.document.querySelector("#tree-panel .status-bar");
        if (!bar) return;
        bar.removeAttribute("data-i18n");
        bar.textContent = t(win, "status.loading_chunks").replace("{loaded}", loaded).replace("{total}", total);
      };
    }
    if (win.__treeView) win.__treeView.onSelect = () => {
    };
    defineScanPathArg(win);
    installMainShortcuts(win);
    subscribeLowDisk(win);
    await fillScanPath(win, settings);
    call(app.initFavorites, $5("scan-path"), $5("btn-fav"));
    call(app.initDrives, $5("scan-path"), $5("btn-scan"));
    call(app.renderStartHistory);
    resetDiagramArea(win, app);
    wireMinSizeFilter(win, settings, app.setSetting);
    call(app.initStartPage);
    restoreDiagramMode(win, app, settings);
    createDuplicateButton(win);
    await showVersion(win);
    call(app.initAbout);
    installLanguageMenu(win);
    wireBrowse(win, $5("scan-path"), $5("btn-browse"));
    const chkFollow = wireFollowSymlinks(win, settings, app.setSetting);
    call(app.initScan, scanOptions(win, app, chkFollow));
    call(app.initExport, { scanPath: $5("scan-path"), btnExport: $5("btn-export"), loader: win.__loader });
    wireDragDrop(win, $5("scan-path"), $5("btn-scan"));
    call(app.initSettings, { scanPath: $5("scan-path"), btnScan: $5("btn-scan"), btnBrowse: $5("btn-browse") });
    call(app.initTools, { scanPath: $5("scan-path"), btnScan: $5("btn-scan"), showWelcome: app.showWelcome });
  }
  function reportBootFailure(win, err) {
    const message = err && err.message ? err.message : String(err);
    console.error("[Vantorel] boot failed:", err);
    const bar = setStatus2(win, t(win, "status.init_error") + message);
    if (bar) bar.style.color = "var(--accent-red)";
    if (typeof win.alertDialog !== "function") return;
    win.alertDialog(text4(win, "status.init_failed", "Vantorel failed to initialize.") + "\n\n" + message + "\n\n" + text4(win, "status.init_reload", "Click OK to reload the app, or close this dialog to continue.")).then((ok) => {
      if (ok === true) win.location.reload();
    });
  }
  async function bootApp(win = window) {
    try {
      await bootSteps(win);
    } catch (err) {
      reportBootFailure(win, err);
    }
  }
  function installGlobalErrorToasts(win = window) {
    win.addEventListener("error", (e) => {
      const message = e && e.message || "unknown";
      if (typeof win.showToast === "function") win.showToast(text4(win, "toast.unexpected_error", "Unexpected error: {err}").replace("{err}", message), "error");
    });
    win.addEventListener("unhandledrejection", (e) => {
      const r = e ? e.reason : void 0;
      const message = String(r && r.message ? r.message : r).slice(0, REJECTION_MAX);
      if (typeof win.showToast === "function") win.showToast(text4(win, "toast.unhandled", "Unhandled: {err}").replace("{err}", message), "error");
    });
  }
  function installAppMain(win = window) {
    installGlobalErrorToasts(win);
    win.app = win.app || {};
    const start = () => bootApp(win);
    if (win.document.readyState === "loading") win.document.addEventListener("DOMContentLoaded", start, { once: true });
    else start();
  }

  // frontend/js/core.js
  installI18n(window);
  installToasts(window);
  installDialogs(window);
  installErrorBoundary(window);
  installTheme(window);
  installSettings(window);
  installSplitters(window);
  installAppMain(window);
})();
