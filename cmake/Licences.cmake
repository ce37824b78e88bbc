# The licence texts of the libraries the app links, taken from the Debian copyright files of their
# packages when the build is configured, and compiled into the app as resources under
# ":/licences": "index.tsv" (id, name, package, version per line) and "<id>.txt" per library.
# A package that is not installed is left out.
set(TAVIO_LICENCE_LIBRARIES
  "qt6-base|Qt 6 (Core, Gui, Widgets, Network, Concurrent)|libqt6core6"
  "qt6-websockets|Qt WebSockets|libqt6websockets6"
  "qt6-multimedia|Qt Multimedia|libqt6multimedia6"
  "qt6-pdf|Qt PDF|libqt6pdf6"
  "qtkeychain|QtKeychain|libqt6keychain1"
  "openssl|OpenSSL|libssl3"
  "gstreamer|GStreamer|libgstreamer1.0-0"
  "gst-plugins-base|GStreamer Base Plugins|libgstreamer-plugins-base1.0-0"
  "gst-plugins-bad|GStreamer Bad Plugins (WebRTC)|libgstreamer-plugins-bad1.0-0"
  "cmark-gfm|cmark-gfm|libcmark-gfm0*"
  "libstdcxx|GNU C++ Library|gcc-12-base"
  "glibc|GNU C Library|libc6"
)

function(tavio_add_licences target)
  set(out ${CMAKE_BINARY_DIR}/licences)
  file(MAKE_DIRECTORY ${out})
  set(index "")
  set(files "")
  foreach(entry IN LISTS TAVIO_LICENCE_LIBRARIES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 id)
    list(GET parts 1 name)
    list(GET parts 2 package)
    file(GLOB found LIST_DIRECTORIES false "/usr/share/doc/${package}/copyright")
    if(NOT found)
      continue()
    endif()
    list(GET found 0 copyright)
    get_filename_component(docdir ${copyright} DIRECTORY)
    get_filename_component(pkgname ${docdir} NAME)
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${pkgname}
      OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    configure_file(${copyright} ${out}/${id}.txt COPYONLY)
    string(APPEND index "${id}\t${name}\t${pkgname}\t${version}\n")
    list(APPEND files ${out}/${id}.txt)
  endforeach()
  if(NOT files)
    message(WARNING "No licence files found under /usr/share/doc: the licences page will be empty")
  endif()
  file(CONFIGURE OUTPUT ${out}/index.tsv CONTENT "${index}")
  qt_add_resources(${target} tavio_licences PREFIX /licences BASE ${out} FILES ${out}/index.tsv ${files})
endfunction()
