# cmake -DROOT=<source tree> [-DSTAMP=<file>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
# Holds the direction of the layers: core/ and the shared part of platform/ (its top folder) include
# only standard C++ headers and the headers of their own layers: no Qt, no OS header, nothing of
# app/ or of a host's platform/posix or platform/win32. core/ may include platform's shared headers.
# A host's platform folder includes OS headers and platform/, never core/ or app/.
set(standard_headers
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
    climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
    filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
    ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
    sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)

# The shared headers of platform/: those in its top folder.
file(GLOB shared_platform_headers RELATIVE "${ROOT}" "${ROOT}/platform/*.h")

function(check_file file allowed_quoted)
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "<([^>]+)>")
            if(NOT CMAKE_MATCH_1 IN_LIST standard_headers)
                list(APPEND faults "${file}: <${CMAKE_MATCH_1}> is not a standard C++ header")
            endif()
        elseif(line MATCHES "\"([^\"]+)\"")
            set(header "${CMAKE_MATCH_1}")
            set(fine FALSE)
            foreach(pattern IN LISTS allowed_quoted)
                if(header MATCHES "${pattern}")
                    set(fine TRUE)
                endif()
            endforeach()
            if(NOT fine)
                list(APPEND faults "${file}: \"${header}\" lies outside the layers it may use")
            endif()
        endif()
    endforeach()
    set(faults "${faults}" PARENT_SCOPE)
endfunction()

set(faults)
string(REPLACE "." "\\." shared_platform_patterns "${shared_platform_headers}")
list(TRANSFORM shared_platform_patterns PREPEND "^")
list(TRANSFORM shared_platform_patterns APPEND "$")
file(GLOB core_files RELATIVE "${ROOT}" "${ROOT}/core/*.h" "${ROOT}/core/*.cpp")
foreach(file IN LISTS core_files)
    # A .inc of core is a table made at build time (the public suffixes).
    check_file("${file}" "^core/[^/]+\\.(h|inc)$;${shared_platform_patterns}")
endforeach()
file(GLOB platform_files RELATIVE "${ROOT}" "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp")
foreach(file IN LISTS platform_files)
    check_file("${file}" "${shared_platform_patterns}")
endforeach()

file(GLOB_RECURSE host_files RELATIVE "${ROOT}" "${ROOT}/platform/posix/*.h" "${ROOT}/platform/posix/*.cpp"
     "${ROOT}/platform/win32/*.h" "${ROOT}/platform/win32/*.cpp")
foreach(file IN LISTS host_files)
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        if(line MATCHES "\"([^\"]+)\"" AND NOT CMAKE_MATCH_1 MATCHES "^platform/")
            list(APPEND faults "${file}: \"${CMAKE_MATCH_1}\" lies outside the platform layer")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " listed)
    message(FATAL_ERROR "Includes against the direction of the layers:\n  ${listed}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
