#include "basemap/r_Http.h"
#include "loopback_server.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "raster/r_base_bitmap.h"
#include "platform/p_strings.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 255);
  return s;
}

class HttpTest : public BasemapTest {};

// the value of a request header, "" when the request has none
std::string headerOf(const std::string& headers, const std::string& key) {
  size_t at = headers.find("\r\n" + key + ": ");
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  return headers.substr(at, headers.find("\r\n", at) - at);
}

}  // namespace

TEST_F(HttpTest, KnownLengthIsReadInFifthsAndReportsProgress) {
  std::string body = pattern(200000);
  TloopbackServer server([&](TloopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n");
    for (size_t at = 0; at < body.size(); at += 30000) {
      c.send(body.substr(at, 30000));
      c.pause(5);
    }
  });
  Tdownload d;
  std::vector<int> percents;
  d.onPercent = [&](TObject*) { percents.push_back(d.percent()); };
  std::string target = data->file("a.bin");
  ASSERT_TRUE(d.getfile(server.url("/a.bin"), target));
  EXPECT_EQ(d.filesize(), 200000);
  EXPECT_EQ(readAll(target), body);
  // the start, then five reads of 40,000 bytes
  EXPECT_EQ(percents, (std::vector<int>{0, 20, 40, 60, 80, 100}));
  EXPECT_FALSE(fileExists(target + ".part"));
  // a body under five bytes has no fifth to read by: it is read a byte at a time, whole
  TloopbackServer tiny([&](TloopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
  });
  percents.clear();
  ASSERT_TRUE(d.getfile(tiny.url("/t.bin"), target));
  EXPECT_EQ(readAll(target), "abc");
  EXPECT_EQ(percents, (std::vector<int>{0, 33, 67, 100}));
}

TEST_F(HttpTest, BodyWithoutLengthKeepsThePercentageAtZero) {
  std::string body = pattern(250000);
  TloopbackServer server([&](TloopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    c.send(body.substr(0, 1000));
    c.pause(50);
    c.send(body.substr(1000));
  });
  Tdownload d;
  int calls = 0;
  d.onPercent = [&](TObject*) {
    ++calls;
    EXPECT_EQ(d.percent(), 0);
  };
  std::string target = data->file("b.bin");
  ASSERT_TRUE(d.getfile(server.url("/b"), target));
  EXPECT_EQ(d.filesize(), -1);
  EXPECT_EQ(readAll(target), body);
  EXPECT_EQ(calls, 1);   // the start only: no progress call inside the loop without a length
}

TEST_F(HttpTest, BrokenOffTransfersFailAndKeepTheOldFile) {
  struct Case {
    std::string length;
    size_t sent;
    int64_t expectedSize;
  };
  for (const Case& k : {Case{"10000000000", 5000, 10000000000LL}, Case{"1000", 500, 1000}}) {
    TloopbackServer server([&](TloopbackConnection& c) {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: " + k.length + "\r\nConnection: close\r\n\r\n");
      c.send(std::string(k.sent, 'x'));
    });
    std::string target = data->file("old.bin");
    ASSERT_TRUE(writeFileAtomic(target, "previous"));
    Tdownload d;
    EXPECT_FALSE(d.getfile(server.url("/cut"), target)) << k.length;
    EXPECT_EQ(d.filesize(), k.expectedSize);
    EXPECT_EQ(d.lastError, "Incomplete download");
    EXPECT_EQ(readAll(target), "previous");
    EXPECT_FALSE(fileExists(target + ".part"));
  }
}

TEST_F(HttpTest, StatusTestAndRedirects) {
  std::vector<std::string> asked;   // verb, path and cache header of each request
  std::mutex askedLock;
  TloopbackServer server([&](TloopbackConnection& c) {
    {
      std::lock_guard<std::mutex> g(askedLock);
      asked.push_back(c.method + " " + c.path + " " + headerOf(c.headers, "Cache-Control"));
    }
    if (c.path == "/moved") {
      c.send("HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (c.path == "/final") {
      c.reply(200, "final body");
    } else if (c.path == "/302plain") {
      c.reply(302, "body of a 302");
    } else if (c.path == "/loop") {
      c.send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (c.path == "/dated") {
      c.reply(200, "dated", "text/plain", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    } else {
      c.reply(404, "<html>not here</html>", "text/html");
    }
  });
  Tdownload d;
  std::string target = data->file("t.bin");
  ASSERT_TRUE(d.getfile(server.url("/moved"), target));
  EXPECT_EQ(readAll(target), "final body");
  ASSERT_TRUE(d.getfile(server.url("/302plain"), target)) << d.lastError;
  EXPECT_EQ(readAll(target), "body of a 302");

  deleteFile(target);
  d.lastError = "before";
  EXPECT_FALSE(d.getfile(server.url("/missing"), target));
  EXPECT_EQ(d.lastError, "before");   // a refused status is told by the result, not lastError
  EXPECT_FALSE(fileExists(target));
  // a redirect loop ends after five redirects
  EXPECT_FALSE(d.getfile(server.url("/loop"), target));
  EXPECT_LE(server.requests(), 3 + 6 + 1);

  // the same status test answers whether a URL exists and when it last changed
  EXPECT_TRUE(d.URLexists(server.url("/final")));
  EXPECT_TRUE(d.URLexists(server.url("/302plain")));
  EXPECT_FALSE(d.URLexists(server.url("/missing")));
  EXPECT_TRUE(d.URLexists("127.0.0.1:" + std::to_string(server.port()) + "/final"));   // "http://" added
  EXPECT_DOUBLE_EQ(d.URLdate(server.url("/dated")), 784111777 / 86400.0 + 25569);
  EXPECT_EQ(d.getFileSize(server.url("/final")), 10);
  // the status test and the date open the URL with a GET that bypasses caches; a download and
  // the size ask plainly, also with nocache set, which only pictures follow
  d.nocache = true;
  ASSERT_TRUE(d.getfile(server.url("/final"), target));
  {
    std::lock_guard<std::mutex> g(askedLock);
    ASSERT_GE(asked.size(), 7u);
    const std::vector<std::string> last(asked.end() - 7, asked.end());
    EXPECT_EQ(last, (std::vector<std::string>{"GET /final no-cache", "GET /302plain no-cache", "GET /missing no-cache",
                                              "GET /final no-cache", "GET /dated no-cache", "GET /final ", "GET /final "}));
  }
  d.nocache = false;
  struct Undated {
    const char* path;
    const char* error;
  };
  for (const Undated& u : {Undated{"/final", "Failed to read date"}, Undated{"/missing", "url does not exist"}}) {
    d.lastError.clear();
    EXPECT_EQ(d.URLdate(server.url(u.path)), 0) << u.path;
    EXPECT_EQ(d.lastError, u.error) << u.path;
  }
}

TEST_F(HttpTest, UnreachableHostFailsCleanly) {
  int port;
  {
    TloopbackServer gone([](TloopbackConnection&) {});
    port = gone.port();
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  Tdownload d;
  EXPECT_FALSE(d.getfile(url, data->file("u.bin")));
  EXPECT_EQ(d.lastError, "Failed to open URL");
  EXPECT_EQ(d.getFileSize(url), -1);
  EXPECT_THROW(getRequest("127.0.0.1:" + std::to_string(port), "x"), std::runtime_error);
  Thttp h;
  EXPECT_FALSE(h.saveimage(url, data->file("h.bin")));
}

TEST_F(HttpTest, PicturesComeAsBitmapsAndRefusedOnesAreLogged) {
  std::string jpg;
  {
    TDIBSection d(40, 30);
    d.fill(RGB(200, 0, 0));
    ASSERT_TRUE(encodeImageToBytes(d, "jpg", jpg));
  }
  std::string cache;
  TloopbackServer server([&](TloopbackConnection& c) {
    cache = headerOf(c.headers, "Cache-Control");
    if (c.path == "/pic") c.reply(200, jpg, "image/jpeg");
    else c.reply(404, "<html/>", "text/html");
  });
  auto refusals = [] {
    int n = 0;
    std::string text = logText(), line;
    std::replace(text.begin(), text.end(), '\r', '\n');   // the log file ends its lines with CR
    std::istringstream in(text);
    while (std::getline(in, line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // the downloader's own log lines carry its unit and class before the text
      if (line.size() > 12 && line.compare(line.size() - 12, 12, "Tdownload.no") == 0) ++n;
    }
    return n;
  };
  Tdownload d;
  std::unique_ptr<Tbm24> bm = d.getimage(server.url("/pic"));
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->width(), 40);
  EXPECT_EQ(bm->height(), 30);
  Tbgr c;
  bm->getPixel(20, 15, c);
  EXPECT_NEAR(c.red, 200, 8);
  // the body stays behind as the temporary folder's "http.jpg"
  EXPECT_EQ(readAll(programTempFolder() + "http.jpg"), jpg);
  EXPECT_EQ(cache, "");
  d.nocache = true;
  ASSERT_NE(d.getimage(server.url("/pic")), nullptr);
  EXPECT_EQ(cache, "no-cache");
  const int before = refusals();
  EXPECT_EQ(d.getimage(server.url("/gone")), nullptr);
  EXPECT_EQ(refusals(), before + 1);
  int port;
  {
    TloopbackServer gone([](TloopbackConnection&) {});
    port = gone.port();
  }
  EXPECT_EQ(d.getimage("http://127.0.0.1:" + std::to_string(port) + "/x"), nullptr);
  EXPECT_EQ(refusals(), before + 1);   // an address that does not open is no refusal
}

TEST_F(HttpTest, EscapeDuringASlowBodyAbandonsTheFile) {
  // The body trickles until the download lets go of the connection; it never completes, and
  // only if the download never lets go does the server stop on its own, after half a minute.
  std::atomic<int> chunks{0};
  std::atomic<bool> serverGaveUp{false};
  TloopbackServer server([&](TloopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
    for (int i = 0; i < 600; ++i) {
      if (!c.send(std::string(10, 'y'))) return;
      ++chunks;
      c.pause(50);
    }
    serverGaveUp = true;
  });
  Tdownloader dl;
  auto relay = dl.dw->onWait;
  dl.dw->onWait = [&](TObject* s) {
    // the user presses Esc once the body has begun to come in
    if (chunks >= 3) os->setabort(true);
    relay(s);
  };
  std::string target = data->file("slow.bin");
  EXPECT_FALSE(dl.execute(server.url("/slow"), target));
  EXPECT_GE(chunks, 3);
  EXPECT_FALSE(serverGaveUp) << "the download ran until the server closed, not until Esc";
  EXPECT_FALSE(fileExists(target));
  EXPECT_FALSE(fileExists(target + ".part"));
  EXPECT_FALSE(dl.visible());
}

TEST_F(HttpTest, GetRequestReadsTheWholeBody) {
  std::string body = "{\"words\":\"" + std::string(70000, 'w') + "\"}";
  std::string requestLine;
  TloopbackServer server([&](TloopbackConnection& c) {
    requestLine = c.headers.substr(0, c.headers.find("\r\n"));
    if (c.path != "/v3/ok") {
      c.reply(401, "{\"error\":1}");
      return;
    }
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    c.send(body.substr(0, 100));
    c.pause(60);
    c.send(body.substr(100));
  });
  EXPECT_EQ(getRequest(server.host(), "v3/ok"), body);
  EXPECT_EQ(requestLine, "GET /v3/ok HTTP/1.0");
  EXPECT_EQ(getRequest(server.host(), "v3/denied"), "");
}

TEST_F(HttpTest, ThttpSavesRepliesAndRefusesErrorPages) {
  TloopbackServer server([&](TloopbackConnection& c) {
    if (c.path == "/cgi-bin/file") {
      // "user:secret" in the basic scheme
      bool login = c.headers.find("Authorization: Basic dXNlcjpzZWNyZXQ=") != std::string::npos;
      c.reply(login ? 200 : 401, login ? "private to " + headerOf(c.headers, "User-Agent") : "");
    } else if (c.path.rfind("/svc", 0) == 0) {
      const bool tagged = c.headers.find("X-Tag: seven") != std::string::npos;
      c.reply(200, c.method + " " + c.path + " " + c.body + (tagged ? " tagged" : ""));
    } else if (c.path == "/caps") c.reply(200, "<xml/>");
    else if (c.path == "/empty") c.reply(200, "");
    else c.reply(500, "<html>error</html>", "text/html");
  });
  Thttp h;
  h.slow = true;
  // slow reads take two bytes at a time, each after its percentage and onWait, and so does
  // the last read, which finds nothing more
  std::set<int> seen;
  h.onWait = [&](TObject*) { seen.insert(h.percent()); };
  std::string target = data->file("wms.txt");
  ASSERT_TRUE(h.saveimage(server.url("/caps"), target));
  EXPECT_EQ(readAll(target), "<xml/>");
  EXPECT_EQ(h.totalsize, 6);
  EXPECT_EQ(seen, (std::set<int>{0, 33, 67, 100}));
  EXPECT_FALSE(h.saveimage(server.url("/empty"), target));
  EXPECT_FALSE(h.saveimage(server.url("/fail"), target));
  EXPECT_EQ(readAll(target), "<xml/>");
  // a site is asked with the login and the agent "QV"
  ThttpAddress site{server.host(), "cgi-bin", "user", "secret"};
  ASSERT_TRUE(h.saveimage(site, "cgi-bin/file", target));
  EXPECT_EQ(readAll(target), "private to QV");
  site.password = "wrong";
  EXPECT_FALSE(h.saveimage(site, "cgi-bin/file", target));
  // a site without a scheme is asked over https: the login never reaches this plain server
  // as text, and no request for the file arrives
  // (a server of its own, so that no late request of the steps above is counted)
  {
    TloopbackServer plain([](TloopbackConnection& c) { c.reply(200, "private to QV"); });
    const std::string bare = "127.0.0.1:" + std::to_string(plain.port());
    EXPECT_FALSE(h.saveimage(ThttpAddress{bare, "cgi-bin", "user", "secret"}, "cgi-bin/file", target));
    h.open(bare);
    EXPECT_FALSE(h.sendrequest2("svc", "a"));
    // the TLS greeting that reaches this server is read as a request of random bytes, which
    // may well begin with "/"; a plain request would name the file or the service
    for (const std::string& path : plain.paths()) {
      EXPECT_NE(path.rfind("/cgi-bin", 0), 0u) << path;
      EXPECT_NE(path.rfind("/svc", 0), 0u) << path;
    }
  }
  // requests with blanks and commas written out
  EXPECT_FALSE(Thttp().sendrequest2("svc", "a b"));   // no site opened yet
  ASSERT_TRUE(h.open(server.host()));
  EXPECT_EQ(h.site, server.host());
  ASSERT_TRUE(h.sendrequest2("svc", "a b,c"));
  EXPECT_EQ(h.lastReply, "GET /svc a%20b%2Cc");
  ASSERT_TRUE(h.sendrequest("svc", "x y"));
  EXPECT_EQ(h.lastReply, "POST /svc x%20y");
  h.addHeader("X-Tag", "seven");
  ASSERT_TRUE(h.sendrequest2("svc", "z"));
  EXPECT_EQ(h.lastReply, "GET /svc z tagged");
  // the request's reply saved into a file once; read again it holds nothing
  const std::string reply = data->file("reply.txt");
  ASSERT_TRUE(h.saveimage(reply));
  EXPECT_EQ(readAll(reply), "GET /svc z tagged");
  EXPECT_FALSE(h.saveimage(reply));
  EXPECT_EQ(readAll(reply), "");
}

// The maker's site: its password is a setting, starting at the value the program always had,
// and a written setting takes its place.
TEST_F(HttpTest, TheSitePasswordIsASettingWithItsStartValue) {
  EXPECT_EQ(QVcgi().password, "quillbrow");
  settings().writestring("services", "cgi password", "from the settings");
  EXPECT_EQ(QVcgi().password, "from the settings");
  EXPECT_EQ(Thttp().ad.password, "from the settings");
  settings().writestring("services", "cgi password", "");
  EXPECT_EQ(QVcgi().password, "quillbrow");
}

TEST(HttpKeys, KeysAreMaskedInLoggedUrls) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"https://h/p?key=SECRET&x=1", "https://h/p?key=***&x=1"},
                        Case{"https://h/p?a=1&key=SECRET", "https://h/p?a=1&key=***"},
                        Case{"https://h/p?apikey=S&monkey=ok", "https://h/p?apikey=***&monkey=ok"},
                        Case{"https://h/p?x=1", "https://h/p?x=1"}}) {
    EXPECT_EQ(maskUrlKeys(c.in), c.out);
  }
}

TEST_F(HttpTest, EscapeInARunAbandonsEveryLaterFileUntilTheRunEnds) {
  TloopbackServer server([](TloopbackConnection& c) { c.reply(200, std::string(5000, 'f')); });
  Tdownloader dl;
  std::vector<bool> results;
  for (int i = 0; i < 3; ++i) {
    results.push_back(dl.execute(i, 3, server.url("/f" + std::to_string(i)), data->file("f" + std::to_string(i))));
    if (i == 0) os->setabort(true);   // Esc pressed during the run
  }
  dl.hide();
  EXPECT_EQ(results, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(fileExists(data->file("f0")));
  EXPECT_FALSE(fileExists(data->file("f1")));
  EXPECT_FALSE(fileExists(data->file("f2")));
  EXPECT_FALSE(os->abort());          // cleared after the last file
  // a list of "url=target" lines in one window
  TStringList list;
  list.add(server.url("/a") + "=" + data->file("la"));
  list.add(server.url("/b") + "=" + data->file("lb"));
  EXPECT_TRUE(dl.execute(list));
  EXPECT_TRUE(fileExists(data->file("la")));
  EXPECT_TRUE(fileExists(data->file("lb")));
}

// A failure on a fetch's worker (memory running out as the body grows, thrown from inside the
// transfer library's callback) answers that fetch as one that failed; the program and the
// fetches after it go on.
TEST_F(HttpTest, AFailureOnAFetchWorkerAnswersThatFetchAsFailedAndTheNextGoOn) {
  const std::string body = pattern(20000);
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, body); });
  struct Answer {
    bool came = false;
    ThttpResult result;
  };
  auto fetch = [&] {
    auto answer = std::make_shared<Answer>();
    ThttpRequest rq;
    rq.url = server.url("/piece");
    httpFetch(rq, [answer](const ThttpResult& r) {
      answer->came = true;
      answer->result = r;
    });
    waitFor([&] { return answer->came; }, 10000);
    return answer;
  };
  for (const bool outOfMemory : {true, false}) {
    onFetchBodyPiece = [outOfMemory](size_t) {
      if (outOfMemory) throw std::bad_alloc();
      throw std::runtime_error("no room for the piece");
    };
    const auto failed = fetch();
    onFetchBodyPiece = nullptr;
    ASSERT_TRUE(failed->came) << outOfMemory;
    EXPECT_FALSE(failed->result.reply.complete);
    EXPECT_EQ(failed->result.reply.status, 200);
    EXPECT_TRUE(failed->result.body.empty());
    EXPECT_NE(failed->result.reply.error.find(outOfMemory ? "bad_alloc" : "no room for the piece"), std::string::npos)
        << failed->result.reply.error;
    EXPECT_EQ(httpFetchesPending(), 0);
  }
  const auto whole = fetch();
  ASSERT_TRUE(whole->came);
  EXPECT_TRUE(whole->result.reply.complete);
  EXPECT_EQ(whole->result.body, body);

  // the same callback failure on a request of the caller's own comes back to the caller once
  // the transfer is closed: its connection is not left open
  auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  ThttpRequest own;
  own.url = server.url("/own");
  own.onData = [](const char*, size_t) -> bool { throw std::runtime_error("the caller's own failure"); };
  const auto before = openDescriptors();
  for (int i = 0; i < 3; ++i) {
    ThttpReply reply;
    EXPECT_THROW(httpPerform(own, reply), std::runtime_error);
    EXPECT_FALSE(reply.complete);
    EXPECT_EQ(reply.status, 200);
  }
  // the fetch worker may close a kept-alive connection of its own meanwhile: none more is open.
  // The loopback server runs in this process too and closes its end of each connection on its
  // own thread, which a busy machine can hold back: its ends are waited for.
  waitFor([&] { return openDescriptors() <= before; }, 10000);
  EXPECT_LE(openDescriptors(), before);
}
