#include "ports/file_stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace srom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A follower may skip reading a file only when nothing can have been
// written to it: each case changes the file (or its age) between two
// stamps and says whether the second may count as unchanged.
struct StampCase {
  const char* name;
  // The file's last write this long before the first stamp.
  std::chrono::seconds age;
  // What happens between the two stamps.
  void (*change)(const fs::path&);
  bool unchanged;
};
void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

class FileStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(FileStampTest, SaysWhetherTheFileMayHaveChanged) {
  const StampCase& c = GetParam();
  const test::TempFolder dir;
  const fs::path file = dir.path() / "simulated-adapter.txt";
  Write(file, "state 1\n");
  fs::last_write_time(file, fs::file_time_type::clock::now() - c.age);
  const auto before = StampOf(file);
  ASSERT_TRUE(before.has_value());
  c.change(file);
  const auto now = StampOf(file);
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(UnchangedSince(*before, *now), c.unchanged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileStampTest,
    ::testing::Values(
        StampCase{"OldAndUntouched", 60s, [](const fs::path&) {}, true},
        // Written within a timestamp's resolution of the stamp: a second
        // write in the same tick would keep the time, so it is read again.
        StampCase{"JustWrittenAndUntouched", 0s, [](const fs::path&) {}, false},
        StampCase{"RewrittenSameSize", 60s,
                  [](const fs::path& f) { Write(f, "state 2\n"); }, false},
        StampCase{"ReplacedLonger", 60s,
                  [](const fs::path& f) { Write(f, "state 10\n"); }, false},
        // Same size, and the write time set back by hand to a moment
        // other than the first: still another stamp.
        StampCase{"TimeSetBack", 60s,
                  [](const fs::path& f) {
                    fs::last_write_time(f, fs::last_write_time(f) - 1s);
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileStampTest, NoStampForWhatIsNoPlainFile) {
  const test::TempFolder dir;
  EXPECT_FALSE(StampOf(dir.path() / "missing.txt").has_value());
  EXPECT_FALSE(StampOf(dir.path()).has_value());
}

}  // namespace
}  // namespace srom
