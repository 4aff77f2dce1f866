# Fails when two headers of the application define a type of the same name at
# namespace level. The areas share one namespace and are linked into one
# program: the implicit inline members of two different types of one name
# (destructors, moves, std::optional of them) are merged by the linker, so one
# area's code would run on the other's layout and corrupt memory.
# Usage: cmake -DSOURCE_DIR=<QuenlarkGUI/src> -P UniqueTypeNames.cmake
file(GLOB_RECURSE headers "${SOURCE_DIR}/*.h")
set(names)
set(duplicates)
foreach(header IN LISTS headers)
  file(STRINGS "${header}" lines REGEX "^(struct|class|enum class|enum) [A-Za-z_][A-Za-z0-9_]*( final)?( *[:{].*)?$")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^(struct|class|enum class|enum) ([A-Za-z0-9_]+).*" "\\2" name "${line}")
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${header}")
    if(DEFINED seen_${name} AND NOT seen_${name} STREQUAL relative)
      list(APPEND duplicates "${name}: ${seen_${name}} and ${relative}")
    else()
      set(seen_${name} "${relative}")
    endif()
  endforeach()
endforeach()
list(LENGTH headers count)
if(count EQUAL 0)
  message(FATAL_ERROR "no headers under ${SOURCE_DIR}")
endif()
if(duplicates)
  list(JOIN duplicates "\n  " text)
  message(FATAL_ERROR "Types defined twice under one name:\n  ${text}")
endif()
message(STATUS "${count} headers, every type name defined once")
