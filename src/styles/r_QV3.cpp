/*
 * Loads a binary file of style records that lie one stride apart and rewrites each record as
 * "number.key=value" lines for the styles section. setSource comes first: it checks the file and
 * leaves the record count and stride that everything after it relies on. getStyle then decodes one
 * record, and convert turns it into lines for one object type, which the apply and save methods
 * pass on to a text, an ini or a style set. One record can be written as polygon, line, point and
 * text, kept apart by number ranges. The member list is scratch space that each conversion
 * refills, and stylename holds the name of the record decoded last.
 */
#include "styles/r_QV3.h"

#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "services/r_colour.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// In records longer than this, the length byte of the long name lies at this offset.
constexpr int kFixed = 180;   // bytes of the fixed part of a record

// Little-endian: 2C 01 00 00 gives 300. The top byte is widened to unsigned before its shift,
// since a byte of 128 or more would overflow a signed int.
int32_t i32(const uint8_t* p) {
  uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A short string: a length byte and that many characters, never more than the field holds;
// the characters are the Windows code page's and become UTF-8.
std::string shortString(const uint8_t* p, int fieldWidth) {
  // The length byte takes one place of the field, so a field of 14 yields at most 13 characters
  // even if the byte says 200.
  int n = std::min<int>(p[0], fieldWidth - 1);
  return cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n)));
}

std::string fixed(int decimals, double d) { return Tos::DoubleToStrUK(decimals, d); }

// the first n characters of a text; the names of the file became UTF-8, so a character may
// be more than one byte and a cut by bytes would split it
std::string firstCharacters(const std::string& s, size_t n) {
  std::string out;
  size_t k = 0;
  for (const std::string& c : utf8Characters(s)) {
    if (k++ == n) break;
    out += c;
  }
  return out;
}
// Lengths stored as whole hundredths: 150 becomes 1.5.
std::string hundredths(int decimals, int v) { return Tos::DoubleToStrUK(decimals, v / 100.0); }

// The position in the table is the file's symbol code, so a word inserted in the middle would
// shift all codes after it. Codes 34 to 254, apart from 100, fall back to a solid circle.
std::string symbolWord(uint8_t t) {
  static const char* const words[] = {"empty square", "solid square", "empty circle", "solid circle",
                                      "empty triangle", "solid triangle", "empty star", "solid star",
                                      "deciduous tree", "deciduous tree", "coniferous tree", "coniferous tree",
                                      "pasture", "pasture", "rock", "rock", "marsh", "marsh", "radio tower",
                                      "lighthouse", "wind generator", "mound", "airstrip", "airport", "heliport",
                                      "lightship", "windmill", "battle", "benchmark", "flow arrow", "cross",
                                      "boundary post", "pylon", "flow direction"};
  if (t < std::size(words)) return words[t];
  if (t == 100) return "arrow";
  if (t == 255) return "none";
  return "solid circle";
}

void symbolLines(TStringList& out, const styleRec& r, const std::string& p) {
  // The sign only marks a size measured on the ground, which convert reports once in a line of its
  // own, so the plain magnitude is written here.
  out.add(p + ".size=" + fixed(6, std::fabs(r.Ssize)));
  out.add(p + ".colour=" + colourNameFromRGB(r.Scolour));
  out.add(p + ".type=" + symbolWord(r.Stype));
}

void lineLines(TStringList& out, const styleRec& r, const std::string& p) {
  if (r.Lcolour != 0) out.add(p + ".colour=" + std::to_string(r.Lcolour));
  out.add(p + ".width=" + fixed(2, std::fabs(r.Lwidth)));
  static const char* const kinds[] = {"", "dots", "dashed", "dot dash", "dot dot dash", "none", "symbol"};
  // Style 0 or one above 6 gets no type line. The lengths below are written only for the patterns
  // that use them: dots have no dash, dashed has no dot.
  if (r.Lstyle >= 1 && r.Lstyle <= 6) out.add(p + ".type=" + kinds[r.Lstyle]);
  if (r.Lstyle >= 2 && r.Lstyle <= 4) out.add(p + ".dash=" + hundredths(2, r.ldash));
  if (r.Lstyle == 1 || r.Lstyle == 3 || r.Lstyle == 4) out.add(p + ".dot=" + hundredths(2, r.ldot));
  if (r.Lstyle >= 1 && r.Lstyle <= 4) out.add(p + ".gap=" + hundredths(2, r.lgap));
  if (r.Lstyle == 6) {
    // For a line made of symbols the gap field holds the distance between the symbols.
    out.add(p + ".spacing=" + hundredths(2, r.lgap));
    int o = r.lSymbolOrientation;
    // Orientations 0 and 4 share one alignment, as do 1 and 3. A value above 4 gives -1 and writes
    // no line.
    int code = o == 0 || o == 4 ? 0 : o == 2 ? 1 : o == 1 || o == 3 ? 2 : -1;
    if (code >= 0) out.add(p + ".symbol orientation=" + TstyleMan::alignmentName(code));
    symbolLines(out, r, p + ".symbol");
  }
  // Edge codes are numbered differently from the line styles above: 1 is solid here but dots
  // there.
  static const char* const edges[] = {"", "solid", "dots", "dashed", "dot dash", "dot dot dash"};
  if (r.lrightedge >= 1 && r.lrightedge <= 5) out.add(p + ".right.type=" + edges[r.lrightedge]);
  if (r.lleftedge >= 1 && r.lleftedge <= 5) out.add(p + ".left.type=" + edges[r.lleftedge]);
}

// k is the number of dots that go with each dash, d the dash length and g the gap. A d of 0 means
// dots alone, whatever k is. A dot is as long as the hatch line is wide.
void dashLines(TStringList& out, const styleRec& r, const std::string& p, int k, double d, double g) {
  if (d == 0) out.add(p + ".type=dots");
  else out.add(p + (k == 0 ? ".type=dashed" : k == 1 ? ".type=dot dash" : ".type=dot dot dash"));
  if (d == 0 || k > 0) out.add(p + ".dot=" + hundredths(2, r.hatchlinewidth));
  if (d > 0) out.add(p + ".dash=" + fixed(2, d));
  out.add(p + ".gap=" + fixed(2, g));
}

// The record is not const because an empty fill with a wash has its style changed here.
void fillLines(TStringList& out, styleRec& r) {
  int c = r.Fstyle;
  std::string fcol = std::to_string(r.Fcolour);
  // In these solid styles Fcolour is the fill itself. In the others it colours the pattern, and
  // the area behind takes its colour from the wash.
  if (c == 6 || c == 7 || c == 9) {
    out.add("fill.colour=" + fcol);
  } else {
    if (r.Fwash > 0) {
      // With a wash behind it an empty fill does show colour, so it continues as style 9 and the
      // switch below writes it as solid, not as empty.
      if (c == 8) c = r.Fstyle = 9;
      TColor wash = RGB(r.BackColour[0], r.BackColour[1], r.BackColour[2]);
      out.add("fill.colour=" + std::to_string(Tos::FadeColour(clWhite, wash, r.Fwash)));
      // Bit 32 is tested first, so 80 wins when both bits are set; 60 stands for neither.
      out.add(std::string("fill.opacity=") + ((r.hatchFlag & 32) ? "80" : (r.hatchFlag & 64) ? "100" : "60"));
    } else {
      out.add("fill.opacity=0");
    }
    if (c != 200) out.add("fill.hatch.colour=" + fcol);
  }
  switch (c) {
    case 0: out.add("fill.type=horizontal hatch"); break;
    case 1: out.add("fill.type=vertical hatch"); break;
    case 2: out.add("fill.type=right hatch"); break;
    case 3: out.add("fill.type=left hatch"); break;
    case 4: out.add("fill.type=cross hatch"); break;
    case 5: out.add("fill.type=diamond hatch"); break;
    case 6: out.add("fill.type=solid"), out.add("fill.opacity=100"); break;
    case 7: out.add("fill.type=solid"); break;
    case 8: out.add("fill.type=empty"); break;
    case 9: out.add("fill.type=solid"), out.add("fill.opacity=80"); break;
    default: break;
  }
  if (c == 200) {
    // Bit 16 is tested before bit 2, so dots win over symbols. With neither bit set no fill type
    // is written.
    if (r.hatchFlag & 16) {
      out.add("fill.type=dots");
      out.add("fill.dot size=" + hundredths(6, r.ldot));
      out.add("fill.dot spacing=" + hundredths(6, r.hatchgap));
      out.add("fill.dot colour=" + fcol);
    } else if (r.hatchFlag & 2) {
      out.add("fill.type=symbols");
      out.add("fill.symbol.spacing=" + hundredths(2, r.hatchgap));
      if (r.flags & 1) out.add("fill.symbols spill out=yes");
      symbolLines(out, r, "fill.symbol");
    }
  } else if (c == 201) {
    // This order is not that of styles 0 to 5 above: 0 is vertical here and horizontal there.
    static const char* const kinds[] = {"vertical hatch", "horizontal hatch", "left hatch",
                                        "right hatch", "cross hatch", "diamond hatch"};
    // The hundreds of hatch give the direction and the remainder the dash pattern: 205 is a left
    // hatch with pattern 5. Remainders without a case below add no dash lines, so the hatch stays
    // unbroken.
    int dir = r.hatch / 100;
    if (dir <= 5) out.add(std::string("fill.type=") + kinds[dir]);
    // y is a third of the spacing, and x is a gap that is never smaller than y but grows with the
    // line width. A hatchgap of 60 and an Lwidth of 20 give s = 0.6, y = 0.2 and x = 0.4.
    double s = r.hatchgap / 100.0, y = s / 3, x = std::max(y, r.Lwidth * 2 / 100);
    out.add("fill.hatch.width=" + hundredths(2, r.hatchlinewidth));
    out.add("fill.hatch.spacing=" + fixed(2, s));
    out.add("fill.hatch.colour=" + fcol);
    switch (r.hatch % 100) {
      case 1:
      case 3: dashLines(out, r, "fill.hatch", 1, 0, x); break;
      case 2:
      case 4: dashLines(out, r, "fill.hatch", 0, s, s); break;
      case 5: dashLines(out, r, "fill.hatch", 0, 5 * y, 2.5 * y); break;
      case 6: dashLines(out, r, "fill.hatch", 1, s, x); break;
      case 7: dashLines(out, r, "fill.hatch", 2, s, y); break;
      default: break;
    }
    // Bit 2 means a second hatch here, but symbols under style 200. The second hatch has its own
    // colour, taken from the symbol colour field, and shares spacing and width with the first.
    if (r.hatchFlag & 2) {
      out.add("fill.has second hatch=yes");
      out.add("fill.hatch2.colour=" + std::to_string(r.Scolour));
      out.add("fill.hatch2.spacing=" + fixed(2, s));
      out.add("fill.hatch2.width=" + hundredths(2, r.hatchlinewidth));
    }
  }
}

void captionLines(TStringList& out, const styleRec& r) {
  // One code packs border, shadow and opacity. Codes 2, 3, 5 and 7 keep the border, 3 adds a
  // shadow, 4 and 5 are 80 percent opaque, 6 and 7 are 60, and the rest 100. Code 5 is thus a
  // bordered panel at 80.
  int o = r.Copaque;
  if (o == 0) out.add("caption.panel.type=none");
  else {
    out.add("caption.panel.colour=" + std::to_string(r.Cback));
    if (o == 3) out.add("caption.panel.shadow=1.2");
    if (o != 2 && o != 3 && o != 5 && o != 7) out.add("caption.panel.border.type=none");
    out.add(std::string("caption.panel.opacity=") + (o == 4 || o == 5 ? "80" : o == 6 || o == 7 ? "60" : "100"));
  }
  // The key takes 13 of the 37 characters, which leaves 24 for the font name, as many as its
  // 25-byte field can hold. The limit of 34 in textLines leaves the same 24.
  if (r.Cfont != "Arial") out.add(firstCharacters("caption.font=" + r.Cfont, 37));
  out.add("caption.height=" + fixed(2, std::fabs(r.Csize)));
  if (r.Cbold) out.add("caption.bold=yes");
  if (r.Citalic) out.add("caption.italic=yes");
  if (r.Ccolour != 0) out.add("caption.colour=" + colourNameFromRGB(r.Ccolour));
}

void textLines(TStringList& out, const styleRec& r) {
  if (r.Cfont != "Arial") out.add(firstCharacters("text.font=" + r.Cfont, 34));
  if (r.Cbold) out.add("text.bold=yes");
  if (r.Citalic) out.add("text.italic=yes");
  if (r.Ccolour != 0) out.add("text.colour=" + colourNameFromRGB(r.Ccolour));
  // The font manager is shared and made on first use, so a conversion does not depend on fonts
  // having been set up earlier.
  if (!fontman) fontman = std::make_unique<TfontMan>();
  double factor = fontman->fontfactor(r.Cfont);
  // The size is scaled against the font's own factor: a factor of 1.14 gives 57 / 1.14 = 50.
  out.add("text.percent size=" + std::to_string(static_cast<long long>(std::nearbyint(57 / factor))));
}

}  // namespace

// Decodes a six-byte real: the exponent byte comes first with a bias of 129, then a 39-bit
// fraction with an implied leading 1, and the sign is the top bit of the last byte. Bytes 82 00 00
// 00 00 40 give a fraction of 0.5 and an exponent of 1, so 1.5 * 2 = 3. An exponent byte of 0
// means zero whatever the other bytes hold.
double real48(const uint8_t* b) {
  if (b[0] == 0) return 0;
  double f = 0;
  for (int i = 4; i >= 1; --i) f = f * 256 + b[i];
  f += (b[5] & 0x7F) * 4294967296.0;   // bytes 1..4 are the low 32 bits of the fraction
  double v = std::ldexp(1 + f / 549755813888.0, b[0] - 129);
  return (b[5] & 0x80) ? -v : v;
}

Tstl::Tstl()
    : list(std::make_unique<TStringList>()),
      fnames(std::make_unique<TStringList>()),
      mem(std::make_unique<TMemoryStream>()) {}

Tstl::~Tstl() = default;

const uint8_t* Tstl::bytes() const { return mem->memory(); }
int64_t Tstl::fileSize() const { return mem->size(); }

// A missing, unreadable or foreign file raises no error: count stays 0, so getStyle then refuses
// every index and save writes nothing.
void Tstl::setSource(const std::string& filename) {
  fnames->clear();
  fsource = filename;
  count = 0;
  mem->clear();
  if (!Tos::FileExists(filename) || !mem->loadFromFile(filename)) {
    mem->clear();
    return;
  }
  int64_t n = fileSize();
  const uint8_t* p = bytes();
  // Six bytes are the least that hold the two marker bytes and the size read from offset 2.
  if (n < 6 || p[0] != 0xED || p[1] != 0x3C) {
    mem->clear();
    return;
  }
  // The first record's size serves as the stride for the whole file.
  size = i32(p + 2);
  // A size that is not positive cannot step through the file. Only records whose fixed part
  // lies inside the file are counted, so that overlapping records of a size below the fixed
  // part never read past the end.
  if (size <= 0) {
    mem->clear();
    size = 0;
    return;
  }
  int64_t span = std::max<int64_t>(size, kFixed);
  // The last record counted must fit its whole span. With 400 bytes and a size of 100 the span is
  // 180, so (400 - 180) / 100 + 1 = 3 records, the last ending at byte 380.
  count = n < span ? 0 : static_cast<int32_t>(std::min<int64_t>((n - span) / size + 1, INT32_MAX));
  // count has to be set before this loop, because getname reaches getStyle, which checks the index
  // against it.
  for (int i = 0; i < count; ++i) fnames->add(getname(i));
}

// Fields are packed without padding, so each is read from its byte offset and not by copying a
// struct. A false return leaves r and stylename as they were.
bool Tstl::getStyle(styleRec& r, int index) {
  if (index < 0 || index >= count) return false;
  const uint8_t* p = bytes() + static_cast<int64_t>(index) * size;
  r = styleRec();
  r.signature = p[0];
  r.ObType = p[1];
  r.size = i32(p + 2);
  r.name = shortString(p + 6, 14);
  r.lSymbolOrientation = p[20], r.lrighteffect = p[21], r.lrightedge = p[22], r.llefteffect = p[23];
  r.lleftedge = p[24], r.lcentre = p[25], r.lflags = p[26];
  r.ledge = u16(p + 27), r.hatchlinewidth = u16(p + 29), r.lgap = u16(p + 31), r.ldot = u16(p + 33);
  r.ldash = u16(p + 35);
  r.Lcolour = i32(p + 37);
  r.Lwidth = real48(p + 41);
  r.Lspace = real48(p + 47);
  r.Lstyle = p[53];
  r.Lcaption = p[54] != 0;
  r.Scolour = i32(p + 55);
  r.Stype = p[59];
  r.Ssize = real48(p + 60);
  r.Scaption = p[66];
  r.Ccolour = i32(p + 67);
  r.Csize = real48(p + 71);
  r.Cfont = shortString(p + 77, 25);
  r.edge = p[102];
  r.hatchgap = u16(p + 103), r.hatch = u16(p + 105);
  r.Lpercent = p[107];
  r.Cbold = p[108] != 0, r.Citalic = p[109] != 0;
  std::memcpy(r.special, p + 110, sizeof r.special);
  r.Fcolour = i32(p + 154);
  r.Fstyle = p[158];
  r.PCaption = p[159] != 0;
  r.ArHead = p[160], r.Copaque = p[161];
  r.Cback = i32(p + 162);
  r.Toutline = p[166], r.flags = p[167];
  // The four bytes are the bit pattern of a float, so they are reinterpreted, not converted from
  // an integer.
  r.score = std::bit_cast<float>(static_cast<uint32_t>(i32(p + 168)));
  r.savedstyle = u16(p + 172);
  r.Fwash = p[174], r.hatchFlag = p[175];
  std::memcpy(r.BackColour, p + 176, 4);

  // Longer records carry a second, longer name that replaces the short one. Callers read stylename
  // right after this method.
  if (size <= kFixed) stylename = r.name;
  else {
    // the long name: as long as its length byte says, but never read past the end of the file
    int64_t start = static_cast<int64_t>(index) * size + kFixed;
    // Bytes left after the length byte. In a file of one 200-byte record this is 200 - 180 - 1 =
    // 19, so a length byte of 30 is cut to 19.
    int64_t room = fileSize() - start - 1;
    int64_t n = std::min<int64_t>(p[kFixed], std::max<int64_t>(room, 0));
    stylename = cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p + kFixed + 1), static_cast<size_t>(n)));
    r.name = stylename;
  }
  // Only the upper end is limited, since negative sizes are valid and mean a size on the ground.
  if (r.Lwidth > 20) r.Lwidth = 20;
  if (r.Csize > 20) r.Csize = 20;
  if (r.Ssize > 500) r.Ssize = 500;
  // An out-of-range percentage goes back to the middle, not to the nearer limit: 90 becomes 50,
  // not 80.
  if (r.Lpercent < 20 || r.Lpercent > 80) r.Lpercent = 50;
  // Three zero bytes count as no background colour given and become white, so a black background
  // cannot be expressed.
  if (r.BackColour[0] == 0 && r.BackColour[1] == 0 && r.BackColour[2] == 0)
    r.BackColour[0] = r.BackColour[1] = r.BackColour[2] = 255;
  // Text in the colour of its own panel could not be read, so the panel turns white.
  if (r.Ccolour == r.Cback) r.Cback = 16777215;
  return true;
}

// Decodes the whole record and so replaces stylename as a side effect; a bad index gives an empty
// name.
std::string Tstl::getname(int index) {
  styleRec r;
  if (!getStyle(r, index)) return std::string();
  return stylename;
}

// Builds the lines of one record as object type t: 1 point, 2 line, 6 polygon, 20 text. A bad
// index leaves out empty.
void Tstl::convert(TStringList& out, int32_t t, int index) {
  out.clear();
  styleRec r;
  if (!getStyle(r, index)) return;
  // Each type has a block of 10000 numbers, so record 5 is 5 as a polygon and 10005 as a line. The
  // blocks stay apart only for indexes below 10000.
  int number = index + (t == 2 ? 10000 : t == 1 ? 20000 : t == 20 ? 30000 : 0);
  TStringList lines;
  lines.add("name=" + stylename);
  lines.add("type=" + TstyleMan::ObjectName(t));
  // One flag covers the whole style, so a negative caption, line or symbol size sets it for
  // whichever type is written.
  if (r.Csize < 0 || r.Lwidth < 0 || r.Ssize < 0) lines.add("size on ground=yes");
  switch (t) {
    case 1:
      symbolLines(lines, r, "symbol");
      // Scaption works the other way round from Lcaption and PCaption: 1 means no label here,
      // while true means a label there.
      if (r.Scaption == 1) lines.add("caption.location=no label");
      else captionLines(lines, r);
      break;
    case 2:
      lineLines(lines, r, "line");
      if (r.Lcaption) captionLines(lines, r);
      else lines.add("caption.location=no label");
      break;
    case 6:
      fillLines(lines, r);
      lineLines(lines, r, "line");
      if (r.PCaption) captionLines(lines, r);
      else lines.add("caption.location=no label");
      break;
    case 20: textLines(lines, r); break;
    default: break;
  }
  std::string prefix = std::to_string(number) + ".";
  for (int i = 0; i < lines.count(); ++i) out.add(prefix + lines[i]);
}

void Tstl::apply(std::string& textFile, int32_t obType, int index) {
  convert(*list, obType, index);
  for (int i = 0; i < list->count(); ++i) textFile += (*list)[i] + "\n";
  textFile += "\n";
}

void Tstl::apply(TQVini& ini, int32_t obType, int index) {
  convert(*list, obType, index);
  for (int i = 0; i < list->count(); ++i) {
    const std::string& line = (*list)[i];
    // The split is at the first "=", so a style name that contains one stays whole in the value.
    size_t eq = line.find('=');
    ini.writestring("styles", line.substr(0, eq), line.substr(eq + 1));
  }
}

void Tstl::apply(TStringList& lines, int32_t obType, int index) {
  convert(*list, obType, index);
  lines.addStrings(*list);
}

void Tstl::save(const std::string& filename) {
  if (count <= 0) return;
  // The whole text is built before the file is opened, because opening empties whatever it held.
  // The types below run in the order of these number ranges.
  std::string text = "[styles]\n;0-9999 = polygons\n;10000-19999 = lines\n;20000-29999 = points\n;30000-39999 = text\n\n";
  for (int32_t t : {6, 2, 1, 20})
    for (int i = 0; i < count; ++i) apply(text, t, i);
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + filename);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Tested after close, since buffered bytes may fail only when they are flushed.
  if (!out) throw std::runtime_error("cannot write " + filename);
}

void Tstl::save(TQVini& ini, const std::set<int32_t>& obTypes) {
  if (count <= 0) return;
  ini.autoUpdate = false;
  // The old section goes completely, including styles of types not in obTypes. The reference below
  // is taken after the erase so that it refers to the new section.
  ini.EraseSection("styles");
  TStringList& section = ini.getOrCreateSection("styles");
  for (int32_t t : {6, 2, 1, 20}) {
    if (!obTypes.count(t)) continue;
    for (int i = 0; i < count; ++i) {
      convert(*list, t, i);
      // The lines are already in key=value form and go straight into the section, with one save at
      // the end for all of them.
      section.addStrings(*list);
    }
  }
  ini.save();
  ini.autoUpdate = true;
}

void Tstl::save(Tstylesetrec& set, const std::set<int32_t>& obTypes) {
  // A style set loads from an ini, so the styles take a detour through a temporary one. The inner
  // block ends the ini's life before its file is removed.
  std::string temp = os->tempfilename("QVstyle");
  {
    TQVini ini(temp);
    save(ini, obTypes);
    std::string kept = set.fname;
    set.loadFromFile(ini);
    // the temporary file goes; the set keeps the file it had
    set.fname = kept;
  }
  std::remove(temp.c_str());
}
