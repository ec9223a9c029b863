# cmake -DROOT=<source tree> -DCOMPILER=<C++ compiler> [-DGENERATED=<folder>] [-DSTAMP=<file>]
#       -P check_layers.cmake
# Holds the direction of the layers: core/ and the shared part of platform/ (its top folder) include
# only standard C++ headers and the headers of their own layers: no Qt, no OS header, nothing of
# app/ or of a host's platform/posix or platform/win32. core/ may include platform's shared headers,
# and the tables the build makes for it (GENERATED/core/*.inc). A host's platform folder includes OS
# headers and platform/, never core/ or app/.
# The compiler's preprocessor says which file each include reaches, however it is spelled (a macro,
# "..", a line split by a backslash): the check judges those files, never the include's text.
cmake_minimum_required(VERSION 3.25)
set(standard_headers
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
    climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
    filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
    ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
    sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)
set(flags -std=c++20 -x c++ "-I${ROOT}")
if(GENERATED)
    list(APPEND flags "-I${GENERATED}")
endif()
set(work "${CMAKE_CURRENT_BINARY_DIR}/.pellomir-layers")
file(MAKE_DIRECTORY "${work}")

# A file of core/ or platform's top folder is read with an empty stand-in for each standard header
# and no system folder: any other header it includes is then missing, however the include is spelled,
# and none is hidden by having come in already through a standard header.
set(standard_folder "${work}/standard")
file(REMOVE_RECURSE "${standard_folder}")
file(MAKE_DIRECTORY "${standard_folder}")
foreach(header IN LISTS standard_headers)
    file(TOUCH "${standard_folder}/${header}")
endforeach()
set(layered_flags ${flags} -E -o /dev/null -nostdinc -nostdinc++ "-isystem${standard_folder}")

# Where a file may lie besides the system's folders; of two folders one inside the other, the inner
# one is asked first.
set(places GENERATED ROOT)
if(GENERATED)
    cmake_path(IS_PREFIX GENERATED "${ROOT}" NORMALIZE root_inside)
    if(root_inside)
        set(places ROOT GENERATED)
    endif()
endif()

# `path` as the file system has it, and relative to ROOT or GENERATED when it lies there.
function(place path out_kind out_relative)
    if(NOT IS_ABSOLUTE "${path}")
        set(path "${ROOT}/${path}")
    endif()
    cmake_path(NORMAL_PATH path)
    foreach(kind IN LISTS places)
        if(${kind})
            cmake_path(IS_PREFIX ${kind} "${path}" NORMALIZE inside)
            if(inside)
                file(RELATIVE_PATH relative "${${kind}}" "${path}")
                set(${out_kind} ${kind} PARENT_SCOPE)
                set(${out_relative} "${relative}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    set(${out_kind} SYSTEM PARENT_SCOPE)
    set(${out_relative} "${path}" PARENT_SCOPE)
endfunction()

# A file of core/ or platform's top folder: each file it includes itself (the first level of the
# compiler's -H tree) is a standard header, a header of the layers it may use, or one of core's tables.
function(check_layered_file file allowed tables)
    execute_process(COMMAND "${COMPILER}" ${layered_flags} -H "${ROOT}/${file}" ERROR_VARIABLE tree
                    RESULT_VARIABLE result)
    string(REPLACE "\n" ";" lines "${tree}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^\\. (.+)$")
            set(header "${CMAKE_MATCH_1}")
            cmake_path(IS_PREFIX standard_folder "${header}" NORMALIZE standard)
            place("${header}" kind relative)
            if(standard)
            elseif(kind STREQUAL "SYSTEM")
                list(APPEND faults "${file}: ${header} is not a standard C++ header")
            elseif(kind STREQUAL "GENERATED" AND tables AND relative MATCHES "${tables}")
            elseif(kind STREQUAL "ROOT" AND relative MATCHES "${allowed}")
            else()
                list(APPEND faults "${file}: ${relative} lies outside the layers it may use")
            endif()
        elseif(line MATCHES "error: (.+): No such file or directory")
            list(APPEND faults "${file}: ${CMAKE_MATCH_1} is no header of the layers it may use")
        endif()
    endforeach()
    if(NOT result EQUAL 0 AND NOT faults)
        list(APPEND faults "${file}: the compiler cannot read its includes:\n${tree}")
    endif()
    set(faults "${faults}" PARENT_SCOPE)
endfunction()

# A host's platform file: every header of the project that it reaches, or that is missing, lies in
# platform/. OS headers are its own to include, also those this compiler lacks (the other host's).
function(check_host_file file)
    execute_process(COMMAND "${COMPILER}" ${flags} -MM -MG "${ROOT}/${file}" OUTPUT_VARIABLE rule
                    ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(APPEND faults "${file}: the compiler cannot read its includes:\n${errors}")
    endif()
    string(REPLACE "\\\n" " " rule "${rule}")
    string(REGEX REPLACE "^[^:]*:" "" rule "${rule}")
    separate_arguments(headers UNIX_COMMAND "${rule}")
    foreach(header IN LISTS headers)
        place("${header}" kind relative)
        if(relative STREQUAL file OR kind STREQUAL "SYSTEM")
            continue()
        endif()
        if(NOT kind STREQUAL "ROOT" OR NOT relative MATCHES "^platform/")
            list(APPEND faults "${file}: ${relative} lies outside the platform layer")
        endif()
    endforeach()
    set(faults "${faults}" PARENT_SCOPE)
endfunction()

set(faults)
file(GLOB core_files RELATIVE "${ROOT}" "${ROOT}/core/*.h" "${ROOT}/core/*.cpp")
foreach(file IN LISTS core_files)
    check_layered_file("${file}" "^(core|platform)/[^/]+\\.h$" "^core/[^/]+\\.inc$")
endforeach()
file(GLOB platform_files RELATIVE "${ROOT}" "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp")
foreach(file IN LISTS platform_files)
    check_layered_file("${file}" "^platform/[^/]+\\.h$" "")
endforeach()
file(GLOB_RECURSE host_files RELATIVE "${ROOT}" "${ROOT}/platform/posix/*.h" "${ROOT}/platform/posix/*.cpp"
     "${ROOT}/platform/win32/*.h" "${ROOT}/platform/win32/*.cpp")
foreach(file IN LISTS host_files)
    check_host_file("${file}")
endforeach()

if(faults)
    list(JOIN faults "\n  " listed)
    message(FATAL_ERROR "Includes against the direction of the layers:\n  ${listed}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
