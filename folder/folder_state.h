// The message index and the open folder (placeholder; the folder engine fills it).
#pragma once

namespace vek {
struct FolderState {};
}  // namespace vek
