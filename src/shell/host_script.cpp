/*
 * Produces the JavaScript that links the page with the host in both directions. The bridge script,
 * filled with the channel token, gives the page functions that post commands as JSON text and
 * return promises for the answers. Event scripts go the other way: each calls the dispatcher
 * installed by the bridge, which passes the payload to the listeners registered under that name.
 * The bridge has to run before an event can reach them.
 */
#include "shell/host_script.h"

#include "core/script_text.h"

namespace shell {

namespace {

// The early return keeps a second run from redefining the locked property, which would throw. An
// answer of 1{"a":2} resolves to an object whose a is 2, while "0not found" rejects with the text
// "not found". Window methods get their names from the operations: is_maximized becomes
// isMaximized and sends plugin:window|is_maximized. Each listener runs in its own try block, so
// one that throws does not stop the rest.
constexpr std::string_view kTemplate = R"JS((function () {
  'use strict';
  if (window.__VANTOREL__) return;
  var TOKEN = @TOKEN@;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vantorel;

  // Answers come back as text: "1" + the reply's JSON, or "0" + the error text.
  function send(cmd, args) {
    if (!channel) return Promise.reject('IPC channel unavailable');
    var message = JSON.stringify({ token: TOKEN, cmd: String(cmd), args: args === undefined ? {} : args });
    return channel.postMessage(message).then(function (answer) {
      var text = String(answer);
      if (text.charAt(0) === '1') return JSON.parse(text.slice(1));
      throw text.slice(1);
    });
  }

  var listeners = {};
  var nextId = 1;
  function listen(event, handler) {
    var id = nextId++;
    var set = listeners[event] || (listeners[event] = {});
    set[id] = handler;
    return Promise.resolve(function unlisten() { delete set[id]; });
  }
  function dispatch(event, payload) {
    var set = listeners[event];
    if (!set) return;
    Object.keys(set).forEach(function (id) {
      try { set[id]({ event: event, id: Number(id), payload: payload }); } catch (e) { console.error(e); }
    });
  }

  function call(name, args) { return function (extra) { return send('plugin:' + name, Object.assign({}, args, extra)); }; }
  function currentWindow() {
    var w = { label: 'main' };
    ['maximize', 'unmaximize', 'toggle_maximize', 'minimize', 'show', 'hide', 'close', 'set_focus',
     'is_maximized', 'is_minimized', 'is_visible', 'title'].forEach(function (op) {
      var camel = op.replace(/_([a-z])/g, function (_, c) { return c.toUpperCase(); });
      w[camel] = call('window|' + op, { label: 'main' });
    });
    w.setTitle = function (title) { return send('plugin:window|set_title', { label: 'main', value: String(title) }); };
    return Object.freeze(w);
  }
  function levels(fn) {
    var out = {};
    ['trace', 'debug', 'info', 'warn', 'error'].forEach(function (level) { out[level] = fn(level); });
    return Object.freeze(out);
  }

  var bridge = {
    core: Object.freeze({ invoke: send }),
    event: Object.freeze({ listen: listen }),
    window: Object.freeze({ getCurrentWindow: currentWindow }),
    app: Object.freeze({ getName: call('app|name', {}), getVersion: call('app|version', {}) }),
    dialog: Object.freeze({
      ask: function (m) { return send('plugin:dialog|ask', { message: String(m) }); },
      confirm: function (m) { return send('plugin:dialog|confirm', { message: String(m) }); },
      message: function (m) { return send('plugin:dialog|message', { message: String(m) }); },
      open: call('dialog|open', {}),
      save: call('dialog|save', {})
    }),
    autostart: Object.freeze({ enable: call('autostart|enable', {}), disable: call('autostart|disable', {}),
                               isEnabled: call('autostart|is_enabled', {}) }),
    log: levels(function (level) {
      return function (message) { return send('plugin:log|log', { level: level, message: String(message) }); };
    })
  };
  Object.defineProperty(bridge, '__dispatchEvent', { value: dispatch });
  Object.defineProperty(window, '__VANTOREL__', { value: bridge, enumerable: false, configurable: false, writable: false });

  // The page uses its own dialogs; these go to the dialog plug-in, which the
  // page's permissions refuse, so a stray call surfaces as a rejection.
  window.alert = function (message) { bridge.dialog.message(message); };
  window.confirm = function (message) { return bridge.dialog.confirm(message); };
})();
)JS";

}  // namespace

std::string host_bridge_script(std::string_view token) {
  std::string script(kTemplate);
  // The marker is 7 characters long and stands unquoted in the template, so its replacement has to
  // be a complete literal. Without the marker, find would give npos and replace would throw.
  script.replace(script.find("@TOKEN@"), 7, core::js_string_literal(token));
  return script;
}

// The name is made into a string literal, but the payload is pasted in as it is and has to be
// valid JSON already. The && guard makes the script do nothing in a document without the bridge.
std::string event_script(std::string_view name, std::string_view payload_json) {
  return "window.__VANTOREL__&&window.__VANTOREL__.__dispatchEvent(" + core::js_string_literal(name) + "," +
         std::string(payload_json) + ");";
}

}  // namespace shell
