// A MIME message read into the list of its parts.  The file is read whole and
// parsed once; each part records where its headers and its body lie in the
// text, so nothing is copied or decoded until a part is shown or saved.
//
// The list holds every entity in file order, containers too: the message
// itself, each multipart and each encapsulated message, and the leaf parts
// that hold content.  A part names its container by index, so callers can
// walk the tree (the parts of an alternative, the two halves of a signed
// message) or take only the leaves (the part list shown to the user).
//
// Broken mail is read as far as it makes sense and never refused: a missing
// boundary leaves the multipart as one leaf, headers that run into a boundary
// end there, a multipart without its closing line ends with the file or with
// an enclosing boundary, and nesting deeper than MAX_MIME_DEPTH stops with a
// note.  The notes say what was wrong.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mime/decode.h"

namespace vek {

inline constexpr int MAX_MIME_DEPTH = 64;  // containers inside containers

struct HeaderField {
  std::string name;   // as written
  std::string value;  // unfolded (line ends removed), leading blanks removed
};

struct MimeParam {
  std::string name;   // lower case, blanks removed
  std::string value;  // quotes and their backslash escapes taken off
};

struct PartNode {
  int parent = -1;                // index of the enclosing container, -1 for the message
  int depth = 0;                  // containers above it
  bool leaf = true;               // false for multiparts and encapsulated messages
  std::string content_type;       // type/subtype, lower case, without parameters
  std::vector<MimeParam> params;  // of Content-Type, in header order
  std::string encoding_text;      // Content-Transfer-Encoding as written
  TransferEncoding encoding = TransferEncoding::none;
  std::string disposition;                    // "inline", "attachment" or empty, lower case
  std::vector<MimeParam> disposition_params;  // of Content-Disposition
  std::vector<HeaderField> headers;           // the part's header block
  std::size_t header_start = 0;               // first byte of the header block
  std::size_t body_start = 0;                 // first byte after the empty line
  std::size_t body_end = 0;                   // end of the body (before the line end
                                              // that belongs to the next boundary)
  std::size_t entity_end = 0;                 // end of headers and body together, the
                                              // same way (what a signature covers)
  int document = 1;                           // numbering of leaves: document.part, the document
  int part = 1;                               //   counting up when a multipart ends
  char mode = 'M';  // 'M' mixed (and single parts), 'A' alternative, 'P' parallel
};

struct PartShow {
  std::string text;                // the whole message file
  std::vector<PartNode> parts;     // every entity, in file order
  std::vector<std::string> notes;  // what was wrong with the message
};

// Parses the message held in `show->text` (a leading From_ line is skipped).
void parse_message(PartShow* show);

// Reads the file at `host_path` and parses it.  0, or -1 with *err.
[[nodiscard]] int read_message_file(const std::string& host_path, PartShow* show, std::string* err);

// The body bytes of a part, as they stand in the file.
std::string_view part_body(const PartShow& show, const PartNode& part);
// The body decoded by the part's transfer encoding, appended to *out.
void decode_part(const PartShow& show, const PartNode& part, std::string* out);

// The value of the first header of that name (any case), or nullptr.
const std::string* header_value(const PartNode& part, std::string_view name);

// A parameter of a parameter list by name (lower case), with the RFC 2231
// forms joined: "name*0", "name*1"... continuations, and "name*" values in
// the charset'language'percent-encoded form, which are turned into
// `charset` (the caller's, e.g. the terminal's).  Empty when absent.
std::string param_value(const std::vector<MimeParam>& params, std::string_view name,
                        std::string_view charset);

// The part's file name for display: the Content-Disposition filename, else
// the Content-Type name, with RFC 2231 and RFC 2047 forms decoded into
// `charset`.  Empty when the part has none.
std::string part_file_name(const PartNode& part, std::string_view charset);

// The main type ("text" of "text/plain").
std::string_view main_type(std::string_view content_type);

}  // namespace vek
