# cmake -DBUILD=<Windows build folder> -DPREFIX=<fresh folder> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" COMMAND_ERROR_IS_FATAL ANY
                OUTPUT_QUIET)

file(GLOB_RECURSE laid RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT laid)
set(expected ca.db.index ca.db.serial openssl.cnf openssl.exe pellomir.exe 讀我.txt)
list(SORT expected)
if(NOT laid STREQUAL expected)
    message(FATAL_ERROR "The install laid [${laid}], not the program folder [${expected}]")
endif()
file(READ "${PREFIX}/ca.db.serial" serial)
if(NOT serial STREQUAL "01\n")
    message(FATAL_ERROR "A fresh install starts the CA database at [${serial}]")
endif()

# A job has used the database since: installing again must not reset it.
file(WRITE "${PREFIX}/ca.db.serial" "A1B2\n")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" COMMAND_ERROR_IS_FATAL ANY
                OUTPUT_QUIET)
file(READ "${PREFIX}/ca.db.serial" serial)
if(NOT serial STREQUAL "A1B2\n")
    message(FATAL_ERROR "Installing again reset the CA database to [${serial}]")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "The install lays the program folder and keeps its CA database")
