// The services object's shell and system services, tool names, blob formats and hit boxes.
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_shell.h"
#include "platform/p_sound.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "platform/p_zipread.h"
#include "services/r_Monitors.h"
#include "services/r_base.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_stream.h"
#include "services/r_fileBase.h"

#include <algorithm>
#include <set>
#include <cstring>

// ---------------------------------------------------------------- shell and system

std::string Tos::LocationOf(int32_t code) { return ::LocationOf(code); }

namespace {
// a Windows shortcut's name becomes a desktop launcher's
std::string launcherName(const std::string& linkFileName) {
  std::string n = linkFileName;
  if (n.size() > 4 && lowerAscii(n.substr(n.size() - 4)) == ".lnk") n.replace(n.size() - 4, 4, ".desktop");
  return n;
}

// a command line's arguments: blank-separated, double quotes keeping blanks inside one
std::vector<std::string> commandArguments(const std::string& params) {
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : params) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any || !cur.empty()) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
    }
  }
  if (any || !cur.empty()) args.push_back(cur);
  return args;
}
}  // namespace

bool Tos::ViewFile(const std::string& filename, const std::string& parameters, bool hidden) {
  (void)hidden;   // the desktop decides how its programs show
  std::string name = filename;
  if (name.find(".qvlink") != std::string::npos) {
    std::string text = ReadTextFile(name);
    while (!text.empty() && (text.back() == 10 || text.back() == 13 || text.back() == 20)) text.pop_back();
    if (text.empty()) return false;
    if (text.compare(0, 4, "http") == 0) {
      gotoWeb(text);
      return false;
    }
    name = text;
  }
  // the desktop's opener starts detached and answers success even for a file that is not
  // there: a missing file is answered false here, as the shell's failed open would be
  if (!FileExists(name)) {
    ::log("** ViewFile: no file " + name);
    return false;
  }
  // a file that would run as a program is never started by viewing it: link files and
  // downloads could otherwise run code
  if (isProgramFile(name)) {
    ::log("** ViewFile: refused to open the program " + name);
    return false;
  }
  int ftype = getFileType(name);
  bool opened = false;
  // parameters go to the program the desktop opens the file with, ahead of the file; it runs
  // in the file's own folder
  const std::string program = parameters.empty() ? std::string() : defaultApplicationFor(name);
  if (!program.empty()) {
    std::vector<std::string> args = commandArguments(parameters);
    args.push_back(name);
    opened = startProgram(program, args, extractFilePath(name));
  } else {
    if (!parameters.empty()) ::log("ViewFile: no program found to take the parameters: " + parameters);
    opened = desktopOpenFile(name);
  }
  if (ftype == fileBmp || ftype == fileTiff || ftype == fileJpeg || ftype == filePng || ftype == fileGif) return false;
  return opened;
}

bool Tos::unzip(const std::string& source, const std::string& targetdir) {
  std::string error;
  if (unzipArchive(source, targetdir, error)) return true;
  ::log("** unzip: " + error);
  return false;
}

void Tos::gotoWeb(const std::string& base, const std::string& page) {
  std::string address = base;
  if (address.compare(0, 4, "file") == 0) {
    // a local file: the path after the scheme, with its spaces back and no fragment
    size_t p = address.find("://");
    std::string path = p == std::string::npos ? address.substr(5) : address.substr(p + 3);
    size_t hash = path.find('#');
    if (hash != std::string::npos) path.erase(hash);
    for (size_t i; (i = path.find("%20")) != std::string::npos;) path.replace(i, 3, " ");
    path += page;
    // a local address naming a program is not handed to the desktop, which would run it
    if (isProgramFile(path)) {
      ::log("** gotoWeb: refused to open the program " + path);
      return;
    }
    if (!desktopOpenFile(path)) ::log("** gotoWeb: cannot open " + path);
    return;
  }
  if (!desktopOpenUrl(address + page)) ::log("** gotoWeb: cannot open " + address + page);
}

std::string Tos::UnzipGZ(const std::string& source, const std::string& ext) {
  if (source.size() < 2) return std::string();
  std::string out = source.substr(0, source.size() - 2) + ext;
  std::string error;
  if (gunzipFile(source, out, error)) return out;
  ::log("** UnzipGZ: " + error);
  return std::string();
}

std::string Tos::GetAssociation(const std::string& FileName) { return defaultApplicationFor(FileName); }
bool Tos::AssociateIcon(int ftype, const std::string& icoFile, const std::string& description) {
  return registerFileTypeIcon(getEXT(ftype), icoFile, description);
}
void Tos::RefreshAssociations() { refreshFileTypes(); }

// ExecAndWait, Launch and ReStart take their arguments as a list and start the program
// directly: no command line is read by a shell, so no argument can change what is run.
bool Tos::ExecAndWait(const std::string& ExecuteFile, const std::vector<std::string>& params) {
  // a name the caller put in double quotes already names the program between them
  std::string program = ExecuteFile;
  if (!program.empty() && program[0] == '"') {
    size_t close = program.find('"', 1);
    program = program.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return runProgramAndWait(program, params, [] {
    Application.processMessages();
    return !Application.terminated();
  });
}

bool Tos::RegisterOCX(const std::string&) { return false; }


std::string Tos::GetShortcutTarget(const std::string& LinkFileName) {
  std::string link = symbolicLinkTarget(LinkFileName);
  if (link.empty()) link = desktopLauncherProgram(launcherName(LinkFileName));
  return link.substr(0, 260);
}

void Tos::MakeShortcut(const std::string& LinkFileName, const std::string& target, const std::string& params) {
  // a desktop launcher: the target started with its arguments in the target's own folder
  std::string path = launcherName(LinkFileName);
  if (!writeDesktopLauncher(path, target, commandArguments(params), extractFilePath(target)))
    ::log("** MakeShortcut: cannot make " + path);
}

void Tos::sound(uint32_t choice) {
  if (nosounds) return;
  if (choice == 3) {
    beep();
    return;
  }
  const char* name = choice == 1   ? "sound_snap"
                     : choice == 2 ? "sound_delete"
                     : choice == 4 ? "sound_tada"
                     : choice == 5 ? "sound_minibeep"
                     : choice == 6 ? "sound_tap"
                     : choice == 7 ? "sound_backup"
                     : choice == 8 ? "sound_bigdelete"
                                   : "sound_beep";
  const std::string file = resourcedir + name + ".wav";
  if (!FileExists(file)) {
    // a missing sound still gives the user the plain beep, and is told once in the run log
    static std::set<std::string> told;
    if (told.insert(file).second) ::log("sound: no file " + file);
    beep();
    return;
  }
  // played to its end; a machine without a sound device rings the desktop's bell instead
  std::string why;
  switch (playWaveFile(file, true, &why)) {
    case SoundPlay::played: break;
    case SoundPlay::noDevice: desktopBell(); break;
    case SoundPlay::unreadable: {
      static std::set<std::string> told;
      if (told.insert(file).second) ::log("sound: " + why);
      break;
    }
  }
}

void Tos::setTopic(const std::string& value) {
  ftopic = value;
  if (onHelpTopic) onHelpTopic(this);
}

void Tos::Launch(const std::string& exeName, const std::vector<std::string>& params, bool hidden) {
  (void)hidden;
  if (!startProgram(exeName, params)) ::log("** Launch: cannot start " + exeName);
}

void Tos::ReStart(const std::vector<std::string>& params) {
  if (!startProgram(programFile(), params)) ::log("** ReStart: cannot start " + programFile());
  Application.terminate();
}

bool Tos::windowsServices(TStringList& list) {
  // the system's service units stand for the services of the machine
  std::vector<std::string> names;
  if (!systemServices(names)) return false;
  for (const std::string& n : names) list.add(n);
  return true;
}

void Tos::MemoryStatus(uint32_t& totalMb, uint32_t& usedMb) { memoryStatus(totalMb, usedMb); }

// ---------------------------------------------------------------- tool names and codes

namespace {
struct ToolWord {
  uint32_t code;
  const char* word;
};
constexpr ToolWord toolWords[] = {
    {1, "pan"},           {2, "zoom"},        {3, "data"},          {5, "rectangle"},   {6, "polygon"},
    {7, "line"},          {8, "point"},       {9, "circle"},        {10, "ellipse"},    {11, "text"},
    {12, "edit"},         {14, "rotate"},     {15, "tape"},         {16, "cutter"},     {18, "paintbrush"},
    {21, "select"},       {22, "reparent"},   {33, "image"},        {47, "vertical line"},
    {48, "horizontal line"}, {50, "reference point"}, {52, "edit hit"}, {53, "edit drag"},
    {54, "no cutter"},    {55, "snap"},       {56, "join"},         {57, "hit cutter"}, {61, "add"},
    {62, "erase"},        {63, "modify"},     {64, "plot"},         {65, "flood-fill"}};
}  // namespace

std::string Tos::toolname(uint32_t id) {
  for (const ToolWord& t : toolWords)
    if (t.code == id) return t.word;
  return "none";
}

int32_t Tos::toolcode(const std::string& name) {
  if (name == "data" || name == "select" || name == "data query") return 21;
  if (name == "reference point") return 0;
  for (const ToolWord& t : toolWords)
    if (name == t.word) return static_cast<int32_t>(t.code);
  return 0;
}

// ---------------------------------------------------------------- blob formats

int Tos::blobFormat(const void* pt, int64_t size, std::string& name) {
  name.clear();
  if (!pt) return 0;
  const auto* b = static_cast<const uint8_t*>(pt);
  auto startsWith = [&](int64_t at, const char* mark) {
    int64_t n = static_cast<int64_t>(std::strlen(mark));
    return size >= at + n && std::memcmp(b + at, mark, static_cast<size_t>(n)) == 0;
  };
  int code = 0;
  if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8) code = 5;
  else if (startsWith(0, "BM")) code = 3;
  else if (startsWith(0, "%PDF")) code = 33;
  else if (startsWith(1, "PNG")) code = 140;
  else if (startsWith(0, "QVNOTE")) code = 156;
  else if (startsWith(0, "QVBLOB")) {
    // the name's length is the blob's own claim: it must fit in the blob
    if (size < 10) return 5;
    uint32_t n = static_cast<uint32_t>(b[6]) | static_cast<uint32_t>(b[7]) << 8 | static_cast<uint32_t>(b[8]) << 16 |
                 static_cast<uint32_t>(b[9]) << 24;
    if (static_cast<uint64_t>(n) * 2 > static_cast<uint64_t>(size - 10)) return 5;
    std::u16string wide(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(b[10 + 2 * i] | b[11 + 2 * i] << 8);
    name = StrPas(wide.c_str());
    code = getFileType(name);
  }
  return code == 0 ? 5 : code;
}

int Tos::blobFormat(const void* pt, int64_t size) {
  std::string name;
  return blobFormat(pt, size, name);
}

bool Tos::BlobsEqual(TMemoryStream& msOne, TMemoryStream& msTwo) {
  if (msOne.size() != msTwo.size()) return false;
  return msOne.size() == 0 || std::memcmp(msOne.memory(), msTwo.memory(), static_cast<size_t>(msOne.size())) == 0;
}

bool Tos::isEqual(const void* a, const void* b, int32_t size) {
  // nothing to compare for no bytes (nor for a negative count)
  if (size <= 0) return true;
  return std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

void Tos::SaveBitmap(const TDIBSection& bm, TMemoryStream& mem) {
  const int w = bm.width(), h = bm.height();
  const int64_t row = ((static_cast<int64_t>(w) * 3 + 3) / 4) * 4;
  const int64_t pixels = row * h;
  mem.setSize(pixels + 54);
  mem.seek(0, 0);
  uint8_t head[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(2, static_cast<uint32_t>(pixels + 54));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  head[26] = 1;
  head[28] = 24;
  put32(34, static_cast<uint32_t>(pixels));
  put32(38, 2835);
  put32(42, 2835);
  mem.write(head, 54);
  // the file's rows run bottom-up
  std::vector<uint8_t> line(static_cast<size_t>(row), 0);
  for (int y = h - 1; y >= 0; --y) {
    std::memcpy(line.data(), bm.bits() + static_cast<int64_t>(y) * bm.stride(), static_cast<size_t>(w) * 3);
    mem.write(line.data(), row);
  }
}

// ---------------------------------------------------------------- work area and hit boxes

TRect Tos::workarea() { return ::workarea(); }

int32_t Tos::hitbox(const TRect& box, int x, int y, int snap, int& cursor) {
  auto inside = [x, y](int l, int t, int r, int b) { return l <= x && x < r && t <= y && y < b; };
  int32_t code = 0;
  if (inside(box.left - snap, box.top - snap, box.right + snap, box.bottom + snap)) {
    if (inside(box.left - snap, box.top - snap, box.left + snap, box.bottom + snap)) code += 2;
    if (inside(box.right - snap, box.top - snap, box.right + snap, box.bottom + snap)) code += 8;
    if (inside(box.left - snap, box.top - snap, box.right + snap, box.top + snap)) code += 1;
    if (inside(box.left - snap, box.bottom - snap, box.right + snap, box.bottom + snap)) code += 4;
    if (inside(box.left, box.top, box.right, box.bottom)) code += 512;
  }
  if (code == 512) cursor = crSize;
  else {
    switch (code & 15) {
      case 1: case 4: cursor = crSizeNS; break;
      case 2: case 8: cursor = crSizeWE; break;
      case 3: case 12: cursor = crSizeNWSE; break;
      case 6: case 9: cursor = crSizeNESW; break;
      default: cursor = crDefault;
    }
  }
  return code;
}

int32_t Tos::hitbox(const TRect& box, int x, int y, int snap) {
  int cursor = 0;
  return hitbox(box, x, y, snap, cursor);
}

std::unique_ptr<TDIBSection> Tos::CursorToBitmap(int cursor) {
  auto bm = std::make_unique<TDIBSection>();
  bm->setSize(32, 32);
  bm->fill(clRed);
  TDIBSection image;
  if (Application.cursorImage(cursor, image, clRed)) {
    for (int y = 0; y < std::min(32, image.height()); ++y)
      for (int x = 0; x < std::min(32, image.width()); ++x) bm->setPixel(x, y, image.pixel(x, y));
  }
  return bm;
}
