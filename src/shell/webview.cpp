// The web view of window "main": the page's scheme served from the asset
// table, the host bridge and its message channel, the navigation rule and,
// only while the automation variable is set, WebDriver control.
#include <algorithm>
#include <utility>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "shell/model/assets.h"
#include "shell/model/font_stacks.h"
#include "shell/model/page_colours.h"
#include "shell/model/render_node.h"
#include "app/command_table.h"
#include "ipc/request_text.h"
#include "shell/downloads.h"
#include "shell/host_script.h"
#include "shell/shell.h"
#include "platform/detached_thread.h"
#include "platform/font_families.h"
#include "platform/launch_marks.h"

namespace shell {

namespace {

using nlohmann::json;

// The page's answer text: "1" + reply JSON, or "0" + error text (see the bridge script).
// The value is made in the script context the message came from: a second
// script VM on this thread would swap the thread's string tables under the
// web view's own, and its strings could then be freed into the wrong heap.
void send_answer(WebKitScriptMessageReply* reply, JSCContext* context, const ipc::Answer& answer) {
  std::string text = (answer.kind == ipc::Answer::Kind::resolve ? "1" : "0") + answer.text;
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// What an answer needs, held until the call is answered. The web view's
// objects are only touched on the first thread, releasing included: the
// last holder may be a worker thread that finished the command.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void release_on_main(PendingReply* pending) {
  run_on_main([pending] {
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
  });
}

ipc::AnswerSink reply_sink(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto shared = std::shared_ptr<PendingReply>(
      new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))}, release_on_main);
  return [shared](ipc::Answer answer) {
    run_on_main([shared, answer = std::move(answer)] { send_answer(shared->reply, shared->context, answer); });
  };
}

// How long the first load waits for the font stacks' answer at most: past
// it the page looks every family up itself, as it would without the answer.
constexpr auto kFontSheetWait = std::chrono::milliseconds(150);
// How long after its load the page may keep the launch stand-in up: the page
// shows itself 3 s after its script starts at the latest.
constexpr auto kStandinLastWait = std::chrono::milliseconds(5000);
constexpr std::size_t kFontSheetStack = 512 * 1024;

bool is_own_origin(const std::string& uri) {
  const std::string origin(assets::kOrigin);
  return uri == origin || uri.starts_with(origin + "/");
}

// Whether the desktop asks for dark colours, as the web view tells the page
// through prefers-color-scheme: the dark variant asked for, or a theme named
// as a dark one.
bool desktop_prefers_dark() {
  GtkSettings* gtk = gtk_settings_get_default();
  if (!gtk) return false;
  gboolean dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
  std::string theme_name = name ? name : "";
  g_free(name);
  return dark != FALSE || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
}

GdkRGBA rgba_of(std::string_view hex) {
  GdkRGBA rgba{0, 0, 0, 1};
  gdk_rgba_parse(&rgba, std::string(hex).c_str());
  return rgba;
}

// The folder's path above a bar that pulses every 100 ms, in the middle of
// a sheet of the page's background over the whole window. The path is
// shown as the page will show it: invalid UTF-8 as U+FFFD. The pulse stops
// with the widget.
GtkWidget* launch_standin(const std::string& path, const theme::PageColours& colours) {
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rules = fmt::format(".vt-standin {{ background-color: {}; }} .vt-standin label {{ color: {}; }}",
                                  colours.background, colours.text);
  gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  GtkWidget* sheet = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(sheet), "vt-standin");
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_box_pack_start(GTK_BOX(sheet), column, TRUE, TRUE, 0);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gchar* shown = g_utf8_make_valid(path.c_str(), static_cast<gssize>(path.size()));
  GtkWidget* label = gtk_label_new(shown);
  g_free(shown);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  GtkWidget* bar = gtk_progress_bar_new();
  gtk_widget_set_size_request(bar, 280, -1);
  gtk_box_pack_start(GTK_BOX(column), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  guint pulse = g_timeout_add(100, [](gpointer bar) -> gboolean {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
    return G_SOURCE_CONTINUE;
  }, bar);
  g_signal_connect_swapped(column, "destroy", G_CALLBACK(+[](gpointer id) { g_source_remove(GPOINTER_TO_UINT(id)); }),
                           GUINT_TO_POINTER(pulse));
  return sheet;
}

}  // namespace

void GtkShell::start_font_sheet() {
  auto answer = std::make_shared<std::promise<std::string>>();
  std::future<std::string> sheet = answer->get_future();
  auto read = catalog_.read;
  auto started = platform::spawn_detached_thread("vt-font-stacks", kFontSheetStack, [answer, read] {
    std::string text;
    try {
      if (auto style = read("/style.css"))
        text = fonts::drawable_stacks_sheet(fonts::font_stacks(*style), platform::font_families_drawable);
    } catch (const std::exception& e) {
      spdlog::warn("font stacks: {}", e.what());
    }
    platform::launch_mark("font-stacks");
    answer->set_value(std::move(text));
  });
  if (started) font_sheet_ = std::move(sheet);
  else spdlog::warn("font stacks: {}", started.error());
}

void GtkShell::create_webview(std::string_view saved_theme) {
  if (!options_.automation) {
    // A remote inspector reachable from outside is automation by another
    // door: without the automation variable there is none.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  web_context_ = webkit_web_context_new();
  // One page from memory, never navigated back and forth: no page cache,
  // and the smallest memory cache.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context_, std::string(assets::kScheme).c_str(), on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(assets::kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(assets::kScheme).c_str());
  install_download_handling(web_context_, this);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = host_bridge_script(channel_token_);
  WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  // A folder given on the command line is with the page before its first
  // frame; the script is taken out once that first load has finished, so a
  // reload does not scan it again.
  std::optional<std::string> launch_path;
  if (auto launch = handover::choose_handover(options_.args); launch && launch->kind == handover::HandOver::Kind::path) {
    // The scan itself has started already (GtkShell::start) and runs while the page loads.
    launch_path = launch->value;
    std::string text = handover::launch_script(*launch);
    launch_script_ = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, launch_script_);
  }
  // The page's first frame is drawn in the theme it starts in (its own
  // theme set-up runs only once the settings are read).
  if (std::string theme_script = theme::first_paint_script(saved_theme); !theme_script.empty()) {
    WebKitUserScript* theme = webkit_user_script_new(theme_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, theme);
    webkit_user_script_unref(theme);
  }
  // The launch benchmark's marks: the page sends its own only when told to.
  if (platform::launch_marks_on()) {
    WebKitUserScript* marks = webkit_user_script_new("window.__VANTOREL_MARKS__=true;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, marks);
    webkit_user_script_unref(marks);
  }
  g_signal_connect(content, fmt::format("script-message-with-reply-received::{}", kMessageChannel).c_str(),
                   G_CALLBACK(on_message_with_reply), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Without a graphics processor the compositor draws every frame with a
  // software GL rasteriser on all processors: the page then takes twice as
  // long to show, the web process holds twice the memory, and each small
  // repaint of an idle window costs a composite of the whole window. The
  // page is drawn directly instead.
  if (!render::has_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Under automation the page's console goes to standard output, so a test
  // sees what the page logged while it booted, before any test script ran.
  if (options_.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  // Until the page draws, the view shows its own background: the page's,
  // not white.
  auto colours = theme::page_colours(saved_theme, desktop_prefers_dark());
  GdkRGBA background = rgba_of(colours.background);
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  GtkWidget* stack = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(stack), GTK_WIDGET(view_));
  if (launch_path) {
    launch_standin_ = launch_standin(*launch_path, colours);
    gtk_overlay_add_overlay(GTK_OVERLAY(stack), launch_standin_);
    // The pointer reaches the page beneath: what rests under it (a hovered
    // slice, the diagram's glow) is drawn with the page's first frame, not
    // one frame after the stand-in has gone.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(stack), launch_standin_, TRUE);
  }
  gtk_box_pack_end(GTK_BOX(box_), stack, TRUE, TRUE, 0);
  // The page's process is starting by now; its first layout is where the
  // font stacks are looked up, so they are cut before the load is asked for.
  if (font_sheet_.valid() && font_sheet_.wait_for(kFontSheetWait) == std::future_status::ready) {
    if (std::string sheet = font_sheet_.get(); !sheet.empty()) {
      WebKitUserStyleSheet* fonts = webkit_user_style_sheet_new(
          sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
      webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view_), fonts);
      webkit_user_style_sheet_unref(fonts);
    }
  }
  webkit_web_view_load_uri(view_, std::string(assets::kEntryUri).c_str());
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_own_origin(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not the page's origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The launch benchmark's marks: when the page's process first asks for
  // the document and for its script, and when each answer is handed over.
  const char* asked_mark = nullptr;
  const char* served_mark = nullptr;
  if (platform::launch_marks_on()) {
    const std::string path = assets::request_path(uri);
    if (path == "index.html") {
      asked_mark = "document-asked";
      served_mark = "document-served";
    } else if (path == "core.bundle.js") {
      asked_mark = "script-asked";
      served_mark = "script-served";
    }
    if (asked_mark) platform::launch_mark(asked_mark);
  }
  assets::Response response = assets::serve_page_request(uri, shell->catalog_);
  // The body is handed over, not copied: the page's script bundle alone is
  // most of a megabyte.
  auto* body = new std::string(std::move(response.body));
  gsize size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer text) { delete static_cast<std::string*>(text); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_content_type(answer, response.headers.front().second.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  if (served_mark) platform::launch_mark(served_mark);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean GtkShell::on_message_with_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer self) {
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  static_cast<GtkShell*>(self)->handle_message(text ? text : "", jsc_value_get_context(value), reply);
  g_free(text);
  return TRUE;
}

void GtkShell::handle_message(const std::string& text, JSCContext* context, WebKitScriptMessageReply* reply) {
  // Only the top frame of this window, showing the page's own origin, holds
  // the token; anything else is refused without being looked at.
  const char* current = webkit_web_view_get_uri(view_);
  ipc::PageRequest request = ipc::decode_page_message(text, current && is_own_origin(current), channel_token_);
  if (request.verdict != ipc::PageRequest::Verdict::call) {
    send_answer(reply, context, {ipc::Answer::Kind::reject, std::move(request.text)});
    return;
  }
  std::string cmd = std::move(request.cmd);
  json args = std::move(request.args);
  ipc::Call call(cmd, std::move(args), reply_sink(reply, context));
  if (cmd.starts_with("plugin:")) return handle_plugin_call(cmd, std::move(call));
  app::dispatch_call(ctx_, std::move(call));
}

// The page's permissions: application facts and window facts may be read;
// every window- or view-changing call and every dialog, autostart and log
// plug-in command is refused. Events are handled inside the bridge script.
void GtkShell::handle_plugin_call(const std::string& cmd, ipc::Call call) {
  GtkWindow* window = GTK_WINDOW(window_);
  // The page has drawn its first frame: the stand-in would only cover it.
  if (cmd == "plugin:window|painted") {
    remove_launch_standin();
    return ipc::respond_plain(call, true);
  }
  if (cmd == "plugin:bench|mark" && platform::launch_marks_on()) {
    const json& args = call.args();
    if (args.is_object() && args.contains("name") && args["name"].is_string() && args.contains("at") &&
        args["at"].is_number())
      platform::launch_mark_wall(args["name"].get<std::string>(), args["at"].get<double>());
    return ipc::respond_plain(call, true);
  }
  if (cmd == "plugin:app|name") return ipc::respond_plain(call, std::string(core::kProductName));
  if (cmd == "plugin:app|version") return ipc::respond_plain(call, std::string(core::kVersion));
  if (cmd == "plugin:window|is_maximized") return ipc::respond_plain(call, gtk_window_is_maximized(window) != FALSE);
  if (cmd == "plugin:window|is_visible") return ipc::respond_plain(call, gtk_widget_get_visible(window_) != FALSE);
  if (cmd == "plugin:window|title") {
    const char* title = gtk_window_get_title(window);
    return ipc::respond_plain(call, std::string(title ? title : ""));
  }
  call.reject(fmt::format("Command {} not allowed by ACL", cmd));
}

void GtkShell::remove_launch_standin() {
  if (standin_deadline_ != 0) g_source_remove(std::exchange(standin_deadline_, 0));
  if (!launch_standin_) return;
  gtk_widget_destroy(launch_standin_);
  launch_standin_ = nullptr;
}

bool GtkShell::allow_navigation(const std::string& uri) const {
  // Downloads the page builds in memory arrive as blob: addresses of its origin.
  return is_own_origin(uri) || uri.starts_with("blob:" + std::string(assets::kOrigin) + "/");
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Outside links go through open_url; the page never opens windows.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && static_cast<GtkShell*>(self)->allow_navigation(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) platform::launch_mark("page-committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  platform::launch_mark("page-loaded");
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->recovery_note_) {
    webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view), shell->recovery_note_);
    webkit_user_script_unref(shell->recovery_note_);
    shell->recovery_note_ = nullptr;
  }
  shell->page_loaded_ = true;
  // A page loaded with the launch note takes the stand-in away itself once
  // it has drawn the scan's card or its result; one that has not told by
  // the deadline never will. A page loaded again without the note draws as
  // it boots: nothing of it is left to wait for.
  if (!shell->launch_script_)
    shell->remove_launch_standin();
  else if (shell->launch_standin_ && shell->standin_deadline_ == 0)
    shell->standin_deadline_ = g_timeout_add(static_cast<guint>(kStandinLastWait.count()), +[](gpointer self) -> gboolean {
      auto* owner = static_cast<GtkShell*>(self);
      owner->standin_deadline_ = 0;
      owner->remove_launch_standin();
      return G_SOURCE_REMOVE;
    }, shell);
  if (shell->launch_script_) {
    webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(shell->view_),
                                              shell->launch_script_);
    webkit_user_script_unref(shell->launch_script_);
    shell->launch_script_ = nullptr;
  }
  shell->deliver_handover_when_ready();
}

// The page's process ended (a crash, the memory limit): the window would keep
// its last frame with nothing alive behind it. The page is loaded again and
// told why before its own scripts run; the back end still holds the scan,
// which the page then finds again.
void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                    : reason == WEBKIT_WEB_PROCESS_CRASHED            ? "crashed"
                                                                      : "ended";
  std::optional<std::int64_t> ran_ms;
  if (shell->page_reloaded_at_ != 0) ran_ms = (g_get_monotonic_time() - shell->page_reloaded_at_) / 1000;
  const guint wait_ms = page_reload::wait_after_end(shell->page_reload_backoff_, ran_ms);
  spdlog::warn("the page's process ended ({}); loading the page again in {} ms", why, wait_ms);
  shell->page_loaded_ = false;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (shell->recovery_note_) {
    webkit_user_content_manager_remove_script(content, shell->recovery_note_);
    webkit_user_script_unref(shell->recovery_note_);
  }
  std::string script = fmt::format("window.__VANTOREL_RECOVERED__ = {};", json(why).dump());
  shell->recovery_note_ = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, shell->recovery_note_);
  if (shell->page_reload_source_) g_source_remove(shell->page_reload_source_);
  shell->page_reload_source_ = g_timeout_add(wait_ms, [](gpointer self) -> gboolean {
    auto* shell = static_cast<GtkShell*>(self);
    shell->page_reload_source_ = 0;
    shell->page_reloaded_at_ = g_get_monotonic_time();
    webkit_web_view_load_uri(shell->view_, std::string(assets::kEntryUri).c_str());
    return G_SOURCE_REMOVE;
  }, shell);
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(core::kProductName).c_str());
  webkit_application_info_set_version(info, core::kVersionMajor, core::kVersionMinor, core::kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // WebDriver drives the one existing window; it never opens another.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<GtkShell*>(data)->view_;
                   }),
                   self);
}

}  // namespace shell
