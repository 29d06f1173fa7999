#include "gedcom/charset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/format/code_page.h"

#if WRENLOW_HAVE_ICU
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#endif

namespace wrenlow::gedcom {
namespace {

#if !WRENLOW_HAVE_ICU
// Without ICU (the Windows build: Debian has no ICU for MinGW), hand-made tables of the Latin letters do
// the composing and folding, and every other character becomes "?".
struct Composition {
  char32_t base, mark, composed;
};
// Compose searches this table by halves, so its rows must be sorted by base and then by mark.
constexpr Composition kCompositions[] = {
#include "gedcom/latin_compose.inc"
};

struct Fold {
  char32_t cp;
  const char* text;
};
constexpr Fold kFolds[] = {
#include "gedcom/cp1252_fold.inc"
};
#endif

// Code points of the bytes 0x80..0x9F of code page 1252 (the five unassigned bytes map to themselves).
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte code page 1252 holds `cp` as, or -1.
int Cp1252Byte(char32_t cp) {
  // Outside 0x80..0x9F the code page agrees with Unicode's first 256 code points. Within that
  // range the table decides: U+20AC is entry 0 and gives 0x80, U+0178 is entry 31 and gives 0x9F.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == cp) return 0x80 + i;
  }
  return -1;
}

bool IsCombining(char32_t cp) {
  return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

#if WRENLOW_HAVE_ICU
// ICU's normalizers (they are shared, immutable and thread-safe) and the transliterators the folding
// uses. A transliterator is not to be used by two threads at once: they are made once, on first use, and
// used under a lock (texts that need them are few: those with characters code page 1252 cannot hold).
struct Icu {
  const icu::Normalizer2* nfc = nullptr;
  const icu::Normalizer2* nfd = nullptr;
  const icu::Normalizer2* nfkd = nullptr;
  std::unique_ptr<icu::Transliterator> to_latin;  // Any-Latin: other scripts in Latin letters
  std::unique_ptr<icu::Transliterator> to_ascii;  // Latin-ASCII: Latin letters without marks
  std::mutex mu;                                  // guards the transliterators
};

Icu& TheIcu() {
  static Icu* icu = [] {
    auto* u = new Icu;
    UErrorCode e = U_ZERO_ERROR;
    u->nfc = icu::Normalizer2::getNFCInstance(e);
    u->nfd = icu::Normalizer2::getNFDInstance(e);
    u->nfkd = icu::Normalizer2::getNFKDInstance(e);
    if (U_FAILURE(e)) u->nfc = u->nfd = u->nfkd = nullptr;
    e = U_ZERO_ERROR;
    u->to_latin.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, e));
    if (U_FAILURE(e)) u->to_latin.reset();
    e = U_ZERO_ERROR;
    u->to_ascii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, e));
    if (U_FAILURE(e)) u->to_ascii.reset();
    return u;
  }();
  return *icu;
}
#endif

// 0 when Unicode has no letter for base + mark.
char32_t Compose(char32_t base, char32_t mark) {
#if WRENLOW_HAVE_ICU
  const icu::Normalizer2* nfc = TheIcu().nfc;
  const UChar32 c = nfc ? nfc->composePair(static_cast<UChar32>(base), static_cast<UChar32>(mark)) : -1;
  return c < 0 ? 0 : static_cast<char32_t>(c);
#else
  const Composition* b = std::begin(kCompositions);
  const Composition* e = std::end(kCompositions);
  const Composition* it = std::lower_bound(b, e, std::pair{base, mark}, [](const Composition& c, auto key) {
    return c.base < key.first || (c.base == key.first && c.mark < key.second);
  });
  return it != e && it->base == base && it->mark == mark ? it->composed : 0;
#endif
}

// Decodes the code point at s[*i] and advances *i; invalid bytes give -1 and advance by one.
int32_t NextUtf8(std::string_view s, size_t* i) {
  const unsigned char c = static_cast<unsigned char>(s[*i]);
  if (c < 0x80) {
    ++*i;
    return c;
  }
  // The number of bytes after the lead byte. 0xC0 and 0xC1 could only begin overlong forms, and
  // 0xF5 upwards only values past U+10FFFF, so none of them is a lead byte; two-byte forms
  // therefore need no overlong check below.
  int n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
  // A sequence cut off by the end of the text counts as invalid. Advancing by one lets the bytes
  // after the lead be tried on their own.
  if (n < 0 || *i + static_cast<size_t>(n) >= s.size()) {
    ++*i;
    return -1;
  }
  uint32_t cp = c & (n == 1 ? 0x1F : n == 2 ? 0x0F : 0x07);
  for (int k = 1; k <= n; ++k) {
    if (*i + k >= s.size()) {
      ++*i;
      return -1;
    }
    const unsigned char d = static_cast<unsigned char>(s[*i + k]);
    if ((d & 0xC0) != 0x80) {
      ++*i;
      return -1;
    }
    // Each following byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*i;
    return -1;
  }
  *i += n + 1;
  return static_cast<int32_t>(cp);
}

// Valid UTF-8 throughout, and whether it holds any sequence of more than one byte.
bool IsUtf8(std::string_view s, bool* multibyte) {
  *multibyte = false;
  // On failure *multibyte only tells of the text before the bad byte, so callers look at the
  // result as well.
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain ASCII, the bulk of most files, eight bytes at a time.
    uint64_t word;
    // memcpy reads the word at any alignment. The mask tests the top bit of all eight bytes at
    // once, so the machine's byte order makes no difference.
    if (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (NextUtf8(s, &i) < 0) return false;
    *multibyte = true;
  }
  return true;
}

// *bad is set on broken input but never cleared, so the caller sets it to false first.
std::string Utf16ToUtf8(std::string_view b, bool big_endian, bool* bad) {
  std::string out;
  out.reserve(b.size() / 2 + 16);
  auto unit = [&](size_t i) -> char32_t {
    const unsigned char x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(b[i + 1]);
    return big_endian ? (x << 8 | y) : (y << 8 | x);
  };
  size_t i = 0;
  for (; i + 1 < b.size(); i += 2) {
    char32_t u = unit(i);
    // A high and a low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
      char32_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), &out);
        // With the loop's own step this passes all four bytes of the pair.
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner. Only this unit is replaced; the one after it is read in its
    // own right.
    if (u >= 0xD800 && u <= 0xDFFF) {
      *bad = true;
      u = 0xFFFD;
    }
    AppendUtf8(u, &out);
  }
  if (i < b.size()) *bad = true;  // an odd byte at the end
  return out;
}

// Changes ASCII letters only, whatever the locale; bytes above 127 stay as they are.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

// The value of the header's "1 CHAR" line, upper case; empty when there is none before the first record
// after HEAD.
std::string DeclaredCharset(std::string_view b) {
  size_t pos = 0;
  int records = 0;
  // The limit keeps a file without the line from being searched to its end: only lines that begin
  // in the first 1 MiB are looked at.
  while (pos < b.size() && pos < (1u << 20)) {
    // Either character ends a line, so CR, LF and CRLF files all work; CRLF merely yields an empty
    // line between, skipped below.
    size_t end = b.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = b.size();
    std::string_view line = b.substr(pos, end - pos);
    pos = end + 1;
    size_t k = line.find_first_not_of(" \t");
    if (k == std::string_view::npos) continue;
    line.remove_prefix(k);
    if (line.size() >= 2 && line[0] == '0' && (line[1] == ' ' || line[1] == '\t')) {
      // The first level 0 line is taken as the header's without checking its tag; the second one
      // ends the search.
      if (++records > 1) break;
      continue;
    }
    // The shortest line that can hold a value is "1 CHAR" with a blank and one character, eight in
    // all.
    if (line.size() > 7 && line[0] == '1' && (line[1] == ' ' || line[1] == '\t')) {
      std::string_view rest = line.substr(2);
      // When only blanks are left the search gives npos, and min turns that into removing
      // everything.
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
      if (rest.size() > 5 && Upper(rest.substr(0, 4)) == "CHAR" && (rest[4] == ' ' || rest[4] == '\t')) {
        rest.remove_prefix(5);
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        size_t e = rest.find_last_not_of(" \t");
        // The first CHAR line decides, even when its value is blank and the result therefore
        // empty.
        return Upper(e == std::string_view::npos ? std::string_view() : rest.substr(0, e + 1));
      }
    }
  }
  return std::string();
}

// The Windows or DOS code page a CHAR value names; 0 for none of them.
int CodePageOf(const std::string& cs) {
  // ISO-8859-1 differs from code page 1252 only at 0x80..0x9F, where it has control codes.
  if (cs == "ANSI" || cs == "WINDOWS-1252" || cs == "CP1252" || cs == "WINDOWS" || cs == "ISO-8859-1" ||
      cs == "ISO8859-1" || cs == "LATIN1" || cs == "ISO-8859-15")
    return 1252;
  if (cs == "IBMPC" || cs == "IBM-PC" || cs == "IBM PC" || cs == "CP437" || cs == "IBM437") return 437;
  if (cs == "CP850" || cs == "IBM850") return 850;
  if (cs == "WINDOWS-1250" || cs == "CP1250") return 1250;
  return 0;
}

std::string CodePageText(std::string_view b, int cp) {
  return cp == 1252 ? Cp1252ToUtf8(b) : CodePageToUtf8(b, cp);
}

}  // namespace

// ANSEL writes marks before their letter and Unicode after it, so marks are held back until the
// letter comes, then joined to it or written behind it.
std::string AnselToUtf8(std::string_view s) {
  // Spacing characters 0xA1..0xCF (0 where ANSEL has none).
  static constexpr char16_t kSpacing[0x30] = {
      0,      0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9,  // A0..A7
      0x00B7, 0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF, 0x02BC, 0,       // A8..AF
      0x02BB, 0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA,  // B0..B7
      0x0131, 0x00A3, 0x00F0, 0,      0x01A1, 0x01B0, 0x25A1, 0x25A0,  // B8..BF
      0x00B0, 0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x00DF,  // C0..C7
      0x20AC, 0,      0,      0,      0,      0x0065, 0x006F, 0x00DF,  // C8..CF
  };
  // Combining marks 0xE0..0xFE, written before the letter they belong to.
  static constexpr char16_t kMarks[0x1F] = {
      0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,  // E0..E7
      0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310,  // E8..EF
      0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326,  // F0..F7
      0x031C, 0x032E, 0xFE22, 0xFE23, 0,      0,      0x0313,          // F8..FE
  };
  std::string out;
  out.reserve(s.size() + 16);
  std::vector<char32_t> pending;  // marks waiting for their letter
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes in this range without a mark in the table fall through and become U+FFFD.
    if (c >= 0xE0 && c <= 0xFE && kMarks[c - 0xE0] != 0) {
      pending.push_back(kMarks[c - 0xE0]);
      continue;
    }
    char32_t cp;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xA0 && c <= 0xCF && kSpacing[c - 0xA0] != 0) {
      cp = kSpacing[c - 0xA0];
    } else {
      cp = 0xFFFD;
    }
    if (c == '\r' || c == '\n') {
      // A mark at the end of a line has no letter; it stands alone.
      for (char32_t m : pending) AppendUtf8(m, &out);
      pending.clear();
      out.push_back(static_cast<char>(c));
      continue;
    }
    // The mark nearest the letter is applied first.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      // For E2 E3 and then "a", pending holds U+0301, U+0302. U+0302 is tried on "a" first, then
      // U+0301 on the composed letter. A joined mark is set to 0, which no pending mark can be.
      char32_t composed = Compose(cp, *it);
      if (composed != 0) {
        cp = composed;
        *it = 0;
      } else {
        // Marks further out must not pass one that did not join, or their order around the letter
        // would change.
        break;
      }
    }
    AppendUtf8(cp, &out);
    // The marks left over follow the letter, again the nearest first.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      if (*it != 0) AppendUtf8(*it, &out);
    }
    pending.clear();
  }
  // Marks at the end of the text have no letter either and are kept alone.
  for (char32_t m : pending) AppendUtf8(m, &out);
  return out;
}

namespace {

// DecodeGedcomBytes of `b`; when `owned` holds the bytes `b` ends them, and a text already in UTF-8 is
// taken over from it rather than copied.
DecodedText Decode(std::string_view b, std::string* owned, std::string_view* in_place = nullptr) {
  DecodedText d;
  auto take_utf8 = [&] {
    if (in_place) {
      *in_place = b;
    } else if (owned) {
      owned->erase(0, static_cast<size_t>(b.data() - owned->data()));  // the byte order mark, if any
      d.utf8 = std::move(*owned);
    } else {
      d.utf8 = std::string(b);
    }
  };
  auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
  bool bad = false;
  if (starts("\xEF\xBB\xBF")) {
    b.remove_prefix(3);
    bool multi = false;
    if (IsUtf8(b, &multi)) {
      take_utf8();
      d.encoding = "UTF-8";
    } else {
      d.utf8 = Cp1252ToUtf8(b);
      d.encoding = "CP1252";
      d.notes.push_back(
          "the file begins with a UTF-8 byte order mark but is not UTF-8; read as code page 1252");
    }
    return d;
  }
  if (starts("\xFF\xFE") || starts("\xFE\xFF") || (b.size() >= 2 && b[0] == 0 && b[1] != 0) ||
      (b.size() >= 2 && b[0] != 0 && b[1] == 0)) {
    const bool big = starts("\xFE\xFF") || b[0] == 0;
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) b.remove_prefix(2);
    d.utf8 = Utf16ToUtf8(b, big, &bad);
    d.encoding = big ? "UTF-16BE" : "UTF-16LE";
    if (bad) d.notes.push_back("the UTF-16 text holds broken characters (read as U+FFFD)");
    return d;
  }
  const std::string declared = DeclaredCharset(b);
  bool multi = false;
  const bool utf8 = IsUtf8(b, &multi);
  auto as_utf8 = [&](const std::string& why) {
    take_utf8();
    d.encoding = "UTF-8";
    if (!why.empty()) d.notes.push_back(why);
  };
  auto as_code_page = [&](int cp, const std::string& why) {
    d.utf8 = CodePageText(b, cp);
    d.encoding = "CP" + std::to_string(cp);
    if (!why.empty()) d.notes.push_back(why);
  };
  const std::string said = "the header says CHAR " + declared;
  if (declared.empty() || declared == "UTF-8" || declared == "UTF8" || declared == "UNICODE") {
    if (utf8) {
      as_utf8("");
    } else {
      as_code_page(1252, (declared.empty() ? std::string("the file has no CHAR line") : said) +
                             " but its bytes are not UTF-8; read as code page 1252");
    }
  } else if (declared == "ANSEL") {
    if (multi && utf8) {
      as_utf8(said + " but its bytes are UTF-8; read as UTF-8");
    } else {
      d.utf8 = AnselToUtf8(b);
      d.encoding = "ANSEL";
    }
  } else if (declared == "ASCII" || declared == "US-ASCII") {
    if (multi && utf8) {
      as_utf8(said + " but its bytes are UTF-8; read as UTF-8");
    } else if (!utf8) {
      as_code_page(1252, said + " but it holds bytes above 127; read as code page 1252");
    } else {
      as_utf8("");
      d.encoding = "ASCII";
    }
  } else if (int cp = CodePageOf(declared); cp != 0) {
    if (multi && utf8) {
      as_utf8(said + " but its bytes are UTF-8; read as UTF-8");
    } else {
      as_code_page(cp, "");
    }
  } else {
    if (utf8) {
      as_utf8("unknown character set CHAR " + declared + "; the bytes are UTF-8 and were read as such");
    } else {
      as_code_page(1252, "unknown character set CHAR " + declared + "; read as code page 1252");
    }
  }
  return d;
}

}  // namespace

// The caller keeps the bytes, so UTF-8 text is copied.
DecodedText DecodeGedcomBytes(std::string_view bytes) { return Decode(bytes, nullptr); }

// The view and the pointer refer to the same parameter, which lets Decode move a large UTF-8 text
// out instead of copying it.
DecodedText DecodeOwnedGedcomBytes(std::string bytes) { return Decode(bytes, &bytes); }

DecodedText DecodeGedcomBytesInPlace(std::string_view bytes, std::string_view* utf8) {
  *utf8 = {};
  return Decode(bytes, nullptr, utf8);
}

#if WRENLOW_HAVE_ICU
namespace {

// The 1252 bytes of `s` when every character of it is in code page 1252.
bool As1252(const icu::UnicodeString& s, std::string* out) {
  std::string bytes;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    const int b = Cp1252Byte(static_cast<char32_t>(c));
    if (b < 0) return false;
    bytes.push_back(static_cast<char>(b));
  }
  *out += bytes;
  return true;
}

// `c` decomposed by `n` without its marks, when that is other than `c` and all in code page 1252
// (Ǣ → Æ, ℌ → H, Ⅳ → IV).
bool Decomposed(const icu::Normalizer2* n, UChar32 c, std::string* out) {
  if (!n) return false;
  UErrorCode e = U_ZERO_ERROR;
  const icu::UnicodeString d = n->normalize(icu::UnicodeString(c), e);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < d.length();) {
    const UChar32 x = d.char32At(i);
    i += U16_LENGTH(x);
    if (u_charType(x) != U_NON_SPACING_MARK) kept.append(x);
  }
  return U_SUCCESS(e) && !kept.isEmpty() && kept != icu::UnicodeString(c) && As1252(kept, out);
}

// Where ICU's answer differs from the one Wrenlow has always given, the latter is kept.
struct Kept {
  char32_t cp;
  const char* text;
};
constexpr Kept kKept[] = {{0x0138, "k"}, {0x013F, "L"}, {0x0140, "l"}, {0x1E9E, "S"}};

// A run of characters code page 1252 cannot hold in their closest 1252 letters: in Latin letters (Any-Latin,
// the whole run at once), then each character still not in 1252 decomposed without its marks (canonically,
// then by compatibility), else in plain Latin letters (Latin-ASCII: Ł → L), else dropped when it is a mark,
// else "?".
void FoldRun(std::u32string_view run, std::string* out) {
  Icu& icu = TheIcu();
  icu::UnicodeString latin;
  for (char32_t c : run) latin.append(static_cast<UChar32>(c));
  std::lock_guard<std::mutex> lock(icu.mu);
  if (icu.to_latin) icu.to_latin->transliterate(latin);
  for (int32_t i = 0; i < latin.length();) {
    const UChar32 c = latin.char32At(i);
    i += U16_LENGTH(c);
    const int b = Cp1252Byte(static_cast<char32_t>(c));
    if (b >= 0) {
      out->push_back(static_cast<char>(b));
      continue;
    }
    const Kept* kept = std::find_if(std::begin(kKept), std::end(kKept),
                                    [c](const Kept& k) { return static_cast<UChar32>(k.cp) == c; });
    if (kept != std::end(kKept)) {
      *out += kept->text;
      continue;
    }
    if (Decomposed(icu.nfd, c, out) || Decomposed(icu.nfkd, c, out)) continue;
    if (icu.to_ascii) {
      icu::UnicodeString ascii(c);
      icu.to_ascii->transliterate(ascii);
      if (ascii != icu::UnicodeString(c) && !ascii.isEmpty() && As1252(ascii, out)) continue;
    }
    // A mark whose letter has no composed form: the letter alone is closest.
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    out->push_back('?');
  }
}

}  // namespace
#endif

std::string Utf8ToClosest1252(std::string_view s, std::vector<std::string>* replaced) {
  std::string out;
  out.reserve(s.size());
  auto note = [&](char32_t cp) {
    if (!replaced) return;
    std::string u;
    AppendUtf8(cp, &u);
    if (std::find(replaced->begin(), replaced->end(), u) == replaced->end()) replaced->push_back(u);
  };
  // Decode to code points first so that a combining mark can join the letter before it.
  std::vector<char32_t> cps;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      cps.push_back(c);
      ++i;
      continue;
    }
    int32_t cp = NextUtf8(s, &i);
    if (cp < 0) {
      cps.push_back(0xFFFD);
      continue;
    }
    if (IsCombining(static_cast<char32_t>(cp)) && !cps.empty()) {
      char32_t composed = Compose(cps.back(), static_cast<char32_t>(cp));
      if (composed != 0) {
        cps.back() = composed;
        continue;
      }
    }
    cps.push_back(static_cast<char32_t>(cp));
  }
#if WRENLOW_HAVE_ICU
  // Each run of characters code page 1252 cannot hold is written in Latin letters as a whole (a script's
  // letters are transliterated in their context), and each character of that still not in 1252 becomes
  // its closest 1252 letters.
  for (size_t k = 0; k < cps.size();) {
    const int byte = Cp1252Byte(cps[k]);
    if (byte >= 0) {
      out.push_back(static_cast<char>(byte));
      ++k;
      continue;
    }
    size_t end = k;
    while (end < cps.size() && Cp1252Byte(cps[end]) < 0) note(cps[end++]);
    FoldRun(std::u32string_view(cps.data() + k, end - k), &out);
    k = end;
  }
#else
  for (size_t k = 0; k < cps.size(); ++k) {
    const char32_t cp = cps[k];
    int byte = Cp1252Byte(cp);
    if (byte >= 0) {
      out.push_back(static_cast<char>(byte));
      continue;
    }
    if (IsCombining(cp)) {  // a mark whose letter has no composed form: the letter alone is closest
      note(cp);
      continue;
    }
    const Fold* it = std::lower_bound(std::begin(kFolds), std::end(kFolds), cp,
                                      [](const Fold& f, char32_t v) { return f.cp < v; });
    note(cp);
    if (it != std::end(kFolds) && it->cp == cp) {
      out += it->text;
    } else {
      out.push_back('?');
    }
  }
#endif
  return out;
}

}  // namespace wrenlow::gedcom
