// Work shared out to threads: each thread takes the next task index until none is left. The
// calling thread works too; one job runs everything on it. A task's exception ends the work
// and is thrown again on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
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

// body(thread) runs once on each of jobs threads; thread 0 is the caller's.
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
  {
    std::vector<std::jthread> threads;
    threads.reserve(jobs - 1);
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(guarded, t);
    guarded(0);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vandrel::engine
