// The passes' rows of work on several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// work(row, i, halt) for every i < perRow of rows 0..rows − 1 on a few threads, taken in that
// order, each done at most once; done(row) on the calling thread for each whole row in row
// order, while the threads go on with the rows after it, at most `ahead` rows past the last one
// done (so that a row's results may be kept in one of `ahead` slots until done takes them). The
// calling thread meanwhile asks stop() every 20 ms: once that answers true, halt is set (long
// work should look at it and end early), no item is started any more, the rows not done are
// dropped, and false is returned. An exception thrown by work (on whichever thread), done or
// stop ends the work the same way and is thrown again on the calling thread once every thread
// has ended.
bool rowsOnThreads(int32_t rows, int32_t perRow, int32_t ahead,
                   const std::function<void(int32_t, int32_t, const std::atomic<bool>&)>& work,
                   const std::function<void(int32_t)>& done, const std::function<bool()>& stop);
