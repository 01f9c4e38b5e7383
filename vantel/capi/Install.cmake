# Installation: the library with its SONAME links, the header and a CMake package whose
# imported target carries the library alone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
install(TARGETS Vantel1 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Vantel1 NAMELINK_COMPONENT Vantel1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/Vantel1.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Vantel1)
set(VANTEL1_SONAME "libVantel1.so.${PROJECT_VERSION_MAJOR}")
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Vantel1Config.cmake.in ${PROJECT_BINARY_DIR}/vantel/capi/Vantel1Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantel1
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantel/capi/Vantel1ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantel/capi/Vantel1Config.cmake ${PROJECT_BINARY_DIR}/vantel/capi/Vantel1ConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantel1 COMPONENT Vantel1)
# The CAN adapter stand-ins go beside the library, where its loader looks for them first.
install(TARGETS softing_canusb softing_canpci softing_canchd LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Vantel1)
