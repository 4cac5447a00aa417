// A ledger address that holds a password, in every way an operator can get
// it wrong, through the real srom-cli: the password is never on either
// stream and in no file of the station folder, while the message still
// says what is wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "support/temp_folder.h"
#ifdef SROM_HAVE_PG_LEDGER
#include "support/pg_server.h"
#endif

namespace srom::test {
namespace {

constexpr char kSecret[] = "TopSecret1";
constexpr int kUsageExit = 2;
constexpr int kFileRejectedExit = 7;
constexpr int kUnreachableExit = 12;
constexpr int kLedgerRejectedExit = 13;
// A refusal whose class is not what the row is about: any failure but a
// crash.
constexpr int kAnyRefusal = -1;

void ExpectExit(int code, int expected, const std::string& said) {
  if (expected == kAnyRefusal) {
    EXPECT_TRUE(code > 0 && code < 128) << code << ": " << said;
  } else {
    EXPECT_EQ(code, expected) << said;
  }
}

class LedgerSecretsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    station_ = folder_ / "station";
    fs::create_directories(station_);
    ASSERT_EQ(Run({"sim", "create", "--size", "256"}).code, 0);
  }

  // srom-cli on the station; both of its streams in `*said`.
  Exit Run(const std::vector<std::string>& args, std::string* said = nullptr) {
    Exit exit =
        CliProcess(station_, args, folder_ / "err.txt", 0, folder_ / "out.txt")
            .Wait();
    if (said != nullptr) *said = ReadBytes(folder_ / "out.txt") + exit.err;
    return exit;
  }

  // Every file of the station folder that holds the secret, but station.ini
  // (where the operator put it).
  std::vector<std::string> FilesHoldingTheSecret() const {
    std::vector<std::string> holding;
    for (const auto& entry : fs::recursive_directory_iterator(station_)) {
      if (!entry.is_regular_file() ||
          entry.path().filename() == "station.ini") {
        continue;
      }
      if (ReadBytes(entry.path()).find(kSecret) != std::string::npos) {
        holding.push_back(entry.path().filename().string());
      }
    }
    return holding;
  }

  TempFolder folder_;
  fs::path station_;
};

struct LeakRow {
  const char* name;
  // station.ini's bytes; null for none.
  const char* ini;
  std::vector<std::string> args;
  int code;
  // Words of the message, which still says what is wrong.
  const char* says;
};

void PrintTo(const LeakRow& row, std::ostream* out) { *out << row.name; }

class LedgerSecretsTest : public LedgerSecretsFixture,
                          public ::testing::WithParamInterface<LeakRow> {};

TEST_P(LedgerSecretsTest, ThePasswordIsInNoOutputAndNoFile) {
  const LeakRow& row = GetParam();
  if (row.ini != nullptr) WriteBytes(station_ / "station.ini", row.ini);
  std::string said;
  const Exit exit = Run(row.args, &said);
  ExpectExit(exit.code, row.code, said);
  EXPECT_NE(said.find(row.says), std::string::npos) << said;
  EXPECT_EQ(said.find(kSecret), std::string::npos) << said;
  EXPECT_EQ(FilesHoldingTheSecret(), std::vector<std::string>{});
}

const LeakRow kRows[] = {
    {"UnknownParameterInTheAddress",
     nullptr,
     {"--ledger", "postgresql://srom:TopSecret1@/srom?host=/run/pg&bogus=1",
      "program"},
     kLedgerRejectedExit,
     "\"postgresql://srom:****@/srom?host=/run/pg&bogus=1\" cannot be used: "
     "invalid URI query parameter: \"bogus\""},
    // libpq quotes the whole address back.
    {"MalformedHost",
     nullptr,
     {"--ledger", "postgresql://srom:TopSecret1@[::1/srom", "program"},
     kLedgerRejectedExit,
     "in URI: \"postgresql://srom:****@[::1/srom\""},
    {"MalformedPercentEncoding",
     nullptr,
     {"--ledger", "postgresql://srom:Top%ZZTopSecret1@/srom", "ledger"},
     kLedgerRejectedExit,
     "invalid percent-encoded token: \"****\""},
    {"UnreachableHost",
     nullptr,
     {"--ledger", "postgresql://srom:TopSecret1@127.0.0.1:1/srom", "program"},
     kUnreachableExit,
     "(database \"srom\" on 127.0.0.1) cannot be reached"},
    {"BadPort",
     nullptr,
     {"--ledger",
      "postgresql://srom:TopSecret1@/srom?host=/nonexistent&port=fifty",
      "program"},
     kAnyRefusal,
     "invalid integer value \"fifty\" for connection option \"port\""},
    // The '@' forgotten: libpq takes the password for the port.
    {"PasswordWhereThePortGoes",
     nullptr,
     {"--ledger", "postgresql://srom:TopSecret1/srom", "program"},
     kAnyRefusal,
     "invalid integer value \"****\" for connection option \"port\""},
    {"PasswordsInTheQuery",
     nullptr,
     {"--ledger",
      "postgresql:///srom?host=/nonexistent&password=TopSecret1&"
      "sslpassword=TopSecret1",
      "ledger", "--check"},
     kUnreachableExit,
     "(database \"srom\" on /nonexistent) cannot be reached"},
    {"SqliteWithUserInfo",
     nullptr,
     {"--ledger", "sqlite://u:TopSecret1@x", "program"},
     kFileRejectedExit,
     "The production ledger \"sqlite://u:****@x\" is neither"},
    {"KeywordValueStringWithPassword",
     nullptr,
     {"--ledger", "host=/nonexistent password=TopSecret1 dbname=srom",
      "program"},
     kUnreachableExit,
     "(database \"srom\" on /nonexistent) cannot be reached"},
    {"KeywordValueStringWithUnknownSetting",
     nullptr,
     {"--ledger", "password='TopSecret1' bogus=1", "program"},
     kLedgerRejectedExit,
     "\"password=**** bogus=1\" cannot be used: invalid connection option "
     "\"bogus\""},
    {"StationIniLedgerLineWithPassword",
     "; line 1\r\nledger=postgresql://srom:TopSecret1@/srom?host=/nonexistent"
     "\r\nstation=S1\r\n",
     {"program"},
     kUnreachableExit,
     "(database \"srom\" on /nonexistent) cannot be reached"},
    {"StationIniLineWithoutEquals",
     "; line 1\r\npostgresql://srom:TopSecret1@db1/srom\r\n",
     {"program"},
     kFileRejectedExit,
     "line 2, is not \"name=value\": \"postgresql://srom:****@db1/srom\""},
    // "ledger" and the address without '=', but the address's own '='.
    {"StationIniAddressTakenForASettingName",
     "ledger postgresql://srom:TopSecret1@/srom?host=/run/pg\r\n",
     {"program"},
     kFileRejectedExit,
     "line 1, names a setting the tool does not know: \"ledger "
     "postgresql://srom:****@/srom?host\""},
    {"StationIniPasswordLineMistyped",
     "ledger=postgresql:///srom?host=/run/pg\r\npassword TopSecret1\r\n",
     {"ledger"},
     kFileRejectedExit,
     "line 2, is not \"name=value\": \"password ****\""},
    // An address pasted where the station's name goes: the name would be
    // in the ledger, its listing and its export.
    {"StationNameHoldingAnAddress",
     nullptr,
     {"--station", "postgresql://srom:TopSecret1@db1/srom", "program"},
     kUsageExit,
     "the station name \"postgresql://srom:****@db1/srom\" holds a password"},
    {"StationIniStationLineHoldingAnAddress",
     "station=host=db1 password=TopSecret1\r\n",
     {"program"},
     kFileRejectedExit,
     "line 1: the station name \"host=db1 password=****\" holds a password"},
    {"StationIniLedgerOfNeitherKind",
     "ledger=mysql://srom:TopSecret1@db1/srom\r\n",
     {"program"},
     kFileRejectedExit,
     "\"mysql://srom:****@db1/srom\" is neither"},
};

INSTANTIATE_TEST_SUITE_P(Addresses, LedgerSecretsTest,
                         ::testing::ValuesIn(kRows), [](const auto& info) {
                           return std::string(info.param.name);
                         });

#ifdef SROM_HAVE_PG_LEDGER

PgServer* Server() {
  static std::string why;
  static const std::unique_ptr<PgServer> server = PgServer::Start(&why);
  if (server == nullptr) ADD_FAILURE() << "no PostgreSQL server: " << why;
  return server.get();
}

// A station working on the line's server through an address with the
// password in it: units, the listing, the counts, the CSV, the check, the
// pools and the server going away all keep it to themselves.
TEST_F(LedgerSecretsFixture, AWorkingStationKeepsThePasswordToItself) {
  ASSERT_NE(Server(), nullptr);
  ASSERT_TRUE(Server()->CreateDatabase("secrets")) << Server()->last_error();
  std::string url = Server()->Url("secrets");
  url.replace(0, std::string("postgresql://").size(),
              "postgresql://srom:TopSecret1@");
  url += "&sslpassword=TopSecret1";
  WriteBytes(station_ / "station.ini", "ledger=" + url + "\r\nstation=S1\r\n");

  std::string said;
  std::string all_said;
  const std::vector<std::vector<std::string>> runs = {
      {"pool", "create", "line1", "--first", "00A0C9000000", "--last",
       "00A0C90000FF"},
      {"pool", "list"},
      {"program"},
      {"--pool", "line1", "program"},
      {"ledger"},
      {"ledger", "--by", "station"},
      {"ledger", "--csv", (station_ / "units.csv").string()},
      {"ledger", "--check"},
  };
  for (const auto& args : runs) {
    const Exit exit = Run(args, &said);
    EXPECT_EQ(exit.code, 0) << args.front() << ": " << said;
    all_said += said;
  }
  EXPECT_NE(ReadBytes(station_ / "units.csv").find("00A0C9000000"),
            std::string::npos);

  ASSERT_TRUE(Server()->Stop(true)) << Server()->last_error();
  const Exit away = Run({"program"}, &said);
  all_said += said;
  ASSERT_TRUE(Server()->StartAgain()) << Server()->last_error();
  EXPECT_EQ(away.code, kUnreachableExit) << said;
  const std::string away_text = "(database \"secrets\" on " +
                                Server()->folder().string() +
                                ") cannot be reached";
  const std::size_t said_at = said.find(away_text);
  EXPECT_NE(said_at, std::string::npos) << said;
  // One unit, one attempt, one message: the opening leaves the catch-up to
  // the unit.
  EXPECT_EQ(said.find(away_text, said_at + 1), std::string::npos) << said;

  EXPECT_EQ(all_said.find(kSecret), std::string::npos) << all_said;
  EXPECT_EQ(FilesHoldingTheSecret(), std::vector<std::string>{});
}

// The password kept out of station.ini: the station names a libpq service,
// whose file says where the server is (the password would go to the
// password file beside it). Both ways of naming it reach the server.
TEST_F(LedgerSecretsFixture, AStationNamesALibpqServiceInstead) {
  ASSERT_NE(Server(), nullptr);
  ASSERT_TRUE(Server()->CreateDatabase("service")) << Server()->last_error();
  const fs::path services = folder_ / "pg_service.conf";
  WriteBytes(services, "[line1]\nhost=" + Server()->folder().string() +
                           "\nport=" + std::to_string(Server()->port()) +
                           "\ndbname=service\nuser=srom\n");
  ASSERT_EQ(setenv("PGSERVICEFILE", services.c_str(), 1), 0);

  for (const char* ledger : {"postgresql:///?service=line1", "service=line1"}) {
    SCOPED_TRACE(ledger);
    WriteBytes(station_ / "station.ini",
               std::string("ledger=") + ledger + "\r\nstation=S1\r\n");
    std::string said;
    EXPECT_EQ(Run({"program"}, &said).code, 0) << said;
    EXPECT_EQ(Run({"ledger", "--check"}, &said).code, 0) << said;
  }
  // Both units are on the server the service names.
  std::string rows;
  ASSERT_TRUE(
      Server()->Psql("SELECT count(*) FROM srom_unit WHERE state = "
                     "'programmed'",
                     &rows, "service"))
      << rows;
  EXPECT_EQ(rows, "2\n");

  // A service the file does not define: the refusal names it.
  WriteBytes(station_ / "station.ini", "ledger=service=line2\r\n");
  std::string said;
  ExpectExit(Run({"program"}, &said).code, kAnyRefusal, said);
  EXPECT_NE(said.find("The line's production ledger (service \"line2\")"),
            std::string::npos)
      << said;
  unsetenv("PGSERVICEFILE");
}

#endif  // SROM_HAVE_PG_LEDGER

}  // namespace
}  // namespace srom::test
