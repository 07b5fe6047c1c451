// HTTP and HTTPS requests over the platform's transfer library. Redirects are followed (at
// most five, http and https only), certificates are always checked, proxies come from the
// environment. The body reaches the caller in pieces as it arrives.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ThttpRequest {
  std::string url;
  std::string method = "GET";              // GET, POST or HEAD
  std::string body;                        // sent with POST, or with a GET that carries one
  std::vector<std::string> headers;        // "Key: value" lines
  std::string userAgent;
  std::string user, password;              // basic authentication when user is not empty
  bool noCache = false;                    // asks caches along the way for a fresh copy
  bool wantFileTime = false;               // reads Last-Modified into the reply
  bool http10 = false;                     // asks in HTTP/1.0 rather than 1.1
  int connectTimeoutSeconds = 30;
  int timeoutMs = 0;                       // of the whole transfer; 0 for none
  // Body bytes as they arrive; false stops the transfer (it then counts as aborted).
  std::function<bool(const char* data, size_t size)> onData;
  // Called when the reply's status line and headers are in, before any body byte.
  std::function<void(long status, int64_t contentLength)> onHeaders;
  // Called often while the transfer waits or runs; false stops it (aborted).
  std::function<bool()> onIdle;
};

struct ThttpReply {
  long status = 0;                         // of the last response after redirects; 0 when none came
  int64_t contentLength = -1;              // -1 when the reply names none
  int64_t received = 0;                    // body bytes delivered
  double fileTime = 0;                     // Last-Modified as a UTC date-time value; 0 when none
  bool complete = false;                   // the whole body arrived
  bool aborted = false;                    // stopped by onData or onIdle
  int errorCode = 0;                       // of the transfer library; 0 when it succeeded
  std::string error;                       // its text
};

// Runs one request to its end; true when a response came and its body arrived whole. An
// exception thrown by one of the request's callbacks stops the transfer and is thrown again
// from here once the transfer is closed (the reply then says what came until then).
bool httpPerform(const ThttpRequest& request, ThttpReply& reply);
// The text of an error code of the transfer library.
std::string httpErrorText(int code);
// Percent-encodes every byte but unreserved letters, digits and "-_.~".
std::string urlEncode(const std::string& s);
