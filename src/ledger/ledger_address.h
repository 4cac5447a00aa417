// A ledger address may hold a password: a libpq URI's user-info
// ("postgresql://srom:secret@host/db"), a "password=" in its query or in a
// keyword/value string, or another of libpq's secret settings
// ("sslpassword"). Every message, log, export and file that shows an
// address shows it through here, so that the secret never leaves the
// station's own settings.
//
// Standard library only: the address is taken apart by its text, not by
// libpq, so that an address libpq refuses (and any text that may hold one,
// such as a station.ini line) is covered too.
#pragma once

#include <string>
#include <string_view>

namespace srom {

// What stands in a message where a secret was.
inline constexpr std::string_view kRedactedSecret = "****";

// `address` with every secret replaced by kRedactedSecret: the password of
// a URI's user-info (everything between the user's ':' and the last '@'
// of the authority, so that an unencoded '@' in it is covered too), a port
// that is not a number (a password whose '@' was forgotten, which libpq
// reads as the port), and the value of every secret setting, in a URI's
// query (its name percent-decoded) or a keyword/value string (a quoted
// value whole). A secret setting written with ':' or blanks instead of '='
// loses its value too: the text may be a mistyped line. Nothing else
// changes, so that the operator still sees which server and database is
// meant.
std::string RedactedLedgerAddress(std::string_view address);

// `text` (a message of another party, such as libpq's, that may quote
// `address` or parts of it) with every appearance of `address` shown as
// RedactedLedgerAddress shows it, and every secret of `address` replaced by
// kRedactedSecret, also where the text quotes it percent-decoded or
// without its quotes.
std::string WithoutLedgerSecrets(std::string_view text,
                                 std::string_view address);

}  // namespace srom
