# `cmake --install`: the binary in bin/, the assets in share/cargorun (where
# the game looks next to ../share/cargorun from its binary), the desktop entry
# and its icon where desktops find them.
include(GNUInstallDirs)
install(PROGRAMS "$<TARGET_FILE:cargorun>" DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/cargorun
        PATTERN packaging EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/assets/packaging/cargorun.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/packaging/cargorun.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
