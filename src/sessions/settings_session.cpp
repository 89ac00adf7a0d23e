#include <algorithm>
#include <set>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/json_text.h"
#include "sessions/settings_store.h"

namespace sessions {

using nlohmann::json;

namespace {

std::int64_t steady_ns(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// Only the bases a merge uses are kept: a list's of a list member, an
// object's of an object member.
json merge_bases(const json& members, const json& bases) {
  json out = json::object();
  if (!bases.is_object()) return out;
  for (const auto& [key, base] : bases.items()) {
    auto it = members.find(key);
    if (it == members.end()) continue;
    if ((base.is_array() && it->is_array()) || (base.is_object() && it->is_object())) out[key] = base;
  }
  return out;
}

}  // namespace

SettingsSession::SettingsSession(std::filesystem::path file) : file_(std::move(file)) {
  (void)take_read(settings::read_file_settled(file_));
  value_ = std::make_shared<const json>(on_disk_);
  if (start_writer()) return;
  // No thread to spare (a process limit): saves are refused until one can
  // be started, and the strays wait for the next start.
  std::lock_guard hold(mutex_);
  cleaned_ = true;
}

SettingsSession::~SettingsSession() {
  reader_.request_stop();
  if (reader_.joinable()) reader_.join();
  writer_.request_stop();
  if (writer_.joinable()) writer_.join();
}

// Called with mutex_ held, or from the constructor.
bool SettingsSession::start_writer() {
  try {
    writer_ = std::jthread([this](std::stop_token stop) { run_writer(stop); });
    return true;
  } catch (const std::system_error& e) {
    spdlog::warn("settings: no writer thread ({}); saves fail until one can be started", e.what());
    return false;
  }
}

std::shared_ptr<const json> SettingsSession::value() const { return judged_value().value; }

SettingsSession::Judged SettingsSession::judged_value() const {
  std::lock_guard one_read(refresh_mutex_);
  const platform::StampOrError now = platform::stamp_of_path(file_);
  std::uint64_t generation = 0;
  {
    std::lock_guard hold(mutex_);
    if (stamp_ && platform::same_stamp(*stamp_, now)) return {value_, knows_file()};
    generation = generation_;
  }
  settings::StampedSettings read = settings::read_file_settled(file_);
  Judged out;
  bool changed = false;
  std::optional<std::optional<std::string>> status;  // the new problem, when it changed
  {
    std::lock_guard hold(mutex_);
    // Our writer wrote meanwhile: what it wrote is newer than this read, and
    // the next reader reads the file again.
    if (generation != generation_) return {value_, knows_file()};
    const std::optional<std::string> was = problem_;
    changed = take_read(std::move(read));
    rebuild_value();
    out = {value_, knows_file()};
    if (problem_ != was) status = problem_;
  }
  if (status) tell_status(*status);
  if (changed) tell_change();
  return out;
}

bool SettingsSession::knows_file() const { return file_ok_; }

std::expected<std::shared_ptr<const json>, std::string> SettingsSession::known_value(
    std::chrono::steady_clock::time_point until) const {
  for (;;) {
    Judged judged = judged_value();
    if (judged.known) return std::move(judged.value);
    {
      std::lock_guard hold(mutex_);
      // Still as it was kQuietBeforeSetAside ago: the user's file as it
      // stays, not one caught half written. Waiting changes nothing.
      if (problem_ && settings::rested(stamp_)) return std::unexpected(settings::unreadable_refusal(file_, *problem_));
      if (std::chrono::steady_clock::now() + settings::kSettlePause > until) {
        if (problem_) return std::unexpected(settings::unreadable_refusal(file_, *problem_));
        return std::unexpected(std::string(settings::kSettingsUnknown));
      }
    }
    std::this_thread::sleep_for(settings::kSettlePause);
  }
}

std::optional<std::string> SettingsSession::problem() const {
  std::lock_guard hold(mutex_);
  return problem_;
}

void SettingsSession::on_change(Changed listen) {
  std::lock_guard hold(listener_mutex_);
  listener_ = std::move(listen);
}

void SettingsSession::on_status(Status listen) {
  std::lock_guard hold(listener_mutex_);
  status_listener_ = std::move(listen);
}

// Called without mutex_ held.
void SettingsSession::tell_status(const std::optional<std::string>& problem) const {
  Status listen;
  {
    std::lock_guard hold(listener_mutex_);
    listen = status_listener_;
  }
  if (!listen) return;
  try {
    listen(problem);
  } catch (...) {
    spdlog::error("settings: telling whether the file can be read failed");
  }
}

// Called without mutex_ held.
void SettingsSession::tell_change() const {
  const std::uint64_t count = ++changes_;
  Changed listen;
  {
    std::lock_guard hold(listener_mutex_);
    listen = listener_;
  }
  if (!listen) return;
  try {
    listen(count);
  } catch (...) {
    spdlog::error("settings: telling of a change failed");
  }
}

// A file that cannot be read (caught half written by another program,
// broken by a hand edit, not accessible) changes nothing: what was read of
// it last stands, its protections included. Only before any good read does
// it read as {}. Gives whether the value read differs from the one held.
// mutex_ held, or from the constructor.
bool SettingsSession::take_read(settings::StampedSettings read) const {
  bool changed = false;
  switch (read.outcome) {
    case settings::ReadOutcome::read:
      file_ok_ = true;
      problem_.reset();
      // Our writer's file, met before the writer took it in: no news; the
      // writer takes it in, and tells what others saved into it.
      if (in_flight_ && *in_flight_ == read.value) {
        stamp_.reset();
        break;
      }
      changed = on_disk_ != read.value;
      on_disk_ = std::move(read.value);
      have_good_ = true;
      stamp_ = read.stamp;
      break;
    case settings::ReadOutcome::unreadable:
      // Readers keep what was read last; acts that judge by the file are
      // refused until it reads again (known_value).
      file_ok_ = false;
      problem_ = read.why.empty() ? std::string("not settings") : std::move(read.why);
      if (!have_good_) {
        changed = on_disk_ != read.value;
        on_disk_ = std::move(read.value);
      }
      // Held still on this stamp: not read again until it changes.
      stamp_ = read.stamp;
      break;
    case settings::ReadOutcome::changing:
      file_ok_ = false;
      stamp_.reset();
      break;
  }
  return changed;
}

void SettingsSession::read_async(Read then) {
  Asker asker{std::move(then), nullptr, 0};
  {
    std::lock_guard hold(mutex_);
    asker.asked = value_;
  }
  asker.changes = changes_.load();
  {
    std::lock_guard hold(read_mutex_);
    if (reader_.joinable() || start_reader()) {
      readers_.push_back(std::move(asker));
      read_wanted_.notify_all();
      return;
    }
  }
  // No thread to spare (a process limit): read here, as a last resort.
  answer_read(asker, judged_value());
}

// The value as it stood when the asker asked (every save asked before it,
// none after) while the read found the file as the session knew it; the
// read's, when it found the file changed by someone else meanwhile. Known
// only when that read found the file whole: a file that turned unreadable
// since the asking is not judged by what was read of it before.
void SettingsSession::answer_read(Asker& asker, const Judged& read) const {
  if (changes_.load() == asker.changes) return asker.then(asker.asked, read.known);
  asker.then(read.value, read.known);
}

// read_mutex_ held.
bool SettingsSession::start_reader() {
  try {
    reader_ = std::jthread([this](std::stop_token stop) { run_reader(stop); });
    return true;
  } catch (const std::system_error& e) {
    spdlog::warn("settings: no reader thread ({}); reads are made by their askers", e.what());
    return false;
  }
}

// One read answers every asker waiting when it starts; askers that come
// while it runs wait for the next, which sees what they may have saved.
// Ends once stopped with nobody waiting.
void SettingsSession::run_reader(std::stop_token stop) {
  std::unique_lock hold(read_mutex_);
  for (;;) {
    read_wanted_.wait(hold, stop, [this] { return !readers_.empty(); });
    if (readers_.empty()) return;
    std::vector<Asker> waiting;
    waiting.swap(readers_);
    hold.unlock();
    Judged read;
    try {
      read = judged_value();
    } catch (...) {
      spdlog::error("settings: a read failed; its askers get the value last read");
      std::lock_guard last(mutex_);
      read = {value_, false};
    }
    for (auto& asker : waiting) {
      try {
        answer_read(asker, read);
      } catch (...) {
        spdlog::error("settings: a read's answer failed");
      }
    }
    hold.lock();
  }
}

std::expected<void, std::string> SettingsSession::save(const json& value, Done done, const json& bases,
                                                      bool replace_unreadable) {
  const std::string failed(settings::kSaveFailed);
  const json& members = settings::new_members(value);
  if (!settings::members_acceptable(members)) return std::unexpected(failed);
  settings::Save save{members, merge_bases(members, bases), replace_unreadable};
  std::lock_guard hold(mutex_);
  // Laid over the value as last read, which costs no trip to the file: the
  // writer judges the save against the file as it is then (a file that
  // holds no object fails it, one repaired by hand takes it).
  std::shared_ptr<const json> next_value = value_;
  if (value_->is_object()) {
    json next = *value_;
    settings::apply_save(next, save);
    if (settings::written_form(next).size() > settings::kMaxSettingsBytes) return std::unexpected(failed);
    next_value = std::make_shared<const json>(std::move(next));
  }
  // The window's thread never writes: without a writer the save fails now.
  if (!writer_.joinable() && !start_writer()) return std::unexpected(failed);
  value_ = std::move(next_value);
  queued_.push_back({std::move(save), std::move(done)});
  ++asked_;
  changed_.notify_all();
  return {};
}

bool SettingsSession::flush(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The writer's wait for the lock lasts as long as this one, less one of
  // its steps: a save that cannot be written fails, and is answered, within
  // this wait, not just after it.
  const std::int64_t lock_until = steady_ns(deadline - settings::kLockWaitStep);
  std::int64_t seen = flush_deadline_.load();
  while (seen < lock_until && !flush_deadline_.compare_exchange_weak(seen, lock_until)) {
  }
  std::unique_lock hold(mutex_);
  const std::uint64_t target = asked_;
  const std::uint64_t before = settled_;
  const bool settled = changed_.wait_until(hold, deadline, [&] { return cleaned_ && settled_ >= target; });
  return settled && last_failed_ <= before;
}

std::vector<std::string> SettingsSession::unsaved_keys() const {
  std::lock_guard hold(mutex_);
  std::set<std::string> keys = failed_keys_;
  for (const auto& save : writing_)
    for (const auto& [key, item] : save.members.items()) keys.insert(key);
  for (const auto& queued : queued_)
    for (const auto& [key, item] : queued.save.members.items()) keys.insert(key);
  return {keys.begin(), keys.end()};
}

void SettingsSession::rebuild_value() const {
  json next = on_disk_;
  if (next.is_object()) {
    for (const auto& save : writing_) settings::apply_save(next, save);
    for (const auto& queued : queued_) settings::apply_save(next, queued.save);
  }
  value_ = std::make_shared<const json>(std::move(next));
}

SettingsSession::Written SettingsSession::write(const std::vector<settings::Save>& saves, const json& last_good) {
  try {
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = [this, started] {
      const auto flushing = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(flush_deadline_.load()));
      return std::max(started + settings::kLockWait, flushing);
    };
    return settings::write_members(file_, saves, deadline, last_good, [this](const json& writing) {
      std::lock_guard hold(mutex_);
      in_flight_ = writing;
    });
  } catch (const std::exception& e) {
    spdlog::error("settings: write failed: {}", e.what());
  } catch (...) {
    spdlog::error("settings: write failed");
  }
  return std::unexpected(std::string(settings::kSaveFailed));
}

// The one writer: takes every save queued so far as one write (applied in
// the order asked), so saves that queue while the lock is held elsewhere
// wait for it together, on this thread and not on the pool. Whatever goes
// wrong, every save queued is answered. Ends once stopped and nothing is
// queued.
void SettingsSession::run_writer(std::stop_token stop) {
  remove_strays();
  std::unique_lock hold(mutex_);
  cleaned_ = true;
  changed_.notify_all();
  for (;;) {
    try {
      changed_.wait(hold, stop, [this] { return !queued_.empty(); });
      if (queued_.empty()) return;
      write_queued(hold);
    } catch (...) {
      spdlog::error("settings: the writer failed; the saves queued are answered as not saved");
      fail_queued(hold);
    }
  }
}

void SettingsSession::remove_strays() {
  try {
    settings::remove_stray_temporary_files(file_);
  } catch (...) {
    spdlog::warn("settings: stray temporary files not removed");
  }
}

namespace {

void answer(std::vector<SettingsSession::Done>& dones, const SettingsSession::Written& written) {
  for (auto& done : dones) {
    try {
      if (done) done(written);
    } catch (...) {
      spdlog::error("settings: a save's answer failed");
    }
  }
}

}  // namespace

// One write of every save queued so far; `hold` (on mutex_) is let go while
// the file is written and the saves are answered, and held again on return.
void SettingsSession::write_queued(std::unique_lock<std::mutex>& hold) {
  std::vector<Done> dones;
  bool outside = false;
  writing_.clear();
  for (auto& queued : queued_) {
    writing_.push_back(std::move(queued.save));
    dones.push_back(std::move(queued.done));
  }
  queued_.clear();
  const json last_good = have_good_ ? on_disk_ : json();
  hold.unlock();
  // writing_ changes only on this thread; readers only read it meanwhile.
  Written written = write(writing_, last_good);
  hold.lock();
  in_flight_.reset();
  std::optional<std::optional<std::string>> status;
  try {
    for (const auto& save : writing_)
      for (const auto& [key, item] : save.members.items()) {
        if (written) failed_keys_.erase(key);
        else failed_keys_.insert(key);
      }
    if (written) {
      // What another process saved meanwhile came into the file with ours.
      json known = on_disk_;
      if (known.is_object())
        for (const auto& save : writing_) settings::apply_save(known, save);
      outside = known != *written;
      on_disk_ = *written;
      have_good_ = true;
      // The file holds what we wrote, a file that could not be read
      // replaced (and kept aside).
      file_ok_ = true;
      if (problem_) status = std::optional<std::string>();
      problem_.reset();
    }
    // What the file holds now is read again by the next reader: another
    // process may write right after us.
    stamp_.reset();
    ++generation_;
    writing_.clear();
    // A failed write takes its saves back out; saves queued meanwhile stay.
    rebuild_value();
  } catch (...) {
    spdlog::error("settings: the value after a write could not be made");
    writing_.clear();
    written = std::unexpected(std::string(settings::kSaveFailed));
  }
  // Answered before they count as settled: whoever waits for them (the end
  // of the program) finds every answer given.
  hold.unlock();
  if (status) tell_status(*status);
  if (outside) tell_change();
  answer(dones, written);
  hold.lock();
  settled_ += dones.size();
  if (!written) last_failed_ = settled_;
  changed_.notify_all();
}

// Answers every save queued (and one being written) as not saved.
void SettingsSession::fail_queued(std::unique_lock<std::mutex>& hold) {
  if (!hold.owns_lock()) hold.lock();
  std::vector<Done> dones;
  for (auto& queued : queued_) {
    for (const auto& [key, item] : queued.save.members.items()) failed_keys_.insert(key);
    dones.push_back(std::move(queued.done));
  }
  queued_.clear();
  writing_.clear();
  try {
    rebuild_value();
  } catch (...) {
    value_ = std::make_shared<const json>(on_disk_);
  }
  hold.unlock();
  answer(dones, std::unexpected(std::string(settings::kSaveFailed)));
  hold.lock();
  settled_ += dones.size();
  if (!dones.empty()) last_failed_ = settled_;
  changed_.notify_all();
}

}  // namespace sessions
