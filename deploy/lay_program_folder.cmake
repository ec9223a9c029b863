# cmake -DPROGRAM_FOLDER=... -DOPENSSL=... -DCONFIGURATION=... -P lay_program_folder.cmake
foreach(required PROGRAM_FOLDER OPENSSL CONFIGURATION)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "lay_program_folder.cmake needs -D${required}=...")
    endif()
endforeach()

file(MAKE_DIRECTORY "${PROGRAM_FOLDER}")

# Replace whatever is there, so that a changed openssl is picked up.
file(REMOVE "${PROGRAM_FOLDER}/openssl")
file(CREATE_LINK "${OPENSSL}" "${PROGRAM_FOLDER}/openssl" SYMBOLIC)

file(COPY_FILE "${CONFIGURATION}" "${PROGRAM_FOLDER}/openssl.cnf" ONLY_IF_DIFFERENT)

# The CA database belongs to the user once it exists.
if(NOT EXISTS "${PROGRAM_FOLDER}/ca.db.index")
    file(WRITE "${PROGRAM_FOLDER}/ca.db.index" "")
endif()
if(NOT EXISTS "${PROGRAM_FOLDER}/ca.db.serial")
    file(WRITE "${PROGRAM_FOLDER}/ca.db.serial" "01\n")
endif()
