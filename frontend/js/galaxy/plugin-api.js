// Galaxy view: the plug-in interface (hooks into the frame loop, custom
// body kinds, registration events) and the two built-in plug-ins.
import { makeTexts } from './config.js';

var HOOKS = ['beforeRender', 'afterRender', 'beforeUpdate', 'afterUpdate', 'onObjectCreated', 'onObjectDestroyed',
  'onCameraMove', 'onScanStart', 'onScanProgress', 'onScanComplete', 'onInsightGenerated'];

// `options`: the view's window, where registrations are announced, and its
// texts.
function PluginAPI(view, options) {
  var o = options || {};
  this.view = view;
  this.win = o.win || null;
  this.texts = o.texts || makeTexts();
  this.plugins = new Map();
  this.hooks = {};
  var self = this;
  HOOKS.forEach(function (h) { self.hooks[h] = []; });
}
var P = PluginAPI.prototype;
P._emit = function (suffix, detail) {
  var win = this.win;
  if (!win) return;
  win.dispatchEvent(new win.CustomEvent('galaxyview:' + suffix, { detail: detail, bubbles: false }));
};
P.register = function (name, plugin) {
  if (this.plugins.has(name)) {
    console.warn('[GalaxyView] Plugin "' + name + '" already registered, skipping');
    return false;
  }
  var p = plugin || {};
  this.plugins.set(name, p);
  var hooks = p.hooks || {};
  var self = this;
  Object.keys(hooks).forEach(function (h) {
    if (self.hooks[h] && typeof hooks[h] === 'function') self.hooks[h].push(hooks[h]);
  });
  if (typeof p.init === 'function') p.init(this.view, this);
  this._emit('plugin-registered', { name: name, plugin: p });
  return true;
};
P.unregister = function (name) {
  if (!this.plugins.has(name)) return false;
  var p = this.plugins.get(name);
  var hooks = p.hooks || {};
  var self = this;
  Object.keys(hooks).forEach(function (h) {
    if (!self.hooks[h]) return;
    self.hooks[h] = self.hooks[h].filter(function (fn) { return fn !== hooks[h]; });
  });
  if (typeof p.dispose === 'function') p.dispose(this.view, this);
  this.plugins.delete(name);
  this._emit('plugin-unregistered', { name: name });
  return true;
};
P.runHook = function (name) {
  var list = this.hooks[name];
  if (!list || !list.length) return;
  var args = Array.prototype.slice.call(arguments, 1);
  for (var i = 0; i < list.length; i++) {
    try { list[i].apply(null, args); } catch (e) { console.warn('[GalaxyView] Hook "' + name + '" error:', e); }
  }
};
P.registerBodyType = function (kind, definition) {
  if (!this.view.customBodyTypes) this.view.customBodyTypes = {};
  this.view.customBodyTypes[kind] = definition;
  this._emit('body-type-registered', { typeName: kind, definition: definition });
};
P.registerAnimation = function (name, fn) {
  if (!this.view.customAnimations) this.view.customAnimations = {};
  this.view.customAnimations[name] = fn;
  this._emit('animation-registered', { name: name });
};
P.registerInsightProvider = function (name, fn) {
  if (!this.view.insightProviders) this.view.insightProviders = [];
  this.view.insightProviders.push({ name: name, fn: fn });
  this._emit('insight-provider-registered', { name: name });
};
P.getRegisteredPlugins = function () {
  var out = [];
  this.plugins.forEach(function (p, name) { out.push({ name: name, meta: p.meta || { version: '0.0.0' } }); });
  return out;
};
P.getPlugin = function (name) { return this.plugins.get(name) || null; };
P.hasPlugin = function (name) { return this.plugins.has(name); };
P.dispose = function () {
  var self = this;
  Array.from(this.plugins.keys()).forEach(function (n) { self.unregister(n); });
  this.plugins.clear();
  HOOKS.forEach(function (h) { self.hooks[h] = []; });
};

function perfText(api, fps, count) {
  return api.texts.tr('galaxy.perf_monitor', { fps: fps || '--', count: count || '--' });
}

export function registerBuiltinPlugins(api) {
  api.register('orbit-glow', {
    meta: { version: '1.0.0', description: 'Adds extra glow to fast-orbiting celestial bodies' },
    init: function () {},
    hooks: {
      beforeRender: function (bodies) {
        (bodies || []).forEach(function (b) { if (b.type === 'moon' && b.orbitSpeed > 0.003) b._extraGlow = b.orbitSpeed * 50; });
      },
    },
    dispose: function () {},
  });
  var monitor = {
    meta: { version: '1.0.0', description: 'Shows FPS and object count overlay' },
    init: function (view, iface) {
      if (!view || !view.container) return;
      var el = view.container.ownerDocument.createElement('div');
      el.className = 'galaxy-perf-monitor';
      el.setAttribute('style', 'position:absolute;bottom:8px;left:8px;color:rgba(255,255,255,0.5);font-size:11px;font-family:monospace;pointer-events:none;z-index:100');
      el.textContent = perfText(iface, '--', '--');
      view.container.appendChild(el);
      iface.perfMonitor = el;
    },
    hooks: {
      afterRender: function (fps, count) { if (api.perfMonitor) api.perfMonitor.textContent = perfText(api, fps, count); },
    },
    dispose: function (view, iface) {
      if (iface.perfMonitor && iface.perfMonitor.parentNode) iface.perfMonitor.parentNode.removeChild(iface.perfMonitor);
      iface.perfMonitor = null;
    },
  };
  api.register('performance-monitor', monitor);
}

export { PluginAPI };
