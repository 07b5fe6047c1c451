// What a benchmark reads of its own process: resident memory, its peak, how soon a long pass
// stops once Esc is pressed, and the times of its passes with their median.
#pragma once

#include "services/r_base.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>
#include <ctime>

// the process's resident memory now (VmRSS) or at its peak (VmHWM), megabytes, from
// /proc/self/status
inline double statusMb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(f, line))
    if (line.rfind(k, 0) == 0) return std::atof(line.c_str() + k.size()) / 1024;
  return 0;
}

// starts the peak anew (Linux: writing 5 to clear_refs)
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The time from the abort flag being set (what Esc does) after `after` seconds of the pass to
// the pass's return, seconds; 0 when the pass ended before.
inline double cancelTime(double after, const std::function<void()>& pass) {
  using clock = std::chrono::steady_clock;
  std::atomic<bool> done{false};
  std::atomic<int64_t> setAt{0};
  std::thread esc([&] {
    const auto until = clock::now() + std::chrono::duration<double>(after);
    while (!done.load() && clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done.load()) return;
    setAt = clock::now().time_since_epoch().count();
    os->setabort(true);
  });
  pass();
  const int64_t end = clock::now().time_since_epoch().count();
  done = true;
  esc.join();
  os->setabort(false);
  const int64_t at = setAt.load();
  return at ? std::chrono::duration<double>(clock::duration(end - at)).count() : 0;
}

// The wall time of a call and the CPU time the whole process spent meanwhile, seconds: the
// line passes run on several threads, so on a loaded machine the two differ a lot.
struct Timing {
  double wall = 0, cpu = 0;
};

inline double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

inline Timing timed(const std::function<void()>& f) {
  const double c0 = processCpu();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return Timing{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), processCpu() - c0};
}

// The middle value of a set of timings, the mean of the two middle ones for an even count; 0
// for none. Every benchmark that reports a median takes it from here, so that two reports of
// one count compare alike.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
