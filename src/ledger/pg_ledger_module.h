// The boundary between a Linux station and the module that holds the line's
// PostgreSQL ledger (srom-ledger-pg.so). The module, and libpq with the two
// dozen libraries it needs, is loaded only when a station's ledger is on the
// line's server: a station with its own file never maps any of them.
//
// Both sides are built together by the same compiler, so C++ types cross the
// boundary as they are. The entry point's name carries the boundary's
// version: a change to what crosses it (LedgerPlace, Ledger, LedgerResult)
// takes a new name, so that a module of another build is refused by name
// instead of being called with the wrong layout.
#pragma once

#include <memory>

#include "ledger/ledger.h"
#include "ledger/ledger_place.h"

namespace srom {

// The module's file name: beside the program in the build tree, and in
// kPgLedgerModuleDir (relative to the program's folder) once installed.
inline constexpr char kPgLedgerModuleName[] = "srom-ledger-pg.so";
inline constexpr char kPgLedgerModuleDir[] = "../lib/srom-tool/modules";

// The module's one exported function: opens the line's ledger for `place`
// as OpenLinePgLedger does and puts the outcome into `*result`. C linkage
// keeps its name plain for dlsym; the outcome is passed by pointer since a
// C-linkage function does not return a C++ class.
inline constexpr char kPgLedgerEntryPoint[] = "srom_open_line_ledger_v1";
using PgLedgerEntry = void (*)(const LedgerPlace* place,
                               LedgerResult<std::unique_ptr<Ledger>>* result);

}  // namespace srom
