# Precompiled headers: the Qt, OpenSSL-free standard and test headers that nearly every file
# includes are parsed once per library instead of once per file. Off with -DTAVIO_PCH=OFF.
option(TAVIO_PCH "Use precompiled headers" ON)
if(TAVIO_PCH)
  # Say so when a precompiled header cannot be used, instead of silently parsing everything again.
  add_compile_options(-Winvalid-pch)
endif()

function(tavio_precompile target header)
  if(TAVIO_PCH)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${header})
  endif()
endfunction()

# Every test executable reuses one precompiled header, made by this object library with the same
# flags and definitions as the tests themselves.
function(tavio_test_pch_target)
  if(NOT TAVIO_PCH OR TARGET tavio_test_pch)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/tavio_test_pch.cpp "// Only here to compile the tests' precompiled header.\n")
  add_library(tavio_test_pch OBJECT ${CMAKE_BINARY_DIR}/tavio_test_pch.cpp)
  target_include_directories(tavio_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tavio_test_pch PRIVATE tavio_test_support tavio_ui Qt6::Test GTest::gtest GTest::gmock)
  target_compile_options(tavio_test_pch PRIVATE ${TAVIO_TEST_COMPILE_OPTIONS})
  target_precompile_headers(tavio_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/test_pch.h)
endfunction()

function(tavio_reuse_test_pch target)
  if(TAVIO_PCH AND TARGET tavio_test_pch)
    target_precompile_headers(${target} REUSE_FROM tavio_test_pch)
  endif()
endfunction()
