// What commands need of the program's window side. The desktop shell
// implements it over GTK and WebKitGTK; the headless driver implements it by
// writing events and scripts to its output. Nothing here includes GTK.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ipc {

class Host {
 public:
  virtual ~Host() = default;

  // Sends an event to the page. Any thread.
  virtual void emit_event(std::string_view name, const nlohmann::json& payload) = 0;

  // Runs a script in the window "main"; nothing happens when it does not exist. Any thread.
  virtual void eval_in_main(std::string script) = 0;

  // Asks the event loop to end and the process to exit with `code`. Any thread.
  virtual void request_exit(int code) = 0;

  // Shows or hides the tray icon "main". Error texts: "System tray not
  // initialized" when there is no icon, else the toolkit's own. First thread.
  virtual std::expected<void, std::string> set_tray_visible(bool visible) = 0;

  // Keeps the menu and tray texts the page handed over (key to text) and
  // rebuilds the application menu and the tray menu from them; failures leave
  // the menus in use. First thread.
  virtual void set_menu_texts(std::map<std::string, std::string> texts) = 0;

  // Shows the folder picker and waits for it. Errors: "No folder selected",
  // "Invalid selection". First thread.
  virtual std::expected<std::string, std::string> pick_directory() = 0;
};

}  // namespace ipc
