# Registry emulation, its built-in tree and the general driver parameters:
# kernel-side code of cvmdm.  Included from modem/core/CMakeLists.txt before
# the module is defined; adds the sources to CVMDM_SOURCES.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(REGISTRY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/controller)
set(REGISTRY_TREE_CPP ${CMAKE_CURRENT_BINARY_DIR}/registry_default.cpp)
add_custom_command(
  OUTPUT ${REGISTRY_TREE_CPP}
  COMMAND Python3::Interpreter ${REGISTRY_DIR}/registry_tree.py
          ${REGISTRY_DIR}/registry_default.tree ${REGISTRY_TREE_CPP}
  DEPENDS ${REGISTRY_DIR}/registry_tree.py ${REGISTRY_DIR}/registry_default.tree
  COMMENT "Building the registry's default tree")

list(APPEND CVMDM_SOURCES
  controller/registry.cpp
  controller/registry_values.cpp
  controller/general_params.cpp
  ${REGISTRY_TREE_CPP})

# Development tool and tests: user-space programs over the module's code.
add_library(registry_dump_text STATIC ${REGISTRY_DIR}/tools/registry_dump.cpp)
target_include_directories(registry_dump_text PUBLIC ${REGISTRY_DIR})
target_link_libraries(registry_dump_text PUBLIC cvmdm_kernel)

add_executable(registry-dump ${REGISTRY_DIR}/tools/registry_dump_main.cpp)
target_link_libraries(registry-dump PRIVATE registry_dump_text)

merovia_add_test(NAME registry_tests PREFIX registry
  SOURCES ${REGISTRY_DIR}/tests/registry_test.cpp
          ${REGISTRY_DIR}/tests/registry_tree_test.cpp
          ${REGISTRY_DIR}/tests/registry_keys_test.cpp
          ${REGISTRY_DIR}/tests/general_params_test.cpp
  LIBS registry_dump_text)
target_compile_definitions(registry_tests PRIVATE
  REGISTRY_GOLDEN_DUMP="${REGISTRY_DIR}/tests/registry_default.dump")

add_test(NAME registry.tree_generator
  COMMAND Python3::Interpreter ${REGISTRY_DIR}/tests/registry_tree_gen_test.py)
set_tests_properties(registry.tree_generator PROPERTIES LABELS "${MEROVIA_TARGET}" TIMEOUT 120)

# cvmdm.o's registry exports, seen from a module loaded after it.
set(REGISTRY_TEST_MODULE_DIR ${CMAKE_CURRENT_BINARY_DIR}/registry_modules)
linux24_add_module(NAME test_registry_user SOURCES ${REGISTRY_DIR}/tests/modules/registry_user.cpp
  LIBS cvmdm_includes OUTPUT_DIR ${REGISTRY_TEST_MODULE_DIR})
set_target_properties(test_registry_user PROPERTIES OUTPUT_NAME registry_user)
merovia_add_test(NAME registry_module_test PREFIX registry
  SOURCES ${REGISTRY_DIR}/tests/registry_module_test.cpp
  LIBS linux24)
target_compile_definitions(registry_module_test PRIVATE
  CVMDM_MODULE="${LINUX24_MODULE_DIR}/cvmdm.o"
  REGISTRY_USER_MODULE="${REGISTRY_TEST_MODULE_DIR}/registry_user.o")
add_dependencies(registry_module_test cvmdm test_registry_user)
