// station.ini as a station reads it at start: what it names, and every line
// it refuses, said with the line's number, so that a line's station never
// ends up on a ledger of its own through a typing mistake.
#include "files/station_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/temp_folder.h"

namespace srom {
namespace {

using test::TempFolder;
using test::WriteBytes;

struct ConfigRow {
  const char* name;
  // The file's bytes; null for no file at all.
  const char* text;
  // What is read when the file is taken...
  StationConfig config;
  // ...or, when set, words of the refusal (empty when not needed).
  const char* refusal;
  const char* also_said;
};

void PrintTo(const ConfigRow& row, std::ostream* out) { *out << row.name; }

constexpr char kServer[] = "postgresql:///srom?host=/run/srom&user=srom";

class StationConfigTest : public ::testing::TestWithParam<ConfigRow> {};

TEST_P(StationConfigTest, ReadsOrRefusesNamingTheLine) {
  const ConfigRow& row = GetParam();
  TempFolder folder;
  if (row.text != nullptr) {
    WriteBytes(folder / std::string(kStationConfigFileName), row.text);
  }
  std::string error;
  const std::optional<StationConfig> loaded =
      LoadStationConfig(folder.path(), &error);
  if (row.refusal == nullptr) {
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->ledger, row.config.ledger);
    EXPECT_EQ(loaded->station, row.config.station);
    EXPECT_EQ(loaded->pool, row.config.pool);
    EXPECT_EQ(loaded->require_standby, row.config.require_standby);
    return;
  }
  ASSERT_FALSE(loaded) << "taken: ledger=" << loaded->ledger;
  EXPECT_NE(error.find(kStationConfigFileName), std::string::npos) << error;
  EXPECT_NE(error.find(row.refusal), std::string::npos) << error;
  EXPECT_NE(error.find(row.also_said), std::string::npos) << error;
  // A refused line may be a ledger address: its password is never shown.
  EXPECT_EQ(error.find("TopSecret1"), std::string::npos) << error;
}

const ConfigRow kRows[] = {
    {"NoFileGivesEveryDefault", nullptr, {}, nullptr, ""},
    {"EmptyFile", "", {}, nullptr, ""},
    {"CommentsAndBlankLines",
     "; srom-tool station settings\n"
     "\n"
     "# the line's server\n"
     "   \t\n"
     "ledger=postgresql:///srom?host=/run/srom&user=srom\n"
     "  ; station=commented-out\n"
     "pool=line1\n",
     {kServer, "", "line1"},
     nullptr,
     ""},
    // The value keeps its inner blanks and any '=' of its own.
    {"BlanksAroundNameAndValue",
     "  ledger \t=  postgresql:///srom?host=/run/srom&user=srom \t\n"
     "station = Line 1 S3\n"
     "pool=\n",
     {kServer, "Line 1 S3", ""},
     nullptr,
     ""},
    {"WindowsLineEnds",
     "; written on the station PC\r\n"
     "ledger=postgresql:///srom?host=/run/srom&user=srom\r\n"
     "\r\n"
     "station=Line1-S3\r\n"
     "pool=line1",
     {kServer, "Line1-S3", "line1"},
     nullptr,
     ""},
    // Notepad saves "UTF-8" with a byte order mark in front.
    {"ByteOrderMarkOfAWindowsEditor",
     "\xEF\xBB\xBFledger=postgresql:///srom?host=/run/srom&user=srom\r\n"
     "station=Line1-S3\r\n",
     {kServer, "Line1-S3", ""},
     nullptr,
     ""},
    {"MisspeltSettingIsRefusedNamingItAndItsLine",
     "; settings\r\nledgr=postgresql:///srom?host=/run/srom&user=srom\r\n",
     {},
     "line 2",
     "\"ledgr\""},
    {"SettingNamesAreCaseSensitive", "station=S1\nPool=line1\n", {}, "line 2",
     "\"Pool\""},
    {"SettingGivenTwice", "ledger=postgresql:///srom\n;\nledger=sqlite\n", {},
     "line 3", "a second time"},
    {"LineWithoutEquals", "ledger=sqlite\n\nstation Line1-S3\n", {}, "line 3",
     "\"station Line1-S3\""},
    // The address without its "ledger=": shown, its password hidden.
    {"AddressWithoutItsName",
     "station=S1\r\npostgresql://srom:TopSecret1@db1/srom\r\n", {}, "line 2",
     "\"postgresql://srom:****@db1/srom\""},
    // Its own '=' makes "ledger <address>?host" the setting's name.
    {"AddressTakenForASettingName",
     "ledger postgresql://srom:TopSecret1@/srom?host=/run/srom\n", {},
     "line 1", "\"ledger postgresql://srom:****@/srom?host\""},
    {"PasswordLineWithoutEquals", "ledger=sqlite\npassword TopSecret1\n", {},
     "line 2", "\"password ****\""},
    // The name goes into the ledger, its listings and its exports.
    {"StationNameHoldingAnAddressWithAPassword",
     "station=postgresql://srom:TopSecret1@db1/srom\n", {}, "line 1",
     "\"postgresql://srom:****@db1/srom\" holds a password"},
    {"ControlCharacterInAValue", "station=Line1\x1bS3\n", {}, "line 1",
     "control character"},
    {"TabInsideAValue", "pool=line\t1\n", {}, "line 1", "control character"},
    {"StandbyRequired",
     "ledger=postgresql:///srom?host=/run/srom&user=srom\n"
     "require_standby = yes\n",
     {kServer, "", "", true},
     nullptr,
     ""},
    {"StandbyNotRequired", "ledger=postgresql:///srom?host=/run/srom&user=srom\n"
     "require_standby=no\n",
     {kServer, "", "", false},
     nullptr,
     ""},
    // "true" or "1" could as well be a mistyped "no": only the two words.
    {"StandbyRequirementTakesOnlyYesOrNo", "ledger=sqlite\nrequire_standby=true\n",
     {}, "line 2", "takes yes or no"},
};

INSTANTIATE_TEST_SUITE_P(Rows, StationConfigTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

TEST(StationConfigFile, AFolderInPlaceOfTheFileIsRefused) {
  TempFolder folder;
  std::filesystem::create_directory(folder / std::string(kStationConfigFileName));
  std::string error;
  EXPECT_FALSE(LoadStationConfig(folder.path(), &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

TEST(StationConfigFile, AFileFarTooLongIsRefused) {
  TempFolder folder;
  WriteBytes(folder / std::string(kStationConfigFileName),
             std::string(70000, ';'));
  std::string error;
  EXPECT_FALSE(LoadStationConfig(folder.path(), &error));
  EXPECT_NE(error.find("more than the 64 KiB such a file may hold"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace srom
