# libpq for the Windows cross build: Debian has no libpq (nor OpenSSL) for
# the MinGW-w64 cross compiler, so scripts/libpq-for-windows.sh builds both
# from Debian's own source packages into one folder of static libraries. It
# becomes the PostgreSQL::PostgreSQL target that find_package(PostgreSQL)
# gives the native builds, which link Debian's libpq5 and take nothing from
# here.
include_guard(GLOBAL)

set(SROM_LIBPQ_DIR "" CACHE PATH
    "Folder holding libpq, libssl and libcrypto built for the Windows cross build")

if(NOT (CMAKE_CROSSCOMPILING AND WIN32) OR NOT SROM_LIBPQ_DIR)
  return()
endif()
# A folder that was asked for but is not there is an error, not a build
# without the line's ledger.
foreach(file include/libpq-fe.h lib/libpq.a lib/libssl.a lib/libcrypto.a)
  if(NOT EXISTS "${SROM_LIBPQ_DIR}/${file}")
    message(FATAL_ERROR
        "SROM_LIBPQ_DIR (${SROM_LIBPQ_DIR}) holds no ${file}: "
        "build it with scripts/libpq-for-windows.sh, which prints the folder")
  endif()
endforeach()

# What the static libraries call in Windows itself: certificates and the
# registry (crypt32, advapi32, user32, gdi32) for OpenSSL; sockets for both;
# SSPI logins (secur32) and the user's profile folder (shell32) for libpq.
add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::Crypto PROPERTIES
    IMPORTED_LOCATION "${SROM_LIBPQ_DIR}/lib/libcrypto.a"
    INTERFACE_LINK_LIBRARIES "crypt32;ws2_32;advapi32;user32;gdi32")
add_library(OpenSSL::SSL STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::SSL PROPERTIES
    IMPORTED_LOCATION "${SROM_LIBPQ_DIR}/lib/libssl.a"
    INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

# libpq's SSPI logins call Secur32.dll, and wine initialises its security
# packages as soon as it is loaded (Kerberos, NTLM and the system's Kerberos
# libraries), some eight milliseconds of every start of srom-tool.exe and
# srom-cli.exe. It is delay-loaded instead: loaded on the first SSPI call,
# which only a ledger server asking for such a login makes. The delay-import
# library is made from the cross compiler's own import library, every export
# of it.
find_library(SROM_SECUR32_IMPORT_LIBRARY secur32 REQUIRED)
set(secur32_delay "${CMAKE_BINARY_DIR}/delayload/libsecur32_delay.a")
if(NOT EXISTS "${secur32_delay}" OR
   "${SROM_SECUR32_IMPORT_LIBRARY}" IS_NEWER_THAN "${secur32_delay}")
  execute_process(COMMAND "${CMAKE_NM}" "${SROM_SECUR32_IMPORT_LIBRARY}"
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE " I __imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(JOIN imports "\n" exports)
  file(WRITE "${CMAKE_BINARY_DIR}/delayload/secur32.def"
       "LIBRARY Secur32.dll\nEXPORTS\n${exports}\n")
  execute_process(
      COMMAND "${CMAKE_DLLTOOL}" --input-def "${CMAKE_BINARY_DIR}/delayload/secur32.def"
              --dllname Secur32.dll --output-delaylib "${secur32_delay}"
      COMMAND_ERROR_IS_FATAL ANY)
endif()

add_library(PostgreSQL::PostgreSQL STATIC IMPORTED GLOBAL)
# SYSTEM, as /usr/include/postgresql is for Debian's libpq-fe.h.
set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
    IMPORTED_LOCATION "${SROM_LIBPQ_DIR}/lib/libpq.a"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${SROM_LIBPQ_DIR}/include"
    INTERFACE_INCLUDE_DIRECTORIES "${SROM_LIBPQ_DIR}/include"
    INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;${secur32_delay};ws2_32;shell32")
set(PostgreSQL_FOUND TRUE)
message(STATUS "libpq: linked in from ${SROM_LIBPQ_DIR}")
