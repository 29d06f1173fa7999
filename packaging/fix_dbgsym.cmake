# Run by CPack (CPACK_POST_BUILD_SCRIPTS) on the packages it has just made, before it copies them out.
#
# The debug-symbols package that CPack 3.25 splits off (<name>-dbgsym_<version>_<arch>.ddeb) has two
# faults that Debian's package checker reports as errors:
#  - its md5sums list each file under the absolute path of CPack's staging folder instead of the path in
#    the package, so dpkg --verify and debsums would find none of them;
#  - it has no /usr/share/doc/<name>-dbgsym. Debian's own dbgsym packages make that a symlink to the
#    documentation folder of the package they belong to (on which they depend at the same version), so the
#    copyright and changelog are found there.
# This script unpacks such a package, writes its md5sums afresh, adds that symlink, makes the debug files
# 0644 as Debian ships them, and packs it again in place with gzip at level 6, as CPack does: level 9
# takes three times as long on the debug information for a few tenths of a percent.
find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(package_file "${package}" NAME)
  if(NOT package_file MATCHES "^(.+)-dbgsym_[^_]+_[^_]+\\.ddeb$")
    continue()
  endif()
  set(main_name "${CMAKE_MATCH_1}")
  set(root "${package}.d")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND "${dpkg_deb}" --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  list(SORT debug_files)
  set(md5sums "")
  foreach(f IN LISTS debug_files)
    file(MD5 "${root}/${f}" sum)
    string(APPEND md5sums "${sum}  ${f}\n")
    file(CHMOD "${root}/${f}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
  file(CHMOD "${root}/DEBIAN/md5sums" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  file(MAKE_DIRECTORY "${root}/usr/share/doc")
  file(CREATE_LINK "${main_name}" "${root}/usr/share/doc/${main_name}-dbgsym" SYMBOLIC)

  file(REMOVE "${package}")
  execute_process(COMMAND "${dpkg_deb}" --root-owner-group -Zgzip -z6 --build "${root}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${root}")
  message(STATUS "Debug symbols package ${package_file}: md5sums and documentation link set right")
endforeach()
