// The two channels between a walk and its scan monitor.
//
// Progress: bounded; the walk's threads offer updates without ever waiting
// (a full or abandoned channel drops the update), the monitor drains it.
// Result: carries the walk's one outcome; when the last sender is destroyed
// without sending, the channel reads as closed, which is how the monitor
// learns that the walk's thread ended (or never started) without a tree.
// Both sides hold the shared state, so either may outlive the other: a walk
// left behind after a time-out sends into a channel nobody reads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace scan {

template <typename T>
class ProgressChannel {
 public:
  explicit ProgressChannel(std::size_t capacity) : capacity_(capacity) {}

  // Any thread; never waits.
  void offer(T update) {
    std::lock_guard lock(mutex_);
    if (closed_ || queue_.size() >= capacity_) return;
    queue_.push_back(std::move(update));
  }

  // The newest of up to `max` waiting updates; the older ones are dropped.
  std::optional<T> drain_latest(std::size_t max) {
    std::lock_guard lock(mutex_);
    std::optional<T> last;
    for (std::size_t i = 0; i < max && !queue_.empty(); ++i) {
      last = std::move(queue_.front());
      queue_.pop_front();
    }
    return last;
  }

  // The receiver is gone: later offers are dropped and nothing is kept.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }

 private:
  std::mutex mutex_;
  std::deque<T> queue_;
  std::size_t capacity_;
  bool closed_ = false;
};

template <typename T>
class ResultChannel {
 public:
  enum class Wait { value, closed, timeout };

  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
  };

  // The sending end; moving it moves the duty to close the channel.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = delete;
    Sender(const Sender&) = delete;
    ~Sender() { close(); }

    // Delivers the outcome once; dropped when the receiver has gone.
    void send(T value) {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_gone) state_->value = std::move(value);
      }
      close();
    }

   private:
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
      }
      state_->ready.notify_all();
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  ResultChannel() : state_(std::make_shared<State>()) {}
  ~ResultChannel() {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    state_->value.reset();
  }
  ResultChannel(const ResultChannel&) = delete;
  ResultChannel& operator=(const ResultChannel&) = delete;

  Sender sender() { return Sender(state_); }

  // Waits up to `timeout`; on Wait::value the outcome is moved into `out`.
  Wait wait_for(std::chrono::milliseconds timeout, std::optional<T>& out) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, timeout, [&] { return state_->value.has_value() || state_->sender_gone; });
    if (state_->value) {
      out = std::move(state_->value);
      state_->value.reset();
      return Wait::value;
    }
    return state_->sender_gone ? Wait::closed : Wait::timeout;
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace scan
