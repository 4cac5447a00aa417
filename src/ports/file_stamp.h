// Whether a file may have changed since it was read, told without reading
// it again: its size and last write time when it was read, and when that
// was. A reader that follows a file another program may rewrite (the
// simulated adapter's files, read at every open of the device) reads it
// again only when its stamp says it may have changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace srom {

struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t written_ns = 0;  // the last write, since 1970
  std::int64_t taken_ns = 0;    // when the stamp was taken, since 1970
};

// The stamp of the file at `path` now, taken before it is read. None for a
// missing file, a link, or anything that is no plain file.
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// True when a file whose stamp was `before` cannot have been written since:
// the same size and last write time, and a last write well before the stamp
// was taken. A write within a file system's timestamp resolution (two
// seconds on FAT, a clock tick elsewhere) may keep the same time, so a file
// written shortly before it was read always counts as changed.
bool UnchangedSince(const FileStamp& before, const FileStamp& now);
// The same for stamps that may be missing: a file without a stamp, then or
// now, may have changed.
bool UnchangedSince(const std::optional<FileStamp>& before,
                    const std::optional<FileStamp>& now);

}  // namespace srom
