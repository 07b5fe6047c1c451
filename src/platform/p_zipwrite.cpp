/*
 * Packs files from disk into one zip archive through libzip. Small files are read and deflated up
 * front into memory blocks, which the archive fetches through a callback source; larger ones are
 * handed over as file sources. libzip does its writing in zip_close, so the memory blocks and the
 * files on disk must last until then. The archive grows in a part file, and each way out on
 * failure discards the archive and unlinks that file; only a finished one is renamed to the
 * target.
 */
#include "platform/p_zipwrite.h"

#include "platform/p_files.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The text belongs to the archive, so it is copied here, and callers must ask for it before
// zip_discard frees the archive.
std::string zipErrorText(zip_t* z) {
  zip_error_t* e = zip_get_error(z);
  const char* s = e ? zip_error_strerror(e) : nullptr;
  return s ? s : "unknown zip error";
}

// The name of a file beside the target that no other writer picks.
std::string besideName(const std::string& target) {
  // The process id keeps two running programs apart, the atomic counter two calls or threads of
  // one: a.zip.part812-0, then a.zip.part812-1. Being in the target's own folder, the file can be
  // renamed over it.
  static std::atomic<unsigned> counter{0};
  return target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Small files are deflated here with one compressor that is reset between files, and handed
// to the archive already compressed: the archive library would start a compressor of its
// own for every entry, whose set-up costs far more than deflating a small file. Larger
// files, and small ones once this much is held, go through the library as they are.
constexpr int64_t smallFile = 1 << 20;
// Compared with the deflated bytes before each file, so the total may pass it by one file: at
// 67,000,000 held, under the limit of 67,108,864, the next small file is still taken.
constexpr int64_t heldLimit = 64 << 20;

// One small file waiting for zip_close. size and crc describe the plain bytes, data is the raw
// deflate stream, and pos is how far the current read has come.
struct Deflated {
  std::string data;
  uint64_t size = 0;
  uint32_t crc = 0;
  time_t mtime = 0;
  uint64_t pos = 0;
  zip_error_t error;
};

// libzip drives the source by commands. As STAT reports deflated data with its CRC and plain size,
// and the entry asks for deflate too, the bytes are copied without being compressed again.
zip_int64_t deflatedSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* d = static_cast<Deflated*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: d->pos = 0; return 0;
    case ZIP_SOURCE_READ: {
      // Once all is read the difference is 0, and a read of 0 bytes tells libzip the data has
      // ended: 10 bytes read with len 8 come as 8, 2, 0.
      uint64_t n = std::min<uint64_t>(len, d->data.size() - d->pos);
      std::memcpy(data, d->data.data() + d->pos, n);
      d->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // libzip goes by the fields flagged in valid, so a field filled below without its flag would
      // be ignored.
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                  ZIP_STAT_ENCRYPTION_METHOD;
      st->size = d->size;
      st->comp_size = d->data.size();
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = d->crc;
      st->mtime = d->mtime;
      st->encryption_method = ZIP_EM_NONE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&d->error, data, len);
    case ZIP_SOURCE_FREE:
      // The last command of a source; d is gone afterwards.
      zip_error_fini(&d->error);
      delete d;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

class SmallFileDeflater {
public:
  // Negative window bits give raw deflate without zlib's header and checksum, the form a zip entry
  // holds.
  SmallFileDeflater() { ok_ = deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~SmallFileDeflater() {
    if (ok_) deflateEnd(&zs_);
  }
  // the file deflated, or none when it is not small or cannot be read
  std::unique_ptr<Deflated> deflateFile(const std::string& file) {
    if (!ok_) return nullptr;
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > smallFile) return nullptr;
    std::string bytes;
    // The size is checked again on the bytes read, as the file may have grown since stat.
    if (!readFileBytes(file, bytes) || static_cast<int64_t>(bytes.size()) > smallFile) return nullptr;
    auto d = std::make_unique<Deflated>();
    zip_error_init(&d->error);
    d->size = bytes.size();
    d->crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    d->mtime = st.st_mtime;
    // deflateBound covers the worst case, so a single Z_FINISH call can reach Z_STREAM_END; the
    // surplus is cut off below by total_out.
    d->data.resize(deflateBound(&zs_, static_cast<uLong>(bytes.size())));
    deflateReset(&zs_);
    zs_.next_in = reinterpret_cast<Bytef*>(bytes.data());
    zs_.avail_in = static_cast<uInt>(bytes.size());
    zs_.next_out = reinterpret_cast<Bytef*>(d->data.data());
    zs_.avail_out = static_cast<uInt>(d->data.size());
    if (deflate(&zs_, Z_FINISH) != Z_STREAM_END) {
      zip_error_fini(&d->error);
      return nullptr;
    }
    d->data.resize(zs_.total_out);
    return d;
  }

private:
  z_stream zs_{};
  bool ok_ = false;
};

// An archive without entries: only the end-of-central-directory record (libzip writes
// no file at all for an empty archive).
bool writeEmptyArchive(const std::string& path) {
  // The signature takes 4 bytes and the other 18 are zero: no entries, no directory and no
  // comment.
  static const char eocd[22] = {'P', 'K', 5, 6};
  return writeFileAtomic(path, std::string_view(eocd, sizeof eocd));
}
}  // namespace

bool zipFileList(const std::vector<TzipEntry>& entries, const std::string& zipName, std::string* error,
                 const std::function<void()>& onEntry) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string target = nativePath(zipName);
  if (target.empty()) return fail("no archive name");
  if (entries.empty()) return writeEmptyArchive(target) ? true : fail("cannot write " + target);

  std::string part = besideName(target);
  int err = 0;
  // ZIP_EXCL refuses a file that is already there instead of adding to it.
  zip_t* z = zip_open(part.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = "cannot make " + target + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(why);
  }
  SmallFileDeflater deflater;
  int64_t held = 0;
  for (const TzipEntry& e : entries) {
    std::string file = nativePath(e.file);
    // a file that cannot be read fails here rather than when the archive is closed
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !fileExists(file)) {
      if (fd >= 0) ::close(fd);
      zip_discard(z);
      ::unlink(part.c_str());
      return fail("cannot read " + file);
    }
    ::close(fd);
    zip_source_t* src = nullptr;
    std::unique_ptr<Deflated> small = held < heldLimit ? deflater.deflateFile(file) : nullptr;
    if (small) {
      held += static_cast<int64_t>(small->data.size());
      Deflated* d = small.get();
      src = zip_source_function(z, deflatedSource, d);
      if (src) small.release();   // the source frees it
      else zip_error_fini(&d->error);
    }
    // Reached for a large or unreadable small file, a full memory allowance or a failed callback
    // source. 0 and -1 mean the whole file.
    if (!src) src = zip_source_file(z, file.c_str(), 0, -1);
    std::string name = e.name.empty() ? extractFileName(file) : e.name;
    // With ZIP_FL_OVERWRITE a name met twice keeps only the later file.
    zip_int64_t idx = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      std::string why = "cannot add " + file + ": " + zipErrorText(z);
      // A source that was not added still belongs to this function; freeing a callback source
      // deletes its Deflated. Once added, the archive owns it.
      if (src) zip_source_free(src);
      zip_discard(z);
      ::unlink(part.c_str());
      return fail(why);
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
    if (onEntry) onEntry();
  }
  if (zip_close(z) != 0) {
    std::string why = "cannot write " + target + ": " + zipErrorText(z);
    // A failed zip_close leaves the archive open, so it must still be discarded.
    zip_discard(z);
    ::unlink(part.c_str());
    return fail(why);
  }
  if (::rename(part.c_str(), target.c_str()) != 0) {
    ::unlink(part.c_str());
    return fail("cannot replace " + target + ": " + std::strerror(errno));
  }
  return true;
}

bool zipFileList(const std::vector<std::string>& files, const std::string& zipName) {
  std::vector<TzipEntry> entries;
  entries.reserve(files.size());
  for (const std::string& f : files) entries.push_back({f, std::string()});
  return zipFileList(entries, zipName);
}
