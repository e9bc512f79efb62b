# Installed layout, desktop integration and packages (cmake --install, cpack).
include(GNUInstallDirs)

# The AppStream id, which also names the desktop entry. The project has no domain of its own yet,
# so the id is its contact domain (vandrel.invalid) reversed: a reserved name nobody else can hold.
set(vandrel_app_id invalid.vandrel.vandrel)
# Where software centres link to and fetch the screenshot from; the default is a placeholder
# until the project has a web home.
set(VANDREL_HOMEPAGE_URL "https://vandrel.invalid" CACHE STRING "The project's home page (https)")
# Where docs/screenshot.png is published; empty means docs/screenshot.png under the home page.
set(VANDREL_SCREENSHOT_URL "" CACHE STRING "The published docs/screenshot.png (https)")
string(REGEX REPLACE "/+$" "" vandrel_homepage "${VANDREL_HOMEPAGE_URL}")
if(VANDREL_SCREENSHOT_URL)
  set(vandrel_screenshot "${VANDREL_SCREENSHOT_URL}")
else()
  set(vandrel_screenshot "${vandrel_homepage}/docs/screenshot.png")
endif()

set(CPACK_PACKAGE_CONTACT "Vandrel developers <dev@vandrel.invalid>")

if(VANDREL_BUILD_GUI)
  install(TARGETS vandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vandrel-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(doc_build_dir ${CMAKE_BINARY_DIR}/doc)
set(packaged_docs "")

# The manual pages carry the version from project(); Debian wants them compressed.
set(VERSION ${PROJECT_VERSION})
set(manual_pages vandrel-batch)
if(VANDREL_BUILD_GUI)
  list(APPEND manual_pages vandrel)
endif()
foreach(page IN LISTS manual_pages)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_BINARY_DIR}/man/${page}.1 > ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND packaged_docs ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog and the AppStream releases are made from NEWS; the build stops when the newest
# release there is not the version project() sets.
set(metainfo ${doc_build_dir}/${vandrel_app_id}.metainfo.xml)
add_custom_command(
  OUTPUT ${doc_build_dir}/changelog ${metainfo}
  COMMAND ${CMAKE_COMMAND}
          -DNEWS=${PROJECT_SOURCE_DIR}/NEWS
          -DVERSION=${PROJECT_VERSION}
          -DCONTACT=${CPACK_PACKAGE_CONTACT}
          -DCHANGELOG=${doc_build_dir}/changelog
          -DMETAINFO_IN=${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in
          -DMETAINFO=${metainfo}
          -DAPP_ID=${vandrel_app_id}
          -DHOMEPAGE=${vandrel_homepage}
          -DSCREENSHOT=${vandrel_screenshot}
          -P ${PROJECT_SOURCE_DIR}/packaging/news.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/packaging/news.cmake
          ${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in
  VERBATIM)
add_custom_command(
  OUTPUT ${doc_build_dir}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${doc_build_dir}/changelog > ${doc_build_dir}/changelog.gz
  DEPENDS ${doc_build_dir}/changelog
  VERBATIM)
list(APPEND packaged_docs ${doc_build_dir}/changelog.gz ${metainfo})
add_custom_target(package_docs ALL DEPENDS ${packaged_docs})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${doc_build_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(VANDREL_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${vandrel_app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/vandrel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/vandrel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vandrel.png)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VENDOR "Vandrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mail merge: fill a Word template from the rows of an Excel workbook")
# Debian shows the description as it is written: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
Vandrel writes one filled .docx document per row of the sheet 替换信息 of
an .xlsx workbook, beside the template. Row 1 of the sheet holds the keys,
free text such as 哦名称哦; each key is replaced where it stands within one
run of a body paragraph or in a cell of a top-level table.

The package holds the Simplified-Chinese window (vandrel) and the same job
for the shell and scripts (vandrel-batch).]=])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_FILE_NAME "vandrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
# The portable folder: unpacked anywhere, "生成模板示例" writes the samples into its bin/.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Debug information stays in the build tree; the packages get stripped programs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies come from the libraries the programs actually link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window loads its platform plugin and Qt's Chinese translations at run time, which
# dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-zenhei")
include(CPack)
