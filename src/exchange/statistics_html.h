// The statistics as a picture: a section of an HTML page with the numbers
// of the collection and bars for the cards per decade, per carrier and per
// quality flag, each bar as long as its share of the longest one.
#pragma once

#include <string>

#include "exchange/statistics.h"

namespace plattero::exchange {

// Appends the section (class "s" of the page's style sheet).
void appendStatisticsHtml(std::string& out, const Statistics& stats);

}  // namespace plattero::exchange
