#include "exchange/html_page.h"

#include <cstdio>

#include "exchange/card_columns.h"
#include "platform/platform.h"

namespace plattero::exchange {
namespace {

// The style sheet of every page: the header, the statistics' bars, the
// catalogue's table with its cards opened in place (by the script, or
// without it as the target of the MatchCode's link), the table on a phone's
// narrow screen, and the print form (no search field, one card per block
// with everything it holds).
constexpr std::string_view kStyle =
    ":root{color-scheme:light}"
    "body{font:14px/1.4 system-ui,sans-serif;margin:1em;color:#111;background:#fff}"
    "h1{font-size:1.4em;margin:0}h2{font-size:1.1em;margin:.8em 0 .3em}"
    "header p{margin:.2em 0 .8em;color:#555}"
    ".s{display:flex;flex-wrap:wrap;gap:0 2.5em;margin-bottom:1em}"
    ".s>p{width:100%;margin:.2em 0}"
    ".s table{border-collapse:collapse}"
    ".s th{font-weight:normal;text-align:left;padding:0 .6em 0 0;white-space:nowrap}"
    ".s td{padding:0 .3em;text-align:right}.s td.b{width:14em;text-align:left}"
    ".s i{display:inline-block;height:.8em;background:#3a6ea5;"
    "-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "#f{margin:.6em 0}#q{font:inherit;padding:.2em .4em;width:20em;max-width:60%}"
    // The table is laid out as blocks of rows, so that the browser lays out
    // only the blocks in view (content-visibility) and a catalogue of
    // 100,000 cards opens at once.
    "#k,#k thead,#k tbody{display:block;width:100%}"
    "#k thead{position:sticky;top:0;z-index:2;background:#fff;border-bottom:2px solid #888}"
    "#k tbody{content-visibility:auto;contain-intrinsic-size:auto 12500px}"
    "#k tr{display:flex;border-bottom:1px solid #ddd}"
    "#k th,#k td{display:block;flex:none;box-sizing:border-box;padding:.15em .4em;"
    "text-align:left;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    "#k :is(th,td):nth-child(1){width:22%;overflow:visible}#k :is(th,td):nth-child(2){width:15%}"
    "#k :is(th,td):nth-child(3){width:21%}#k :is(th,td):nth-child(4){width:8%}"
    "#k :is(th,td):nth-child(5){width:6%}#k :is(th,td):nth-child(6){width:8%}"
    "#k :is(th,td):nth-child(7){width:7%}#k :is(th,td):nth-child(8){width:13%}"
    "#k.j th{cursor:pointer;user-select:none}"
    "#k th[aria-sort=ascending]::after{content:\" \\25B2\"}"
    "#k th[aria-sort=descending]::after{content:\" \\25BC\"}"
    "#k td>a{display:block;overflow:hidden;text-overflow:ellipsis;color:inherit;"
    "text-decoration:none}"
    "#k td>a::before{content:\"\\25B8  \"}"
    "#k tr:is(.o,:target) td>a::before{content:\"\\25BE  \"}"
    ".c{display:none}#k tr:is(.o,:target) .c{display:block}"
    ".c{position:relative;z-index:1;width:calc(100vw - 5em);max-width:62em;white-space:normal;"
    "background:#f6f5ef;border:1px solid #ccc;padding:.4em .7em;margin:.3em 0}"
    ".c p{margin:0 0 .3em}"
    ".t{display:flex;flex-wrap:wrap;gap:0 2em}"
    ".t pre{margin:0;font:13px/1.35 ui-monospace,monospace;white-space:pre-wrap;min-width:24em}"
    // A card opened as the link's target shows below the heading that stays
    // at the top.
    "#k tr{scroll-margin-top:2.5em}"
    // A phone's narrow screen: the MatchCode (which holds artist and title),
    // carrier, year and price, each whole; the opened card shows the rest.
    "@media screen and (max-width:40em){"
    "#k :is(th,td):is(:nth-child(2),:nth-child(3),:nth-child(6),:nth-child(8)){display:none}"
    "#k :is(th,td):nth-child(1){width:42%}#k :is(th,td):nth-child(4){width:24%}"
    "#k :is(th,td):nth-child(5){width:15%}#k :is(th,td):nth-child(7){width:19%}"
    "#k th,#k td>a{white-space:normal}}"
    "@media print{"
    "body{margin:0;font-size:10pt}#f,#k thead{display:none}"
    "#k tbody{content-visibility:visible}"
    "#k tr{display:block;break-inside:avoid;border:0;border-top:1px solid #999;padding:.4em 0}"
    "#k tr td:nth-child(n){width:auto;padding:0;overflow:visible;white-space:normal}"
    "#k td+td{display:none}"
    "#k td>a{font-weight:bold}#k td>a::before{content:none!important}"
    "#k .c{display:block;width:auto;max-width:none;background:none;border:0;padding:0;"
    "margin:.2em 0 0}"
    ".t pre{font-size:9pt}"
    ".s{break-after:page}}";

}  // namespace

void appendHtmlText(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* entity = c == '&'    ? "&amp;"
                         : c == '<'  ? "&lt;"
                         : c == '>'  ? "&gt;"
                         : c == '"'  ? "&quot;"
                         : c == '\0' ? " "
                                     : nullptr;
    if (entity == nullptr) continue;
    appendUtf8(out, text.substr(from, i - from));
    out += entity;
    from = i + 1;
  }
  appendUtf8(out, text.substr(from));
}

void appendHtmlPageStart(std::string& out, std::string_view title, std::string_view subtitle) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendHtmlText(out, title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>";
  appendHtmlText(out, title);
  out += "</h1>\n<p>";
  appendHtmlText(out, subtitle);
  out += "</p>\n</header>\n";
}

void appendHtmlPageEnd(std::string& out, std::string_view script) {
  if (!script.empty()) {
    out += "<script>\n";
    out += script;
    out += "</script>\n";
  }
  out += "</body>\n</html>\n";
}

std::string germanDate(const platform::LocalTime& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", date.day % 100, date.month % 100,
                date.year % 10000);
  return buf;
}

std::string groupedNumber(long long n) {
  const bool negative = n < 0;
  std::string digits = std::to_string(negative ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

std::string moneyText(long long cents) {
  char part[8];
  std::snprintf(part, sizeof part, ",%02lld", (cents < 0 ? -cents : cents) % 100);
  return groupedNumber(cents / 100) + part;
}

}  // namespace plattero::exchange
