#include "ledger/ledger_rules.h"

#include <gtest/gtest.h>

namespace srom {
namespace {

// A line pool is used up once its next value lies past its last one; at the
// top of the MAC space that next value has a thirteenth digit, which must
// not be read as an address inside the pool.
TEST(PoolUsedUpTest, OnlyOnceTheNextValueLiesPastTheLast) {
  const struct {
    const char* last;
    const char* next;
    bool used_up;
  } cases[] = {
      {"000000000018", "000000000016", false},
      {"000000000018", "000000000018", false},
      {"000000000018", "00000000001A", true},
      {"FFFFFFFFFFFF", "FFFFFFFFFFFF", false},
      {"FFFFFFFFFFFF", "1000000000000", true},
  };
  for (const auto& c : cases) {
    const PoolState pool{"line1", "000000000010", c.last, 2, c.next};
    EXPECT_EQ(ledger_rules::PoolUsedUp(pool), c.used_up)
        << c.next << " of a pool ending at " << c.last;
  }
}

// The proof that a pool of blocks gave every address at most once and lost
// none without a record: each way of breaking it is named.
TEST(PoolBlockFindingsTest, NamesEveryBlockOrUnitOutOfPlace) {
  const PoolState pool{"line1", "000000000100", "0000000001FF", 2,
                       "000000000110", 4};
  const auto unit = [](std::int64_t id, const char* mac) {
    UnitRecord u;
    u.id = id;
    u.mac = mac;
    u.pool = "line1";
    return u;
  };
  const std::vector<PoolBlock> sound = {
      {"000000000100", "000000000106", "000000000104", "A", "returned"},
      {"000000000108", "00000000010E", "000000000110", "B", "spent"},
  };
  const std::vector<UnitRecord> units = {unit(1, "000000000100"),
                                         unit(2, "000000000102"),
                                         unit(3, "00000000010E")};
  const struct {
    const char* what;
    std::vector<PoolBlock> blocks;
    std::vector<UnitRecord> units;
    const char* finding;  // empty: none
  } cases[] = {
      {"sound", sound, units, ""},
      {"a gap between blocks",
       {sound[0],
        {"00000000010A", "00000000010E", "000000000110", "B", "held"}},
       {},
       "does not start where"},
      {"blocks short of the pool's next",
       {sound[0]},
       {},
       "end before 000000000108"},
      {"an address twice", sound, {unit(1, "000000000100"),
                                   unit(4, "000000000100")},
       "unit 1 too"},
      {"a unit outside every block", sound, {unit(5, "000000000112")},
       "in none of its blocks"},
      {"a unit past its block's next", sound, {unit(6, "000000000104")},
       "at or past"},
  };
  for (const auto& c : cases) {
    const auto findings =
        ledger_rules::PoolBlockFindings(pool, c.blocks, c.units);
    if (std::string(c.finding).empty()) {
      EXPECT_TRUE(findings.empty()) << c.what << ": " << findings.front();
      continue;
    }
    ASSERT_EQ(findings.size(), 1u) << c.what;
    EXPECT_NE(findings.front().find(c.finding), std::string::npos)
        << c.what << ": " << findings.front();
  }
}

}  // namespace
}  // namespace srom
