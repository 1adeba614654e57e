# Registry emulation, its built-in tree and the general driver parameters:
# kernel-side code of cvmdm.  Included from modem/core/CMakeLists.txt.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(REGISTRY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/controller)
set(REGISTRY_TREE_CPP ${CMAKE_CURRENT_BINARY_DIR}/registry_default.cpp)
add_custom_command(
  OUTPUT ${REGISTRY_TREE_CPP}
  COMMAND Python3::Interpreter ${REGISTRY_DIR}/registry_tree.py
          ${REGISTRY_DIR}/registry_default.tree ${REGISTRY_TREE_CPP}
  DEPENDS ${REGISTRY_DIR}/registry_tree.py ${REGISTRY_DIR}/registry_default.tree
  COMMENT "Building the registry's default tree")

add_library(cvmdm_registry STATIC
  ${REGISTRY_DIR}/registry.cpp
  ${REGISTRY_DIR}/registry_values.cpp
  ${REGISTRY_DIR}/general_params.cpp
  ${REGISTRY_TREE_CPP})
target_link_libraries(cvmdm_registry PUBLIC cvmdm_includes)
target_compile_options(cvmdm_registry PRIVATE -fno-exceptions -fno-rtti -ffreestanding)

# Development tool and tests: user-space programs over the same code.
add_library(registry_dump_text STATIC ${REGISTRY_DIR}/tools/registry_dump.cpp)
target_include_directories(registry_dump_text PUBLIC ${REGISTRY_DIR})
target_link_libraries(registry_dump_text PUBLIC cvmdm_registry)

add_library(registry_sysdep OBJECT ${REGISTRY_DIR}/tests/sysdep_standin.cpp)
target_include_directories(registry_sysdep PUBLIC ${REGISTRY_DIR})
target_link_libraries(registry_sysdep PUBLIC cvmdm_includes)

add_executable(registry-dump ${REGISTRY_DIR}/tools/registry_dump_main.cpp)
target_link_libraries(registry-dump PRIVATE registry_dump_text registry_sysdep)

merovia_add_test(NAME registry_tests PREFIX registry
  SOURCES ${REGISTRY_DIR}/tests/registry_test.cpp
          ${REGISTRY_DIR}/tests/registry_tree_test.cpp
          ${REGISTRY_DIR}/tests/registry_keys_test.cpp
          ${REGISTRY_DIR}/tests/general_params_test.cpp
  LIBS registry_dump_text registry_sysdep)
target_compile_definitions(registry_tests PRIVATE
  REGISTRY_GOLDEN_DUMP="${REGISTRY_DIR}/tests/registry_default.dump")

add_test(NAME registry.tree_generator
  COMMAND Python3::Interpreter ${REGISTRY_DIR}/tests/registry_tree_gen_test.py)
set_tests_properties(registry.tree_generator PROPERTIES LABELS "${MEROVIA_TARGET}" TIMEOUT 120)
