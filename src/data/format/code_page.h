// Code page 1252, the one-byte text encoding of the tables, and the conversions to and from UTF-8.
// Conversion happens at the edge of the program only (windows, exported files, the command line);
// everything inside the store and the rules is code page 1252 bytes.
#pragma once

#include <string>
#include <string_view>

#include "data/status.h"

namespace wrenlow {

// UTF-8 to code page 1252. A character that code page 1252 cannot hold, or bytes that are not UTF-8, give
// InvalidArgument naming the character (e.g. "the character \"€\"... cannot be stored", U+0100 "Ā") and
// leave *out unchanged.
Status Utf8ToCp1252(std::string_view utf8, std::string* out);
// Code page 1252 to UTF-8 (bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D map to the same code points).
std::string Cp1252ToUtf8(std::string_view cp1252);
// Other code pages a foreign table may be marked with (437, 850, 1250); unknown ones are read as 1252.
std::string CodePageToUtf8(std::string_view bytes, int code_page);
// The first character of `utf8` that code page 1252 cannot hold, as UTF-8; empty when all fit.
std::string FirstUnencodable(std::string_view utf8);
// One code point appended as UTF-8.
void AppendUtf8(char32_t cp, std::string* out);

// Upper case in code page 1252, as the index expression UPPER() gives it: a-z, the accented small letters
// 0xE0-0xFE (not 0xF7), and the small s, oe, z with caron and y with diaeresis (0x9A, 0x9C, 0x9E, 0xFF)
// become their capitals; every other byte (0xDF sharp s and 0xB5 micro included) stays as it is.
char UpperCp1252(char c);
std::string UpperCp1252(std::string_view cp1252);
// The upper case of the n bytes at `in` written to `out` (which may be `in`), eight bytes at a time where
// all eight are ASCII.
void UpperCp1252Copy(const char* in, size_t n, char* out);

}  // namespace wrenlow
