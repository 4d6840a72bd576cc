// Names and descriptions of system error numbers for messages such as
// "Can't save configuration! Can't write to %s [%s]." and the error line
// "** %s - %s. **".  Numbers are the host's errno values; the table holds
// the package's 37 classic errors, keyed by their symbolic constants so that
// a host whose numbering differs never shows a wrong name.
#pragma once
#include <string>

namespace vek {

std::string error_name(int number);  // "ENOENT"; "ERR-UNKNOWN (%d)" otherwise
std::string error_text(int number);  // "No such file or directory"
std::string error_line(int number);  // "** ENOENT - No such file or directory. **"

}  // namespace vek
