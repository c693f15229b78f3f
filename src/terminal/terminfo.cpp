#include "terminal/terminfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.h"

namespace plattero::terminal {
namespace {

constexpr int kMagicLegacy = 0432;  // numbers of 16 bits
constexpr int kMagic32 = 01036;     // numbers of 32 bits
constexpr std::size_t kMaxEntry = 1 << 16;

// Reads little-endian 16-bit numbers from an entry, position by position;
// any read past the end marks the reader failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  int short16() {
    if (pos_ + 2 > bytes_.size()) {
      failed_ = true;
      return 0;
    }
    const auto lo = static_cast<unsigned char>(bytes_[pos_]);
    const auto hi = static_cast<unsigned char>(bytes_[pos_ + 1]);
    pos_ += 2;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  // Skips n bytes (n < 0 counts as damage).
  void skip(long n) {
    if (n < 0 || pos_ + static_cast<std::size_t>(n) > bytes_.size()) {
      failed_ = true;
      return;
    }
    pos_ += static_cast<std::size_t>(n);
  }
  // Skips to an even position, as the format aligns its sections.
  void align() {
    if (pos_ % 2 == 1) skip(1);
  }
  std::string_view take(long n) {
    const std::size_t at = pos_;
    skip(n);
    return failed_ ? std::string_view{} : bytes_.substr(at, static_cast<std::size_t>(n));
  }
  bool atEnd() const { return pos_ >= bytes_.size(); }
  bool failed() const { return failed_; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// The NUL-ended text at `offset` of a string table; nullopt outside it.
std::optional<std::string_view> tableString(std::string_view table, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
  const std::string_view rest = table.substr(static_cast<std::size_t>(offset));
  const std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  return rest.substr(0, end);
}

// The entry's bytes as far as they could be read; nullopt when the file
// cannot be opened or is longer than any entry.
std::optional<std::string> readFile(const std::string& path) {
  platform::FileRead file = platform::readFile(path, kMaxEntry + 1);
  if (!file.opened || file.bytes.size() > kMaxEntry) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace

std::vector<std::string> terminfoFolders() {
  std::vector<std::string> folders;
  const auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
  };
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const std::string t = env("TERMINFO"); !t.empty()) folders.push_back(t);
  if (const std::string home = env("HOME"); !home.empty()) folders.push_back(home + "/.terminfo");
  if (const std::string dirs = env("TERMINFO_DIRS"); !dirs.empty()) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t colon = dirs.find(':', from);
      const std::string part = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
      if (part.empty()) folders.insert(folders.end(), system.begin(), system.end());
      else folders.push_back(part);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

std::optional<std::string> extendedString(std::string_view entry, std::string_view name) {
  Reader r(entry);
  const int magic = r.short16();
  if (magic != kMagicLegacy && magic != kMagic32) return std::nullopt;
  const int numberSize = magic == kMagic32 ? 4 : 2;
  const int namesSize = r.short16();
  const int boolCount = r.short16();
  const int numCount = r.short16();
  const int strCount = r.short16();
  const int tableSize = r.short16();
  r.skip(namesSize);
  r.skip(boolCount);
  r.align();
  r.skip(static_cast<long>(numCount) * numberSize);
  r.skip(static_cast<long>(strCount) * 2);
  r.skip(tableSize);
  if (r.failed() || r.atEnd()) return std::nullopt;  // no extended part
  r.align();

  const int extBools = r.short16();
  const int extNums = r.short16();
  const int extStrs = r.short16();
  r.short16();  // the number of strings in the table (cancelled ones have none)
  const int extTableSize = r.short16();
  if (r.failed() || extBools < 0 || extNums < 0 || extStrs < 0) return std::nullopt;
  r.skip(extBools);
  r.align();
  r.skip(static_cast<long>(extNums) * numberSize);
  // An offset per string value, then one per name: booleans, numbers, strings.
  std::vector<int> offsets(static_cast<std::size_t>(extStrs + extBools + extNums + extStrs));
  for (int& o : offsets) o = r.short16();
  const std::string_view table = r.take(extTableSize);
  if (r.failed()) return std::nullopt;

  // The names follow the values in the table: they begin behind the end of
  // the value strings.
  std::size_t namesBase = 0;
  for (int i = 0; i < extStrs; ++i)
    if (const auto value = tableString(table, offsets[static_cast<std::size_t>(i)]))
      namesBase = std::max(namesBase, static_cast<std::size_t>(offsets[static_cast<std::size_t>(i)]) + value->size() + 1);
  if (namesBase > table.size()) return std::nullopt;
  const std::string_view names = table.substr(namesBase);

  for (int i = 0; i < extStrs; ++i) {
    const int nameOffset = offsets[static_cast<std::size_t>(extStrs + extBools + extNums + i)];
    const auto capName = tableString(names, nameOffset);
    if (!capName || *capName != name) continue;
    const auto value = tableString(table, offsets[static_cast<std::size_t>(i)]);
    if (!value) return std::nullopt;  // absent or cancelled
    return std::string(*value);
  }
  return std::nullopt;
}

std::optional<std::string> terminfoExtendedString(const std::string& term, std::string_view name,
                                                  const std::vector<std::string>& folders) {
  // A name with a folder part would leave the database.
  if (term.empty() || term.find('/') != std::string::npos || term == "." || term == "..")
    return std::nullopt;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    for (const std::string& middle : {std::string(1, term[0]), std::string(hex)}) {
      if (const auto bytes = readFile(folder + "/" + middle + "/" + term))
        return extendedString(*bytes, name);
    }
  }
  return std::nullopt;
}

}  // namespace plattero::terminal
