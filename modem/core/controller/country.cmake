# Country record and parameters, optional-module loading and the deferred
# events of the core module, with the mkcountry tool and their tests.
# Included from modem/core/CMakeLists.txt before the module is defined.
set(cvmdm_country_dir ${CMAKE_CURRENT_LIST_DIR})

list(APPEND CVMDM_SOURCES
  ${cvmdm_country_dir}/country.cpp
  ${cvmdm_country_dir}/country_kfile.cpp
  ${cvmdm_country_dir}/country_params.cpp
  ${cvmdm_country_dir}/optmod.cpp
  ${cvmdm_country_dir}/events.cpp
  ${cvmdm_country_dir}/standins.cpp)

add_executable(mkcountry ${cvmdm_country_dir}/tools/mkcountry.cpp)
target_link_libraries(mkcountry PRIVATE cvmdm_includes)

# Stand-in optional modules that only log their coming and going.
set(country_test_module_dir ${CMAKE_CURRENT_BINARY_DIR}/optional_modules)
foreach(m cvfax cvtest)
  linux24_add_module(NAME test_optional_${m} SOURCES ${cvmdm_country_dir}/tests/modules/optional_module.cpp
    OUTPUT_DIR ${country_test_module_dir})
  set_target_properties(test_optional_${m} PROPERTIES OUTPUT_NAME ${m})
  foreach(t test_optional_${m} test_optional_${m}_kernel)
    target_compile_definitions(${t} PRIVATE OPTIONAL_MODULE_NAME="${m}")
  endforeach()
endforeach()

merovia_add_test(NAME country_tests PREFIX modem.country
  SOURCES
    ${cvmdm_country_dir}/tests/country_file_test.cpp
    ${cvmdm_country_dir}/tests/country_params_test.cpp
    ${cvmdm_country_dir}/tests/mkcountry_test.cpp
    ${cvmdm_country_dir}/tests/optmod_kernel_test.cpp
  LIBS cvmdm_kernel)
add_dependencies(country_tests mkcountry test_optional_cvfax test_optional_cvtest)
target_compile_definitions(country_tests PRIVATE
  MKCOUNTRY_PATH="$<TARGET_FILE:mkcountry>"
  USA_COUNTRY_PATH="${cvmdm_country_dir}/tools/usa.country"
  OPTIONAL_MODULE_DIR="${country_test_module_dir}")

# The load states against adapters of the test's own, which choose what a
# load or an unload answers.
merovia_add_test(NAME optmod_states_test PREFIX modem.optmod
  SOURCES ${cvmdm_country_dir}/tests/optmod_states_test.cpp
  LIBS cvmdm_kernel)
