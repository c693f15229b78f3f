#include "exchange/card_format.h"

#include <string_view>

#include "exchange/card_columns.h"
#include "exchange/csv.h"

namespace plattero::exchange {
namespace {

using storage::CardRecord;

// The title-directory column as text: lines joined by LF, empty lines at
// the end dropped.
void appendTitleList(std::string& out, const CardRecord& card, const Column& c) {
  int last = storage::kTitleLines;
  while (last > 0 && trimTrailingBlanks(storedText(card, c, last - 1)).empty()) --last;
  for (int l = 0; l < last; ++l) {
    if (l > 0) out.push_back('\n');
    appendUtf8(out, trimTrailingBlanks(storedText(card, c, l)));
  }
}

void appendCsvCard(std::string& out, const CardRecord& card) {
  std::string value;
  bool firstColumn = true;
  for (const Column& c : columns()) {
    if (!firstColumn) out.push_back(',');
    firstColumn = false;
    value.clear();
    if (c.kind == ColumnKind::TitleList) {
      appendTitleList(value, card, c);
    } else {
      appendUtf8(value, trimTrailingBlanks(storedText(card, c)));
    }
    appendCsvField(out, value);
  }
  out += "\r\n";
}

void appendJsonString(std::string& out, std::string_view cp437Text) {
  // Only quotation mark, backslash and byte 0 need escapes: every other
  // byte below 0x20 is written as its glyph, never as a control character.
  out.push_back('"');
  for (unsigned char c : cp437Text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == 0) {
      out += "\\u0000";
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      appendUtf8(out, std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }
  out.push_back('"');
}

void appendJsonCard(std::string& out, const CardRecord& card, bool first) {
  out += first ? "\n{" : ",\n{";
  bool firstColumn = true;
  for (const Column& c : columns()) {
    if (!firstColumn) out += ", ";
    firstColumn = false;
    out.push_back('"');
    out += c.name;
    out += "\": ";
    if (c.kind != ColumnKind::TitleList) {
      appendJsonString(out, trimTrailingBlanks(storedText(card, c)));
      continue;
    }
    out.push_back('[');
    for (int l = 0; l < storage::kTitleLines; ++l) {
      if (l > 0) out += ", ";
      appendJsonString(out, trimTrailingBlanks(storedText(card, c, l)));
    }
    out.push_back(']');
  }
  out.push_back('}');
}

}  // namespace

void appendExportStart(std::string& out, ExportFormat format) {
  if (format == ExportFormat::Json) {
    out.push_back('[');
    return;
  }
  bool first = true;
  for (const Column& c : columns()) {
    if (!first) out.push_back(',');
    first = false;
    out += c.name;
  }
  out += "\r\n";
}

void appendExportCard(std::string& out, ExportFormat format, const CardRecord& card, bool first) {
  if (format == ExportFormat::Json) {
    appendJsonCard(out, card, first);
  } else {
    appendCsvCard(out, card);
  }
}

void appendExportEnd(std::string& out, ExportFormat format, bool empty) {
  if (format == ExportFormat::Json) out += empty ? "]\n" : "\n]\n";
}

}  // namespace plattero::exchange
