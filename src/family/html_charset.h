// The character set every HTML file of the program declares. The files hold the tables' texts as stored,
// code page 1252, one byte per character (what other tools and the stored reports compare byte for byte);
// the declaration makes a browser read them so (ö, €, ...) instead of guessing, which most do as UTF-8.
// It stands near the top of each file, where a browser looks for it before reading any text.
#pragma once

namespace wrenlow {

inline constexpr const char* kHtmlCharsetMeta =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";

}  // namespace wrenlow
