# Turns the food CSV into the database the program opens, without ever overwriting a database
# that somebody changed since the build made it.
#   cmake -DTOOL=... -DCSV=... [-DPORTIONS=...] -DDB=... -DSTAMP=... -P MakeFoodDb.cmake
if(EXISTS "${DB}")
    file(SHA256 "${DB}" current)
    set(made "")
    if(EXISTS "${STAMP}")
        file(READ "${STAMP}" made)
        string(STRIP "${made}" made)
    endif()
    if(NOT current STREQUAL made)
        message(WARNING "${DB} was changed after the build made it; keeping it as it is. "
                        "Delete it to get the shipped food table again.")
        return()
    endif()
endif()
execute_process(COMMAND "${TOOL}" "${CSV}" "${DB}" ${PORTIONS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not build ${DB} from ${CSV}")
endif()
file(SHA256 "${DB}" made)
file(WRITE "${STAMP}" "${made}\n")
