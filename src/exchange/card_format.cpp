#include "exchange/card_format.h"

#include <string>
#include <string_view>

#include "exchange/card_columns.h"

namespace plattero::exchange {
namespace {

using storage::CardRecord;

// Lines of a title-directory column up to its last one that is not empty.
int usedLines(const CardRecord& card, const Column& c) {
  int last = storage::kTitleLines;
  while (last > 0 && trimTrailingBlanks(storedText(card, c, last - 1)).empty()) --last;
  return last;
}

// A CSV field must be quoted when it holds a comma, a quotation mark or a
// line break, or begins with a blank. Code page 437 texts become line
// breaks only where title lines are joined: their own bytes 10 and 13 are
// written as glyphs.
bool needsQuotes(std::string_view text) {
  if (!text.empty() && text.front() == ' ') return true;
  for (char c : text)
    if (c == ',' || c == '"') return true;
  return false;
}

// The text as UTF-8 with every quotation mark doubled.
void appendQuotedText(std::string& out, std::string_view text) {
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    appendUtf8(out, text.substr(0, quote + 1));
    out.push_back('"');
    text.remove_prefix(quote + 1);
  }
  appendUtf8(out, text);
}

void appendCsvCard(std::string& out, const CardRecord& card) {
  bool firstColumn = true;
  for (const Column& c : columns()) {
    if (!firstColumn) out.push_back(',');
    firstColumn = false;
    if (c.kind != ColumnKind::TitleList) {
      const std::string_view text = trimTrailingBlanks(storedText(card, c));
      if (!needsQuotes(text)) {
        appendUtf8(out, text);
        continue;
      }
      out.push_back('"');
      appendQuotedText(out, text);
      out.push_back('"');
      continue;
    }
    // The title-directory column: its lines joined by LF.
    const int lines = usedLines(card, c);
    bool quote = lines > 1;
    for (int l = 0; l < lines && !quote; ++l)
      quote = needsQuotes(trimTrailingBlanks(storedText(card, c, l)));
    if (quote) out.push_back('"');
    for (int l = 0; l < lines; ++l) {
      if (l > 0) out.push_back('\n');
      appendQuotedText(out, trimTrailingBlanks(storedText(card, c, l)));
    }
    if (quote) out.push_back('"');
  }
  out += "\r\n";
}

void appendJsonString(std::string& out, std::string_view cp437Text) {
  // Only quotation mark, backslash and byte 0 need escapes: every other
  // byte below 0x20 is written as its glyph, never as a control character.
  out.push_back('"');
  std::size_t from = 0;
  for (std::size_t i = 0; i < cp437Text.size(); ++i) {
    const char c = cp437Text[i];
    if (c != '"' && c != '\\' && c != '\0') continue;
    appendUtf8(out, cp437Text.substr(from, i - from));
    out += c == '\0'  ? std::string_view("\\u0000")
           : c == '"' ? std::string_view("\\\"")
                      : std::string_view("\\\\");
    from = i + 1;
  }
  appendUtf8(out, cp437Text.substr(from));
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

// The card form's label of every column (code page 437), in column order.
constexpr const char* kLabels[kColumnCount] = {
    "Markierung",
    "MatchCode",
    "Interpret",
    "Titel",
    "Firma/Quelle",
    "Tontr\x84ger",
    "Spielzeit",
    "Jahr",
    "Kaufdatum",
    "Kaufpreis",
    "Rauschunterdr\x81" "ckung",
    "Digitale Aufzeichnung",
    "HiFi Stereo",
    "Dolby Surround",
    "Mono",
    "Master",
    "Art der Rauschunterdr\x81" "ckung",
    "kHz",
    "Titelverzeichnis links",
    "Titelverzeichnis rechts",
};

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

void appendCardListing(std::string& out, const CardRecord& card, int line) {
  out += "Zeile " + std::to_string(line) + ": MatchCode \"";
  appendUtf8(out, card.matchCode.view());
  out += "\"\n";
  bool directory = false;
  for (int i = kMatchCodeColumn + 1; i < kColumnCount; ++i) {
    const Column& c = columns()[static_cast<std::size_t>(i)];
    const int lines = c.kind == ColumnKind::TitleList ? storage::kTitleLines : 1;
    for (int l = 0; l < lines; ++l) {
      const std::string_view text = trimTrailingBlanks(storedText(card, c, l));
      if (text.empty()) continue;
      if (c.kind == ColumnKind::TitleList) {
        if (!directory) out += "  Titelverzeichnis:\n";
        directory = true;
        out += "    ";
      } else {
        out += "  ";
        appendUtf8(out, kLabels[i]);
        out += ": ";
      }
      appendUtf8(out, text);
      out += '\n';
    }
  }
}

}  // namespace plattero::exchange
