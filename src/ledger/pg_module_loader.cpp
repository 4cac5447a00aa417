#include "ledger/pg_module_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <system_error>

#include "ledger/ledger_address.h"
#include "ledger/pg_ledger_module.h"

namespace srom {
namespace {

namespace fs = std::filesystem;

// The module's entry point once loaded; loading is tried again at the next
// open after a failure (the package may have been repaired meanwhile). The
// module is never unloaded: the ledgers it made live in its code.
std::mutex loaded_mutex;
PgLedgerEntry loaded_entry = nullptr;

std::string LoaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "no reason given";
}

LedgerStatus NotLoaded(const fs::path& module, std::string reason,
                       const LedgerPlace& place) {
  // The loader's reason starts with the path, which the message names once.
  const std::string named = module.string() + ": ";
  if (reason.rfind(named, 0) == 0) reason.erase(0, named.size());
  // The loader's reason names files, not the address; it is cleaned all the
  // same, as every text shown beside a ledger address is.
  return LedgerStatus::Failed(
      LedgerFault::kStorage,
      "srom-tool cannot load its PostgreSQL client " + module.string() +
          ": " + WithoutLedgerSecrets(reason, place.url) +
          ". Without it the station cannot keep the line's production "
          "ledger on the server \"" + RedactedLedgerAddress(place.url) +
          "\"; no unit is programmed here. Install the srom-tool package "
          "again (it brings the client and libpq).");
}

}  // namespace

fs::path PgLedgerModulePath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return fs::path(kPgLedgerModuleName);
  const fs::path beside = self.parent_path() / kPgLedgerModuleName;
  if (fs::exists(beside, error)) return beside;
  return (self.parent_path() / kPgLedgerModuleDir / kPgLedgerModuleName)
      .lexically_normal();
}

LedgerResult<std::unique_ptr<Ledger>> OpenPgLedgerFromModule(
    const LedgerPlace& place) {
  PgLedgerEntry entry = nullptr;
  {
    const std::lock_guard<std::mutex> lock(loaded_mutex);
    if (loaded_entry == nullptr) {
      const fs::path module = PgLedgerModulePath();
      // Every library now, not at a first call: a missing symbol is a
      // refusal here, never a crash in the middle of a unit.
      void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) return NotLoaded(module, LoaderError(), place);
      void* symbol = dlsym(handle, kPgLedgerEntryPoint);
      if (symbol == nullptr) {
        const std::string reason = LoaderError();
        dlclose(handle);
        return NotLoaded(module, reason, place);
      }
      loaded_entry = reinterpret_cast<PgLedgerEntry>(symbol);
    }
    entry = loaded_entry;
  }
  LedgerResult<std::unique_ptr<Ledger>> result;
  entry(&place, &result);
  return result;
}

}  // namespace srom
