// The character sets a GEDCOM file may come in, decoded to UTF-8; and UTF-8 brought down to code page 1252,
// the tables' encoding, with each character it cannot hold replaced by its closest letter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wrenlow::gedcom {

struct DecodedText {
  std::string utf8;      // the whole file as UTF-8, byte order mark removed
  std::string encoding;  // what was used: "UTF-8", "UTF-16LE", "UTF-16BE", "ANSEL", "ASCII", "CP1252", ...
  // What did not match: the header's CHAR naming another set than the bytes are in, bytes that are not
  // valid in the set used (decoded as U+FFFD).
  std::vector<std::string> notes;
};

// Decodes a GEDCOM file. The byte order mark decides first (UTF-8, UTF-16 either way), then a UTF-16 file
// without one is told by its zero bytes; otherwise the header's "1 CHAR" line names the set (UTF-8,
// UNICODE, ANSEL, ASCII, ANSI, IBMPC, WINDOWS-1250/1252, ISO-8859-1; no CHAR line: UTF-8). When the bytes
// contradict the header (UTF-8 sequences in a file said to be ANSEL, ASCII or ANSI; bytes that are not
// UTF-8 in a file said to be UTF-8) the bytes win and a note says so. Never fails.
DecodedText DecodeGedcomBytes(std::string_view bytes);
// DecodeGedcomBytes, taking the bytes over: a file already in UTF-8 becomes the text without a copy.
DecodedText DecodeOwnedGedcomBytes(std::string bytes);
// DecodeGedcomBytes of bytes that live on: a file already in UTF-8 is its own text, then *utf8 (a part of
// `bytes`, without the byte order mark), and the result's utf8 is empty. Otherwise *utf8 has no data
// (data() is null) and the result's utf8 is the text.
DecodedText DecodeGedcomBytesInPlace(std::string_view bytes, std::string_view* utf8);

// ANSEL (with the GEDCOM additions) to UTF-8: the combining marks, which ANSEL writes before their
// letter, are moved after it and composed with it where Unicode has the letter.
std::string AnselToUtf8(std::string_view ansel);

// UTF-8 to code page 1252. Combining marks are first composed with their letter; characters 1252 cannot
// hold are written in Latin letters (ICU's Any-Latin, a run of them at a time: "Зыков" → "Zykov") and
// become their closest 1252 letter or letters (ń → n, Ł → L, ﬁ → fi), else "?". Built without ICU (the
// Windows build), only the Latin letters of the built-in tables are folded and the rest become "?". Each
// character so replaced is added once to *replaced (UTF-8, in order of first appearance) when given.
// Invalid UTF-8 bytes become "?".
std::string Utf8ToClosest1252(std::string_view utf8, std::vector<std::string>* replaced = nullptr);

}  // namespace wrenlow::gedcom
