/*
 * Looks up which files on disk belong to a card file name when letter case may differ. Paths are
 * split into folder and name, the names are compared in capitals, and the untouched folder is put
 * back in front of each result. findCardFile ties the searches together, going from the exact name
 * to looser matches; nothing on disk is changed.
 */
#include "platform/card_file_names.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/file_system.h"

namespace plattero::platform {
namespace {

// The folder part of a path with its trailing "/" (empty for a plain name)
// and the name part.
std::pair<std::string, std::string> splitPath(const std::string& base) {
  // The slash stays with the folder, so joining both parts restores the path: "a/B" gives "a/" and
  // "B".
  const std::size_t slash = base.rfind('/');
  if (slash == std::string::npos) return {std::string(), base};
  return {base.substr(0, slash + 1), base.substr(slash + 1)};
}

// Changes a-z only, independent of the locale; bytes of other letters, such as umlauts, must match
// exactly.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string upperCaseName(const std::string& base) {
  const auto [folder, name] = splitPath(base);
  return folder + upper(name);
}

std::vector<std::string> cardFilesDifferingInCase(const std::string& base) {
  const auto [folder, name] = splitPath(base);
  if (name.empty()) return {};
  const std::string wanted = upper(name);
  // A name with both a .DAT and a .MUS is found twice but kept once, and the set supplies the name
  // order.
  std::set<std::string> names;
  std::error_code ec;
  // Errors go into ec instead of being thrown, so a folder that cannot be read yields an empty
  // list.
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder),
                                         ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    for (const char* ext : {".DAT", ".MUS"}) {
      if (!endsWith(entry, ext)) continue;
      const std::string other = entry.substr(0, entry.size() - 4);
      if (other != name && upper(other) == wanted) names.insert(other);
    }
  }
  std::vector<std::string> found;
  for (const std::string& other : names) found.push_back(folder + other);
  return found;
}

std::vector<std::string> trioFilesWithOtherExtensions(const std::string& base) {
  const auto [folder, name] = splitPath(base);
  if (name.empty()) return {};
  const std::string wanted = upper(name);
  std::set<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder),
                                         ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() != wanted.size() + 4) continue;
    // "platten.dat" is taken, "platten.DAT" is not: its extension is already in capitals, which
    // makes it a case for cardFilesDifferingInCase.
    for (const char* ext : {".DAT", ".MUS", ".TAG"})
      if (upper(entry) == wanted + ext && !endsWith(entry, ext)) names.insert(entry);
  }
  std::vector<std::string> found;
  for (const std::string& entry : names) found.push_back(folder + entry);
  return found;
}

FoundCardFile findCardFile(const std::string& base) {
  FoundCardFile result;
  result.base = base;
  // One existing file of the trio, even a lone .TAG, settles the search before any folder is read.
  for (const char* ext : {".DAT", ".MUS", ".TAG"})
    if (entryExists(base + ext)) return result;
  std::vector<std::string> others = cardFilesDifferingInCase(base);
  // The extension search runs only when no other-case name was found, so ambiguous and
  // otherExtensions are never both filled.
  if (others.size() == 1) result.base = others.front();
  else if (others.size() > 1) result.ambiguous = std::move(others);
  else result.otherExtensions = trioFilesWithOtherExtensions(base);
  return result;
}

}  // namespace plattero::platform
