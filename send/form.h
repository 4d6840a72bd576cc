// Mail forms: a message body of text lines whose ':' characters mark the
// fields to fill in.  The cores here count and wrap a composed form and
// turn a received one, with the answers a caller collects, into the
// filled-in copy; the terminal dialogue belongs to the screen layer.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_state.h"

namespace vek {

// The lines that open a form in a message body; a line "***" closes it.
inline constexpr std::string_view FORM_OPENING = "WIDTH=78\nTYPE=SIMPLE\nOUTPUT=TEXT\n***\n";
inline constexpr std::string_view FORM_RULE = "***";
inline constexpr int FORM_WIDTH = 78;

// The number of ':' characters in the file, or -1 with *err ("Error %s
// trying to open %s to check fields!") when it cannot be read.
[[nodiscard]] int count_form_fields(const std::string& path, std::string* err);

// Wraps the composed text at `path` in the form layout.  The new text is
// written to `scratch` (a fresh private name in the same directory), which
// then replaces `path` by a rename, so the text is never missing under its
// name.  Returns the number of fields (0: `path` is left untouched and
// `scratch` removed), or -1 with *err.
[[nodiscard]] int format_form(const std::string& path, const std::string& scratch,
                              std::string* err);

// One field of a form line: the text before its ':' and its width.
struct FormField {
  std::string prompt;
  int width = 1;
};

// The fields of one form line (without its end).  A field's prompt is the
// text since the previous field; the blanks after its ':' are its width (a
// tab to the next multiple of 8); a ':' with no blank after it reaches to
// column 78.  *rest gets the text after the last field.
std::vector<FormField> form_fields(std::string_view line, std::string* rest);

// A line whose only ':' is its first character: a field of many lines.
bool is_multiline_field(std::string_view line);

// "Prompt: answer" padded with blanks to the width; an answer longer than
// the width is cut to width - 1 characters.
std::string filled_field(const FormField& f, std::string_view answer);

// Where the form of a message starts.
enum class FormStart { found, seek_failed, no_form, badly_built };

// Finds the form of message `h` of the open folder: past its separator line
// and header, then past the lines up to "***"; *lines gets the message's
// lines after that "***".  A From_ line or the message's end before either
// is no_form or badly_built; an unreadable message seek_failed.
[[nodiscard]] FormStart find_form(const FolderState& f, const MessageHeader& h,
                                  std::vector<std::string>* lines);

// The dialogue a fill-in needs.
struct FormDialogue {
  std::function<void(std::string_view line)> show;  // a text line of the form
  // Asks one field; false when the input ended (the answer is then empty).
  std::function<bool(const FormField& f, std::string* answer)> ask;
  // Announces a field of many lines.
  std::function<void()> many_lines;
  // One line of such a field; false at the end of input.
  std::function<bool(std::string* line)> read_line;
};

// Takes the form lines (from find_form) up to the closing "***", a From_
// line or their end, and writes the filled-in copy to `out`.  Returns 0,
// or -1 with *err when `out` fails.
[[nodiscard]] int fill_form(const std::vector<std::string>& lines, std::FILE* out,
                            const FormDialogue& d, std::string* err);

}  // namespace vek
