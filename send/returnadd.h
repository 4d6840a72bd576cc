// The address to answer a message at, worked out from the message's own
// header lines: Reply-To wins; otherwise the From: sender, or the bang path
// that the ">From ... remote from HOST" lines of a relayed message spell,
// or the envelope sender.  Used by the reply commands and by the alias menu.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "folder/folder_state.h"

namespace vek {

// Results of get_return_address besides -1 (failure, *err set).
constexpr int RETURN_FROM_HEADERS = 0;
constexpr int RETURN_OWN_RECIPIENTS = 1;  // the message was the user's own: its To list

// Reads the header lines of the message `h` of the open folder file and
// fills *address.  An address with no host gets "@" and `full_host`; the
// sender's full name from the index follows in parentheses when `h.from`
// holds one.  Returns RETURN_FROM_HEADERS, RETURN_OWN_RECIPIENTS, or -1
// with *err ("Couldn't seek %d bytes into file (%s).") and *address empty.
[[nodiscard]] int get_return_address(const FolderState& f, const MessageHeader& h,
                                     std::string_view full_host, std::string* address,
                                     std::string* err);

// The address of one header line after its keyword: the text inside "<>",
// or else the text without its parenthesised comments; white space removed.
std::string header_line_address(std::string_view rest);

}  // namespace vek
