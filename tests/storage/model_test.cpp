// The key index against std::map: long random sequences of inserts,
// removes, finds and steps with several seeds and both page layouts; the
// B-tree invariants are checked on the file and the index is reopened in
// between.
#include <map>
#include <optional>
#include <random>

#include "storage_fixture.h"

namespace plattero::storage {
namespace {

// The cursor rules of the index, on a sorted map.
class Model {
 public:
  using Map = std::map<std::string, RecordNumber>;
  using Entry = std::pair<std::string, RecordNumber>;

  // Keys are stored already cut to the index's key length: the test passes them through cut()
  // first, so the model has no length limit of its own.
  Map keys;
  std::optional<std::string> cursor;  // the key the cursor stands on; none = reset

  // A duplicate also resets the cursor; emplace then keeps the number already stored and returns
  // false.
  bool insert(const std::string& key, RecordNumber n) {
    cursor.reset();
    return keys.emplace(key, n).second;
  }
  // The cursor is reset even when the key is missing, so after any removal next() starts at the
  // first key and prev() at the last.
  std::optional<RecordNumber> remove(const std::string& key) {
    cursor.reset();
    auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    const RecordNumber n = it->second;
    keys.erase(it);
    return n;
  }
  // A miss leaves the cursor on the greatest smaller key. With keys A and C, finding B puts it on
  // A: next() then yields C, while prev() finds nothing before A.
  std::optional<RecordNumber> findExact(const std::string& key) {
    auto it = keys.lower_bound(key);
    if (it != keys.end() && it->first == key) {
      cursor = key;
      return it->second;
    }
    // With no smaller key to stand on the cursor is reset, so next() yields the first key, but
    // prev() yields the last one.
    if (it == keys.begin()) {
      cursor.reset();
    } else {
      cursor = std::prev(it)->first;
    }
    return std::nullopt;
  }
  // Stepping past the last key resets the cursor, so the call after that starts over at the first
  // key.
  std::optional<Entry> next() {
    auto it = cursor ? keys.upper_bound(*cursor) : keys.begin();
    if (it == keys.end()) {
      cursor.reset();
      return std::nullopt;
    }
    cursor = it->first;
    return *it;
  }
  // A reset cursor counts as standing behind the last key. On an empty map end() equals begin(),
  // so the step fails before the iterator is moved.
  std::optional<Entry> prev() {
    auto it = cursor ? keys.lower_bound(*cursor) : keys.end();
    if (it == keys.begin()) {
      cursor.reset();
      return std::nullopt;
    }
    --it;
    cursor = it->first;
    return *it;
  }
};

struct ModelCase {
  unsigned seed;
  int keyLength;
};

class KeyIndexModelTest : public testing::EngineTest,
                          public ::testing::WithParamInterface<ModelCase> {};

TEST_P(KeyIndexModelTest, MatchesSortedMap) {
  const ModelCase param = GetParam();
  const int k = param.keyLength;
  std::mt19937 rng(param.seed);
  // Gives 0 to n - 1. n must be above zero, which is why known is tested for being empty before it
  // is used here.
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Few characters make duplicates and shared prefixes frequent. The bytes above 0x7F check the
  // sort order: std::string compares them as unsigned, so the index has to place them after the
  // letters.
  const std::string alphabet = std::string("ABCD a") + "\x81\xE1\xFF";
  auto randomKey = [&]() {
    std::string key;
    // One key in twenty is k to k + 3 long, to reach the cut at the key length; the rest have 1 to
    // 6 characters, which already exceeds the limit when k is 3.
    const int length = pick(20) == 0 ? k + pick(4) : 1 + pick(6);
    for (int i = 0; i < length; ++i) key += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
    return key;
  };
  auto cut = [k](std::string key) {
    if (key.size() > static_cast<std::size_t>(k)) key.resize(static_cast<std::size_t>(k));
    return key;
  };

  const std::string path = dir.file("M.MUS");
  KeyIndex index;
  engine.CreateKeyIndex(index, path, k);
  Model model;
  // Removed keys stay in this list, and a key inserted again is listed twice. Picking from it
  // therefore gives both hits and misses.
  std::vector<std::string> known;
  int deepest = 0;          // levels the tree reached
  std::size_t largest = 0;  // keys it held

  // A failed step must leave the key untouched, hence the "?" put in beforehand. An ASSERT leaves
  // only this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end the test as well.
  auto checkStep = [&](bool forward) {
    RecordNumber n = 0;
    std::string key = "?";
    const bool ok = forward ? engine.StepNext(index, n, key) : engine.StepPrev(index, n, key);
    const auto expected = forward ? model.next() : model.prev();
    ASSERT_EQ(ok, expected.has_value());
    ASSERT_EQ(engine.IoOk(), ok);
    if (ok) {
      ASSERT_EQ(key, expected->first);
      ASSERT_EQ(n, expected->second);
    } else {
      ASSERT_EQ(key, "?");
      ASSERT_EQ(index.pathDepth(), 0);
    }
  };

  constexpr int kOperations = 6000;
  for (int op = 1; op <= kOperations; ++op) {
    SCOPED_TRACE("operation " + std::to_string(op));
    // The first half grows the tree, the second half mostly shrinks it.
    const bool growing = op <= kOperations / 2;
    const int insertShare = growing ? 60 : 15;
    const int removeShare = growing ? 15 : 60;
    // The first draw chooses the kind of operation by the current shares, the second a value in
    // that kind's fixed band. A 72 means a remove in both halves, a 20 an insert in the first and
    // a remove in the second. Both pairs of shares add up to 75, so finds and steps keep a
    // quarter.
    int what = pick(100);
    if (what >= insertShare + removeShare) what = 70 + pick(30);  // finds and steps
    else if (what >= insertShare) what = 45 + pick(25);             // removes
    else what = pick(45);                                           // inserts
    // Inserts mostly bring new keys; the other operations mostly name known ones.
    const bool knownKey = !known.empty() && (what < 45 ? pick(5) == 0 : pick(3) != 0);
    std::string key =
        knownKey ? known[static_cast<std::size_t>(pick(static_cast<int>(known.size())))] : randomKey();
    if (what < 45) {
      const RecordNumber n = static_cast<RecordNumber>(rng());
      std::string var = key;
      const bool ok = engine.InsertKey(index, n, var);
      // InsertKey shortens the caller's key in place, also when it then refuses it as a duplicate.
      ASSERT_EQ(var, cut(key));
      ASSERT_EQ(ok, model.insert(cut(key), n));
      if (ok) known.push_back(cut(key));
    } else if (what < 70) {
      RecordNumber n = -12345;
      std::string var = key;
      const bool ok = engine.RemoveKey(index, n, var);
      const auto expected = model.remove(cut(key));
      ASSERT_EQ(ok, expected.has_value());
      if (ok) {
        ASSERT_EQ(n, *expected);
      }
    } else if (what < 85) {
      RecordNumber n = -12345;
      std::string var = key;
      const bool ok = engine.FindExactKey(index, n, var);
      const auto expected = model.findExact(cut(key));
      ASSERT_EQ(ok, expected.has_value());
      // A miss must leave the caller's number as it was; the key, by contrast, is shortened either
      // way.
      ASSERT_EQ(n, ok ? *expected : -12345);
      ASSERT_EQ(var, cut(key));
      for (int s = pick(4); s > 0; --s) ASSERT_NO_FATAL_FAILURE(checkStep(pick(2) == 0));
    } else if (what < 93) {
      RecordNumber n = -12345;
      std::string var = key;
      const bool ok = engine.FindKeyAtLeast(index, n, var);
      std::optional<Model::Entry> expected;
      // At-least is an exact find and, on a miss, one step forward from the smaller key the cursor
      // was left on. If nothing larger exists, that step resets the cursor.
      if (auto exact = model.findExact(cut(key))) {
        expected = Model::Entry(cut(key), *exact);
      } else {
        expected = model.next();
      }
      ASSERT_EQ(ok, expected.has_value());
      if (ok) {
        ASSERT_EQ(var, expected->first);
        ASSERT_EQ(n, expected->second);
      }
      for (int s = pick(4); s > 0; --s) ASSERT_NO_FATAL_FAILURE(checkStep(pick(2) == 0));
    } else if (what < 98) {
      for (int s = pick(30); s > 0; --s) ASSERT_NO_FATAL_FAILURE(checkStep(pick(3) != 0));
    } else {
      engine.RewindCursor(index);
      model.cursor.reset();
    }

    if (op % 500 == 0) {
      // readIndex looks at the file, so changed pages must be written first. The model's cursor is
      // kept, which means a flush must not move the index's cursor either.
      engine.FlushKeyIndex(index);
      const testing::IndexImage img = testing::readIndex(path, k);
      ASSERT_EQ(img.error, "");
      ASSERT_EQ(img.keys, model.keys);
      ASSERT_LE(img.depth, 6);
      deepest = std::max(deepest, img.depth);
      largest = std::max(largest, img.keys.size());
    }
    // Every reopening falls on a multiple of 500, so the file has just been checked. Opening
    // starts with a reset cursor.
    if (op % 1500 == 0) {
      engine.CloseKeyIndex(index);
      engine.OpenKeyIndex(index, path, k);
      ASSERT_TRUE(engine.IoOk());
      model.cursor.reset();
    }
  }
  // A full pass in both directions.
  engine.RewindCursor(index);
  model.cursor.reset();
  // One step more than there are keys: the last one must fail and reset the cursor, which lets the
  // backward pass start at the last key.
  for (std::size_t i = 0; i <= model.keys.size(); ++i) ASSERT_NO_FATAL_FAILURE(checkStep(true));
  for (std::size_t i = 0; i <= model.keys.size(); ++i) ASSERT_NO_FATAL_FAILURE(checkStep(false));
  EXPECT_TRUE(presenter.shown.empty());
  // The sequence must have grown a tree of several levels to mean anything.
  EXPECT_GE(deepest, 3) << largest << " keys at most";
}

// With length 3 and nine characters there are at most 9 + 81 + 729 = 819 different keys, so many
// inserts meet duplicates after the cut.
INSTANTIATE_TEST_SUITE_P(Seeds, KeyIndexModelTest,
                         ::testing::Values(ModelCase{1, 58}, ModelCase{2, 58}, ModelCase{3, 58},
                                           ModelCase{4, 10}, ModelCase{5, 10}, ModelCase{6, 3}),
                         [](const ::testing::TestParamInfo<ModelCase>& p) {
                           return "seed" + std::to_string(p.param.seed) + "_k" +
                                  std::to_string(p.param.keyLength);
                         });

}  // namespace
}  // namespace plattero::storage
