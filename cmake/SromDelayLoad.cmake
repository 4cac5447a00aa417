# Delay-loaded system DLLs for the Windows cross build: a DLL linked this way
# is loaded on the first call into it, not before `main`. wine loads and
# initialises every imported DLL at each start, some of them with further
# DLLs and services of their own, and start-up calls none of these:
#   Secur32.dll   libpq's SSPI logins (wine sets up Kerberos and NTLM when it
#                 is loaded), only for a ledger server asking for one;
#   WS2_32.dll    sockets, only for a station on the line's server;
#   IPHLPAPI.DLL  the network adapters (with dnsapi and nsi), only for the
#                 maker's driver.
# Each delay-import library is made from the cross compiler's own import
# library, every export of it, once per build folder.
include_guard(GLOBAL)

if(NOT (CMAKE_CROSSCOMPILING AND WIN32))
  return()
endif()

# srom_delay_load_library(<var> <import library name> <DLL file name>):
# sets <var> to a delay-import library for the DLL. Besides its imports, an
# import library may hold code of its own that calls the DLL (WS2_32's legacy
# getaddrinfo and gai_strerror): those members are copied into the
# delay-import library too, so that the linker finds their imports there and
# the import library itself is never linked, which would import the DLL at
# start again.
function(srom_delay_load_library var name dll)
  find_library(SROM_${name}_IMPORT_LIBRARY ${name} REQUIRED)
  set(import "${SROM_${name}_IMPORT_LIBRARY}")
  set(folder "${CMAKE_BINARY_DIR}/delayload")
  set(delay "${folder}/lib${name}_delay.a")
  if(NOT EXISTS "${delay}" OR "${import}" IS_NEWER_THAN "${delay}")
    execute_process(COMMAND "${CMAKE_NM}" "${import}"
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL " I __imp_[A-Za-z0-9_]+" imports "${symbols}")
    list(TRANSFORM imports REPLACE " I __imp_" "")
    list(REMOVE_DUPLICATES imports)
    list(JOIN imports "\n" exports)
    file(WRITE "${folder}/${name}.def" "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
    file(REMOVE "${delay}")
    execute_process(
        COMMAND "${CMAKE_DLLTOOL}" --input-def "${folder}/${name}.def"
                --dllname ${dll} --output-delaylib "${delay}"
        COMMAND_ERROR_IS_FATAL ANY)
    # The import members are lib<name>h.o, lib<name>t.o and lib<name>sNNNNN.o;
    # any other member is code.
    execute_process(COMMAND "${CMAKE_AR}" t "${import}"
                    OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" members "${members}")
    list(FILTER members EXCLUDE REGEX "^(lib${name}(h|t|s[0-9]+)\\.o)?$")
    if(members)
      set(code "${folder}/${name}-code")
      file(REMOVE_RECURSE "${code}")
      file(MAKE_DIRECTORY "${code}")
      execute_process(COMMAND "${CMAKE_AR}" x "${import}" ${members}
                      WORKING_DIRECTORY "${code}" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND "${CMAKE_AR}" rs "${delay}" ${members}
                      WORKING_DIRECTORY "${code}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
  set(${var} "${delay}" PARENT_SCOPE)
endfunction()

srom_delay_load_library(SROM_SECUR32_LIBRARY secur32 Secur32.dll)
srom_delay_load_library(SROM_WS2_32_LIBRARY ws2_32 WS2_32.dll)
srom_delay_load_library(SROM_IPHLPAPI_LIBRARY iphlpapi IPHLPAPI.DLL)
