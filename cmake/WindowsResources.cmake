# The Windows programs' resources: the icon, rendered at build time from packaging/'s SVG into
# one multi-size .ico (rsvg-convert, icotool), the VERSIONINFO and the application manifest.
# vandrel_windows_resources(TARGET DESCRIPTION) compiles them into TARGET with windres.
enable_language(RC)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

set(vandrel_ico ${CMAKE_BINARY_DIR}/windows/vandrel.ico)
set(vandrel_ico_sizes 16 20 24 32 40 48 64 256)
set(vandrel_ico_pngs "")
set(vandrel_ico_commands "")
foreach(size IN LISTS vandrel_ico_sizes)
  set(png ${CMAKE_BINARY_DIR}/windows/icon-${size}.png)
  list(APPEND vandrel_ico_pngs ${png})
  list(APPEND vandrel_ico_commands
       COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/packaging/icons/vandrel.svg)
endforeach()
# The 256-pixel image is kept as PNG inside the .ico, as Windows' own icons have it.
list(POP_BACK vandrel_ico_pngs big_png)
add_custom_command(
  OUTPUT ${vandrel_ico}
  ${vandrel_ico_commands}
  COMMAND ${ICOTOOL} -c -o ${vandrel_ico} ${vandrel_ico_pngs} -r ${big_png}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/icons/vandrel.svg
  VERBATIM)
add_custom_target(vandrel_icon DEPENDS ${vandrel_ico})

function(vandrel_windows_resources target description)
  set(VANDREL_RC_NAME ${target})
  set(VANDREL_RC_DESCRIPTION ${description})
  set(VANDREL_RC_VERSION ${PROJECT_VERSION})
  string(REPLACE "." "," VANDREL_RC_COMMAS ${PROJECT_VERSION})
  set(VANDREL_RC_ICON ${vandrel_ico})
  set(dir ${CMAKE_BINARY_DIR}/windows/${target})
  set(VANDREL_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/vandrel.manifest ${VANDREL_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/vandrel.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES
    COMPILE_OPTIONS "--codepage=65001" OBJECT_DEPENDS "${vandrel_ico};${VANDREL_RC_MANIFEST}")
  add_dependencies(${target} vandrel_icon)
endfunction()
