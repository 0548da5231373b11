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

set(QV_INSTALL_PROGRAMS Quvelan QPlayer QVUpgrade Roomhop QVLink
  qvconfserver qvavserver qvwbserver qvfileserver qvscreenserver)
set(QV_INSTALL_LIBRARIES QVConf QV_Media QuvlF QuvlWBMT QVStream QVLiveRec Rasterprefs Docrender QVLoad
  QRecWriter QRecReader QV_Screen)
foreach(target IN LISTS QV_INSTALL_PROGRAMS QV_INSTALL_LIBRARIES)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${QV_LIB_DIR} LIBRARY DESTINATION ${QV_LIB_DIR})
  endif()
endforeach()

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
include(CPack)
