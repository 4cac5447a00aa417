// The line's ledger module through real programs: a station whose module is
// missing or unusable refuses to program, naming the module and the
// loader's reason, and a station with its own ledger never loads libpq.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/eeprom_dat.h"
#include "model/settings.h"
#include "support/spawned_process.h"
#include "support/temp_folder.h"

namespace srom::test {
namespace {

using namespace std::chrono_literals;

constexpr char kSecret[] = "TopSecret1";
// Port 1 on this machine: nothing listens there.
constexpr char kLineAddress[] = "postgresql://srom:TopSecret1@127.0.0.1:1/srom";
constexpr int kFileRejectedExit = 7;
constexpr int kUnreachableExit = 12;

// What srom-cli on `station` wrote to both streams, and how it ended.
struct Said {
  int code = -1;  // the exit code, or 128 + the signal that ended it
  std::string text;
};

Said RunCli(const fs::path& program, const fs::path& station,
            const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {"--dir", station.string()};
  all.insert(all.end(), args.begin(), args.end());
  SpawnOptions options;
  options.set_env = env;
  options.unset_env_prefixes = {"PG", "LD_DEBUG"};
  options.err = Stream::kPipe;
  const RunResult run = RunToEnd(program.string(), all, options, 60s);
  EXPECT_FALSE(run.timed_out) << run.output;
  return {run.end.exit_code(), run.output};
}

// A copy of srom-cli in a folder of its own, as a package whose module went
// missing leaves it: bin/srom-cli, with the installed place of the module,
// lib/srom-tool/modules/, beside bin/.
class ModuleRefusalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the program sees its own path: links resolved.
    root_ = fs::canonical(folder_.path());
    station_ = root_ / "station";
    bin_ = root_ / "bin";
    fs::create_directories(station_);
    fs::create_directories(bin_);
    fs::copy_file(SROM_CLI_PATH, bin_ / "srom-cli");
    ASSERT_EQ(RunCli(SROM_CLI_PATH, station_, {"sim", "create"}).code, 0);
  }

  TempFolder folder_;
  fs::path root_;
  fs::path station_;
  fs::path bin_;
};

struct RefusalRow {
  const char* name;
  // What lies where the copy of srom-cli looks for its module: "" nothing,
  // "text" a file that is no shared object, "stale" a module of another
  // build.
  const char* beside;
  // The module's path the refusal names, from the test's folder, and words
  // of the loader's reason.
  const char* module;
  const char* reason;
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class ModuleRefusalTest : public ModuleRefusalFixture,
                          public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(ModuleRefusalTest, TheStationProgramsNothingAndSaysWhy) {
  const RefusalRow& row = GetParam();
  const fs::path beside = bin_ / "srom-ledger-pg.so";
  if (std::string(row.beside) == "text") {
    WriteBytes(beside, std::string(200, 'x'));
  } else if (std::string(row.beside) == "stale") {
    fs::copy_file(SROM_STALE_MODULE_PATH, beside);
  }
  WriteBytes(station_ / "station.ini",
             std::string("ledger=") + kLineAddress + "\r\n");

  const Said said = RunCli(bin_ / "srom-cli", station_, {"--yes", "program"});

  EXPECT_EQ(said.code, kFileRejectedExit) << said.text;
  const std::string module = (root_ / row.module).string();
  EXPECT_NE(said.text.find("srom-tool cannot load its PostgreSQL client " +
                           module + ": "),
            std::string::npos)
      << said.text;
  EXPECT_NE(said.text.find(row.reason), std::string::npos) << said.text;
  EXPECT_NE(said.text.find("no unit is programmed here"), std::string::npos)
      << said.text;
  EXPECT_EQ(said.text.find(kSecret), std::string::npos) << said.text;
  EXPECT_FALSE(fs::exists(station_ / "Serial-MAC.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Module, ModuleRefusalTest,
    ::testing::Values(
        RefusalRow{"Missing", "", "lib/srom-tool/modules/srom-ledger-pg.so",
                   "No such file or directory"},
        RefusalRow{"NotASharedObject", "text", "bin/srom-ledger-pg.so",
                   "invalid ELF header"},
        RefusalRow{"OfAnotherBuild", "stale", "bin/srom-ledger-pg.so",
                   "undefined symbol: srom_open_line_ledger_v1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every file the dynamic loader loaded into a program's processes, from its
// LD_DEBUG=files record: libraries it needs and modules loaded with dlopen
// alike, for the whole run.
std::string LoadedFiles(const fs::path& record_folder) {
  std::string loaded;
  for (const auto& entry : fs::directory_iterator(record_folder)) {
    std::istringstream record(ReadBytes(entry.path()));
    for (std::string line; std::getline(record, line);) {
      const auto at = line.find("file=");
      if (at != std::string::npos) loaded += line.substr(at) + "\n";
    }
  }
  return loaded;
}

struct LoadRow {
  const char* name;
  bool window;     // srom-tool, up to its first paint; srom-cli otherwise
  bool on_a_line;  // the station's ledger is on the line's server
  int code;
};

void PrintTo(const LoadRow& row, std::ostream* out) { *out << row.name; }

class LibpqLoadTest : public ::testing::TestWithParam<LoadRow> {};

TEST_P(LibpqLoadTest, LibpqIsLoadedOnlyForAStationOnALine) {
  const LoadRow& row = GetParam();
  TempFolder folder;
  const fs::path station = folder / "station";
  const fs::path record = folder / "ld";
  fs::create_directories(station);
  fs::create_directories(record);
  // A station that opens without a question: its settings and its
  // SROM.dat are there.
  WriteBytes(station / "EEPROM.dat", FormatEepromDat(SromSettings{}));
  WriteBytes(station / "SROM.dat", "FF FF FF FF\r\n");
  ASSERT_EQ(RunCli(SROM_CLI_PATH, station, {"sim", "create"}).code, 0);
  if (row.on_a_line) {
    WriteBytes(station / "station.ini",
               std::string("ledger=") + kLineAddress + "\r\n");
  }
  const std::vector<std::string> env = {
      "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (record / "files").string(),
      "QT_QPA_PLATFORM=offscreen", "SROM_TOOL_EXIT_AFTER_FIRST_PAINT=1"};

  Said said;
  if (row.window) {
#ifdef SROM_TOOL_PATH
    said = RunCli(SROM_TOOL_PATH, station, {"--no-sim-panel"}, env);
#else
    GTEST_SKIP() << "a build without the window";
#endif
  } else {
    said = RunCli(SROM_CLI_PATH, station, {"--yes", "program"}, env);
  }

  EXPECT_EQ(said.code, row.code) << said.text;
  const std::string loaded = LoadedFiles(record);
  // The record itself is there: the loader wrote it for the program.
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("libpq.so") != std::string::npos, row.on_a_line)
      << loaded;
  EXPECT_EQ(loaded.find("srom-ledger-pg.so") != std::string::npos,
            row.on_a_line)
      << loaded;
}

INSTANTIATE_TEST_SUITE_P(
    Station, LibpqLoadTest,
    ::testing::Values(LoadRow{"CliOwnLedger", false, false, 0},
                      LoadRow{"WindowOwnLedger", true, false, 0},
                      // The check sees a library loaded with dlopen: the
                      // line's client, loaded for a server that then does
                      // not answer.
                      LoadRow{"CliOnALine", false, true, kUnreachableExit}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace srom::test
