/*
 * Empties a card in place, field by field and then both title columns line by line. A field added
 * to CardRecord needs its own line here, or it keeps its old text when the card is cleared.
 */
#include "storage/card_record.h"

namespace plattero::storage {

void clearCard(CardRecord& card) {
  card.mark.clear();
  card.matchCode.clear();
  card.artist.clear();
  card.title.clear();
  card.labelSource.clear();
  card.carrier.clear();
  card.playingTime.clear();
  card.year.clear();
  card.purchaseDate.clear();
  card.purchasePrice.clear();
  card.noiseReduction.clear();
  card.digitalRecording.clear();
  card.hifiStereo.clear();
  card.dolbySurround.clear();
  card.mono.clear();
  card.master.clear();
  card.noiseReductionKind.clear();
  card.samplingRate.clear();
  for (auto& line : card.titleListLeft) line.clear();
  for (auto& line : card.titleListRight) line.clear();
}

}  // namespace plattero::storage
