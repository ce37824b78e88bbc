# The stand-in mesh bridge library (C), built under the file name the app looks for and placed
# beside the test, benchmark and app executables, which load it from their own folder.
if(NOT TARGET tavio_bridge_standin)
  find_package(Threads REQUIRED)
  add_library(tavio_bridge_standin SHARED ${CMAKE_SOURCE_DIR}/tests/support/bridge/tailscale_bridge_standin.c)
  set_target_properties(tavio_bridge_standin PROPERTIES
    OUTPUT_NAME tailscale_bridge PREFIX "" SUFFIX ".dll" C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(tavio_bridge_standin PRIVATE Threads::Threads)
  foreach(dir src bench)
    add_custom_command(TARGET tavio_bridge_standin POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tavio_bridge_standin> ${CMAKE_BINARY_DIR}/${dir}/)
  endforeach()
endif()
