// Fuzz target: arbitrary bytes as a GEDCOM file. Decoded (every character set), read into lines, mapped
// to the tables' rows as an import maps them (nothing is written), and every line's text and every DATE
// read back through the date mapping both ways.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gedcom/charset.h"
#include "gedcom/gedcom_date.h"
#include "gedcom/gedcom_import.h"
#include "gedcom/gedcom_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wrenlow::gedcom::DecodedText d = wrenlow::gedcom::DecodeGedcomBytes(bytes);
  (void)wrenlow::gedcom::Utf8ToClosest1252(d.utf8);
  wrenlow::gedcom::GedcomDocument doc;
  if (!wrenlow::gedcom::ReadGedcom(d.utf8, &doc).ok()) return 0;
  for (uint32_t i = 0; i < doc.size(); ++i) {
    const std::string text = doc.Text(i);
    if (doc.line(i).tag == "DATE") {
      const std::string free = wrenlow::gedcom::FromGedcomDate(text, "");
      // Whatever a date reads as is written so that it reads back the same.
      for (int version : {5, 7}) {
        const wrenlow::gedcom::GedcomDate g = wrenlow::gedcom::ToGedcomDate(free, version);
        if (!free.empty() && wrenlow::gedcom::FromGedcomDate(g.value, g.phrase) != free) __builtin_trap();
      }
    }
  }
  wrenlow::gedcom::ImportedTree tree;
  wrenlow::gedcom::ImportReport report;
  (void)wrenlow::gedcom::MapGedcom(doc, wrenlow::gedcom::ImportOptions(), &tree, &report);
  return 0;
}
