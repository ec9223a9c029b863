# Writes the rules of the Public Suffix List (LIST) as one string of lines into a C++ source (OUTPUT),
# so that the program carries the same table on every host.
#   cmake -DLIST=public_suffix_list.dat -DOUTPUT=public_suffix_rules.inc -P public_suffix_table.cmake
file(STRINGS "${LIST}" lines ENCODING UTF-8)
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
file(WRITE "${OUTPUT}.new"
     "// Made from ${LIST} by cmake/public_suffix_table.cmake.\n"
     "inline constexpr std::string_view kPublicSuffixRules =\n${rules};\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
