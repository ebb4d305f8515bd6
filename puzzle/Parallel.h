#pragma once
// Work spread over threads: each index once, the first exception by index passed on.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmaro::puzzle {

// Runs work(i, worker) for i in [0, count) on up to `threads` threads, in rising order of i as threads
// come free, until stop() says so before the next index; `worker` is the thread's own number below
// `threads`, for state kept per thread. Fewer threads run when no more can be started.
template <typename Work, typename Stop>
void ForEachIndex(std::size_t count, unsigned threads, const Stop& stop, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::size_t failedAt = count;
  std::exception_ptr failure;
  auto run = [&](unsigned worker) {
    for (std::size_t i; !failed.load() && !stop() && (i = next.fetch_add(1)) < count;) {
      try {
        work(i, worker);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (i < failedAt) {
          failedAt = i;
          failure = std::current_exception();
        }
        failed = true;
      }
    }
  };
  if (count == 0) return;
  const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), count) - 1;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      pool.emplace_back(run, static_cast<unsigned>(t + 1));
    } catch (const std::system_error&) {
      break;  // the threads already started (and this one) share the work
    }
  }
  run(0);
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// work(i) for i in [0, count); a set `cancel` ends the run before the next index.
template <typename Work>
void ParallelFor(std::size_t count, unsigned threads, const std::atomic<bool>* cancel, const Work& work) {
  ForEachIndex(
      count, threads, [cancel] { return cancel && cancel->load(); },
      [&](std::size_t i, unsigned) { work(i); });
}

}  // namespace velmaro::puzzle
