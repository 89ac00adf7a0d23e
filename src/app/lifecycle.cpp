/*
 * Decides between first, second and unguarded by trying the lock file, then the socket. Requests
 * arriving on the socket reach the handler through on_request, while problems met on the way
 * collect in a list until taken. Handler and list each have their own mutex.
 */
#include "app/lifecycle.h"

#include <mutex>
#include <utility>

#include "core/app_info.h"
#include "platform/folders.h"
#include "platform/local_instance.h"

namespace lifecycle {

namespace {

constexpr std::string_view kPresentRequest = "present";

std::mutex handler_lock;
std::function<void()>& present_handler() {
  static std::function<void()> handler;
  return handler;
}

void on_request(const std::string& line) {
  if (line != kPresentRequest) return;
  std::function<void()> handler;
  {
    // Only the copy is made under the lock. The handler runs after it is released, so it may call
    // set_present_handler without deadlock.
    std::lock_guard lock(handler_lock);
    handler = present_handler();
  }
  if (handler) handler();
}

std::mutex warnings_lock;
std::vector<std::string>& warnings() {
  static std::vector<std::string> list;
  return list;
}

void note_warning(std::string text) {
  std::lock_guard lock(warnings_lock);
  warnings().push_back(std::move(text));
}

}  // namespace

std::vector<std::string> take_claim_warnings() {
  std::lock_guard lock(warnings_lock);
  return std::exchange(warnings(), {});
}

InstancePaths default_instance_paths() {
  std::filesystem::path dir = platform::runtime_dir().value_or(core::app_data_dir());
  std::error_code ec;
  // The error is ignored here; a folder that could not be made shows up when the lock file is
  // tried.
  std::filesystem::create_directories(dir, ec);
  return {dir / "vantorel.lock", dir / "vantorel.sock"};
}

void set_present_handler(std::function<void()> handler) {
  std::lock_guard lock(handler_lock);
  present_handler() = std::move(handler);
}

Claim claim_single_instance(const InstancePaths& paths) {
  // Two layers: an error means the lock is unusable, while a false value inside means another
  // process holds it.
  auto held = platform::try_hold_lock_file(paths.lock);
  if (!held) {
    note_warning("single-instance lock unusable, falling back to the socket alone: " + held.error());
    // Asks before listening, since an answer is the only sign of a running instance here.
    if (platform::send_local_socket(paths.socket, kPresentRequest)) return Claim::second;
    (void)platform::serve_local_socket(paths.socket, [](std::string line) { on_request(line); });
    return Claim::unguarded;
  }
  if (!*held) {
    // The running instance may not listen yet; it still counts as running.
    (void)platform::send_local_socket(paths.socket, kPresentRequest);
    return Claim::second;
  }
  // Without a socket the rule still holds; a later start just cannot bring us forward.
  (void)platform::serve_local_socket(paths.socket, [](std::string line) { on_request(line); });
  return Claim::first;
}

}  // namespace lifecycle
