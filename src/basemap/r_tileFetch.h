// The background fetching of one tile service. Drawing never waits for the network: it asks
// for the tiles it lacks and draws what the cache holds; the requests run on the platform's
// fetch workers and their answers come back on the user-interface thread through the
// message loop, where they are checked, stored and announced to whoever draws tiles.
// A service that does not answer is left alone until a back-off passes or the user asks
// again; a tile the service refused is asked again only after its own back-off.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

struct TtileFetchTiming {
  int connectTimeoutSeconds = 4;   // a service that takes no connection by then is unreachable
  int timeoutMs = 20000;           // a tile not whole by then is missing
  int serviceBackOffMs = 60000;    // an unreachable service is not asked again before this
  int tileBackOffMs = 300000;      // nor a tile it refused (an error page, a broken picture)
  int inFlight = 4;                // requests under way at once for one service
  int queueLimit = 400;            // tiles waiting their turn; the oldest wishes go first
};
// The timing every tile service uses (tests shorten it).
TtileFetchTiming& tileFetchTiming();

struct TtileKey {
  int32_t level = 0, col = 0, row = 0;
  bool operator<(const TtileKey& o) const { return std::tie(level, col, row) < std::tie(o.level, o.col, o.row); }
  bool operator==(const TtileKey& o) const { return level == o.level && col == o.col && row == o.row; }
};

class TtileFetch {
public:
  // service names the service in the log and to the user; url makes a tile's request; store
  // checks the bytes of an answer and keeps them, answering "" when stored, else why not
  TtileFetch(std::string service, std::function<std::string(const TtileKey&)> url,
             std::function<std::string(const TtileKey&, const std::string& bytes)> store);
  ~TtileFetch();
  TtileFetch(const TtileFetch&) = delete;
  TtileFetch& operator=(const TtileFetch&) = delete;

  const std::string& service() const { return fservice; }
  // Asks for a tile unless it is on its way, was stored this run (again when already),
  // was refused lately or the service is backing off. Returns at once.
  void ask(const TtileKey& tile, bool again = false);
  // false while the service is backing off after it did not answer
  bool reachable() const;
  // the user asks again: back-offs are forgotten
  void askAgain();
  // tiles waiting or under way
  int busy() const { return static_cast<int>(queue.size() + flying.size()); }

private:
  void pump();
  void answered(const TtileKey& tile, long status, int errorCode, const std::string& error, bool complete,
                const std::string& body);
  std::string fservice;
  std::function<std::string(const TtileKey&)> urlOf;
  std::function<std::string(const TtileKey&, const std::string&)> storeOf;
  std::deque<TtileKey> queue;
  std::set<TtileKey> queued, flying, stored;
  std::map<TtileKey, uint32_t> refusedAt;   // tick of the refusal
  uint32_t downAt = 0;                      // tick when the service did not answer
  bool down = false;
  std::shared_ptr<TtileFetch*> self;        // cleared when the fetcher goes, so late answers find nobody
};

// Listeners called on the user-interface thread a moment after fetched tiles were stored,
// once for a run of them, so that views holding the tiles' area draw again.
int addTileListener(std::function<void()> listener);
void removeTileListener(int id);
// Told once for each service that cannot be reached, on the user-interface thread; the map
// page shows the text. Nothing is told while it is not set.
extern std::function<void(const std::string& text)> onTileServiceNotice;
// Tells the user once in a run that a service cannot be reached (through onTileServiceNotice).
void tellServiceUnreachable(const std::string& service);
// Tells the user once in a run what is wrong with what a service sent (the text names the
// service), through onTileServiceNotice, and writes it to the run log.
void tellServiceNotice(const std::string& text);
// Announces to the listeners, a moment later and once for a run of calls, that new pictures
// of a service were kept.
void announceTilesArrived();
// every tile service asks again: back-offs are forgotten (the user asked)
void askTileServicesAgain();
// requests of every tile service waiting or under way
int tileFetchesBusy();

// The host of a URL (no scheme, user, path or query), naming its service in the log and to the user.
std::string hostOf(const std::string& url);
