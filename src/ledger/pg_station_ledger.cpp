#include "ledger/pg_station_ledger.h"

#include <utility>

#include "ledger/pg_ledger.h"

namespace srom {

LedgerResult<std::unique_ptr<Ledger>> OpenLinePgLedger(
    const LedgerPlace& place) {
  PgLedgerOptions options;
  options.hold_station_name = true;
  options.computer = place.computer;
  options.stop_requested = place.stop_requested;
  options.require_standby = place.require_standby;
  auto opened = PgLedger::Open(place.url, place.station, std::move(options));
  if (!opened.ok()) return opened.status();
  return std::unique_ptr<Ledger>(std::move(*opened.value));
}

}  // namespace srom
