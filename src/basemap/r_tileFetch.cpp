/*
 * Sends a map service's tile requests in the background, a few at a time, and remembers which
 * tiles wait, are under way, were stored or were refused. ask queues a tile and pump sends it; the
 * reply reaches answered, which stores or refuses the tile and calls pump again to fill the free
 * place. Listeners and user notices go out later through postCall. The sets and maps have no lock,
 * so all calls must come from the thread on which the replies are delivered.
 */
#include "basemap/r_tileFetch.h"

#include "platform/p_defer.h"
#include "platform/p_fetch.h"
#include "platform/p_files.h"
#include "services/r_base.h"

#include <algorithm>
#include <vector>

std::function<void(const std::string& text)> onTileServiceNotice;

namespace {

// Never freed: tile clients held by other statics leave it in the program's static
// destruction, which may come after this function's own statics are gone.
std::set<TtileFetch*>& fetchers() {
  static auto* all = new std::set<TtileFetch*>;
  return *all;
}

std::map<int, std::function<void()>>& listeners() {
  static auto* all = new std::map<int, std::function<void()>>;
  return *all;
}
int lastListener = 0;
bool announcing = false;

}  // namespace

// a run of stored tiles is announced once, a moment after the first of them
void announceTilesArrived() {
  if (announcing) return;
  announcing = true;
  postCall(
      [] {
        // Cleared before the listeners run, so a tile stored while they work starts a new
        // announcement instead of being swallowed by this one.
        announcing = false;
        // A listener may add or remove listeners while it runs, so the loop walks a copy and looks
        // each id up again before calling it.
        auto copy = listeners();
        for (auto& [id, f] : copy)
          if (listeners().count(id) && f) f();
      },
      100);
}

void tellServiceUnreachable(const std::string& service) {
  static std::set<std::string> told;
  if (!told.insert(service).second) return;
  std::string text = "The map service " + service + " cannot be reached: the map shows what is kept on this computer";
  postCall([text] {
    if (onTileServiceNotice) onTileServiceNotice(text);
  });
}

void tellServiceNotice(const std::string& text) {
  static std::set<std::string> told;
  if (!told.insert(text).second) return;
  ::log(text);
  postCall([text] {
    if (onTileServiceNotice) onTileServiceNotice(text);
  });
}

namespace {

bool since(uint32_t tick, int ms) { return static_cast<int64_t>(getTickCount() - tick) >= ms; }

}  // namespace

TtileFetchTiming& tileFetchTiming() {
  static TtileFetchTiming t;
  return t;
}

TtileFetch::TtileFetch(std::string service, std::function<std::string(const TtileKey&)> url,
                       std::function<std::string(const TtileKey&, const std::string&)> store)
    : fservice(std::move(service)), urlOf(std::move(url)), storeOf(std::move(store)),
      self(std::make_shared<TtileFetch*>(this)) {
  fetchers().insert(this);
}

TtileFetch::~TtileFetch() {
  *self = nullptr;
  fetchers().erase(this);
}

// down stays true when the back-off has passed; an answer with a status, or askAgain, clears it.
// Until then pump sees it and holds back.
bool TtileFetch::reachable() const { return !down || since(downAt, tileFetchTiming().serviceBackOffMs); }

// stored is left as it is, so tiles already fetched again for a purge are not fetched once more.
void TtileFetch::askAgain() {
  down = false;
  refusedAt.clear();
  pump();
}

void TtileFetch::ask(const TtileKey& tile, bool again) {
  if (queued.count(tile) || flying.count(tile)) return;
  // a tile asked again (a purge) is fetched once a run: each tile that comes redraws the view,
  // whose purge would otherwise ask for every tile again, for ever
  if (again && stored.count(tile)) return;
  auto r = refusedAt.find(tile);
  if (r != refusedAt.end()) {
    if (!since(r->second, tileFetchTiming().tileBackOffMs)) return;
    refusedAt.erase(r);
  }
  if (!reachable()) return;
  queue.push_back(tile);
  queued.insert(tile);
  // With a limit of 400, the 401st tile pushes out the first. Its key must leave queued too, or
  // ask would take it for waiting and never queue it again.
  while (static_cast<int>(queue.size()) > std::max(1, tileFetchTiming().queueLimit)) {
    queued.erase(queue.front());
    queue.pop_front();
  }
  pump();
}

void TtileFetch::pump() {
  const TtileFetchTiming& timing = tileFetchTiming();
  // after a back-off one request finds out whether the service answers again
  int limit = down ? 1 : std::max(1, timing.inFlight);
  while (!queue.empty() && static_cast<int>(flying.size()) < limit && reachable()) {
    TtileKey tile = queue.front();
    queue.pop_front();
    queued.erase(tile);
    // Entered before the request goes out: it counts towards the limit and keeps ask from queueing
    // the tile twice until answered removes it.
    flying.insert(tile);
    ThttpRequest rq;
    rq.url = urlOf(tile);
    rq.userAgent = "InetURL/1.0";
    rq.connectTimeoutSeconds = std::max(1, timing.connectTimeoutSeconds);
    rq.timeoutMs = timing.timeoutMs;
    // The request can outlive the fetcher, so the callback holds a weak pointer and does nothing
    // once the fetcher is gone.
    std::weak_ptr<TtileFetch*> who = self;
    httpFetch(rq, [who, tile](const ThttpResult& r) {
      auto p = who.lock();
      if (p && *p)
        (*p)->answered(tile, r.reply.status, r.reply.errorCode, r.reply.error, r.reply.complete, r.body);
    });
  }
}

void TtileFetch::answered(const TtileKey& tile, long status, int errorCode, const std::string& error,
                          bool complete, const std::string& body) {
  flying.erase(tile);
  std::string where = std::to_string(tile.level) + " " + std::to_string(tile.col) + " " + std::to_string(tile.row);
  if (status == 0) {
    // no answer at all: the service is left alone until the back-off passes
    bool first = !down;
    down = true;
    downAt = getTickCount();
    // Waiting tiles are dropped, not held, and pump is not called; a later ask must name them
    // again. Requests already under way still report here.
    for (const TtileKey& k : queue) queued.erase(k);
    queue.clear();
    if (first)
      ::log("tile service " + fservice + " cannot be reached (" + std::to_string(errorCode) + " " + error + ")");
    tellServiceUnreachable(fservice);
    return;
  }
  // A status of any kind, even an error, proves that the service answers, so the full number of
  // requests is allowed again.
  down = false;
  std::string why;
  if (status != 200) why = "status " + std::to_string(status);
  else if (!complete) why = "incomplete after " + std::to_string(body.size()) + " bytes" + (error.empty() ? "" : ", " + error);
  else why = storeOf(tile, body);
  if (why.empty()) {
    stored.insert(tile);
    refusedAt.erase(tile);
    announceTilesArrived();
  } else {
    refusedAt[tile] = getTickCount();
    ::log("tile service " + fservice + " tile " + where + " not kept: " + why);
  }
  pump();
}

int addTileListener(std::function<void()> listener) {
  // Ids count up from 1 and are not reused, so removing an old id cannot hit a newer listener.
  listeners()[++lastListener] = std::move(listener);
  return lastListener;
}

void removeTileListener(int id) { listeners().erase(id); }

void askTileServicesAgain() {
  for (TtileFetch* f : fetchers()) f->askAgain();
}

int tileFetchesBusy() {
  int n = 0;
  for (TtileFetch* f : fetchers()) n += f->busy();
  return n;
}

std::string hostOf(const std::string& url) {
  std::string s = url;
  size_t p = s.find("://");
  if (p != std::string::npos) s = s.substr(p + 3);
  // The path is cut off before the search for '@', so an '@' in a path is not taken for a user
  // name. A port stays: "user@host:8080/a" gives "host:8080".
  s = s.substr(0, s.find_first_of("/?#"));
  size_t at = s.rfind('@');
  return at == std::string::npos ? s : s.substr(at + 1);
}
