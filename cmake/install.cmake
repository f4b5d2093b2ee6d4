# cmake --install: headers under include/vexora, the static and shared
# libraries, a CMake package (find_package(Vexora) gives Vexora::vxcontrols,
# the shared library, and Vexora::vxcontrols_static; Vexora::vxcontrols_fonts
# adds the font engine, Vexora::vxcontrols_x11 the X11 backend with it) and
# pkg-config files (vexora, vexora-fonts, vexora-x11).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vexora
        FILES_MATCHING PATTERN "*.h")
install(FILES ${CMAKE_BINARY_DIR}/gen/vexora/Version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vexora)
install(TARGETS vxcontrols vxcontrols_shared vxcontrols_fonts vxcontrols_fonts_shared vxcontrols_x11 vxcontrols_x11_shared
                vxcontrols_capture vxcontrols_capture_shared
        EXPORT VexoraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vexora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT VexoraTargets NAMESPACE Vexora:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vexora)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VexoraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VexoraConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vexora)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VexoraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VexoraConfig.cmake ${CMAKE_BINARY_DIR}/VexoraConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vexora)
# The .pc files find the prefix from their own folder, so an installed tree
# can move.
string(REGEX REPLACE "[^/]+" ".." VX_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(pc vexora vexora-fonts vexora-x11 vexora-capture)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
