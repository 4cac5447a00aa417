// The line pools of PgLedger: made, listed, and taken from by a station,
// a pool of blocks a block at a time.
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "ledger/ledger_rules.h"
#include "ledger/pg_ledger.h"
#include "ledger/pg_pool_rows.h"
#include "ledger/pg_session.h"
#include "model/hex_text.h"

namespace srom {

using pg::BlockNext;
using pg::Field;
using pg::MacAt;
using pg::NoSuchPool;
using pg::PoolSelect;
using pg::ReadPool;
using pg::Refused;
using pg::Result;
using pg::Session;

LedgerResult<PoolState> PgLedger::Pool(const std::string& name) {
  Session& s = session_->Begin();
  if (auto down = s.Ready()) return *down;
  if (auto fault = ledger_rules::PoolNameFault(name)) return Refused(*fault);
  std::optional<LedgerStatus> failed;
  Result pool = s.ExecAgainOnce(PoolSelect("WHERE name = $1"), {name}, &failed);
  if (failed) return *failed;
  if (PQntuples(pool.get()) == 0) return NoSuchPool(name);
  return ReadPool(pool.get(), 0);
}

LedgerResult<PoolState> PgLedger::StationPool(const std::string& name) {
  Session& s = session_->Begin();
  if (auto down = s.Ready()) return *down;
  if (auto fault = ledger_rules::PoolNameFault(name)) return Refused(*fault);
  // Nearly every unit finds the station's own block with an address left:
  // one read, nothing locked.
  std::optional<LedgerStatus> failed;
  Result row = s.ExecAgainOnce(
      "SELECT p.name, p.first_mac, p.last_mac, p.increment, p.next_mac, "
      "p.block_size, b.next_mac FROM srom_pool p LEFT JOIN srom_pool_block b "
      "ON b.pool = p.name AND b.station = $2 AND b.state = 'held' "
      "AND b.next_mac <= b.last_mac WHERE p.name = $1",
      {name, s.station()}, &failed);
  if (failed) return *failed;
  if (PQntuples(row.get()) == 0) return NoSuchPool(name);
  PoolState pool = ReadPool(row.get(), 0);
  if (pool.block <= 1) return pool;
  if (PQgetisnull(row.get(), 0, 6) == 0) {
    pool.next = MacAt(row.get(), 0, 6);
    holds_block_ = true;
    return pool;
  }
  // Taking a block is one transaction: one cut off at its commit either
  // holds the block, found next time as the station's own, or never took
  // it. It commits without waiting for the disk or a standby, so that the
  // pool's row is locked for an instant rather than for a flush: every
  // unit reserved from the block commits after it and waits for both, so a
  // block a unit relies on is never lost, and one lost unused at a crash
  // of the server was never given.
  const LedgerStatus done = s.Transaction([&](bool&) -> LedgerStatus {
    Result quick = s.Exec("SET LOCAL synchronous_commit = off");
    if (!Session::Succeeded(quick.get())) return s.Failure();
    auto next = BlockNext(s, name, s.station());
    if (!next.ok()) return next.status();
    if (*next.value) {
      pool.next = MacText(static_cast<std::uint64_t>(**next.value));
      holds_block_ = true;
      return {};
    }
    // None left anywhere: the pool's next value, past its last, says so.
    Result now = s.Exec(PoolSelect("WHERE name = $1"), {name});
    if (!Session::Succeeded(now.get())) return s.Failure();
    if (PQntuples(now.get()) == 0) return NoSuchPool(name);
    pool = ReadPool(now.get(), 0);
    return {};
  });
  if (!done.ok()) return done;
  return pool;
}

LedgerResult<std::vector<PoolBlock>> PgLedger::PoolBlocks(
    const std::string& name) {
  Session& s = session_->Begin();
  if (auto down = s.Ready()) return *down;
  if (auto fault = ledger_rules::PoolNameFault(name)) return Refused(*fault);
  std::optional<LedgerStatus> failed;
  Result rows = s.ExecAgainOnce(
      "SELECT first_mac, last_mac, next_mac, station, state "
      "FROM srom_pool_block WHERE pool = $1 ORDER BY first_mac",
      {name}, &failed);
  if (failed) return *failed;
  std::vector<PoolBlock> blocks;
  for (int row = 0; row < PQntuples(rows.get()); ++row) {
    blocks.push_back(PoolBlock{MacAt(rows.get(), row, 0),
                               MacAt(rows.get(), row, 1),
                               MacAt(rows.get(), row, 2),
                               Field(rows.get(), row, 3),
                               Field(rows.get(), row, 4)});
  }
  return blocks;
}

// A station that leaves gives the unused rest of its block back, for the
// next station that needs one. Only on a connection that stands, and
// briefly: a block not given back stays the station's, taken up again
// when it opens next (or, once the pool is used up, by another station).
// It need not wait for a standby either: lost at a failover, the block is
// simply still held.
void PgLedger::GiveBackBlocks() {
  if (!holds_block_ || !session_->Live()) return;
  Session& s = session_->Begin(pg::kGiveBackBudget);
  (void)s.CommitWithoutStandby(
      "UPDATE srom_pool_block SET state = 'returned' "
      "WHERE station = $1 AND state = 'held'",
      {s.station()});
  holds_block_ = false;
}

LedgerResult<std::vector<PoolState>> PgLedger::Pools() {
  Session& s = session_->Begin();
  if (auto down = s.Ready()) return *down;
  std::optional<LedgerStatus> failed;
  Result pools = s.ExecAgainOnce(PoolSelect("ORDER BY name"), {}, &failed);
  if (failed) return *failed;
  std::vector<PoolState> all;
  for (int row = 0; row < PQntuples(pools.get()); ++row) {
    all.push_back(ReadPool(pools.get(), row));
  }
  return all;
}

LedgerStatus PgLedger::CreatePool(const PoolState& pool) {
  Session& s = session_->Begin();
  if (auto down = s.Ready()) return *down;
  if (auto fault = ledger_rules::PoolFault(pool)) return Refused(*fault);
  const std::string first = std::to_string(MacValue(pool.first));
  const std::string last = std::to_string(MacValue(pool.last));
  return s.Transaction([&](bool&) -> LedgerStatus {
    // Pools whose ranges overlap would hand out the same addresses; the
    // lock keeps two stations from making two such pools at once.
    Result locked = s.Exec("LOCK TABLE srom_pool IN SHARE ROW EXCLUSIVE MODE");
    if (!Session::Succeeded(locked.get())) return s.Failure();
    Result overlap = s.Exec(
        PoolSelect("WHERE name = $1 OR (first_mac <= $3 AND last_mac >= $2) "
                   "ORDER BY name <> $1, name LIMIT 1"),
        {pool.name, first, last});
    if (!Session::Succeeded(overlap.get())) return s.Failure();
    if (PQntuples(overlap.get()) == 1) {
      const PoolState other = ReadPool(overlap.get(), 0);
      if (other.name == pool.name) {
        return Refused("the pool \"" + pool.name +
                       "\": a pool of that name exists already");
      }
      return Refused("the pool \"" + pool.name + "\": its range overlaps " +
                     "that of pool \"" + other.name + "\" (" + other.first +
                     " to " + other.last + ")");
    }
    Result created = s.Exec(
        "INSERT INTO srom_pool (name, first_mac, last_mac, increment, "
        "next_mac, block_size) VALUES ($1, $2, $3, $4, $2, $5)",
        {pool.name, first, last, std::to_string(pool.increment),
         std::to_string(pool.block)});
    if (!Session::Succeeded(created.get())) return s.Failure();
    return {};
  });
}

}  // namespace srom
