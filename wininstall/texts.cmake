# wininstall_texts(<output .cpp> <namespace> <array> <count> <table>:<codepage> ...)
# The message tables of a program, one UTF-8 file per language, turned into
# a C++ source in each language's code page at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(wininstall_texts output namespace array count)
  set(tables "")
  set(depends "")
  foreach(spec IN LISTS ARGN)
    string(REGEX REPLACE ":[^:]*$" "" file "${spec}")
    string(REGEX REPLACE "^.*:" "" codepage "${spec}")
    list(APPEND tables ${CMAKE_CURRENT_SOURCE_DIR}/${file}:${codepage})
    list(APPEND depends ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/wininstall/common/make_texts.py
            ${output} ${namespace} ${array} ${count} ${tables}
    DEPENDS ${depends} ${CMAKE_SOURCE_DIR}/wininstall/common/make_texts.py
    COMMENT "Message tables ${array}")
endfunction()

# wininstall_art(<kind> <output folder> <outputs>...): the pictures.
function(wininstall_art kind folder)
  set(outputs "")
  foreach(name IN LISTS ARGN)
    list(APPEND outputs ${folder}/${name})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/wininstall/common/make_art.py ${kind} ${folder}
    DEPENDS ${CMAKE_SOURCE_DIR}/wininstall/common/make_art.py
    COMMENT "Pictures of ${kind}")
endfunction()
