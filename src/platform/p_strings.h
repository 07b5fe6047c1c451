// A list of texts with the behaviour the program expects of a string list: key=value access,
// sorting without regard to case, comma text, and loading and saving as lines.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text encodings at the file boundary.
bool isValidUtf8(std::string_view s);
std::string cp1252ToUtf8(std::string_view s);
// Bytes read from a file become UTF-8: valid UTF-8 stays as it is (a byte-order mark is
// dropped), anything else is taken as Windows-1252, as files made on Windows are.
std::string fileTextToUtf8(std::string_view bytes);

// Appends the UTF-8 bytes of one code point. A surrogate half cannot stand alone and a value
// beyond U+10FFFF names no character: both become the replacement character U+FFFD, so that
// what is written is always valid UTF-8. Every writer of the program's text encodes by it.
void appendUtf8(std::string& s, char32_t cp);
// The UTF-8 bytes of one code point (as appendUtf8).
std::string utf8Of(char32_t cp);
// n UTF-16 code units as UTF-8: a high half followed by a low half joins into one code point;
// a half without its partner becomes U+FFFD.
std::string utf8FromUtf16(const char16_t* p, size_t n);

// The characters of a UTF-8 text, each as its own bytes; a stray byte counts as one.
std::vector<std::string> utf8Characters(const std::string& s);

// ASCII case-insensitive comparison (<0, 0, >0) and equality.
int compareText(std::string_view a, std::string_view b);
bool sameText(std::string_view a, std::string_view b);
// The text with A-Z made lower case; every other byte stays as it is.
std::string lowerAscii(std::string s);
// The text without the blanks (spaces, tabs, line ends, vertical tabs, form feeds) around it.
std::string trimBlanks(std::string_view s);
// The pieces between the separators, empty ones included: "a||b" at '|' gives "a", "", "b";
// an empty text gives one empty piece.
std::vector<std::string> splitAt(std::string_view s, char separator);
// The text for XML content and attribute values: & < > " written as entities, and the control
// characters XML cannot hold at all left out.
std::string xmlText(std::string_view s);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
  TStringList() = default;

  int count() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }
  const std::string& operator[](int i) const { return items_.at(i).s; }
  const std::string& strings(int i) const { return items_.at(i).s; }
  void setString(int i, const std::string& s);
  void* objects(int i) const { return items_.at(i).obj; }
  void setObject(int i, void* obj) { items_.at(i).obj = obj; }

  // add answers the index of the new line (its sorted place when sorted); with
  // dupIgnore an existing equal line answers its own index; dupError throws.
  int add(const std::string& s, void* obj = nullptr);
  void insert(int index, const std::string& s, void* obj = nullptr);
  void deleteAt(int index);
  void clear() { items_.clear(); }
  void exchange(int a, int b);
  void move(int from, int to);
  void addStrings(const TStringList& other);
  void assign(const TStringList& other) { *this = other; }

  int indexOf(std::string_view s) const;          // without regard to case
  // binary search of a sorted list; index is the line found or where it would go
  bool find(std::string_view s, int& index) const;

  bool sorted() const { return sorted_; }
  void setSorted(bool value);
  void sort();
  void customSort(int (*compare)(const TStringList&, int, int));
  bool caseSensitive = false;
  TDuplicates duplicates = TDuplicates::dupIgnore;

  // key=value lines
  char nameValueSeparator = '=';
  std::string names(int i) const;
  std::string valueFromIndex(int i) const;
  int indexOfName(std::string_view name) const;   // without regard to case
  std::string values(std::string_view name) const;
  // sets the value of the first line with that name; an empty value deletes the line
  void setValues(std::string_view name, const std::string& value);

  // all lines joined by lineBreak, each line followed by one
  std::string text() const;
  // splits at CR LF, LF or CR
  void setText(std::string_view text);
  std::string lineBreak = "\n";

  // comma text: lines that hold a blank, a comma or a quote are quoted with '"', quotes doubled
  std::string commaText() const;
  // reads comma text: commas and blanks outside quotes separate
  void setCommaText(std::string_view text);
  char delimiter = ',';
  char quoteChar = '"';
  bool strictDelimiter = false;                   // only the delimiter separates, blanks do not
  std::string delimitedText() const;
  void setDelimitedText(std::string_view text);

  // loading takes the bytes as UTF-8, or as Windows-1252 when they are not valid UTF-8;
  // false when the file cannot be read (the list is then unchanged)
  bool loadFromFile(const std::string& fileName);
  // writes to a temporary file beside the target and replaces it, so a failed save
  // never leaves a truncated file; false on failure
  bool saveToFile(const std::string& fileName) const;

private:
  struct Item {
    std::string s;
    void* obj = nullptr;
  };
  int compare(std::string_view a, std::string_view b) const;
  std::vector<Item> items_;
  bool sorted_ = false;
};
