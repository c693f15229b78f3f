/*
 * One stateless switch folds related errno values together, such as EACCES, EPERM and EROFS into
 * 5, so the exact errno cannot be recovered from the result.
 */
#include "platform/errors.h"

#include <cerrno>

namespace plattero::platform {

int dosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case EXDEV: return kDosNotSameDevice;
    default: return err;
  }
}

}  // namespace plattero::platform
