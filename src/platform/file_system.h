// File system services on names: whether a name leads to a file and how
// large it is, telling two names of one file apart from two files, creating
// a file without following a link, renaming without replacing, deleting
// with a result, syncing a folder, the current folder.
//
// Every function works on plain path names (relative ones from the current
// directory) and reports failures as the program's error numbers
// (platform/errors.h), createFile excepted (a descriptor or errno, as open
// gives them); none of them throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plattero::platform {

// The identity of a file: two names with the same identity are one file
// (the same name reached through a link or another folder).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  constexpr bool operator==(const FileId&) const = default;
};

// The identity of the file a name leads to (links followed); nullopt when
// there is none.
std::optional<FileId> fileId(const std::string& path);

// True when the name leads to a file of any kind (links followed: a link
// that leads nowhere does not count).
bool fileExists(const std::string& path);

// True when the name leads to a regular file (links followed).
bool isRegularFile(const std::string& path);

// True when a directory entry of this name exists, of any kind (a link that
// leads nowhere counts too: a rename must not replace it).
bool entryExists(const std::string& path);

// The size in bytes of a regular file; 0 when it does not exist.
std::uint64_t fileSize(const std::string& path);

// What createFile does with an entry that already has the name.
enum class ExistingEntry {
  Refuse,  // the file is not created (errno EEXIST); nothing is touched
  Remove,  // a file or link of that name (a leftover temporary file) is
           // removed first and the file created afresh
  Empty,   // a regular file of this user that has no other name is emptied
           // and used; a link, a folder, a device, a pipe, a file of another
           // user or one with a second name is refused (errno EACCES)
};

// Creates the file `path` for reading and writing with the permission bits
// `mode` (narrowed by the umask). The last part of the name is never
// followed as a symbolic link, so a link someone put at a fixed or
// temporary name never leads the program to write into the file it points
// to. Returns the open descriptor (close-on-exec), or -1 with errno set.
int createFile(const std::string& path, unsigned mode, ExistingEntry existing);

// Creates the file `path` (never through a link, never in place of any
// entry of that name: errno EEXIST) holding `bytes` from the moment it has
// its name: they are written into an unnamed file of the folder (synced
// first when `sync`, flock'ed first when `lock`), which then gets the name,
// so a kill never leaves the file empty or half-written. Returns the open
// descriptor (close-on-exec), or -1 with errno set; errno EXDEV tells that
// the file system has no unnamed files (the caller then makes the file by
// its name).
int createWholeFile(const std::string& path, std::string_view bytes, unsigned mode, bool sync, bool lock);

// The permission bits (07777) of the regular file the name leads to;
// nullopt when it leads to none.
std::optional<unsigned> fileMode(const std::string& path);

// Renames `from` to `to`, refusing when `to` exists (the rename never
// replaces a file). Returns 0 or the program's error number; an existing
// target gives kErrorTargetExists.
int renameNoReplace(const std::string& from, const std::string& to);

// The error number of a rename refused because its target exists.
inline constexpr int kErrorTargetExists = 80;  // the DOS "file exists"

// Deletes the file; returns 0 or the program's error number.
int removeFile(const std::string& path);

// Writes the directory entries of `folder` to disk, so that renames and new
// files in it survive a power failure. Failures are ignored.
void syncFolder(const std::string& folder);

// syncFolder() of the folder that holds `path` (the current one for a name
// without a folder).
void syncFolderOf(const std::string& path);

// True when new files can be made in the folder.
bool folderWritable(const std::string& folder);

// The current directory as an absolute path; empty when it cannot be told.
std::string currentFolder();

// Makes `folder` the current directory; false when it cannot.
bool changeFolder(const std::string& folder);

}  // namespace plattero::platform
