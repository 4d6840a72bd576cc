// Bang paths (host!host!user): how many machines a path names, and the
// address of a copy that travels to the last machine and back to the user.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// The number of '!' in the address's first word (up to a blank or a tab);
// 0 when that word holds '@', '%' or ':'.
int bang_hops(std::string_view address);

// For p0!p1!...!pn (pn, the far user, unused): p0!p1!...!p(n-1), then back
// !p(n-2)!...!p0, then !host!login.  Paths of any length are handled.
std::string bounce_address(std::string_view address, std::string_view host, std::string_view login);

}  // namespace vek
