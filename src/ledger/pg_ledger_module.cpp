// The module's entry point (see pg_ledger_module.h). Everything else in the
// module stays local to it (pg_ledger_module.map): the program's own copies
// of the ledger's helpers are never replaced by the module's, nor the other
// way round.
#include "ledger/pg_ledger_module.h"

#include <string_view>
#include <type_traits>

#include "ledger/pg_station_ledger.h"

extern "C" __attribute__((visibility("default"))) void
srom_open_line_ledger_v1(
    const srom::LedgerPlace* place,
    srom::LedgerResult<std::unique_ptr<srom::Ledger>>* result) {
  *result = srom::OpenLinePgLedger(*place);
}

// The entry point is the one the loader asks for, by name and by type.
static_assert(std::string_view(srom::kPgLedgerEntryPoint) ==
              "srom_open_line_ledger_v1");
static_assert(std::is_same_v<decltype(&srom_open_line_ledger_v1),
                             srom::PgLedgerEntry>);
