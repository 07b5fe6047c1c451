// A small HTTP server on 127.0.0.1 for the tests of the network code: each connection is
// read up to the end of its request headers and handed to the test's handler, which writes
// whatever reply it wants (in pieces, with pauses, cut short) and returns; the connection
// is then closed.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs a test's handler against real sockets, on one background thread that serves connections one
// after another. The server listens from its constructor on, and its thread accepts a connection,
// parses the request into a connection object, records the path and count, then calls the handler
// with that object. The handler therefore runs off the test's own thread, and while it pauses or
// waits no other request is served. The test reads the port, paths and count from its side, so the
// latter two are guarded by a mutex and an atomic.
class TloopbackConnection {
public:
  explicit TloopbackConnection(int fd) : fd_(fd) {}
  std::string method, path, headers;   // of the request
  std::string body;                    // of the request, as long as its Content-Length says
  // false when the peer has gone
  bool send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
      // a closed peer into an error return, where SIGPIPE would end the whole test process.
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // waits, saying nothing, until the peer closes the connection or ms have passed
  void awaitClose(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[256];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      // Polling in 50 ms slices keeps the deadline checked while the peer is silent; bytes that do
      // arrive are dropped, and 0 or an error from recv ends the wait.
      if (::poll(&p, 1, 50) > 0 && ::recv(fd_, buf, sizeof buf, 0) <= 0) return;
    }
  }
  // a plain reply with a Content-Length that matches the body
  bool reply(int status, const std::string& body, const std::string& type = "application/octet-stream",
             const std::string& extraHeaders = "") {
    // Each line in extraHeaders must end in CRLF itself, as the blank line that closes the headers
    // follows it directly.
    return send("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
                "\r\n" + body);
  }

private:
  int fd_;
};

class TloopbackServer {
public:
  using Handler = std::function<void(TloopbackConnection& c)>;
  explicit TloopbackServer(Handler handler) : handler_(std::move(handler)) {
    // HTTP clients such as libcurl take a proxy from these variables, which would divert the
    // loopback requests.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(v);
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    a.sin_port = 0;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~TloopbackServer() {
    // The flag must be set before the join, or run() would never end; a handler still at work has
    // to return first.
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }
  std::string host() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return host() + path; }
  int requests() const { return requests_; }
  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> g(m_);
    return paths_;
  }

private:
  void run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string in;
      char buf[4096];
      while (in.find("\r\n\r\n") == std::string::npos) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
      }
      TloopbackConnection c(fd);
      size_t sp = in.find(' ');
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving the path "/a".
      size_t sp2 = in.find(' ', sp + 1);
      if (sp != std::string::npos && sp2 != std::string::npos) {
        c.method = in.substr(0, sp);
        c.path = in.substr(sp + 1, sp2 - sp - 1);
        const size_t end = in.find("\r\n\r\n");
        c.headers = in.substr(0, end);
        if (end != std::string::npos) {
          c.body = in.substr(end + 4);
          size_t at = c.headers.find("\r\nContent-Length: ");
          size_t want = at == std::string::npos ? 0 : std::strtoul(c.headers.c_str() + at + 18, nullptr, 10);
          while (c.body.size() < want) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0) break;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            c.body.append(buf, static_cast<size_t>(n));
          }
        }
        {
          // The lock is released before the handler runs, so a handler may call paths() without
          // deadlock.
          std::lock_guard<std::mutex> g(m_);
          paths_.push_back(c.path);
        }
        ++requests_;
        handler_(c);
      }
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }
  Handler handler_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex m_;
  std::vector<std::string> paths_;
  std::thread thread_;
};
