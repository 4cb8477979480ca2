// DOS result codes: the errno table and the run-time error report.
#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace {

struct ErrnoCode {
    int err;
    int code;
};

// Every host failure the disk layer can meet, as the DOS code of the same
// failure.  Anything not listed is refused access.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EEXIST, kAccessDenied},
    {ENOTEMPTY, kAccessDenied},
    {EISDIR, kAccessDenied},
    {EBUSY, kAccessDenied},
    {ETXTBSY, kAccessDenied},
    {EXDEV, kNotSameDevice},
    {EROFS, kWriteProtected},
    {ENOMEDIUM, kDriveNotReady},
    {ENODEV, kDriveNotReady},
    {ENXIO, kDriveNotReady},
    {EIO, kReadFault},
    {ENOSPC, kWriteFault},
    {EDQUOT, kWriteFault},
    {EFBIG, kWriteFault},
    {EBADF, kFileNotOpen},
    {ENOMEM, kHeapOverflow},
};

}  // namespace

int DosCodeFromErrno(int err) {
    if (err == 0) return kDosOk;
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.err == err) return row.code;
    return kAccessDenied;
}

void RuntimeError(int code, const char* place) {
    throw ProgramEnd{code, "Runtime error " + std::to_string(code) + " at " +
                               (place ? place : "")};
}

void CheckDos(int code, const char* place) {
    if (code != kDosOk) RuntimeError(code, place);
}
