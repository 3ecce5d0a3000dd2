# Removes the files that the last install from a build tree wrote, as it
# recorded them, then those of the project's own directories that are left
# empty (a directory such as share/man/man1 may hold other programs' files
# and stays).  The uninstall target runs it:
#
#   cmake -DQM_INSTALL_RECORD=<tree>/install_record.txt \
#         -DQM_OWN_DIRS=qorvin-mirtal,QorvinMirtal,LICENSES -P uninstall.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS "${QM_INSTALL_RECORD}")
  message(FATAL_ERROR "No install to remove: ${QM_INSTALL_RECORD} is missing")
endif()
string(REPLACE "," ";" own_dirs "${QM_OWN_DIRS}")

file(STRINGS "${QM_INSTALL_RECORD}" files)
set(dirs)
foreach(f IN LISTS files)
  if(IS_SYMLINK "${f}" OR EXISTS "${f}")
    message(STATUS "Removing: ${f}")
    file(REMOVE "${f}")
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND dirs "${d}")
  else()
    message(STATUS "Already gone: ${f}")
  endif()
endforeach()

list(REMOVE_DUPLICATES dirs)
# Deeper directories first, so that one left empty by removing another goes too.
list(SORT dirs ORDER DESCENDING)
foreach(d IN LISTS dirs)
  get_filename_component(name "${d}" NAME)
  file(GLOB left LIST_DIRECTORIES true "${d}/*" "${d}/.*")
  if(name IN_LIST own_dirs AND NOT left)
    message(STATUS "Removing: ${d}")
    file(REMOVE_RECURSE "${d}") # empty
  endif()
endforeach()
file(REMOVE "${QM_INSTALL_RECORD}")
