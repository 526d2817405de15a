# The compiler's and linker's flags, in one place:
#   - warnings (-Wall -Wextra) for everything built here;
#   - CHANGETOCON_WERROR: warnings are errors in the project's own targets
#     (not in GoogleTest built from its sources); off for whoever builds the
#     project, on in every build of the test scripts. Its default comes from
#     the environment variable of the same name, so that a script can turn it
#     on for build commands it runs as a user types them (the README's);
#   - hardening on Linux, as Debian builds its packages: _FORTIFY_SOURCE=2
#     where the code is optimised (glibc's checks need it), the stack
#     protector, and a read-only relocation table bound at start-up
#     (-z relro -z now). Not under the sanitizers, whose checks replace them.
# The include comes before the targets; changetocon_apply_project_flags(),
# called once at the end of the top CMakeLists.txt, reaches every target
# defined in the tree, so that a target added or renamed needs nothing here.

set(changetocon_werror_default OFF)
if(DEFINED ENV{CHANGETOCON_WERROR} AND "$ENV{CHANGETOCON_WERROR}")
  set(changetocon_werror_default ON)
endif()
option(CHANGETOCON_WERROR "Treat compiler warnings as errors in the project's own targets (the test scripts turn it on)"
  ${changetocon_werror_default})

add_compile_options(-Wall -Wextra)
# Values such as Problem are built with designated initialisers that name
# only the fields that matter, the rest keeping their defaults; GCC 12 warns
# about every field left out.
add_compile_options(-Wno-missing-field-initializers)

if(NOT WIN32 AND NOT CHANGETOCON_SANITIZE AND NOT CHANGETOCON_FUZZ)
  # A level given by the user's own flags (dpkg-buildflags) stands.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  endif()
  add_compile_options(-fstack-protector-strong)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# Every target defined under `directory` and its subdirectories, into `out`.
function(changetocon_targets_under directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    changetocon_targets_under(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# -Werror on the targets compiled from the project's own sources: those
# whose folder is inside the source tree.
function(changetocon_apply_project_flags)
  if(NOT CHANGETOCON_WERROR)
    return()
  endif()
  changetocon_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source_dir}" NORMALIZE inside)
    if(inside AND type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endforeach()
endfunction()
