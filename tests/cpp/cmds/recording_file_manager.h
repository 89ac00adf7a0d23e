// A FileManager1 on a private session bus that records each call, for the
// tests of the commands that show a file in the file manager.
#pragma once

#include <gio/gio.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace filetests {

// Runs a private session bus and answers as the desktop's file manager on it, so a test can see
// which files a command asked to show. The constructor starts the bus, connects, registers the
// object and claims the name, then hands the main loop to a thread. Calls arriving there are
// appended to a list under a mutex, and calls() copies it out. Setup failures are not thrown, so a
// test asks ready() before it uses address().
inline constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// A dbus-daemon of its own, and a FileManager1 that records each call as
// "<method> <uri> <uri>...", served from a thread with its own main loop.
class RecordingFileManager {
 public:
  RecordingFileManager() {
    // With --fork the started process exits once the daemon runs in the background, so pclose()
    // returns while the bus lives on. The address is read as the first line and the pid as the
    // second.
    std::FILE* pipe = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!pipe) return;
    std::array<char, 512> line{};
    if (std::fgets(line.data(), line.size(), pipe)) address_ = line.data();
    if (std::fgets(line.data(), line.size(), pipe)) pid_ = std::atoi(line.data());
    pclose(pipe);
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    // Leaves loop_ null, which tells the destructor that there is no thread to join.
    if (address_.empty()) return;
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus delivers an object's calls to the context that was the thread default when it was
    // registered. Pushing it here makes on_call run in thread_, not in the test's thread.
    g_main_context_push_thread_default(context_);
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(), GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_) register_service();
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }

  ~RecordingFileManager() {
    if (loop_) {
      g_main_loop_quit(loop_);
      thread_.join();
      if (bus_) g_object_unref(bus_);
      g_main_loop_unref(loop_);
      g_main_context_unref(context_);
    }
    if (pid_ > 0) (void)std::system(("kill " + std::to_string(pid_)).c_str());
  }

  bool ready() const { return bus_ != nullptr && owned_; }
  const std::string& address() const { return address_; }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void register_service() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&RecordingFileManager::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Asked for only after the object is registered, so a client that sees the name finds the
    // object behind it. Flag 4 means do not queue, and a result of 1 means the name is now ours.
    GVariant* got = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (got) {
      guint32 result = 0;
      g_variant_get(got, "(u)", &result);
      owned_ = result == 1;
      g_variant_unref(got);
    }
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<RecordingFileManager*>(self_ptr);
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // The "&s" strings are borrowed from params, while the iterator is owned here and must be
    // freed.
    g_variant_get(params, "(as&s)", &uris, &startup);
    std::string line = method;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) line += std::string(" ") + uri;
    g_variant_iter_free(uris);
    {
      // Recorded before the reply is sent, so a caller that has its answer already finds the call
      // in calls().
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(line);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  std::string address_;
  int pid_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool owned_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace filetests
