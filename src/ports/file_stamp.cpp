#include "ports/file_stamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <time.h>
#endif

namespace srom {
namespace {

// Two seconds: FAT's resolution, and far beyond a clock tick.
constexpr std::int64_t kSettleNs = 2'000'000'000;

#ifdef _WIN32
std::int64_t UnixNs(const FILETIME& time) {
  ULARGE_INTEGER ticks{};
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  // 100 ns ticks since 1601.
  return (static_cast<std::int64_t>(ticks.QuadPart) - 116444736000000000LL) *
         100;
}
#endif

}  // namespace

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  FileStamp stamp;
#ifdef _WIN32
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  stamp.taken_ns = UnixNs(now);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY |
                              FILE_ATTRIBUTE_REPARSE_POINT |
                              FILE_ATTRIBUTE_DEVICE;
  if ((data.dwFileAttributes & kNotPlain) != 0) return std::nullopt;
  stamp.size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) |
               data.nFileSizeLow;
  stamp.written_ns = UnixNs(data.ftLastWriteTime);
#else
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  stamp.taken_ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 +
                   now.tv_nsec;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  stamp.size = static_cast<std::uintmax_t>(status.st_size);
  stamp.written_ns =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
      status.st_mtim.tv_nsec;
#endif
  return stamp;
}

bool UnchangedSince(const FileStamp& before, const FileStamp& now) {
  return now.size == before.size && now.written_ns == before.written_ns &&
         before.written_ns < before.taken_ns - kSettleNs;
}

bool UnchangedSince(const std::optional<FileStamp>& before,
                    const std::optional<FileStamp>& now) {
  return before && now && UnchangedSince(*before, *now);
}

}  // namespace srom
