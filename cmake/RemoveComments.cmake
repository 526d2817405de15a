# Run by `cmake --install` (and so by CPack) after the files of a component
# are in place: takes the .comment section, where every object file names
# the compiler that built it, out of the ELF files this install put there,
# as Debian's packages have none (strip leaves it). Only the files in the
# install's own list are touched, never others in the prefix.
# changetocon_objcopy is set by the install rule before this script.
if(NOT changetocon_objcopy)
  message(WARNING "objcopy not found: the installed binaries keep their .comment sections")
  return()
endif()
# The list names each file without DESTDIR, where CPack stages a package.
foreach(installed ${CMAKE_INSTALL_MANIFEST_FILES})
  set(file "$ENV{DESTDIR}${installed}")
  if(IS_SYMLINK "${file}" OR IS_DIRECTORY "${file}" OR NOT EXISTS "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # "\x7fELF"
    execute_process(COMMAND "${changetocon_objcopy}" --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
