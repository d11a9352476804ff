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
endfunction()
