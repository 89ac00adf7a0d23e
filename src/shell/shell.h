// The desktop shell: one GTK window "main" with the application menu bar and
// a WebKitGTK view of the page, the tray icon, and the host side of the
// page's bridge. Everything here runs on the first thread unless a function
// says otherwise; other threads reach it through run_on_main.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include "shell/model/assets.h"
#include "shell/model/menu_texts.h"
#include "shell/model/page_reload.h"
#include "shell/model/window_bounds.h"
#include "app/handover.h"
#include "ipc/blocking_pool.h"
#include "ipc/call.h"
#include "cmds/context.h"
#include "ipc/host.h"
#include "sessions/app_state.h"

namespace app {
class EventGate;
class SettingsWatcher;
}

namespace shell {

struct ShellOptions {
  bool automation = false;         // WebDriver may drive the web view
  std::vector<std::string> args;   // the command line, program path first
  // Called once, when the page's first load has been asked for (its
  // processes started); may be empty.
  std::function<void()> page_started;
};

// Queues `fn` to run on the first thread's main loop. Any thread.
void run_on_main(std::function<void()> fn);

class GtkShell final : public ipc::Host {
 public:
  GtkShell(std::shared_ptr<sessions::AppState> state, assets::Catalog catalog, ShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Creates the window and the web view, then runs the set-up hook. Error:
  // the hook's failure (tray menu or icon).
  std::expected<void, std::string> start();

  // Runs the event loop until an exit path asks it to end; gives the exit code.
  int run();

  // Brings the main window back (second start, tray, menu). Any thread.
  void present_main_window_async();

  // ipc::Host
  void emit_event(std::string_view name, const nlohmann::json& payload) override;
  void eval_in_main(std::string script) override;
  void request_exit(int code) override;
  std::expected<void, std::string> set_tray_visible(bool visible) override;
  void set_menu_texts(std::map<std::string, std::string> texts) override;
  std::expected<std::string, std::string> pick_directory() override;

 private:
  // window.cpp
  void create_window();
  void load_window_icon();
  // Fits the window to the bounds saved at the last close, when there are usable ones.
  void restore_bounds(const std::optional<bounds::Bounds>& saved);
  void store_bounds();
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  void show_main_window();
  void schedule_handover();
  void deliver_handover_when_ready();

  // menus.cpp
  std::expected<void, std::string> install_app_menu();
  std::expected<void, std::string> install_tray(bool hidden);
  std::expected<GtkWidget*, std::string> build_tray_gtk_menu();
  void handle_menu_event(const std::string& id);
  void handle_tray_menu_event(const std::string& id);
  void run_standard_item(int which);
  // The texts the menus are built with now (the page's, else the system
  // language's table).
  menu::TextMap current_menu_texts() const;

  // shell.cpp: the end of the loop once the saves were waited for; `saved`
  // false logs the keys not saved and, unless a signal asked for the end,
  // tells the user first.
  void finish_exit(bool saved);
  void end_loops();
  // SIGTERM, SIGINT and SIGHUP end the program as Exit does (the saves asked
  // before are waited for, one deadline); a second one while they are
  // waited for ends it at once. Either way the log names what was not saved.
  void watch_end_signals();
  void end_by_signal(int signo);
  void log_unsaved(std::string_view when) const;

  // webview.cpp
  // `saved_theme`: the theme the page starts in (settings::StartupSettings).
  void create_webview(std::string_view saved_theme);
  // Starts working out the page's font stacks without the families the
  // system cannot draw (font_sheet_), on a thread of its own.
  void start_font_sheet();
  void handle_message(const std::string& text, JSCContext* context, WebKitScriptMessageReply* reply);
  void handle_plugin_call(const std::string& cmd, ipc::Call call);
  // Takes the start-up stand-in away (the page has drawn, or has not told in time).
  void remove_launch_standin();
  bool allow_navigation(const std::string& uri) const;
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message_with_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  std::shared_ptr<sessions::AppState> state_;
  assets::Catalog catalog_;
  ShellOptions options_;
  ipc::BlockingPool pool_;
  cmds::CommandContext ctx_;
  std::string channel_token_;
  std::string tray_icon_path_;  // empty: no window icon, so no tray image
  std::future<std::string> font_sheet_;  // a style sheet for the first load, or empty

  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menubar_ = nullptr;
  GtkAccelGroup* accel_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  AppIndicator* tray_ = nullptr;
  // The menu and tray texts the page handed over; empty until it has, when
  // the compiled-in table of the system language applies. First thread.
  menu::TextMap menu_texts_;

  bool page_loaded_ = false;
  // While the page loads again after its process ended: the script that
  // tells the new page why, removed once that load finished.
  WebKitUserScript* recovery_note_ = nullptr;
  // A page whose process keeps ending (a start-up crash) is not loaded again
  // in a tight loop (page_reload.h says how long it waits).
  gint64 page_reloaded_at_ = 0;
  page_reload::Backoff page_reload_backoff_;
  guint page_reload_source_ = 0;
  bool handover_due_ = false;
  std::optional<handover::HandOver> handover_;
  WebKitUserScript* launch_script_ = nullptr;  // the start-up path, until the first load has finished
  // Over the web view until the page has drawn the scan's card or its result
  // (or, at the latest, kStandinLastWait after its first load has finished):
  // the folder from the command line over a pulsing bar, in the page's
  // colours, so the window shows the scan from its first frame instead of
  // standing blank while the page's process starts and the page boots.
  GtkWidget* launch_standin_ = nullptr;
  guint standin_deadline_ = 0;  // the source that takes the stand-in away at the latest
  std::shared_ptr<app::EventGate> low_disk_gate_;  // revoked before the window goes
  // The page hears "settings-changed" through this gate, revoked before the window goes.
  std::shared_ptr<app::EventGate> settings_gate_ = std::make_shared<app::EventGate>(this);
  std::unique_ptr<app::SettingsWatcher> settings_watcher_;
  int exit_code_ = 0;
  bool exiting_ = false;  // an exit waits for the saves asked before it. First thread.
  int end_signal_ = 0;    // the signal that asked for the exit; 0: none. First thread.
  GtkNativeDialog* picker_ = nullptr;  // the folder picker while it is up. First thread.
};

}  // namespace shell
