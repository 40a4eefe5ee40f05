// Work shared out to threads: each thread takes the next task index until none is left. The
// calling thread works too; one job runs everything on it. The threads are kept for the next
// step. A task's exception ends the work and is thrown again on the calling thread. Threads
// that the system cannot make (a limit on threads or on memory) are fewer threads, never a
// failure: the calling thread alone can do all the work.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vandrel::engine {

// Hands out task indexes 0, 1, ... to whichever thread asks first.
class TaskCounter {
 public:
  explicit TaskCounter(std::size_t count) : count_(count) {}
  // The next task, or false when none is left (or the work was stopped).
  bool Next(std::size_t& task) {
    task = next_.fetch_add(1, std::memory_order_relaxed);
    return task < count_;
  }
  void Stop() { next_.store(count_, std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> next_{0};
  const std::size_t count_;
};

// Threads kept from one parallel step to the next (a run has several: the scan, the blocks'
// measuring, their formatting), so that each step costs a wake-up instead of a thread start.
// One step at a time uses it; a step that finds it busy (a nested or a concurrent one) starts
// threads of its own.
class WorkerPool {
 public:
  // One for the process, as its threads are: every run's steps share them, whichever front end
  // called the run, and a step that finds them busy starts its own.
  static WorkerPool& Shared() {
    static WorkerPool pool;
    return pool;
  }

  // Runs task(1) ... task(helpers) on the pool's threads and task(0) on the caller's (only as
  // many helpers as there are threads, when no more could be made); false when the pool is busy
  // (nothing was run).
  template <class Task>
  bool TryRun(unsigned helpers, Task& task) {
    std::unique_lock step(stepMutex_, std::try_to_lock);
    if (!step.owns_lock()) return false;
    {
      std::lock_guard lock(mutex_);
      while (threads_.size() < helpers && StartThread(static_cast<unsigned>(threads_.size()) + 1)) {
      }
      helpers = std::min(helpers, static_cast<unsigned>(threads_.size()));
      task_ = [&task](unsigned thread) { task(thread); };
      helpers_ = helpers;
      pending_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    task(0u);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    task_ = nullptr;
    return true;
  }

  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();   // joins them
  }

 private:
  // False when the system makes no more threads (std::thread reports EAGAIN as system_error).
  bool StartThread(unsigned index) {
    try {
      threads_.emplace_back([this, index] { Serve(index); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void Serve(unsigned index) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (index > helpers_) continue;
      std::function<void(unsigned)> task = task_;
      lock.unlock();
      task(index);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex stepMutex_;   // held for a whole step
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::jthread> threads_;
  std::function<void(unsigned)> task_;
  unsigned helpers_ = 0;
  unsigned pending_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

// body(thread) runs once on each of up to jobs threads; thread 0 is the caller's, and the others
// are those that could be made, so body must share its work (a TaskCounter) rather than count on
// every index running.
template <class Body>
void RunOnThreads(unsigned jobs, Body body) {
  if (jobs <= 1) {
    body(0u);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto guarded = [&](unsigned thread) {
    try {
      body(thread);
    } catch (...) {
      std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  if (!WorkerPool::Shared().TryRun(jobs - 1, guarded)) {
    std::vector<std::jthread> threads;
    threads.reserve(jobs - 1);
    for (unsigned t = 1; t < jobs; ++t) {
      try {
        threads.emplace_back(guarded, t);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: these do the work
      }
    }
    guarded(0);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vandrel::engine
