// Saving without ever leaving a half-written file in place of a good one: the bytes go to
// "<target>.tmp" first, which replaces the target only once it is complete and closed.
#pragma once

#include <cstddef>
#include <filesystem>

// False when the temporary file cannot be created or written, or cannot replace the target; the
// target is then untouched and no temporary file is left behind. GUI thread.
bool WriteFileSafely(const std::filesystem::path& target, const void* data, std::size_t size);

// Replaces target by source in one step (platform file). False on failure.
bool MoveFileIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target);
