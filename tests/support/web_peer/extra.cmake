# The web-peer driver lives in this folder; the page helper starts it from there.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tests/support/web_peer/browser_page.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "TAVIO_WEB_PEER_DIR=\"${CMAKE_SOURCE_DIR}/tests/support/web_peer\"")
