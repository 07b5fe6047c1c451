// Every network access of the program: one GET returning text, a small connection object
// that saves a reply into a file, a file downloader with progress and abort, and its
// progress window. Service hosts, the site's user and password and the tile key are
// settings (section "services" of the program's ini file) with built-in defaults.
#pragma once
#include "platform/p_window.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Tbm24;
class TStringList;
struct ThttpReply;

struct ThttpAddress {
  std::string site;                 // scheme, host and port, e.g. "https://host:8443"
  std::string directory;
  std::string userid;
  std::string password;
};

// A setting of the section "services", or the default when the ini has none or there are
// no services yet.
std::string serviceSetting(const std::string& key, const std::string& defaultValue);
// The program's temporary folder, or the system's while the program has none.
std::string programTempFolder();
// The default address: the site of the program's maker with its CGI folder and login.
ThttpAddress QVcgi();
// The URL with the values of "key", "apikey" and "api_key" query items replaced by "***",
// for the run log.
std::string maskUrlKeys(const std::string& url);

// One GET of request (path and query, without a leading '/') from serverName (a host, or a
// scheme, host and port; https when no scheme is given). Raises std::runtime_error on a
// failed transfer; the whole body when the status is 200, else "".
std::string getRequest(const std::string& serverName, const std::string& request);
std::string GetWinInetError(int code);

class Thttp : public TObject {
public:
  Thttp();
  ~Thttp() override;
  const char* className() const override { return "Thttp"; }
  const char* unitName() const override { return "r_Http"; }

  std::string site;                 // the site of the open connection
  int64_t totalsize = 0;
  bool slow = false;                // reads the reply two bytes at a time
  // Bounds of a save: the reply's bytes (0 for none) and the whole transfer's milliseconds
  // (0 for none); with cancellable, Esc stops it. A save stopped by any of them keeps no file
  // and says why in lastError.
  int64_t maxBytes = 0;
  int timeoutMs = 0;
  bool cancellable = false;
  std::string lastError;
  TNotifyEvent onWait;              // before every read while a reply is saved
  ThttpAddress ad;
  int percent() const { return fpercent; }

  // The reply to url saved into filename; true when the transfer ended whole, its status was
  // below 400 and the file holds at least one byte. An old file of that name is replaced only
  // on success.
  bool saveimage(const std::string& url, const std::string& filename);
  // the same for a path on a site, with the site's login (http when the site names no scheme)
  bool saveimage(const ThttpAddress& address, const std::string& url, const std::string& filename);
  // The reply of the open request into filename, replacing any old file; true when the file
  // holds at least one byte. A transfer here ends whole within its call, so the open request
  // is the reply the last sendrequest kept (lastReply), read out once.
  bool saveimage(const std::string& filename);
  // The request, blanks and commas written out, as the body of a POST (sendrequest) or a GET
  // (sendrequest2) of a service path on the open site (http when it names no scheme); true for
  // status 200.
  bool open(const std::string& servername);
  void addHeader(const std::string& key, const std::string& value);
  bool sendrequest(const std::string& service, const std::string& request);
  bool sendrequest2(const std::string& service, const std::string& request);
  std::string lastReply;            // the body of the last sendrequest, until saveimage reads it

private:
  bool save(const std::string& url, const std::string& filename, const ThttpAddress* login, const char* agent);
  bool send(const std::string& method, const std::string& service, const std::string& request);
  int fpercent = 0;
  bool connected = false;
  std::vector<std::string> headers;
};

class Tdownload : public TqvObject {
public:
  Tdownload();
  ~Tdownload() override;
  const char* className() const override { return "Tdownload"; }
  const char* unitName() const override { return "r_Http"; }

  bool abort = false;
  bool nocache = false;
  std::string lastError;
  // Called while a transfer waits for bytes, so that Esc can be read; set abort to stop.
  TNotifyEvent onWait;

  int64_t filesize() const { return fsize; }
  const std::string& url() const { return furl; }

  // The body of url into target when the status is 200 or 302 and the body came whole;
  // else false with lastError, the old target untouched and no partial file left.
  bool getfile(const std::string& url, const std::string& target);
  // The reply decoded as an image (by its contents), or nothing.
  std::unique_ptr<Tbm24> getimage(const std::string& url);
  bool URLexists(const std::string& url);
  double URLdate(const std::string& url);
  int64_t getFileSize(const std::string& url);

private:
  // failedStatus, when given, is set when the reply's status is neither 200 nor 302
  bool fetch(const std::string& url, const std::string& target, bool noCache, bool* failedStatus = nullptr);
  // the status and headers of url, its body left unread; they become the open request's
  ThttpReply look(const std::string& url, bool reload, bool wantFileTime);
  // The open request: the status and the Content-Length of the reply whose headers came last
  // (status 0 before any, length -1 when the reply names none).
  long hrStatus = 0;
  int64_t hrLength = -1;
  // the status test of the open request: true for "200" and "302"
  bool URLexists();
  // the Content-Length of the open request, -1 when it names none; a length of ten or more
  // digits is read whole
  int64_t GetContentLength() const { return hrLength; }
  bool ct = false;
  std::string furl;
  int64_t fsize = -1;
};

// A borderless stay-on-top window showing the progress of one download or a run of them.
class Tdownloader : public TForm {
public:
  Tdownloader();
  ~Tdownloader() override;
  const char* className() const override { return "Tdownloader"; }

  std::unique_ptr<Tdownload> dw;
  std::string fileStr = "file";
  int cnt = 0, fcnt = 0, numberOfFiles = 1, fpercent = 0;

  bool execute(const std::string& url, const std::string& target);
  bool execute(int index, int numberOfFiles, const std::string& url, const std::string& target);
  bool execute(TStringList& list, char separator);
  bool execute(TStringList& list) { return execute(list, '='); }
  void doResize();
  void paint(TCanvas& canvas) override;

private:
  void centre();
  void doClick(TObject* sender);
  void redraw();
  std::unique_ptr<Tbm24> bm, rb, progress;
  TRect box;
};
