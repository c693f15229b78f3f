// The program's error numbers for operating-system failures.
//
// IoStatus and the run-time error numbers use the DOS numbers for the common
// failures; every other errno is passed on unchanged. This is the one place
// where errno is turned into such a number.
#pragma once

#include <cstdint>

namespace plattero::platform {

// DOS error numbers used by the program.
inline constexpr int kDosFileNotFound = 2;      // ENOENT
inline constexpr int kDosPathNotFound = 3;      // ENOTDIR
inline constexpr int kDosTooManyOpenFiles = 4;  // EMFILE, ENFILE
inline constexpr int kDosAccessDenied = 5;      // EACCES, EPERM, EROFS
inline constexpr int kDosInvalidHandle = 6;     // EBADF
inline constexpr int kDosNotSameDevice = 17;    // EXDEV

// Maps an errno value to the program's error number (see above); 0 stays 0.
int dosErrorFromErrno(int err);

}  // namespace plattero::platform
