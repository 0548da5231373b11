# Installing the suite into an FHS prefix (cmake --install, cpack -G DEB):
#   lib/quvelan/         programs, their libraries (found through RPATH $ORIGIN), default ini
#                        files, the reference servers and the program table of libQVLoad.so
#   share/quvelan/       language files, skins and the servers' data, linked from lib/quvelan/
#   bin/                 quvelan, quvelan-player, quvelan-link
#   share/applications/  the client, the recording player (.qrf) and the meeting-link handler
#   share/mime/, share/icons/
# An installed program keeps the user's files in $XDG_DATA_HOME/quvelan/ (the file
# "installed" beside the programs says so); in the build folder they stay beside it.

set(QV_LIB_DIR lib/quvelan)
set(QV_SHARE_DIR share/quvelan)

# What is installed is found from the build's own targets, so a new program or library
# cannot be left out: every program and shared library of the tree that is built by default
# into the run folder (tests, benchmarks, fuzz targets and build tools land elsewhere). A
# target of the run folder that the suite does not run says so with the property
# QV_NOT_INSTALLED.
function(qv_tree_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qv_tree_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

qv_tree_targets(${CMAKE_SOURCE_DIR} QV_ALL_TARGETS)
set(QV_INSTALL_TARGETS)
foreach(target IN LISTS QV_ALL_TARGETS)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    continue()
  endif()
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  get_target_property(skipped ${target} QV_NOT_INSTALLED)
  get_target_property(runtime_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  get_target_property(library_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  if(excluded OR skipped OR NOT runtime_dir STREQUAL QV_RUN_DIR OR NOT library_dir STREQUAL QV_RUN_DIR)
    continue()
  endif()
  list(APPEND QV_INSTALL_TARGETS ${target})
endforeach()
install(TARGETS ${QV_INSTALL_TARGETS} RUNTIME DESTINATION ${QV_LIB_DIR} LIBRARY DESTINATION ${QV_LIB_DIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ini/ DESTINATION ${QV_LIB_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/Language DESTINATION ${QV_SHARE_DIR})
install(DIRECTORY ${QV_RUN_DIR}/Skins DESTINATION ${QV_SHARE_DIR})
install(DIRECTORY ${QV_RUN_DIR}/servers DESTINATION ${QV_SHARE_DIR} OPTIONAL)
install(FILES ${QV_RUN_DIR}/upgrade.pub DESTINATION ${QV_LIB_DIR} OPTIONAL)

install(FILES ${CMAKE_BINARY_DIR}/desktop/install/quvelan.desktop ${CMAKE_BINARY_DIR}/desktop/install/quvelan-player.desktop
  ${CMAKE_BINARY_DIR}/desktop/install/quvelan-link.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quvelan-mime.xml DESTINATION share/mime/packages
  RENAME quvelan.xml)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quvelan.svg ${CMAKE_SOURCE_DIR}/resources/desktop/quvelan-player.svg
  DESTINATION share/icons/hicolor/scalable/apps)

# Links, the program table and the marker are made for the prefix the install goes to
# (cmake --install --prefix, or /usr inside the Debian package).
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin")
  foreach(pair "Quvelan;quvelan" "QPlayer;quvelan-player" "QVLink;quvelan-link")
    list(GET pair 0 program)
    list(GET pair 1 command)
    file(CREATE_LINK "../lib/quvelan/${program}" "${root}/bin/${command}" SYMBOLIC)
  endforeach()
  foreach(data Language Skins servers)
    if(EXISTS "${root}/share/quvelan/${data}")
      file(CREATE_LINK "../../share/quvelan/${data}" "${root}/lib/quvelan/${data}" SYMBOLIC)
    endif()
  endforeach()
  file(WRITE "${root}/lib/quvelan/Programs.reg"
    "[Software\\Quvelan]\nQuvelan=sz:${CMAKE_INSTALL_PREFIX}/lib/quvelan/Quvelan\nQPlayer=sz:${CMAKE_INSTALL_PREFIX}/lib/quvelan/QPlayer\n")
  file(WRITE "${root}/lib/quvelan/installed" "")
]])

# The Debian package: its dependencies are found from what the programs link. It packs
# the tree as built (build first): packing never starts a build of the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME quvelan)
set(CPACK_PACKAGE_VENDOR "Quvelan")
set(CPACK_PACKAGE_CONTACT "Quvelan developers <quvelan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Multi-party video-conference client suite")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QV_RUN_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-noto-cjk")
# Document conversion (whiteboard uploads) runs the office suite and poppler's tools as
# programs: without them the rest of the suite works, and an upload says "The document could
# not be converted". Bubblewrap shuts the office suite in; without it conversion runs unjailed.
# Without Qt's translations the file and font dialogs speak English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress, libreoffice-draw-nogui | libreoffice-draw, poppler-utils, bubblewrap, qt6-translations-l10n")
include(CPack)
