#include "basemap/r_Http.h"

#include "platform/p_filereplace.h"
#include "platform/p_files.h"
#include "platform/p_http.h"
#include "platform/p_strings.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_ini.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

std::string serviceSetting(const std::string& key, const std::string& defaultValue) {
  if (!os) return defaultValue;
  std::string v = settings().readString("services", key, defaultValue);
  return v.empty() ? defaultValue : v;
}

std::string programTempFolder() {
  if (os && !os->tempdir().empty()) return includeTrailingSlash(os->tempdir());
  return specialFolder(TspecialFolder::temp);
}

ThttpAddress QVcgi() {
  ThttpAddress a;
  a.site = serviceSetting("cgi site", "https://www.tarnwick.co.uk");
  a.directory = "cgi-bin";
  a.userid = serviceSetting("cgi user", "quillbrow");
  a.password = serviceSetting("cgi password", "quillbrow");
  return a;
}

std::string maskUrlKeys(const std::string& url) {
  std::string out = url;
  for (const char* name : {"key=", "apikey=", "api_key="}) {
    size_t from = 0;
    while ((from = out.find(name, from)) != std::string::npos) {
      bool atItem = from > 0 && (out[from - 1] == '?' || out[from - 1] == '&');
      size_t start = from + std::string(name).size();
      if (!atItem) {
        from = start;
        continue;
      }
      size_t end = out.find('&', start);
      if (end == std::string::npos) end = out.size();
      out.replace(start, end - start, "***");
      from = start + 3;
    }
  }
  return out;
}

namespace {

// the share of a transfer read so far, in whole percent
int percentOf(int64_t count, int64_t total) {
  return static_cast<int>(std::nearbyint(100.0 * static_cast<double>(count) / static_cast<double>(total)));
}

std::string withScheme(const std::string& server, const char* scheme) {
  if (server.rfind("http://", 0) == 0 || server.rfind("https://", 0) == 0) return server;
  return std::string(scheme) + server;
}

std::string joinUrl(const std::string& site, const std::string& path) {
  std::string s = site;
  while (!s.empty() && s.back() == '/') s.pop_back();
  std::string p = path;
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  return s + "/" + p;
}

// Bytes go to a file beside the target, which replaces the target only when all is well.
class TsideFile {
public:
  explicit TsideFile(const std::string& target) : target_(target), side_(target + ".part") {
    out_.open(side_, std::ios::binary | std::ios::trunc);
  }
  ~TsideFile() {
    if (out_.is_open()) out_.close();
    if (!kept_) deleteFile(side_);
  }
  bool ok() const { return out_.good(); }
  bool write(const char* data, size_t n) {
    out_.write(data, static_cast<std::streamsize>(n));
    return out_.good();
  }
  bool keep() {
    out_.close();
    if (out_.fail()) return false;
    if (!moveFileReplacing(side_, target_)) return false;
    kept_ = true;
    return true;
  }

private:
  std::string target_, side_;
  std::ofstream out_;
  bool kept_ = false;
};

}  // namespace

std::string GetWinInetError(int code) {
  std::string s = httpErrorText(code);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) <= 32 || s.back() == '.')) s.pop_back();
  return s;
}

std::string getRequest(const std::string& serverName, const std::string& request) {
  ThttpRequest rq;
  rq.url = joinUrl(withScheme(serverName, "https://"), request);
  rq.userAgent = "Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101";
  rq.http10 = true;
  // the whole body is read: cut at the first piece that arrived, a longer reply would lose
  // its end
  std::string body;
  rq.onData = [&](const char* d, size_t n) {
    body.append(d, n);
    return true;
  };
  ThttpReply reply;
  bool ok = httpPerform(rq, reply);
  if (reply.status == 0) {
    throw std::runtime_error("HttpSendRequest Error " + std::to_string(reply.errorCode) + " Description " +
                             GetWinInetError(reply.errorCode));
  }
  if (reply.status != 200) return "";
  if (!ok) {
    throw std::runtime_error("InternetQueryDataAvailable Error " + std::to_string(reply.errorCode) + " Description " +
                             (reply.errorCode ? GetWinInetError(reply.errorCode) : std::string("Incomplete reply")));
  }
  // the body is returned as it came: the system's own code page here is UTF-8, so there is
  // nothing to convert
  return body;
}

// ---------------------------------------------------------------- Thttp

Thttp::Thttp() : ad(QVcgi()) {}
Thttp::~Thttp() = default;

bool Thttp::saveimage(const std::string& url, const std::string& filename) {
  return save(url, filename, nullptr, "InetURL/1.0");
}

bool Thttp::saveimage(const ThttpAddress& address, const std::string& url, const std::string& filename) {
  site = address.site;
  // the address's user name and password go with the request: a site without a scheme is
  // asked over https, so that they never travel in the clear (a site given as http:// keeps it)
  return save(joinUrl(withScheme(address.site, "https://"), url), filename, &address, "QV");
}

bool Thttp::saveimage(const std::string& filename) {
  std::string held;
  held.swap(lastReply);
  totalsize = onWait ? static_cast<int64_t>(held.size()) : 0;
  fpercent = 0;
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // reads of the read size (two bytes when slow) until one finds nothing left
  const size_t step = slow ? 2 : 10000000;
  size_t count = 0;
  while (true) {
    if (totalsize > 0) fpercent = percentOf(count, totalsize);
    if (onWait) onWait(this);
    const size_t k = std::min(step, held.size() - count);
    if (k == 0) break;
    out.write(held.data() + count, static_cast<std::streamsize>(k));
    count += k;
  }
  out.close();
  return count > 0 && !out.fail();
}

bool Thttp::save(const std::string& url, const std::string& filename, const ThttpAddress* login, const char* agent) {
  TsideFile file(filename);
  if (!file.ok()) return false;
  ThttpRequest rq;
  rq.url = url;
  rq.userAgent = agent;
  if (login) {
    rq.user = login->userid;
    rq.password = login->password;
  }
  int64_t count = 0;
  totalsize = 0;
  fpercent = 0;
  lastError.clear();
  if (timeoutMs > 0) {
    rq.timeoutMs = timeoutMs;
    rq.connectTimeoutSeconds = std::clamp((timeoutMs + 999) / 1000, 1, rq.connectTimeoutSeconds);
  }
  bool tooLarge = false, cancelled = false;
  rq.onHeaders = [&](long, int64_t length) {
    if (onWait || maxBytes > 0) totalsize = length;
  };
  auto stopAsked = [&] {
    if (onWait) onWait(this);
    if (cancellable && os && os->getabort()) cancelled = true;
    return cancelled;
  };
  rq.onData = [&](const char* d, size_t n) {
    // read in steps of the read size: two bytes when slow, each step with its percentage and
    // its call of onWait (Esc is looked at once for each piece that arrives)
    const size_t step = slow ? 2 : n;
    for (size_t at = 0; at < n; at += step) {
      const size_t k = std::min(step, n - at);
      if (totalsize > 0) fpercent = percentOf(count, totalsize);
      if (at == 0) {
        if (stopAsked()) return false;
      } else if (onWait) {
        onWait(this);
      }
      count += static_cast<int64_t>(k);
      // a reply that says, or turns out, larger than the bound is stopped before the disk fills
      if (maxBytes > 0 && (count > maxBytes || totalsize > maxBytes)) {
        tooLarge = true;
        return false;
      }
      if (!file.write(d + at, k)) return false;
    }
    return true;
  };
  rq.onIdle = [&]() { return !stopAsked(); };
  ThttpReply reply;
  bool whole = httpPerform(rq, reply);
  if (whole) {
    // the last turn of the reads: its percentage and onWait come before the read that finds
    // nothing more
    if (totalsize > 0) fpercent = percentOf(count, totalsize);
    if (onWait) onWait(this);
  } else {
    if (tooLarge) lastError = "its reply is larger than " + std::to_string(maxBytes) + " bytes";
    else if (cancelled) lastError = "it was cancelled";
    else if (timeoutMs > 0 && reply.errorCode == 28)  // the transfer library's time-out
      lastError = "it did not answer in full within " + std::to_string((timeoutMs + 999) / 1000) +
                  (timeoutMs <= 1000 ? " second" : " seconds");
    else lastError = reply.error.empty() ? "the transfer failed" : reply.error;
    log("saveimage failed " + maskUrlKeys(url) + " " + lastError);
    return false;
  }
  // an error page is no picture or document: saved as the file, it would be reported as one
  if (reply.status >= 400) lastError = "it answered with status " + std::to_string(reply.status);
  else if (count <= 0) lastError = "its reply is empty";
  if (!lastError.empty()) return false;
  return file.keep();
}

bool Thttp::open(const std::string& servername) {
  ad.site = servername;
  site = servername;
  headers.clear();
  connected = true;
  return true;
}

void Thttp::addHeader(const std::string& key, const std::string& value) {
  if (connected) headers.push_back(key + ": " + value);
}

bool Thttp::send(const std::string& method, const std::string& service, const std::string& request) {
  if (!connected) return false;
  std::string body;
  for (char c : request) {
    if (c == ' ') body += "%20";
    else if (c == ',') body += "%2C";
    else body += c;
  }
  ThttpRequest rq;
  rq.method = method;
  // the connection's user name and password go with every request: https for a site without
  // a scheme, as for saveimage
  rq.url = joinUrl(withScheme(site, "https://"), service);
  rq.body = body;
  rq.headers = headers;
  rq.noCache = true;
  rq.userAgent = "QV";
  rq.user = ad.userid;
  rq.password = ad.password;
  lastReply.clear();
  rq.onData = [&](const char* d, size_t n) {
    lastReply.append(d, n);
    return true;
  };
  ThttpReply reply;
  return httpPerform(rq, reply) && reply.status == 200;
}

bool Thttp::sendrequest(const std::string& service, const std::string& request) {
  return send("POST", service, request);
}
bool Thttp::sendrequest2(const std::string& service, const std::string& request) {
  return send("GET", service, request);
}

// ---------------------------------------------------------------- Tdownload

Tdownload::Tdownload() {
  // the system offers no dependable "connected" state to ask beforehand: a missing connection
  // shows as a download that fails, with its reason in lastError
  ct = true;
  lastError = "";
}
Tdownload::~Tdownload() = default;

bool Tdownload::getfile(const std::string& url, const std::string& target) { return fetch(url, target, false); }

bool Tdownload::fetch(const std::string& url, const std::string& target, bool noCache, bool* failedStatus) {
  if (failedStatus) *failedStatus = false;
  if (!ct) return false;
  furl = url;
  abort = false;
  fsize = -1;
  fpercent = 0;
  TsideFile file(target);
  if (!file.ok()) {
    lastError = "Failed to create " + target;
    return false;
  }
  bool statusOk = false, writeFailed = false;
  int64_t readSize = 100000, count = 0;
  std::string pending;
  // without a known length the percentage stays 0 and the read loop reports nothing; the
  // progress window still sees Escape through onWait while the transfer runs
  auto report = [&]() {
    if (fsize <= 0) return;
    fpercent = static_cast<int>(std::nearbyint(100.0 * static_cast<double>(count) / fsize));
    if (onPercent) onPercent(this);
  };
  auto flush = [&](size_t n) {
    if (!file.write(pending.data(), n)) {
      writeFailed = true;
      return false;
    }
    pending.erase(0, n);
    count += static_cast<int64_t>(n);
    report();
    return true;
  };
  ThttpRequest rq;
  rq.url = url;
  rq.userAgent = "InetURL/1.0";
  rq.noCache = noCache;
  rq.onHeaders = [&](long status, int64_t length) {
    hrStatus = status;
    hrLength = length;
    statusOk = URLexists();
    if (!statusOk) return;
    fsize = GetContentLength();
    // a body under five bytes has no fifth to read by: a read size of 0 would never move on
    if (fsize > 0 && onPercent && fsize / 5 < readSize) readSize = std::max<int64_t>(1, fsize / 5);
    fpercent = 0;
    if (onPercent) onPercent(this);
  };
  rq.onData = [&](const char* d, size_t n) {
    if (!statusOk) return false;
    pending.append(d, n);
    while (static_cast<int64_t>(pending.size()) >= readSize) {
      if (!flush(static_cast<size_t>(readSize))) return false;
      if (abort) return false;
    }
    return true;
  };
  rq.onIdle = [&]() {
    if (onWait) onWait(this);
    return !abort;
  };
  ThttpReply reply;
  bool whole = httpPerform(rq, reply);
  if (reply.status == 0) {
    lastError = "Failed to open URL";
    log("getfile " + maskUrlKeys(url) + ": " + reply.error);
    return false;
  }
  // a status other than 200 or 302 is told by the result alone
  if (!statusOk) {
    if (failedStatus) *failedStatus = true;
    return false;
  }
  if (whole && !pending.empty()) flush(pending.size());
  if (abort) {
    lastError = "Aborted";
    return false;
  }
  if (writeFailed) {
    lastError = "Failed to write " + target;
    return false;
  }
  // a transfer that broke off is a failure: the part received is not kept as the file, and
  // a file already there stays as it was
  if (!whole) {
    lastError = "Incomplete download";
    log("getfile " + maskUrlKeys(url) + ": incomplete, " + std::to_string(reply.received) + " of " +
        std::to_string(reply.contentLength) + " bytes " + reply.error);
    return false;
  }
  if (!file.keep()) {
    lastError = "Failed to write " + target;
    return false;
  }
  return true;
}

std::unique_ptr<Tbm24> Tdownload::getimage(const std::string& url) {
  if (!ct) return nullptr;
  std::string file = programTempFolder() + "http.jpg";
  bool failedStatus = false;
  if (!fetch(url, file, nocache, &failedStatus)) {
    // "no" marks an answer whose status is neither 200 nor 302; an address that does not open
    // is told by lastError alone
    if (failedStatus) log("no");
    return nullptr;
  }
  TDIBSection picture;
  if (!picture.loadImage(file) || picture.empty()) return nullptr;
  auto bm = std::make_unique<Tbm24>();
  bm->setsize(picture.width(), picture.height());
  for (int r = 0; r < picture.height(); ++r)
    std::copy_n(picture.scanLine(r), static_cast<size_t>(picture.width()) * 3, bm->rowPt(r));
  return bm;
}

ThttpReply Tdownload::look(const std::string& url, bool reload, bool wantFileTime) {
  ThttpRequest rq;
  rq.url = url;
  rq.userAgent = "InetURL/1.0";
  rq.noCache = reload;
  rq.wantFileTime = wantFileTime;
  rq.onData = [](const char*, size_t) { return false; };
  ThttpReply reply;
  httpPerform(rq, reply);
  hrStatus = reply.status;
  hrLength = reply.contentLength;
  return reply;
}

bool Tdownload::URLexists() {
  setproc("URLexists");
  seterr("a");
  // the status code of the reply, as text
  const std::string code = std::to_string(hrStatus);
  seterr("b");
  bool found = code == "200";
  seterr("c");
  if (!found) found = code == "302";
  seterr("d");
  setproc("");
  return found;
}

namespace {
// an address that does not hold "http://" is given it in front
std::string withHttp(const std::string& url) { return url.find("http://") == std::string::npos ? "http://" + url : url; }
}  // namespace

bool Tdownload::URLexists(const std::string& url) {
  ThttpReply reply = look(withHttp(url), true, false);
  if (reply.status == 0) {
    lastError = "Failed to open URL";
    return false;
  }
  return URLexists();
}

double Tdownload::URLdate(const std::string& url) {
  ThttpReply reply = look(withHttp(url), true, true);
  if (reply.status == 0) {
    lastError = "Failed to open URL";
    return 0;
  }
  if (!URLexists()) {
    lastError = "url does not exist";
    return 0;
  }
  if (reply.fileTime <= 0) {
    lastError = "Failed to read date";
    return 0;
  }
  return reply.fileTime;
}

int64_t Tdownload::getFileSize(const std::string& url) {
  if (!ct) return -1;
  ThttpReply reply = look(url, false, false);
  if (reply.status == 0) return -1;
  return GetContentLength();
}

// ---------------------------------------------------------------- Tdownloader

namespace {
int gp(int pixels) { return os ? os->gp(pixels) : pixels; }
}  // namespace

Tdownloader::Tdownloader() : TForm(true) {
  setStayOnTop(true);
  dw = std::make_unique<Tdownload>();
  dw->onPercent = [this](TObject* s) { doClick(s); };
  // the window is also kept up while bytes are awaited, so that Escape stops a transfer that
  // stalls or has no length (the percentage alone would leave it running with no way out)
  dw->onWait = [this](TObject* s) { doClick(s); };
  bm = std::make_unique<Tbm24>();
  rb = std::make_unique<Tbm24>();
  progress = std::make_unique<Tbm24>();
  progress->loadFromResource("WaitBm");
  setBounds(0, 0, gp(400), gp(80));
  hide();
}

Tdownloader::~Tdownloader() = default;

void Tdownloader::centre() {
  int left = (Application.screenWidth() - width()) / 2;
  int top = (Application.screenHeight() - height()) / 3;
  setBounds(left, top, width(), height());
}

bool Tdownloader::execute(const std::string& url, const std::string& target) {
  numberOfFiles = 1;
  fcnt = 0;
  centre();
  doResize();
  if (os) os->setabort(false);
  bool result = dw->getfile(url, target);
  if (os) os->setabort(false);
  hide();
  return result;
}

bool Tdownloader::execute(int index, int count, const std::string& url, const std::string& target) {
  numberOfFiles = count;
  fcnt = index;
  if (index == 0) {
    centre();
    doResize();
    if (os) os->setabort(false);
  }
  bool result = dw->getfile(url, target);
  if (index + 1 == count && os) os->setabort(false);
  return result;
}

bool Tdownloader::execute(TStringList& list, char separator) {
  numberOfFiles = list.count();
  fcnt = 0;
  centre();
  doResize();
  if (os) os->setabort(false);
  bool all = true;
  while (!(os && os->abort()) && fcnt < list.count()) {
    std::string line = list[fcnt];
    std::string url = Tos::GetnextEx(line, separator, true);
    if (!dw->getfile(url, line)) all = false;
    ++fcnt;
  }
  hide();
  if (os) os->setabort(false);
  return all;
}

void Tdownloader::doResize() {
  box = TRect{gp(24), gp(40), width() - gp(24), gp(54)};
  rb->setsize(box.right - box.left, box.bottom - box.top);
  bm->setsize(width(), height());
  TCanvas& cv = bm->cv();
  cv.brush.color = RGB(128, 128, 140);
  cv.brush.style = TBrushStyle::bsSolid;
  cv.pen.color = clBlack;
  cv.rectangle(0, 0, width(), height());
  cv.setBkMode(TRANSPARENT);
  cv.font.name = os && !os->fontname().empty() ? os->fontname() : std::string("Open Sans");
  cv.font.styles = fsBold;
  cv.font.color = clWhite;
  cv.font.setSize(os ? os->fontsize(11.0) : 11);
  cv.setTextAlign(TA_CENTER | TA_TOP);
  cv.textOut(width() / 2, gp(6), "Downloading " + fileStr + (numberOfFiles == 1 ? "" : "s"));
  cv.font.styles = 0;
  cv.font.setSize(os ? os->fontsize() : 8);
  cv.setTextAlign(TA_CENTER | TA_BASELINE);
  cv.textOut(width() / 2, height() - gp(8), "Press the \"Escape\" key to abort");
  show();
  repaint();
}

void Tdownloader::doClick(TObject* sender) {
  if (sender != dw.get()) return;
  if (os) os->ClearNull();
  int filePercent = dw->percent();
  fpercent = numberOfFiles == 1
                 ? filePercent
                 : static_cast<int>(std::nearbyint(100.0 / numberOfFiles * (filePercent / 100.0 + fcnt)));
  redraw();
  if (os) dw->abort = os->abort();
}

void Tdownloader::redraw() {
  int bw = box.right - box.left;
  if (progress->width() > 0 && progress->height() > 0) {
    rb->fillBlack();
    int W = progress->width();
    int w = static_cast<int>(std::nearbyint((W / 10 + bw) * fpercent / 100.0));
    int x = box.left - W / 5 + w;
    int frame = cnt % 5;
    TCanvas& c = rb->cv();
    c.saveDC();
    c.intersectClipRect(x, 0, x + 53, rb->height());
    c.draw(x - 53 * frame, 0, progress->bitmap());
    c.restoreDC(-1);
    cnt = fpercent;
  } else {
    TCanvas& c = rb->cv();
    c.brush.style = TBrushStyle::bsSolid;
    c.brush.color = RGB(220, 220, 220);
    c.fillRect(TRect{0, 0, rb->width(), rb->height()});
    c.brush.color = RGB(0, 0, 128);
    c.fillRect(TRect{0, 0, static_cast<int>(std::nearbyint(bw * dw->percent() / 100.0)), rb->height()});
  }
  TCanvas& cv = bm->cv();
  cv.draw(box.left, box.top, rb->bitmap());
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = RGB(128, 128, 140);
  cv.fillRect(TRect{box.left, box.top - gp(20), box.right, box.top - 1});
  cv.setBkMode(TRANSPARENT);
  cv.font.styles = 0;
  cv.font.color = clWhite;
  cv.setTextAlign(TA_CENTER | TA_BASELINE);
  // the strip's height is scaled; the baseline's distance above the bar is in pixels
  cv.textOut(width() / 2, box.top - 4, std::to_string(fpercent) + "%");
  invalidate();
  repaint();
}

void Tdownloader::paint(TCanvas& canvas) {
  TForm::paint(canvas);
  if (bm && bm->width() > 1) canvas.draw(0, 0, bm->bitmap());
}
