# cmake -DPROGRAM_FOLDER=... -DOPENSSL=... -DCONFIGURATION=... [-DTOOL_NAME=openssl.exe -DCOPY_TOOL=ON]
#       -P lay_program_folder.cmake
# The tool is linked as `openssl` unless COPY_TOOL is on: a Windows program folder gets a copy.
foreach(required PROGRAM_FOLDER OPENSSL CONFIGURATION)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "lay_program_folder.cmake needs -D${required}=...")
    endif()
endforeach()
if(NOT DEFINED TOOL_NAME)
    set(TOOL_NAME openssl)
endif()

file(MAKE_DIRECTORY "${PROGRAM_FOLDER}")

if(COPY_TOOL)
    file(COPY_FILE "${OPENSSL}" "${PROGRAM_FOLDER}/${TOOL_NAME}" ONLY_IF_DIFFERENT)
else()
    # Replace whatever is there, so that a changed openssl is picked up.
    file(REMOVE "${PROGRAM_FOLDER}/${TOOL_NAME}")
    file(CREATE_LINK "${OPENSSL}" "${PROGRAM_FOLDER}/${TOOL_NAME}" SYMBOLIC)
endif()

file(COPY_FILE "${CONFIGURATION}" "${PROGRAM_FOLDER}/openssl.cnf" ONLY_IF_DIFFERENT)

# The CA database belongs to the user once it exists.
if(NOT EXISTS "${PROGRAM_FOLDER}/ca.db.index")
    file(WRITE "${PROGRAM_FOLDER}/ca.db.index" "")
endif()
if(NOT EXISTS "${PROGRAM_FOLDER}/ca.db.serial")
    file(WRITE "${PROGRAM_FOLDER}/ca.db.serial" "01\n")
endif()
