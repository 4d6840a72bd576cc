/*
 * Maps errno values to short names and descriptions through one fixed table that is searched
 * linearly. error_name and error_text each look the number up and fall back to a text showing the
 * number when it is absent; error_line joins the two into the error line.
 */
#include "env/errno.h"

#include <cerrno>
#include <string_view>

namespace vek {
namespace {

struct ErrorEntry {
  int number;             // errno value
  std::string_view name;  // symbolic name as shown
  std::string_view text;  // description as shown
};

// Entry 0 covers the no-error state; if two constants share a value on some host, the earlier
// entry wins because find returns the first match.
constexpr ErrorEntry ERRORS[] = {
    {0, "NOERROR", "No error status currently"},
    {EPERM, "EPERM", "Not super-user"},
    {ENOENT, "ENOENT", "No such file or directory"},
    {ESRCH, "ESRCH", "No such process"},
    {EINTR, "EINTR", "Interrupted system call"},
    {EIO, "EIO", "I/O error"},
    {ENXIO, "ENXIO", "No such device or address"},
    {E2BIG, "E2BIG", "Arg list too long"},
    {ENOEXEC, "ENOEXEC", "Exec format error"},
    {EBADF, "EBADF", "Bad file number"},
    {ECHILD, "ECHILD", "No children"},
    {EAGAIN, "EAGAIN", "No more processes"},
    {ENOMEM, "ENOMEM", "Not enough core"},
    {EACCES, "EACCES", "Permission denied"},
    {EFAULT, "EFAULT", "Bad address"},
    {ENOTBLK, "ENOTBLK", "Block device required"},
    {EBUSY, "EBUSY", "Mount device busy"},
    {EEXIST, "EEXIST", "File exists"},
    {EXDEV, "EXDEV", "Cross-device link"},
    {ENODEV, "ENODEV", "No such device"},
    {ENOTDIR, "ENOTDIR", "Not a directory"},
    {EISDIR, "EISDIR", "Is a directory"},
    {EINVAL, "EINVAL", "Invalid argument"},
    {ENFILE, "ENFILE", "File table overflow"},
    {EMFILE, "EMFILE", "Too many open files"},
    {ENOTTY, "ENOTTY", "Not a typewriter"},
    {ETXTBSY, "ETXTBSY", "Text file busy"},
    {EFBIG, "EFBIG", "File too large"},
    {ENOSPC, "ENOSPC", "No space left on device"},
    {ESPIPE, "ESPIPE", "Illegal seek"},
    {EROFS, "EROFS", "Read only file system"},
    {EMLINK, "EMLINK", "Too many links"},
    {EPIPE, "EPIPE", "Broken pipe"},
    {EDOM, "EDOM", "Math arg out of domain of func"},
    {ERANGE, "ERANGE", "Math result not representable"},
    {ENOMSG, "ENOMSG", "No message of desired type"},
    {EIDRM, "EIDRM", "Identifier removed"},
};

const ErrorEntry* find(int number) {
  for (const auto& e : ERRORS)
    if (e.number == number) return &e;
  // A null result tells the callers to build their fallback text.
  return nullptr;
}

}  // namespace

std::string error_name(int number) {
  if (const ErrorEntry* e = find(number)) return std::string(e->name);
  // A missing number is shown in decimal, so 999 gives "ERR-UNKNOWN (999)".
  return "ERR-UNKNOWN (" + std::to_string(number) + ")";
}

std::string error_text(int number) {
  if (const ErrorEntry* e = find(number)) return std::string(e->text);
  // For 999 this gives "Unknown error - 999 - No description".
  return "Unknown error - " + std::to_string(number) + " - No description";
}

std::string error_line(int number) {
  // An unknown 999 therefore gives "** ERR-UNKNOWN (999) - Unknown error - 999 - No description.
  // **".
  return "** " + error_name(number) + " - " + error_text(number) + ". **";
}

}  // namespace vek
