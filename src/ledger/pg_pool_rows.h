// The line pools' rows on the server as the ledger's calls read and change
// them: a pool's row, and the blocks a pool of blocks gives its stations
// (which station holds which addresses, a block cut, given back, or taken
// over from a station that left it).
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/ledger.h"
#include "ledger/pg_session.h"

namespace srom::pg {

// A MAC address held as a number in a result's field, as 12 hex digits.
std::string MacAt(const PGresult* result, int row, int column);

// A pool's row, selected by PoolSelect().
PoolState ReadPool(const PGresult* result, int row);
// "SELECT <the pool's columns> FROM srom_pool <rest>".
std::string PoolSelect(std::string_view rest);

LedgerStatus NoSuchPool(const std::string& name);

// A station's block of a pool of blocks, locked until the transaction ends.
struct HeldBlock {
  std::string id;
  std::int64_t next = 0;
  std::int64_t last = 0;
};

// The station's held block of `pool`, locked; none when it holds none.
LedgerResult<std::optional<HeldBlock>> LockHeldBlock(
    Session& s, const std::string& pool, const std::string& station);

// The block's next address moves on by one of the pool's steps; past its
// last one the block is spent.
std::optional<LedgerStatus> StepBlock(Session& s, const std::string& id,
                                      int increment);

// The next address of `station`'s block of the pool of blocks `pool`: its
// own block while it has an address left, else the first block given back,
// else a new one, else (the pool used up) one left by a station that is not
// open. None when no address is left anywhere. In the caller's transaction.
LedgerResult<std::optional<std::int64_t>> BlockNext(
    Session& s, const std::string& pool, const std::string& station);

}  // namespace srom::pg
