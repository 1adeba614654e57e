# Country record and parameters, optional-module loading and the deferred
# events of the core module, with the mkcountry tool and their tests.
set(cvmdm_country_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(cvmdm_country OBJECT
  ${cvmdm_country_dir}/country.cpp
  ${cvmdm_country_dir}/country_params.cpp
  ${cvmdm_country_dir}/optmod.cpp
  ${cvmdm_country_dir}/events.cpp
  ${cvmdm_country_dir}/standins.cpp)
target_link_libraries(cvmdm_country PUBLIC cvmdm_includes)
set_target_properties(cvmdm_country PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Kernel-side code.
target_compile_options(cvmdm_country PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)

add_executable(mkcountry ${cvmdm_country_dir}/tools/mkcountry.cpp)
target_link_libraries(mkcountry PRIVATE cvmdm_includes)

merovia_add_test(NAME country_tests PREFIX modem.country
  SOURCES
    ${cvmdm_country_dir}/tests/test_kernel.cpp
    ${cvmdm_country_dir}/tests/country_file_test.cpp
    ${cvmdm_country_dir}/tests/country_params_test.cpp
    ${cvmdm_country_dir}/tests/optmod_test.cpp
    ${cvmdm_country_dir}/tests/mkcountry_test.cpp
  LIBS cvmdm_country)
add_dependencies(country_tests mkcountry)
target_compile_definitions(country_tests PRIVATE MKCOUNTRY_PATH="$<TARGET_FILE:mkcountry>"
  USA_COUNTRY_PATH="${cvmdm_country_dir}/tools/usa.country")
