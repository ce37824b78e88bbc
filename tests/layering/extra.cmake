if(TARGET layering_layering_test)
  target_compile_definitions(layering_layering_test PRIVATE TAVIO_SOURCE_ROOT="${CMAKE_SOURCE_DIR}/src")
endif()
