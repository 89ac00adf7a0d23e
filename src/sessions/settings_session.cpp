#include <spdlog/spdlog.h>

#include "core/json_text.h"
#include "sessions/settings_store.h"

namespace sessions {

using nlohmann::json;

SettingsSession::SettingsSession(std::filesystem::path file)
    : file_(std::move(file)),
      value_(std::make_shared<const json>(settings::read_file(file_))),
      on_disk_(*value_) {
  try {
    writer_ = std::jthread([this](std::stop_token stop) { run_writer(stop); });
  } catch (const std::system_error& e) {
    // No thread to spare (a process limit): every save is written on the
    // thread that asks for it, which in such a process is where the pool
    // runs its commands anyway.
    spdlog::warn("settings: no writer thread ({}); saves are written as they are asked", e.what());
    remove_strays();
    std::lock_guard hold(mutex_);
    cleaned_ = true;
  }
}

SettingsSession::~SettingsSession() {
  writer_.request_stop();
  if (writer_.joinable()) writer_.join();
}

std::shared_ptr<const json> SettingsSession::value() const {
  std::lock_guard hold(mutex_);
  return value_;
}

std::expected<void, std::string> SettingsSession::save(const json& value, Done done) {
  const std::string failed(settings::kSaveFailed);
  const json& members = settings::new_members(value);
  if (!settings::members_acceptable(members)) return std::unexpected(failed);
  std::unique_lock hold(mutex_);
  if (!value_->is_object()) return std::unexpected(failed);
  json next = *value_;
  for (const auto& [key, item] : members.items()) next[key] = item;
  if (settings::written_form(next).size() > settings::kMaxSettingsBytes) return std::unexpected(failed);
  value_ = std::make_shared<const json>(std::move(next));
  queued_.push_back({members, std::move(done)});
  ++asked_;
  changed_.notify_all();
  if (!writer_.joinable()) {
    hold.unlock();
    std::lock_guard turn(inline_turn_);
    hold.lock();
    while (!queued_.empty()) write_queued(hold);
  }
  return {};
}

bool SettingsSession::flush(std::chrono::milliseconds wait) {
  std::unique_lock hold(mutex_);
  const std::uint64_t target = asked_;
  const std::uint64_t before = settled_;
  const bool settled = changed_.wait_for(hold, wait, [&] { return cleaned_ && settled_ >= target; });
  return settled && last_failed_ <= before;
}

void SettingsSession::rebuild_value() {
  json next = on_disk_;
  if (next.is_object())
    for (const auto& queued : queued_)
      for (const auto& [key, item] : queued.members.items()) next[key] = item;
  value_ = std::make_shared<const json>(std::move(next));
}

SettingsSession::Written SettingsSession::write(const json& members, std::size_t saves) {
  try {
    return settings::write_members(file_, members, saves);
  } catch (const std::exception& e) {
    spdlog::error("settings: write failed: {}", e.what());
  } catch (...) {
    spdlog::error("settings: write failed");
  }
  return std::unexpected(std::string(settings::kSaveFailed));
}

// The one writer: takes every save queued so far as one write (later
// members over earlier ones, as the value in memory has them), so saves
// that queue while the lock is held elsewhere wait for it together, on this
// thread and not on the pool. Ends once stopped and nothing is queued.
void SettingsSession::run_writer(std::stop_token stop) {
  remove_strays();
  std::unique_lock hold(mutex_);
  cleaned_ = true;
  changed_.notify_all();
  for (;;) {
    changed_.wait(hold, stop, [this] { return !queued_.empty(); });
    if (queued_.empty()) return;
    write_queued(hold);
  }
}

void SettingsSession::remove_strays() {
  try {
    settings::remove_stray_temporary_files(file_);
  } catch (...) {
    spdlog::warn("settings: stray temporary files not removed");
  }
}

// One write of every save queued so far; `hold` (on mutex_) is let go while
// the file is written and the saves are answered, and held again on return.
void SettingsSession::write_queued(std::unique_lock<std::mutex>& hold) {
  json members = json::object();
  std::vector<Done> dones;
  for (auto& queued : queued_) {
    for (auto& [key, item] : queued.members.items()) members[key] = std::move(item);
    dones.push_back(std::move(queued.done));
  }
  queued_.clear();
  hold.unlock();
  const Written written = write(members, dones.size());
  hold.lock();
  if (written) on_disk_ = *written;
  // A failed write takes its saves back out; saves queued meanwhile stay.
  rebuild_value();
  settled_ += dones.size();
  if (!written) last_failed_ = settled_;
  changed_.notify_all();
  hold.unlock();
  for (auto& done : dones) {
    try {
      if (done) done(written);
    } catch (...) {
      spdlog::error("settings: a save's answer failed");
    }
  }
  hold.lock();
}

}  // namespace sessions
