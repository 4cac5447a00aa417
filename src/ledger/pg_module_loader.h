// A Linux station's way to the line's PostgreSQL ledger: the module that
// holds it (pg_ledger_module.h), loaded with dlopen the first time a station
// on a line opens its ledger and kept for the rest of the process.
#pragma once

#include <filesystem>
#include <memory>

#include "ledger/ledger.h"
#include "ledger/ledger_place.h"

namespace srom {

// Where this program takes the module from. The program's own file is read
// from /proc/self/exe (no RPATH: a path of our own is what the refusal
// names): the module beside it (the build tree) when it is there, otherwise
// the installed place, ../lib/srom-tool/modules/ from the program's folder
// (/usr/lib/srom-tool/modules/ for /usr/bin/srom-tool).
std::filesystem::path PgLedgerModulePath();

// The line's ledger at `place.url`, opened by the module. A module that is
// missing or does not load (libpq or one of its libraries missing, a file
// that is not the module) is refused (kStorage) with its path and the
// loader's reason: the station programs nothing.
LedgerResult<std::unique_ptr<Ledger>> OpenPgLedgerFromModule(
    const LedgerPlace& place);

}  // namespace srom
