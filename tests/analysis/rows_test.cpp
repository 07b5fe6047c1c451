// The passes' rows on several threads: a failure on any thread ends the work and reaches the
// caller as the exception it was, once every thread has ended.
#include "analysis/r_analysis_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
using Work = std::function<void(int32_t, int32_t, const std::atomic<bool>&)>;

// what rowsOnThreads threw (empty when nothing), with the rows handed to done
struct Outcome {
  std::string thrown;
  std::vector<int32_t> done;
};

Outcome runRows(const Work& work, const std::function<void(int32_t)>& done = nullptr) {
  Outcome o;
  try {
    rowsOnThreads(
        40, 16, 4, work,
        [&](int32_t r) {
          o.done.push_back(r);
          if (done) done(r);
        },
        [] { return false; });
  } catch (const std::bad_alloc&) {
    o.thrown = "bad_alloc";
  } catch (const std::exception& e) {
    o.thrown = e.what();
  }
  return o;
}
}  // namespace

TEST(RowsOnThreads, AFailureOnAWorkerRowReachesTheCallerAndEndsTheWork) {
  const std::thread::id caller = std::this_thread::get_id();
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string expected;
  };
  const Case cases[] = {
      {"memory", [] { throw std::bad_alloc(); }, "bad_alloc"},
      {"look-up", [] { throw std::runtime_error("no height at 412000 286000"); }, "no height at 412000 286000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex m;
    std::vector<std::thread::id> onThreads;
    std::atomic<int> items{0};
    const Outcome o = runRows([&](int32_t row, int32_t i, const std::atomic<bool>&) {
      {
        std::lock_guard<std::mutex> lock(m);
        onThreads.push_back(std::this_thread::get_id());
      }
      ++items;
      if (row == 12 && i == 5) c.fail();
    });
    EXPECT_EQ(o.thrown, c.expected);
    // the rows before the failing one were handed over in order; it and those after were not
    ASSERT_LE(o.done.size(), 12u);
    for (size_t r = 0; r < o.done.size(); ++r) EXPECT_EQ(o.done[r], static_cast<int32_t>(r));
    // the work ran on threads of its own and went no further than the 4 rows it may work
    // ahead of the failing one
    for (std::thread::id id : onThreads) EXPECT_NE(id, caller);
    EXPECT_LE(items.load(), 16 * 16);
  }
}

TEST(RowsOnThreads, AFailureInTheRowsHandOverEndsTheThreadsAndReachesTheCaller) {
  std::atomic<int> items{0};
  const Outcome o = runRows([&](int32_t, int32_t, const std::atomic<bool>&) { ++items; },
                            [](int32_t r) {
                              if (r == 3) throw std::runtime_error("the row could not be kept");
                            });
  EXPECT_EQ(o.thrown, "the row could not be kept");
  EXPECT_EQ(o.done.size(), 4u);
  // the threads went no further than the 4 rows they may work ahead of the failing one
  EXPECT_LE(items.load(), 7 * 16);
}
