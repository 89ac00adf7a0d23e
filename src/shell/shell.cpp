#include "shell/shell.h"

#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <utility>

#include <glib-unix.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/command_table.h"
#include "app/handover.h"
#include "app/interrupted_acts.h"
#include "app/low_disk_watcher.h"
#include "app/settings_watcher.h"
#include "core/app_info.h"
#include "ipc/reply.h"
#include "platform/detached_thread.h"
#include "sessions/settings_store.h"
#include "shell/host_script.h"

namespace shell {

namespace {

gboolean run_queued(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A fresh secret per run: only the top frame's bridge script knows it.
std::string new_channel_token() {
  std::random_device source;
  return fmt::format("{:08x}{:08x}{:08x}{:08x}", source(), source(), source(), source());
}

// The thread that waits, at the exit, for the saves asked before it.
constexpr const char* kExitWaitThread = "vt-exit-saves";
constexpr std::size_t kExitWaitStack = 256 * 1024;
// What the user reads when a change could not be saved before the exit.
constexpr std::string_view kSettingsNotSavedKey = "exit.settings_not_saved";
constexpr std::string_view kSettingsNotSavedEnglish = "Your latest settings could not be saved.";

// The thread that runs main(): namespace-scope values are made on it, before main.
const std::thread::id kMainThread = std::this_thread::get_id();

}  // namespace

// g_main_context_invoke runs its function at once in the calling thread
// whenever it can take the main context, which a worker thread can too
// while the main loop is not iterating (as before it has started, when a
// scan given on the command line may already end): WebKit, called off its
// own thread, then aborts the program. Another thread's call is therefore
// always queued on the main loop; the main thread's runs at once as before.
void run_on_main(std::function<void()> fn) {
  auto* queued = new std::function<void()>(std::move(fn));
  if (std::this_thread::get_id() == kMainThread)
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_queued, queued, drop_queued);
  else
    g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, queued, drop_queued);
}

GtkShell::GtkShell(std::shared_ptr<sessions::AppState> state, assets::Catalog catalog, ShellOptions options)
    : state_(std::move(state)),
      catalog_(std::move(catalog)),
      options_(std::move(options)),
      ctx_{state_, this, &pool_},
      channel_token_(new_channel_token()) {}

GtkShell::~GtkShell() {
  if (low_disk_gate_) low_disk_gate_->revoke();
  settings_gate_->revoke();
  settings_watcher_.reset();
  if (recovery_note_) webkit_user_script_unref(recovery_note_);
  if (page_reload_source_) g_source_remove(page_reload_source_);
}

std::expected<void, std::string> GtkShell::start() {
  // One value of the settings session for everything the window starts with.
  const settings::StartupSettings startup = settings::startup_settings(*state_->settings.value());
  start_font_sheet();
  // A folder given on the command line is scanned from here on, while the
  // window and the page come up.
  if (auto launch = handover::choose_handover(options_.args); launch && launch->kind == handover::HandOver::Kind::path)
    app::start_launch_scan(ctx_, launch->value);
  create_window();
  // The page's processes start with its first load, and take longest of
  // anything here: the load is asked for before the rest of the window is
  // made (its icon, the tray, the menus), which then happens meanwhile.
  create_webview(startup.theme);
  if (options_.page_started) std::exchange(options_.page_started, nullptr)();
  load_window_icon();
  gtk_widget_show_all(window_);

  // The set-up hook.
  if (auto tray = install_tray(startup.tray_disabled); !tray) return tray;
  gtk_window_set_title(GTK_WINDOW(window_), core::title().c_str());
  restore_bounds(bounds::parse_bounds(startup.window_bounds));
  (void)install_app_menu();  // without it the window simply has no menu bar
  schedule_handover();
  watch_end_signals();
  app::start_act_repair();
  if (!low_disk_gate_) {
    // Without the watcher the program only misses its low-disk warnings.
    if (auto gate = app::start_low_disk_watcher(*this)) low_disk_gate_ = *gate;
  }
  if (!settings_watcher_) settings_watcher_ = std::make_unique<app::SettingsWatcher>(state_->settings, settings_gate_);
  return {};
}

int GtkShell::run() {
  gtk_main();
  return exit_code_;
}

void GtkShell::present_main_window_async() {
  run_on_main([this] { show_main_window(); });
}

void GtkShell::emit_event(std::string_view name, const nlohmann::json& payload) {
  eval_in_main(event_script(name, ipc::dump_json(payload)));
}

void GtkShell::eval_in_main(std::string script) {
  run_on_main([this, script = std::move(script)] {
    if (!view_) return;
    // Nothing comes back: the page's own guards make a script harmless when
    // the page is not ready, and a failed hand-over is dropped.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

// Every way out comes here. The saves asked before it are waited for off
// the window's thread, at most settings::kExitSaveWait, so the window stays
// live meanwhile; a second request while they are waited for changes nothing.
// The folder picker, should it be up, is closed: its loop is its own, and
// gtk_main_quit ends gtk_main's only once the picker's has ended.
void GtkShell::request_exit(int code) {
  run_on_main([this, code] {
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    if (picker_) gtk_native_dialog_hide(picker_);
    if (state_->settings.flush(std::chrono::milliseconds(0))) return end_loops();
    auto waiting = platform::spawn_detached_thread(kExitWaitThread, kExitWaitStack, [this, state = state_] {
      const bool saved = state->settings.flush(settings::kExitSaveWait);
      run_on_main([this, saved] { finish_exit(saved); });
    });
    if (!waiting) finish_exit(state_->settings.flush(std::chrono::milliseconds(0)));
  });
}

void GtkShell::log_unsaved(std::string_view when) const { settings::log_unsaved(state_->settings, when); }

void GtkShell::watch_end_signals() {
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
    // The source's data carries the signal's number beside the shell.
    auto* data = new std::pair<GtkShell*, int>(this, signo);
    g_unix_signal_add_full(
        G_PRIORITY_HIGH, signo,
        +[](gpointer raw) -> gboolean {
          auto* which = static_cast<std::pair<GtkShell*, int>*>(raw);
          which->first->end_by_signal(which->second);
          return G_SOURCE_CONTINUE;
        },
        data, +[](gpointer raw) { delete static_cast<std::pair<GtkShell*, int>*>(raw); });
  }
}

// The exit code is the one a shell reports for a process ended by the
// signal, as before the signal was handled. An end by signal leaves the
// process directly: gtk_main_quit ends only the loop of gtk_main, never one
// a dialog or the folder picker runs of its own. First thread.
void GtkShell::end_by_signal(int signo) {
  constexpr int kSignalExitBase = 128;
  if (exiting_) {
    // Asked again (or asked during an Exit, its message up included): the
    // saves are not waited for.
    spdlog::info("signal {}: the program ends now", signo);
    if (!state_->settings.flush(std::chrono::milliseconds(0)))
      log_unsaved(fmt::format("ended by signal {} while the saves were waited for", signo));
    if (!end_signal_) exit_code_ = kSignalExitBase + signo;
    platform::leave_process(exit_code_);
  }
  spdlog::info("signal {}: the program ends once the saves asked before are written (at most {} s)", signo,
               std::chrono::duration_cast<std::chrono::seconds>(settings::kExitSaveWait).count());
  end_signal_ = signo;
  request_exit(kSignalExitBase + signo);
}

// Nothing is left to wait for. After a signal the process leaves at once,
// whatever loop runs (a nested one of a dialog, which gtk_main_quit would
// not end); otherwise gtk_main's loop ends and run() returns. First thread.
void GtkShell::end_loops() {
  if (end_signal_) platform::leave_process(exit_code_);
  gtk_main_quit();
}

// The user is told, before the program ends, that a change they made is not
// kept; then the loop ends. The message does not run a loop of its own, so
// a signal ends the program while it is up. After a signal nobody may be
// there to read it: the log says it. First thread.
void GtkShell::finish_exit(bool saved) {
  if (!saved) {
    log_unsaved("the saves asked before the exit were not all written");
  }
  if (saved || end_signal_) return end_loops();
  const std::string text = menu::menu_text(current_menu_texts(), kSettingsNotSavedKey, kSettingsNotSavedEnglish);
  GtkWidget* dialog = gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(core::kProductName).c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint, gpointer) {
                     gtk_widget_destroy(GTK_WIDGET(shown));
                     gtk_main_quit();
                   }),
                   nullptr);
  gtk_widget_show(dialog);
}

std::expected<void, std::string> GtkShell::set_tray_visible(bool visible) {
  if (!tray_) return std::unexpected(std::string("System tray not initialized"));
  app_indicator_set_status(tray_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  return {};
}

void GtkShell::set_menu_texts(std::map<std::string, std::string> texts) {
  menu_texts_ = std::move(texts);
  (void)install_app_menu();
  if (!tray_) return;
  if (auto menu = build_tray_gtk_menu()) app_indicator_set_menu(tray_, GTK_MENU(*menu));
}

std::expected<std::string, std::string> GtkShell::pick_directory() {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, GTK_WINDOW(window_),
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  // Closed by an exit that comes meanwhile (request_exit).
  picker_ = GTK_NATIVE_DIALOG(dialog);
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  picker_ = nullptr;
  std::expected<std::string, std::string> result = std::unexpected(std::string("No folder selected"));
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path && g_utf8_validate(path, -1, nullptr))
      result = std::string(path);
    else
      result = std::unexpected(std::string("Invalid selection"));
    g_free(path);
  }
  g_object_unref(dialog);
  return result;
}

}  // namespace shell
