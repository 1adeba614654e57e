# The module cvmdm: the tty driver, the virtual serial port's entry points
# and the module's start and stop, with every part of the core the module
# carries.  Included from modem/core/CMakeLists.txt after the parts' own
# files and before the module is defined.
set(cvmdm_module_dir ${CMAKE_CURRENT_LIST_DIR})

list(APPEND CVMDM_SOURCES
  ${REGISTRY_DIR}/registry.cpp
  ${REGISTRY_DIR}/registry_values.cpp
  ${REGISTRY_DIR}/general_params.cpp
  ${REGISTRY_TREE_CPP}
  ${CVMDM_CONTROLLER_SOURCES}
  ${CVMDM_STREAM_SOURCES}
  ${CVMDM_STREAM_STANDIN_SOURCES}
  ${cvmdm_module_dir}/cvtty.cpp
  ${cvmdm_module_dir}/modem_entry.cpp
  ${cvmdm_module_dir}/module.cpp)
