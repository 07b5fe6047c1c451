#include "platform/p_fetch.h"
#include "platform/p_window.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

std::function<void(size_t size)> onFetchBodyPiece;
std::function<void()> onFetchHandBack;

namespace {

using Tdone = std::shared_ptr<std::function<void(const ThttpResult&)>>;

struct Tjob {
  ThttpRequest request;
  Tdone done;   // made on the caller's thread, so that the hand-back makes as little as it can
};

// an answer that could not be handed back when it came
struct Tanswer {
  Tdone done;
  std::shared_ptr<ThttpResult> result;
};

// A few workers: enough for the tiles of a view from two or three services at once.
constexpr int workerCount = 6;

// Completions reach the user-interface thread through the window system's event queue, whose
// own locks the thread sanitiser cannot see: it would take the completion's first reads of
// what the worker wrote for races. A worker queues a completion holding this lock and the
// completion takes it before anything else, which makes the hand-over one it sees. It is held
// only for the queuing.
std::mutex handOver;

class Tfetcher {
public:
  ~Tfetcher() { stop(); }

  void add(Tjob job) {
    std::lock_guard<std::mutex> g(m_);
    if (workers_.empty()) {
      stopping_ = false;
      for (int i = 0; i < workerCount; ++i) workers_.emplace_back([this] { run(); });
    }
    ++pending_;
    queue_.push_back(std::move(job));
    cv_.notify_one();
  }

  void stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> g(m_);
      stopping_ = true;
      queue_.clear();
      undelivered_.clear();
      workers.swap(workers_);
      ++generation_;
    }
    cv_.notify_all();
    for (auto& w : workers) w.join();
    // answers of the old workers still in the loop are dropped there and no longer count
    pending_ = 0;
  }

  int pending() const { return pending_.load(); }

  // On the user-interface thread: the answers that could not be handed back when they came
  // reach their callers now, the oldest first.
  void deliverUndelivered() {
    std::deque<Tanswer> answers;
    {
      std::lock_guard<std::mutex> g(m_);
      answers.swap(undelivered_);
      pending_ -= static_cast<int>(answers.size());
    }
    for (Tanswer& a : answers)
      if (a.done && *a.done) (*a.done)(*a.result);
  }

private:
  void run() {
    for (;;) {
      Tjob job;
      uint64_t generation;
      {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        generation = generation_;
      }
      // A failure on the worker (memory running out as the body grows) must not end the
      // program: the fetch is answered as one that failed, or, when not even that can be
      // handed back, no longer counts as pending.
      try {
        serve(job, generation);
      } catch (...) {
        std::lock_guard<std::mutex> g(m_);
        if (generation == generation_ && pending_ > 0) --pending_;
      }
    }
  }

  void serve(Tjob& job, uint64_t generation) {
    auto result = std::make_shared<ThttpResult>();
    ThttpRequest rq = job.request;
    rq.onHeaders = nullptr;
    rq.onData = [&](const char* d, size_t n) {
      if (onFetchBodyPiece) onFetchBodyPiece(n);
      result->body.append(d, n);
      return !stopping_.load();
    };
    rq.onIdle = [&] { return !stopping_.load(); };
    try {
      httpPerform(rq, result->reply);
    } catch (const std::exception& e) {
      failed(*result, e.what());
    } catch (...) {
      failed(*result, "an unknown failure");
    }
    std::lock_guard<std::mutex> g(m_);
    if (stopping_ || generation != generation_ || !QCoreApplication::instance()) return;
    // A hand-back that fails (memory running out as the completion is queued) must not leave
    // the caller waiting for ever: it is tried again as a failed fetch, with what came dropped,
    // and when that fails too the answer goes with the next one handed back, or with the next
    // request.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (onFetchHandBack) onFetchHandBack();
        handBack(job.done, result, generation);
        return;
      } catch (...) {
        if (attempt == 0) failed(*result, "it could not be handed back");
      }
    }
    undelivered_.push_back(Tanswer{job.done, result});
  }

  // The completion belongs to the user-interface thread: it is queued into its loop, and
  // handed over there once any long work that pumps input meanwhile has ended. The caller
  // holds m_.
  void handBack(const Tdone& done, const std::shared_ptr<ThttpResult>& result, uint64_t generation) {
    std::lock_guard<std::mutex> h(handOver);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, done, result, generation] {
          { std::lock_guard<std::mutex> h2(handOver); }
          Application.afterPump([this, done, result, generation] {
            {
              std::lock_guard<std::mutex> g2(m_);
              if (generation != generation_) return;
              --pending_;
            }
            deliverUndelivered();
            if (*done) (*done)(*result);
          });
        },
        Qt::QueuedConnection);
  }

  // what came is dropped (its memory may be what ran out) and the reply says why
  static void failed(ThttpResult& result, const std::string& why) {
    result.body = std::string();
    result.reply.complete = false;
    if (result.reply.errorCode == 0) result.reply.errorCode = -1;
    try {
      result.reply.error = "the answer could not be taken in: " + why;
    } catch (...) {
      result.reply.error.clear();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Tjob> queue_;
  std::deque<Tanswer> undelivered_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> pending_{0};
  uint64_t generation_ = 0;
};

Tfetcher& fetcher() {
  static Tfetcher f;
  return f;
}

}  // namespace

void httpFetch(const ThttpRequest& request, std::function<void(const ThttpResult&)> done) {
  if (!QCoreApplication::instance()) {
    ThttpResult result;
    ThttpRequest rq = request;
    rq.onHeaders = nullptr;
    rq.onIdle = nullptr;
    rq.onData = [&](const char* d, size_t n) {
      result.body.append(d, n);
      return true;
    };
    httpPerform(rq, result.reply);
    if (done) done(result);
    return;
  }
  fetcher().deliverUndelivered();
  fetcher().add(Tjob{request, std::make_shared<std::function<void(const ThttpResult&)>>(std::move(done))});
}

int httpFetchesPending() { return fetcher().pending(); }

void httpFetchStop() { fetcher().stop(); }
