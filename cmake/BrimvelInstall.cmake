# brimvel_install_link(<folder> <name> <file>): installs <folder>/<name> as
# a link to <file>, both below the install prefix. The link is relative, so
# it holds under any prefix and in a staged (DESTDIR) tree.
function(brimvel_install_link folder name file)
  file(RELATIVE_PATH target /${folder} /${file})
  set(link ${CMAKE_CURRENT_BINARY_DIR}/install-links/${folder}/${name})
  get_filename_component(link_folder ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${link_folder})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${folder})
  brimvel_install_folders(${folder})
endfunction()

# brimvel_install_folders(<folder>...): folders below the prefix that the
# install puts files into. The install notes in its manifest which of them,
# and of their parents, it had to make (cmake/RecordMadeFolders.cmake.in), so
# that scripts/uninstall removes those and no folder that was there before.
function(brimvel_install_folders)
  set_property(GLOBAL APPEND PROPERTY BRIMVEL_INSTALL_FOLDERS ${ARGN})
endfunction()

# Declared before any other install rule, so that it runs first; the script
# it runs is written once every folder is known (brimvel_write_made_folders).
install(CODE "include(\"${CMAKE_BINARY_DIR}/RecordMadeFolders.cmake\")")

function(brimvel_write_made_folders)
  get_property(folders GLOBAL PROPERTY BRIMVEL_INSTALL_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/RecordMadeFolders.cmake.in ${CMAKE_BINARY_DIR}/RecordMadeFolders.cmake
                 @ONLY)
endfunction()
