# cmake -DROOT=<source tree> -DWORK=<fresh folder> -DCOMPILER=<C++ compiler> -DGENERATED=<build folder>
#       -P check_layers_test.cmake
# The layer check passes on the tree as it is, and fails on a copy of it with one include against
# the layers, for each kind of such include and each spelling that hides one.
cmake_minimum_required(VERSION 3.25)
set(check "${ROOT}/cmake/check_layers.cmake")

set(given "-DCOMPILER=${COMPILER}" "-DGENERATED=${GENERATED}")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${ROOT}" ${given} -P "${check}" RESULT_VARIABLE result
                ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The tree as it is fails the layer check:\n${output}")
endif()

# file that gets the include | the include
set(cases
    "core/texts.h|#include \"platform/posix/posix_runner.h\""
    "core/generation_run.cpp|#include \"platform/win32/win32_runner.h\""
    "core/texts.h|#include \"app/qt/frm_main.h\""
    "core/window_ops.h|#include <QString>"
    "core/generation_run.cpp|#include <unistd.h>"
    "platform/services.h|#include <windows.h>"
    "platform/wait.h|#include \"core/texts.h\""
    "platform/win32/win32_runner.cpp|#include \"core/texts.h\""
    "platform/posix/wrapper/command_wrapper_main.cpp|#include \"app/qt/frm_main.h\""
    # Spellings that hide where an include goes.
    "platform/posix/posix_runner.cpp|#include \"platform/../core/texts.h\""
    "core/texts.h|#define H <windows.h>\n#include H"
    "core/generation_run.cpp|#define H <unistd.h>\n#include H"
    "core/generation_run.cpp|#include \"platform/posix/\\\nposix_runner.h\""
    "core/site_address.cpp|#include \"../app/qt/frm_main.h\"")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 include)
    file(REMOVE_RECURSE "${WORK}")
    file(GLOB core_files "${ROOT}/core/*.h" "${ROOT}/core/*.cpp")
    file(GLOB platform_files "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp")
    file(COPY ${core_files} DESTINATION "${WORK}/core")
    file(COPY ${platform_files} DESTINATION "${WORK}/platform")
    file(COPY "${ROOT}/platform/posix" "${ROOT}/platform/win32" DESTINATION "${WORK}/platform")
    file(APPEND "${WORK}/${file}" "${include}\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${WORK}" ${given} -P "${check}" RESULT_VARIABLE result
                    ERROR_VARIABLE output)
    if(result EQUAL 0)
        message(FATAL_ERROR "${file} with ${include} passes the layer check")
    endif()
    if(NOT output MATCHES "  ${file}: ")
        message(FATAL_ERROR "${file} with ${include} fails the layer check for another file:\n${output}")
    endif()
    message(STATUS "refused: ${file} with ${include}")
endforeach()
file(REMOVE_RECURSE "${WORK}")
