// CardRecord: one card exactly as it is stored in the data file <base>.DAT.
//
// 967 bytes, no header, no padding: every field is a ShortString of fixed
// capacity at a fixed offset (checked below). The record is trivially
// copyable and is read and written as a block by the record file. The shell
// owns the cards it works on (CurrentCard, SpareCard); the storage engine
// only copies them.
#pragma once

#include <cstddef>
#include <type_traits>

#include "storage/short_string.h"

namespace plattero::storage {

// Lines of each title-directory column.
inline constexpr int kTitleLines = 9;

struct CardRecord {
  ShortString<1> mark;                 // "*" marked, " " unmarked again, empty never marked
  ShortString<58> matchCode;           // the unique key of the card
  ShortString<59> artist;              // "Interpret"
  ShortString<59> title;               // "Titel"
  ShortString<59> labelSource;         // "Firma/Quelle"
  ShortString<9> carrier;              // "Tonträger"
  ShortString<3> playingTime;          // minutes, as text
  ShortString<9> year;                 // as text
  ShortString<8> purchaseDate;         // as text
  ShortString<8> purchasePrice;        // as text
  ShortString<1> noiseReduction;       // flag: set when it holds a character
  ShortString<1> digitalRecording;     // flag
  ShortString<1> hifiStereo;           // flag
  ShortString<1> dolbySurround;        // flag
  ShortString<1> mono;                 // flag
  ShortString<1> master;               // flag
  ShortString<27> noiseReductionKind;  // kind of noise reduction
  ShortString<4> samplingRate;         // kHz, as text
  ShortString<35> titleListLeft[kTitleLines];   // title directory, left column
  ShortString<34> titleListRight[kTitleLines];  // title directory, right column
};

// Size of a card record on disk.
inline constexpr std::size_t kCardRecordSize = 967;

static_assert(sizeof(CardRecord) == kCardRecordSize);
static_assert(std::is_standard_layout_v<CardRecord>);
static_assert(std::is_trivially_copyable_v<CardRecord>);
static_assert(offsetof(CardRecord, mark) == 0);
static_assert(offsetof(CardRecord, matchCode) == 2);
static_assert(offsetof(CardRecord, artist) == 61);
static_assert(offsetof(CardRecord, title) == 121);
static_assert(offsetof(CardRecord, labelSource) == 181);
static_assert(offsetof(CardRecord, carrier) == 241);
static_assert(offsetof(CardRecord, playingTime) == 251);
static_assert(offsetof(CardRecord, year) == 255);
static_assert(offsetof(CardRecord, purchaseDate) == 265);
static_assert(offsetof(CardRecord, purchasePrice) == 274);
static_assert(offsetof(CardRecord, noiseReduction) == 283);
static_assert(offsetof(CardRecord, digitalRecording) == 285);
static_assert(offsetof(CardRecord, hifiStereo) == 287);
static_assert(offsetof(CardRecord, dolbySurround) == 289);
static_assert(offsetof(CardRecord, mono) == 291);
static_assert(offsetof(CardRecord, master) == 293);
static_assert(offsetof(CardRecord, noiseReductionKind) == 295);
static_assert(offsetof(CardRecord, samplingRate) == 323);
static_assert(offsetof(CardRecord, titleListLeft) == 328);
static_assert(offsetof(CardRecord, titleListRight) == 652);

// Empties every field of the card: only the length bytes become 0; the
// bytes behind them keep their leftovers, as in the files of the old program.
void clearCard(CardRecord& card);

}  // namespace plattero::storage
