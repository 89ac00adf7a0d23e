// The host bridge script the shell injects at document start into the top
// frame of window "main": window.__VANTOREL__ with core.invoke, event.listen
// and the plug-in stand-ins (dialog, autostart, log, window, app), and the
// replaced alert/confirm.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Name of the script message channel (window.webkit.messageHandlers.<name>).
inline constexpr const char* kMessageChannel = "vantorel";

// The script, carrying this run's channel token; only the top frame gets it,
// and the shell answers only messages that present it.
std::string host_bridge_script(std::string_view token);

// The script that hands an event to the page's listeners.
std::string event_script(std::string_view name, std::string_view payload_json);

}  // namespace shell
