# What `cmake --install` puts in place and what CPack packs:
#   Linux:   bin/changetocon, bin/changetocon-gui (with the window), the man
#            page changetocon(1), bash, zsh and fish completions, the .desktop entry and the
#            icon, the copyright and Debian changelog; `cpack -G DEB` makes
#            changetocon_VERSION-1_ARCH.deb with its dependencies computed
#            from the binaries. Beside it libchangetocon1 (the shared
#            library libchangetocon.so.1) and libchangetocon-dev (its header,
#            link name, CMake package and changetocon.pc): Changetocon/capi.
#   Windows: changetocon.exe, changetocon-gui.exe when the window is built,
#            changetocon.dll with include/changetocon.h and the import library
#            lib/libchangetocon.dll.a, and a Chinese and English README.txt; `cpack` makes a zip, and the
#            target windows-installer an installer (makensis).
include(GNUInstallDirs)

set(CHANGETOCON_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
install(TARGETS changetocon RUNTIME DESTINATION ${CHANGETOCON_INSTALL_BINDIR})
if(TARGET changetocon-gui)
  install(TARGETS changetocon-gui RUNTIME DESTINATION ${CHANGETOCON_INSTALL_BINDIR})
endif()

set(CPACK_PACKAGE_NAME changetocon)
set(CPACK_PACKAGE_VENDOR "changetocon")
set(CPACK_PACKAGE_CONTACT "changetocon maintainers <changetocon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts knitting-program packages (.001) for knitting machines")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The readme is UTF-8 with a byte-order mark and CRLF line ends, so that every
  # Notepad shows its Chinese; configure_file keeps the mark but would write LF.
  configure_file(${CHANGETOCON_PACKAGING_DIR}/README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME changetocon-${PROJECT_VERSION}-windows-x64)

  # The installer beside the zip: `cmake --build . --target windows-installer`
  # stages the stripped programs and the readme and runs makensis on
  # packaging/changetocon.nsi.in, giving changetocon-VERSION-windows-x64-setup.exe.
  find_program(CHANGETOCON_MAKENSIS makensis)
  if(CHANGETOCON_MAKENSIS AND TARGET changetocon-gui)
    set(CHANGETOCON_INSTALLER_FILE ${CMAKE_CURRENT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}-setup.exe)
    set(CHANGETOCON_ICON ${PROJECT_SOURCE_DIR}/app/win/changetocon.ico)
    configure_file(${CHANGETOCON_PACKAGING_DIR}/changetocon.nsi.in ${CMAKE_CURRENT_BINARY_DIR}/changetocon.nsi @ONLY)
    set(stage ${CMAKE_CURRENT_BINARY_DIR}/installer-stage)
    add_custom_command(OUTPUT ${CHANGETOCON_INSTALLER_FILE}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
      COMMAND ${CMAKE_STRIP} -o ${stage}/changetocon.exe $<TARGET_FILE:changetocon>
      COMMAND ${CMAKE_STRIP} -o ${stage}/changetocon-gui.exe $<TARGET_FILE:changetocon-gui>
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${stage}/README.txt
      COMMAND ${CHANGETOCON_MAKENSIS} -V2 -DSTAGE=${stage} ${CMAKE_CURRENT_BINARY_DIR}/changetocon.nsi
      DEPENDS changetocon changetocon-gui ${CMAKE_CURRENT_BINARY_DIR}/changetocon.nsi
        ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CHANGETOCON_ICON}
      VERBATIM
      COMMENT "Making the installer ${CPACK_PACKAGE_FILE_NAME}-setup.exe")
    add_custom_target(windows-installer DEPENDS ${CHANGETOCON_INSTALLER_FILE})
  endif()
else()
  # The man pages are written in scdoc and turned into roff at build time:
  # changetocon(1), and changetocon-gui(1) with the window.
  find_program(CHANGETOCON_SCDOC scdoc)
  set(man_names changetocon)
  if(TARGET changetocon-gui)
    list(APPEND man_names changetocon-gui)
  endif()
  if(CHANGETOCON_SCDOC)
    set(man_pages)
    foreach(name ${man_names})
      set(man_source ${PROJECT_SOURCE_DIR}/docs/${name}.1.scd)
      set(man_page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1.gz)
      add_custom_command(OUTPUT ${man_page}
        COMMAND sh -c "\"$0\" < \"$1\" | gzip -9n > \"$2\"" ${CHANGETOCON_SCDOC} ${man_source} ${man_page}
        DEPENDS ${man_source}
        VERBATIM
        COMMENT "Writing the man page ${name}(1)")
      list(APPEND man_pages ${man_page})
    endforeach()
    add_custom_target(changetocon-man ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "scdoc not found: the man pages (${man_names}) are neither built nor installed")
  endif()
  install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME changetocon)
  # Where Debian's zsh and fish look for the completions of packages.
  install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon.zsh-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions RENAME _changetocon)
  install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  if(TARGET changetocon-gui)
    install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # "*.001" as a type of its own, so that "Open with" offers the window.
    install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon-mime.xml
      DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME changetocon.xml)
    # changetocon.png is changetocon.svg rendered at 128 pixels:
    #   rsvg-convert -w 128 -h 128 changetocon.svg -o changetocon.png
    install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
  endif()

  # /usr/share/doc/changetocon: the copyright and the Debian changelog. The
  # changelog's date comes from SOURCE_DATE_EPOCH when it is set, and gzip -n
  # leaves out the name and time, so the same source gives the same bytes.
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/changetocon)
  install(FILES ${CHANGETOCON_PACKAGING_DIR}/copyright DESTINATION ${doc_dir})
  # The JSON Schema of the --json report, for scripts that check what they read.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/report.schema.json DESTINATION ${doc_dir})
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
  file(WRITE ${changelog}
    "changetocon (${deb_version}) unstable; urgency=medium\n\n"
    "  * changetocon ${PROJECT_VERSION}.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  execute_process(COMMAND gzip -9nc ${changelog} OUTPUT_FILE ${changelog}.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${changelog}.gz DESTINATION ${doc_dir})

  # One .deb a component: the tool's files (installed without a component),
  # the shared library, and what building against it needs. Each package
  # has its own copyright, changelog and lintian overrides.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME changetocon)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libchangetocon${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libchangetocon-dev)
  set(CPACK_DEBIAN_PACKAGE_SOURCE changetocon)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  # The library's folder is in ld.so's cache by dpkg's trigger.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/library-control/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/library-control/triggers)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${deb_version})")
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "converts knitting-program packages (.001): shared library
 The C interface of changetocon (changetocon.h): converts, unpacks and lists
 knitting-program packages from files or from memory, into folders or into
 buffers.")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "converts knitting-program packages (.001): development files
 The header changetocon.h, the link library, the CMake package
 (find_package(changetocon)) and changetocon.pc for building programs against
 libchangetocon.")
  foreach(component LIBRARY DEVELOPMENT)
    set(package ${CPACK_DEBIAN_${component}_PACKAGE_NAME})
    string(TOLOWER ${component} install_component)
    install(FILES ${CHANGETOCON_PACKAGING_DIR}/copyright ${changelog}.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${install_component})
    install(FILES ${CHANGETOCON_PACKAGING_DIR}/${package}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT ${install_component})
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # changetocon_VERSION-RELEASE_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt's own texts (the file dialog, OK) in Chinese, like the window's.
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "bash-completion, qt6-translations-l10n")
  # CPack puts the summary before it as the synopsis line.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A package is a gzip member holding a tar archive of a knitting program's\n"
    "members. changetocon converts it into up to nine files in their target\n"
    "layouts (con, dat, yar, set, prm, dst, ppp, stp, spd), unpacks it, or lists\n"
    "what it holds. With the command-line tool comes the Qt window, when built.")
  install(FILES ${CHANGETOCON_PACKAGING_DIR}/changetocon.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME changetocon)

  # Last: no .comment section in the installed programs and library.
  foreach(component Unspecified library)
    install(CODE "set(changetocon_objcopy \"${CMAKE_OBJCOPY}\")" COMPONENT ${component})
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/RemoveComments.cmake COMPONENT ${component})
  endforeach()
endif()
include(CPack)
