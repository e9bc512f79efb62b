# Installed layout, desktop integration and packages (cmake --install, cpack).
include(GNUInstallDirs)

if(VANDREL_BUILD_GUI)
  install(TARGETS vandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vandrel-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/vandrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/vandrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/vandrel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME vandrel.png)
endforeach()

# The manual page carries the version from this file; Debian wants it compressed.
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/vandrel-batch.1 ${CMAKE_BINARY_DIR}/man/vandrel-batch.1 @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/man/vandrel-batch.1.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_BINARY_DIR}/man/vandrel-batch.1 > ${CMAKE_BINARY_DIR}/man/vandrel-batch.1.gz
  DEPENDS ${CMAKE_BINARY_DIR}/man/vandrel-batch.1
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/man/vandrel-batch.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/vandrel-batch.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VENDOR "Vandrel")
set(CPACK_PACKAGE_CONTACT "Vandrel developers <dev@vandrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mail merge: fill a Word template from the rows of an Excel workbook")
set(CPACK_PACKAGE_DESCRIPTION "Vandrel writes one filled .docx document per row of the sheet 替换信息 of an .xlsx workbook, beside the template. It has a Simplified-Chinese window (vandrel) and a headless program for scripts (vandrel-batch).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_FILE_NAME "vandrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
# The portable folder: unpacked anywhere, "生成模板示例" writes the samples into its bin/.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies come from the libraries the programs actually link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window loads its platform plugin at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-zenhei")
include(CPack)
