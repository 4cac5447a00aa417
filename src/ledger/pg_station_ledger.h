// The line's PostgreSQL ledger as a station opens it: under the station's
// name, held on the server while it is open, with the station's computer,
// stop request and standby demand.
#pragma once

#include <memory>

#include "ledger/ledger.h"
#include "ledger/ledger_place.h"

namespace srom {

// The server ledger at `place.url`, opened as OpenStationLedger opens it for
// a station on a line.
LedgerResult<std::unique_ptr<Ledger>> OpenLinePgLedger(const LedgerPlace& place);

}  // namespace srom
