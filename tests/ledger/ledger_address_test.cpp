// Ledger addresses as messages show them: every form a password can take in
// a libpq address is hidden, and everything else stays, so that the
// operator still sees which server is meant.
#include "ledger/ledger_address.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace srom {
namespace {

struct AddressRow {
  const char* name;
  const char* address;
  const char* shown;
};

void PrintTo(const AddressRow& row, std::ostream* out) { *out << row.name; }

class RedactedLedgerAddressTest : public ::testing::TestWithParam<AddressRow> {
};

TEST_P(RedactedLedgerAddressTest, HidesTheSecretAndKeepsTheRest) {
  const AddressRow& row = GetParam();
  const std::string shown = RedactedLedgerAddress(row.address);
  EXPECT_EQ(shown, row.shown);
  EXPECT_EQ(shown.find("TopSecret1"), std::string::npos) << shown;
}

const AddressRow kAddresses[] = {
    {"NoSecretStaysAsItIs",
     "postgresql:///srom?host=/run/pg&port=5433&user=srom",
     "postgresql:///srom?host=/run/pg&port=5433&user=srom"},
    {"UserInfoPassword", "postgresql://srom:TopSecret1@/srom?host=/run/pg",
     "postgresql://srom:****@/srom?host=/run/pg"},
    {"UserWithoutPassword", "postgres://srom@db1:5432/srom",
     "postgres://srom@db1:5432/srom"},
    // libpq takes the first '@'; the last one bounds what is hidden.
    {"UnencodedAtInThePassword", "postgresql://srom:Top@TopSecret1@db1/srom",
     "postgresql://srom:****@db1/srom"},
    {"PercentEncodedPassword", "postgresql://srom:Top%40Secret%31@db1/srom",
     "postgresql://srom:****@db1/srom"},
    {"PasswordInTheQuery",
     "postgresql:///srom?host=/run/pg&password=TopSecret1&user=srom",
     "postgresql:///srom?host=/run/pg&password=****&user=srom"},
    {"PercentEncodedNameInTheQuery",
     "postgresql:///srom?pass%77ord=TopSecret1&user=srom",
     "postgresql:///srom?pass%77ord=****&user=srom"},
    {"SslPasswordAndPasswordInTheQuery",
     "postgresql://u@db1/srom?sslpassword=TopSecret1&PASSWORD=TopSecret1",
     "postgresql://u@db1/srom?sslpassword=****&PASSWORD=****"},
    // "srom:TopSecret1/srom": the '@' forgotten, libpq reads a port.
    {"PortThatIsNoNumber", "postgresql://srom:TopSecret1/srom",
     "postgresql://srom:****/srom"},
    {"NumericPortsOfSeveralHosts", "postgresql://db1:5432,[::1]:5433/srom",
     "postgresql://db1:5432,[::1]:5433/srom"},
    {"AnyScheme", "sqlite://u:TopSecret1@x", "sqlite://u:****@x"},
    {"MalformedHost", "postgresql://srom:TopSecret1@[::1/srom",
     "postgresql://srom:****@[::1/srom"},
    {"KeywordValueString", "host=/run/pg password=TopSecret1 dbname=srom",
     "host=/run/pg password=**** dbname=srom"},
    {"KeywordValueBlanksAroundEquals", "dbname=srom password = TopSecret1",
     "dbname=srom password = ****"},
    {"KeywordValueQuoted",
     "host=db1 password='Top Secret\\'1 TopSecret1' user=srom",
     "host=db1 password=**** user=srom"},
    {"AmpersandInsideAKeywordValuePassword", "password=Top&TopSecret1 host=x",
     "password=**** host=x"},
    {"UriNestedInDbname",
     "dbname='postgresql://srom:TopSecret1@db1/srom' connect_timeout=5",
     "dbname='postgresql://srom:****@db1/srom' connect_timeout=5"},
    {"MistypedWithABlank", "ledger password TopSecret1",
     "ledger password ****"},
    {"TheWordAloneIsNoSetting", "postgresql://password@db1/password",
     "postgresql://password@db1/password"},
    {"PassfileIsNoSecret", "service=line1 passfile=/etc/srom/pgpass",
     "service=line1 passfile=/etc/srom/pgpass"},
};

INSTANTIATE_TEST_SUITE_P(Addresses, RedactedLedgerAddressTest,
                         ::testing::ValuesIn(kAddresses), [](const auto& info) {
                           return std::string(info.param.name);
                         });

struct MessageRow {
  const char* name;
  const char* address;
  // What libpq says about it.
  const char* message;
  const char* shown;
};

void PrintTo(const MessageRow& row, std::ostream* out) { *out << row.name; }

class WithoutLedgerSecretsTest : public ::testing::TestWithParam<MessageRow> {};

TEST_P(WithoutLedgerSecretsTest, LeavesNoSecretInAnotherPartysMessage) {
  const MessageRow& row = GetParam();
  EXPECT_EQ(WithoutLedgerSecrets(row.message, row.address), row.shown);
}

const MessageRow kMessages[] = {
    {"TheWholeAddressQuoted", "postgresql://srom:TopSecret1@[::1/srom",
     "end of string reached when looking for matching \"]\" in IPv6 host "
     "address in URI: \"postgresql://srom:TopSecret1@[::1/srom\"",
     "end of string reached when looking for matching \"]\" in IPv6 host "
     "address in URI: \"postgresql://srom:****@[::1/srom\""},
    {"AToken", "postgresql://srom:Top%ZZSecret1@/srom",
     "invalid percent-encoded token: \"Top%ZZSecret1\"",
     "invalid percent-encoded token: \"****\""},
    {"TheHostAfterAnUnencodedAt", "postgresql://srom:Top@Secret1@db1/srom",
     "could not translate host name \"Secret1@db1\" to address",
     "could not translate host name \"****@db1\" to address"},
    {"APortThatWasAPassword", "postgresql://srom:TopSecret1/srom",
     "invalid integer value \"TopSecret1\" for connection option \"port\"",
     "invalid integer value \"****\" for connection option \"port\""},
    {"ADecodedPassword", "postgresql://srom:Top%53ecret1@db1/srom",
     "the password TopSecret1 was refused", "the password **** was refused"},
    {"AnUnquotedValue", "password='TopSecret1' host=db1", "password TopSecret1",
     "password ****"},
    {"NothingToHide", "postgresql:///srom?host=/run/pg",
     "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed",
     "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed"},
};

INSTANTIATE_TEST_SUITE_P(Messages, WithoutLedgerSecretsTest,
                         ::testing::ValuesIn(kMessages), [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace srom
