# Writes the rules of the Public Suffix List (LIST) as one string of lines into a C++ source (OUTPUT),
# so that the program carries the same table on every host, with the list's date: its "VERSION:" line
# where it has one (the list as publicsuffix.org serves it), or else the file's own date (Debian's
# publicsuffix package keeps the date of the list's last change on it).
#   cmake -DLIST=public_suffix_list.dat -DOUTPUT=public_suffix_rules.inc -P public_suffix_table.cmake
file(STRINGS "${LIST}" lines ENCODING UTF-8)
set(date "")
foreach(line IN LISTS lines)
    if(line MATCHES "^// VERSION: ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])")
        set(date "${CMAKE_MATCH_1}")
        break()
    endif()
endforeach()
if(date STREQUAL "")
    file(TIMESTAMP "${LIST}" date "%Y-%m-%d" UTC)
endif()
set(rules "")
set(count 0)
foreach(line IN LISTS lines)
    # A rule is the first word of a line; "//" starts a comment.
    string(REGEX MATCH "^[^ \t/]+" rule "${line}")
    if(rule STREQUAL "")
        continue()
    endif()
    if(NOT rule MATCHES "^[!*]?[^\"\\\\]+$")
        message(FATAL_ERROR "Unexpected rule in ${LIST}: ${rule}")
    endif()
    string(TOLOWER "${rule}" rule)
    string(APPEND rules "    \"${rule}\\n\"\n")
    math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
    message(FATAL_ERROR "${LIST} holds only ${count} rules")
endif()
message(STATUS "Public suffix table: ${count} rules of the list of ${date} (${LIST})")
file(WRITE "${OUTPUT}.new"
     "// Made from ${LIST} by cmake/public_suffix_table.cmake.\n"
     "// The list's date, as it says or as its file has it.\n"
     "inline constexpr std::string_view kPublicSuffixListDate = \"${date}\";\n"
     "inline constexpr std::string_view kPublicSuffixRules =\n${rules};\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
