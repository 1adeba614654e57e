# merovia_texts(<output .cpp> <namespace> <array> <count> <table>:<codepage> ...)
# The text tables of a Windows program, one UTF-8 file per language (paths
# relative to the calling folder), turned into a C++ source holding each
# language's texts in its Windows code page, at build time (make_texts.py,
# through iconv).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(merovia_texts output namespace array count)
  set(tables "")
  set(depends "")
  foreach(table IN LISTS ARGN)
    string(REGEX REPLACE ":[^:]*$" "" file "${table}")
    string(REGEX REPLACE "^.*:" "" codepage "${table}")
    list(APPEND tables ${CMAKE_CURRENT_SOURCE_DIR}/${file}:${codepage})
    list(APPEND depends ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/make_texts.py
            ${output} ${namespace} ${array} ${count} ${tables}
    DEPENDS ${depends} ${CMAKE_SOURCE_DIR}/cmake/make_texts.py
    COMMENT "Text tables ${array}")
endfunction()

# merovia_art(<kind> <output folder> <file> ...): the pictures of a Windows
# program (make_art.py), drawn at build time.
function(merovia_art kind folder)
  set(outputs "")
  foreach(name IN LISTS ARGN)
    list(APPEND outputs ${folder}/${name})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/make_art.py ${kind} ${folder}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/make_art.py
    COMMENT "Pictures of ${kind}")
endfunction()
