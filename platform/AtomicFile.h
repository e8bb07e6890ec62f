#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary
// file in the same folder, are flushed to disk, and the temporary is renamed over the target.
// A crash or a failed write leaves the previous file untouched. (QSaveFile does the same
// rename but ignores a failed flush, reporting success for data that may never reach the
// disk, and leaves the rename itself unsynced: hence this.)
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace platform {

Status writeFileAtomically(const std::string& path, std::string_view bytes);

// Reads a whole file; files above `maxBytes` are refused rather than read.
Result<std::string> readWholeFile(const std::string& path, size_t maxBytes = size_t(1) << 30);

}  // namespace platform
