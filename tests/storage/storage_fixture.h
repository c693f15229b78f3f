// Helpers for the storage tests: a temporary folder per case, a fresh
// engine with a presenter that records fatal errors, file byte access, and
// a reader of index files straight from their bytes (independent of the
// engine) that checks the B-tree invariants.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "storage/engine.h"
#include "storage/fatal_presenter.h"

namespace plattero::storage::testing {

using Bytes = std::vector<unsigned char>;

// Records the status of every fatal window instead of drawing it.
class RecordingPresenter : public FatalPresenter {
 public:
  void showFatalError(std::uint16_t status) override { shown.push_back(status); }
  std::vector<std::uint16_t> shown;
};

// A folder that exists for one test case.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "plattero-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::int32_t int32At(const Bytes& b, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[offset]) |
                                   static_cast<std::uint32_t>(b[offset + 1]) << 8 |
                                   static_cast<std::uint32_t>(b[offset + 2]) << 16 |
                                   static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

inline void putInt32At(Bytes& b, std::size_t offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// An engine test: fresh engine, presenter and folder per case.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { engine.SetFatalPresenter(&presenter); }

  // Runs the action, which must end in the fatal path with the status.
  void expectFatal(std::uint16_t status, const std::function<void()>& action) {
    const std::size_t before = presenter.shown.size();
    try {
      action();
      ADD_FAILURE() << "expected the fatal path with status " << status;
    } catch (const platform::ProgramExit& exit) {
      EXPECT_EQ(exit.status, platform::kExitDataError);  // a failure, for scripts and the shell
      ASSERT_EQ(presenter.shown.size(), before + 1);
      EXPECT_EQ(presenter.shown.back(), status);
      EXPECT_EQ(engine.IoStatus(), status);
    }
  }

  TempDir dir;
  RecordingPresenter presenter;
  Engine engine;  // after the presenter: handles of a case die before it
};

// One page of an index file as read from disk.
struct DiskPage {
  int count = 0;
  std::int32_t leftChild = 0;
  struct Item {
    std::int32_t recordNumber;
    std::int32_t child;
    std::string key;
  };
  std::vector<Item> items;  // all 20 slots
};

inline DiskPage pageAt(const Bytes& file, int keyLength, std::int32_t page) {
  const std::size_t p = static_cast<std::size_t>(keyLength) * 20 + 185;
  const std::size_t base = p * static_cast<std::size_t>(page);
  DiskPage d;
  d.count = file[base];
  d.leftChild = int32At(file, base + 1);
  for (int i = 0; i < 20; ++i) {
    const std::size_t it = base + 5 + static_cast<std::size_t>(i) * (static_cast<std::size_t>(keyLength) + 9);
    const std::size_t len = std::min<std::size_t>(file[it + 8], static_cast<std::size_t>(keyLength));
    d.items.push_back({int32At(file, it), int32At(file, it + 4),
                       std::string(reinterpret_cast<const char*>(&file[it + 9]), len)});
  }
  return d;
}

// The content of an index file and the result of its invariant check.
struct IndexImage {
  std::map<std::string, std::int32_t> keys;  // key -> record number
  std::vector<std::string> order;            // keys in tree order
  int depth = 0;                             // levels
  std::string error;                         // empty when every invariant holds
};

// Reads an index file (flushed or closed) and checks: keys ascending, 10 to
// 20 keys in every page but the root, all leaves at one depth, every page
// either in the tree or in the free list, and the header consistent.
inline IndexImage readIndex(const std::string& path, int keyLength) {
  IndexImage img;
  const Bytes file = readBytes(path);
  const std::size_t p = static_cast<std::size_t>(keyLength) * 20 + 185;
  if (file.size() < p || file.size() % p != 0) {
    img.error = "file size " + std::to_string(file.size());
    return img;
  }
  const std::int32_t slots = static_cast<std::int32_t>(file.size() / p);
  if (static_cast<std::size_t>(file[12] | file[13] << 8) != p) img.error = "page length";
  std::vector<int> use(static_cast<std::size_t>(slots), 0);
  int leafDepth = -1;
  std::function<void(std::int32_t, int, const std::string*, const std::string*)> walk =
      [&](std::int32_t page, int level, const std::string* low, const std::string* high) {
        if (!img.error.empty()) return;
        if (page < 1 || page >= slots) {
          img.error = "page number " + std::to_string(page);
          return;
        }
        if (use[static_cast<std::size_t>(page)]++ != 0) {
          img.error = "page " + std::to_string(page) + " reached twice";
          return;
        }
        const DiskPage d = pageAt(file, keyLength, page);
        const bool isRoot = level == 1;
        if (d.count > 20 || d.count < (isRoot ? 1 : 10)) {
          img.error = "page " + std::to_string(page) + " holds " + std::to_string(d.count);
          return;
        }
        const bool leaf = d.leftChild == 0;
        if (leaf) {
          if (leafDepth < 0) leafDepth = level;
          if (leafDepth != level) img.error = "leaves at different depths";
        }
        const std::string* prev = low;
        for (int i = 0; i <= d.count; ++i) {
          const std::int32_t child = i == 0 ? d.leftChild : d.items[static_cast<std::size_t>(i - 1)].child;
          const std::string* next = i < d.count ? &d.items[static_cast<std::size_t>(i)].key : high;
          if ((child == 0) != leaf) {
            img.error = "mixed leaf and inner items in page " + std::to_string(page);
            return;
          }
          if (child != 0) walk(child, level + 1, prev, next);
          if (i < d.count) {
            const auto& item = d.items[static_cast<std::size_t>(i)];
            if ((prev && !(*prev < item.key)) || (high && !(item.key < *high))) {
              img.error = "keys out of order in page " + std::to_string(page);
              return;
            }
            img.order.push_back(item.key);
            img.keys[item.key] = item.recordNumber;
            prev = &item.key;
          }
        }
      };
  const std::int32_t root = int32At(file, 8);
  if (root != 0) walk(root, 1, nullptr, nullptr);
  img.depth = leafDepth < 0 ? 0 : leafDepth;
  // The free list.
  std::int32_t n = int32At(file, 0);
  std::int32_t freeCount = 0;
  while (img.error.empty() && n != -1) {
    if (n < 1 || n >= slots || use[static_cast<std::size_t>(n)]++ != 0) {
      img.error = "free list damaged at " + std::to_string(n);
      break;
    }
    ++freeCount;
    n = int32At(file, static_cast<std::size_t>(n) * p);
  }
  if (img.error.empty() && freeCount != int32At(file, 4)) img.error = "free count";
  for (std::int32_t i = 1; img.error.empty() && i < slots; ++i) {
    if (use[static_cast<std::size_t>(i)] != 1) img.error = "page " + std::to_string(i) + " lost";
  }
  return img;
}

}  // namespace plattero::storage::testing
