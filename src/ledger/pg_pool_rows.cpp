#include "ledger/pg_pool_rows.h"

#include <initializer_list>
#include <string>

#include "model/hex_text.h"

namespace srom::pg {
namespace {

// The columns ReadPool() reads, in its order.
constexpr std::string_view kPoolColumns =
    "name, first_mac, last_mac, increment, next_mac, block_size";

// The first row's next_mac of `sql`'s answer, or none.
LedgerResult<std::optional<std::int64_t>> NextOf(
    Session& s, std::string_view sql,
    std::initializer_list<std::string> params) {
  Result answer = s.Exec(sql, params);
  if (!Session::Succeeded(answer.get())) return s.Failure();
  if (PQntuples(answer.get()) == 0) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(IntField(answer.get(), 0, 0));
}

// A new block cut from the pool's next addresses for `station`: its first
// address, or none when the pool has no address left to cut. One
// statement, so that the pool's row, locked once per block rather than once
// per unit, is locked only from it to the commit.
LedgerResult<std::optional<std::int64_t>> CutBlock(Session& s,
                                                   const std::string& pool,
                                                   const std::string& station) {
  return NextOf(
      s,
      "WITH cut AS (UPDATE srom_pool SET next_mac = next_mac + increment * "
      "LEAST(block_size, (last_mac - next_mac) / increment + 1), "
      "block_cut = next_mac WHERE name = $1 AND next_mac <= last_mac "
      "RETURNING block_cut, next_mac - increment AS block_last) "
      "INSERT INTO srom_pool_block (pool, first_mac, last_mac, next_mac, "
      "station, state) SELECT $1, block_cut, block_last, block_cut, $2, "
      "'held' FROM cut RETURNING next_mac",
      {pool, station});
}

// A block of the used-up pool that a station holds but is not open on the
// line to take from (it was killed, or its computer died): nobody holds its
// name, and for as long as this transaction lasts nobody can. Its next
// address, the block now `station`'s, or none.
LedgerResult<std::optional<std::int64_t>> TakeLeftBlock(
    Session& s, const std::string& pool, const std::string& station) {
  Result left = s.Exec(
      "SELECT id, station FROM srom_pool_block WHERE pool = $1 "
      "AND state = 'held' AND station <> $2 ORDER BY first_mac "
      "FOR UPDATE SKIP LOCKED",
      {pool, station});
  if (!Session::Succeeded(left.get())) return s.Failure();
  for (int row = 0; row < PQntuples(left.get()); ++row) {
    Result free = s.Exec(
        "SELECT pg_try_advisory_xact_lock(hashtextextended($1, 0))",
        {StationLockKey(Field(left.get(), row, 1))});
    if (!Session::Succeeded(free.get())) return s.Failure();
    if (Field(free.get(), 0, 0) != "t") continue;
    return NextOf(s,
                  "UPDATE srom_pool_block SET station = $2 WHERE id = $1 "
                  "RETURNING next_mac",
                  {Field(left.get(), row, 0), station});
  }
  return std::optional<std::int64_t>();
}

}  // namespace

std::string MacAt(const PGresult* result, int row, int column) {
  return MacText(static_cast<std::uint64_t>(IntField(result, row, column)));
}

PoolState ReadPool(const PGresult* result, int row) {
  return PoolState{Field(result, row, 0),
                   MacAt(result, row, 1),
                   MacAt(result, row, 2),
                   static_cast<int>(IntField(result, row, 3)),
                   MacAt(result, row, 4),
                   static_cast<int>(IntField(result, row, 5))};
}

std::string PoolSelect(std::string_view rest) {
  return "SELECT " + std::string(kPoolColumns) + " FROM srom_pool " +
         std::string(rest);
}

LedgerStatus NoSuchPool(const std::string& name) {
  return Refused("the pool \"" + name + "\": there is no such pool");
}

LedgerResult<std::optional<HeldBlock>> LockHeldBlock(
    Session& s, const std::string& pool, const std::string& station) {
  Result held = s.Exec(
      "SELECT id, next_mac, last_mac FROM srom_pool_block "
      "WHERE pool = $1 AND station = $2 AND state = 'held' FOR UPDATE",
      {pool, station});
  if (!Session::Succeeded(held.get())) return s.Failure();
  if (PQntuples(held.get()) == 0) return std::optional<HeldBlock>();
  return std::optional<HeldBlock>(HeldBlock{Field(held.get(), 0, 0),
                                            IntField(held.get(), 0, 1),
                                            IntField(held.get(), 0, 2)});
}

std::optional<LedgerStatus> StepBlock(Session& s, const std::string& id,
                                      int increment) {
  Result stepped = s.Exec(
      "UPDATE srom_pool_block SET next_mac = next_mac + $2, state = CASE "
      "WHEN next_mac + $2 > last_mac THEN 'spent' ELSE state END "
      "WHERE id = $1",
      {id, std::to_string(increment)});
  if (!Session::Succeeded(stepped.get())) return s.Failure();
  return std::nullopt;
}

LedgerResult<std::optional<std::int64_t>> BlockNext(
    Session& s, const std::string& pool, const std::string& station) {
  auto held = LockHeldBlock(s, pool, station);
  if (!held.ok()) return held.status();
  if (const auto& block = *held.value) {
    if (block->next <= block->last) {
      return std::optional<std::int64_t>(block->next);
    }
    Result spent = s.Exec(
        "UPDATE srom_pool_block SET state = 'spent' WHERE id = $1",
        {block->id});
    if (!Session::Succeeded(spent.get())) return s.Failure();
  }
  auto returned = NextOf(
      s,
      "UPDATE srom_pool_block SET state = 'held', station = $2 "
      "WHERE state = 'returned' AND id = (SELECT id FROM srom_pool_block "
      "WHERE pool = $1 AND state = 'returned' ORDER BY first_mac LIMIT 1 "
      "FOR UPDATE SKIP LOCKED) RETURNING next_mac",
      {pool, station});
  if (!returned.ok() || *returned.value) return returned;
  auto cut = CutBlock(s, pool, station);
  if (!cut.ok() || *cut.value) return cut;
  return TakeLeftBlock(s, pool, station);
}

}  // namespace srom::pg
