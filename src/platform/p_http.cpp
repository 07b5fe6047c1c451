/*
 * Runs one blocking HTTP or HTTPS request on a libcurl easy handle and fills the reply as the
 * transfer goes. A Transfer on the stack of httpPerform is handed to the three libcurl callbacks,
 * which report the headers, pass body pieces on and poll for a stop. The caller's functions run
 * inside them under guarded, so a thrown exception is parked in the Transfer and rethrown only
 * after the handle is freed. The percent-encoding helper at the end stands apart from the
 * transfer.
 */
#include "platform/p_http.h"

#include <curl/curl.h>

#include <exception>
#include <mutex>

namespace {

// Sets libcurl up once per process, however many threads make their first request together; later
// calls return at once.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks share about one request. It borrows the request, reply and handle, so all
// three must outlive curl_easy_perform.
struct Transfer {
  const ThttpRequest* request = nullptr;
  ThttpReply* reply = nullptr;
  CURL* curl = nullptr;
  bool headersReported = false;
  // what a caller's callback threw: it may not unwind through the transfer library, so the
  // transfer stops and it is thrown again once the library has let go of the transfer
  std::exception_ptr failure;
};

// Runs f and turns an exception into false, which each callback translates into the return value
// that makes libcurl stop.
template <class F>
bool guarded(Transfer& t, F f) {
  try {
    f();
    return true;
  } catch (...) {
    // The first exception is kept, so a later one during the same transfer cannot replace the
    // original cause.
    if (!t.failure) t.failure = std::current_exception();
    return false;
  }
}

// Copies status and length into the reply and tells the caller, at most once per response: the
// flag is set before onHeaders runs, so an onHeaders that throws is not called again for that
// response.
void reportHeaders(Transfer& t) {
  if (t.headersReported) return;
  t.headersReported = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.reply->status = status;
  t.reply->contentLength = length < 0 ? -1 : static_cast<int64_t>(length);
  if (t.request->onHeaders) t.request->onHeaders(status, t.reply->contentLength);
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // The line is not zero-terminated, so n is the only bound on reading data. Returning n goes on;
  // any other count makes libcurl fail the transfer.
  size_t n = size * count;
  // a status line starts a new response: after a redirect the next one's headers follow
  if (n >= 5 && std::string(data, 5) == "HTTP/") t.headersReported = false;
  // the blank line ends the headers of a response that is not followed (a final one)
  if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_URL, &location);
    bool followed = status >= 300 && status < 400 && location && *location;
    // Interim answers such as 100 are passed over by the test for 200, so their blank line does
    // not count as the end of the real headers.
    if (!followed && status >= 200 && !guarded(t, [&] { reportHeaders(t); })) return 0;
  }
  return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  bool more = true;
  if (!guarded(t, [&] {
        // Does nothing when the blank line already reported the headers; otherwise it ensures that
        // onHeaders still comes before the first body byte.
        reportHeaders(t);
        more = !t.request->onData || t.request->onData(data, n);
      }))
    return CURL_WRITEFUNC_ERROR;
  if (!more) {
    t.reply->aborted = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Counted only once onData has accepted the piece, so a refused piece is left out of received.
  t.reply->received += static_cast<int64_t>(n);
  return n;
}

// Zero lets the transfer go on, anything else ends it. The byte counts are ignored, as the call
// serves only to poll onIdle, which also happens while no data moves.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  bool more = true;
  if (!guarded(t, [&] { more = !t.request->onIdle || t.request->onIdle(); })) return 1;
  if (!more) {
    t.reply->aborted = true;
    return 1;
  }
  return 0;
}

}  // namespace

bool httpPerform(const ThttpRequest& request, ThttpReply& reply) {
  globalInit();
  reply = ThttpReply{};
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.errorCode = CURLE_FAILED_INIT;
    reply.error = httpErrorText(reply.errorCode);
    return false;
  }
  Transfer t{&request, &reply, curl, false};
  // libcurl writes its detailed message here, so the buffer must live until the handle is cleaned
  // up. It starts empty so that a missing message can be told apart below.
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeoutSeconds));
  // a stalled connection ends after a minute without a byte
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  if (request.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
  if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (!request.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
  }
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  if (request.noCache) {
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The explicit size lets the body hold zero bytes. libcurl does not copy the body, so
    // request.body must stay unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (!request.body.empty()) {
    // Setting post fields turns the request into a POST; the custom verb keeps the method's own
    // name on the request line.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
  }
  if (request.http10) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (request.wantFileTime) curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // Progress calls are off by default, and without this onProgress would not run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  reply.status = status;
  if (!t.headersReported && status > 0) {
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    reply.contentLength = length < 0 ? -1 : static_cast<int64_t>(length);
  }
  if (request.wantFileTime) {
    curl_off_t ft = -1;
    curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &ft);
    // Seconds since 1970 become days, with 25569 as the day number of 1 January 1970: 43200
    // seconds, noon that day, gives 25569.5. A negative value means no time is known and leaves
    // fileTime at 0.
    if (ft >= 0) reply.fileTime = static_cast<double>(ft) / 86400.0 + 25569.0;
  }
  reply.errorCode = static_cast<int>(rc);
  reply.error = rc == CURLE_OK ? std::string() : (errbuf[0] ? std::string(errbuf) : httpErrorText(rc));
  // The status code is not judged, so a 404 whose page arrived whole is complete. With a named
  // length of 1000, 400 received bytes are not enough; a HEAD reply names a length but carries no
  // body.
  reply.complete = rc == CURLE_OK && status > 0 && !reply.aborted &&
                   (reply.contentLength < 0 || reply.received >= reply.contentLength || request.method == "HEAD");
  if (t.failure) reply.complete = false;
  // The header list must last until the transfer is over. Both it and the handle are released
  // before the rethrow, which would otherwise leak them.
  if (headers) curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (t.failure) std::rethrow_exception(t.failure);
  return reply.complete;
}

std::string httpErrorText(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }

std::string urlEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  // Read as unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127. A space (0x20)
  // becomes %20, and a slash is encoded too, so pass single components rather than a whole URL.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
