# The Sync panel's tests load the stand-in bridge library from their own folder.
include(${CMAKE_SOURCE_DIR}/tests/support/bridge/bridge.cmake)
get_property(tavio_test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
foreach(t IN LISTS tavio_test_targets)
  if(t MATCHES "^ui_settings_")
    add_dependencies(${t} tavio_bridge_standin)
  endif()
endforeach()
