// Single-byte code pages of dBase text, converted to and from the program's UTF-8 text.
#pragma once
#include <string>
#include <string_view>

// The iconv name of a code page given as a dBase language-driver byte; empty when the byte
// names none the program knows.
std::string codepageOfLanguageDriver(unsigned char ldid);
// The iconv name of a code page given as the text of a ".cpg" file ("UTF-8", "850",
// "ANSI 1252", "ISO-8859-1" ...); empty when the text names none the program knows.
std::string codepageOfCpgText(std::string_view text);
// Text of that code page as UTF-8; bytes it cannot convert become '?'.
std::string codepageToUtf8(std::string_view text, const std::string& codepage);
// UTF-8 text in that code page; characters it cannot hold become '?'.
std::string utf8ToCodepage(std::string_view text, const std::string& codepage);
// The longest start of a UTF-8 text of at most maxBytes bytes that does not end inside a
// character.
std::string utf8Prefix(std::string_view text, size_t maxBytes);
