// The writer queue: a batch takes the queued writers oldest first, at most its cap,
// and each writer gets its own work's result.

#include "server/write_batcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace quellor::server::testing {
namespace {

// Writer 0 enters run_batch alone and is held there while the other ten queue up behind it. Once
// released, the queue of ten drains at the cap of 4, as 4, 4 and 2.
TEST(WriteBatcher, ABatchTakesAtMostItsCapOfTheQueuedWriters) {
  constexpr size_t kCap = 4;
  constexpr int kWaiting = 10;
  WriteBatcher batcher(kCap);
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, release = false;
  std::map<const Storage::Work*, int> number_of;
  std::vector<std::vector<int>> batches;
  auto run_batch = [&](std::span<WriteBatcher::Job* const> batch) {
    std::unique_lock lock(mutex);
    auto& numbers = batches.emplace_back();
    for (auto* job : batch) {
      numbers.push_back(number_of.at(job->work));
      // Works 0, 3, 6 and 9 fail, so passing and failing jobs share a batch and a result handed to
      // the wrong writer would show.
      job->ok = numbers.back() % 3 != 0;  // every third work fails
    }
    inside = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });  // the first batch holds the others back
  };
  std::vector<int> results(kWaiting + 1, -1);  // not vector<bool>: written by many threads
  auto write = [&](int n) {
    const Storage::Work work = [](StorageTx&) {};
    {
      // The number must be registered before Run, because run_batch looks it up with at(), which
      // throws on an unknown work.
      std::lock_guard lock(mutex);
      number_of[&work] = n;
    }
    results[static_cast<size_t>(n)] = batcher.Run(work, run_batch) ? 1 : 0;
  };
  std::vector<std::thread> writers;
  writers.emplace_back(write, 0);
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inside; });
  }
  // These start only once writer 0 is inside its batch, so none of them can join it and the first
  // size is exactly 1.
  for (int n = 1; n <= kWaiting; ++n) writers.emplace_back(write, n);
  while (batcher.Queued() < kWaiting) std::this_thread::yield();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  for (auto& t : writers) t.join();

  std::vector<size_t> sizes;
  std::set<int> seen;
  for (const auto& b : batches) {
    sizes.push_back(b.size());
    seen.insert(b.begin(), b.end());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 4, 4, 2}));
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWaiting + 1));  // each work ran once
  for (int n = 0; n <= kWaiting; ++n) EXPECT_EQ(results[static_cast<size_t>(n)], n % 3 != 0 ? 1 : 0) << n;
  EXPECT_EQ(batcher.Queued(), 0u);
}

// The job is marked ok before the throw, yet Run must still return false: an exception overrides
// what the batch wrote. The second Run on the same batcher shows that the failed batch did not
// leave the queue blocked.
TEST(WriteBatcher, ABatchThatThrowsFailsItsJobsAndTheQueueGoesOn) {
  WriteBatcher batcher;
  const Storage::Work work = [](StorageTx&) {};
  EXPECT_FALSE(batcher.Run(work, [](std::span<WriteBatcher::Job* const> batch) {
    batch[0]->ok = true;
    throw StorageError("no connection");
  }));
  EXPECT_TRUE(batcher.Run(work, [](std::span<WriteBatcher::Job* const> batch) {
    for (auto* job : batch) job->ok = true;
  }));
}

}  // namespace
}  // namespace quellor::server::testing
