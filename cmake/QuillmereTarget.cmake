# One static library per layer, made from the .cpp files of its folders.
#
# Each library exports only its own headers: a generated include folder per
# target (build/include/<target>/) holds a link to every header of the
# target's folders, at the path the code includes it by
# ("core/storage/StoreWriter.h"). The source tree itself is on no include
# path, so a file that includes a folder its target does not link finds no
# such header and fails to build.

# Links every header of the folders (relative to the project) into the
# target's include folder and puts that folder on the target's public path.
function(quillmere_public_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Rebuilt on every configure, so a moved or removed header leaves no link behind.
  file(REMOVE_RECURSE ${root})
  foreach(folder ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  quillmere_include_root(${target} ${root})
endfunction()

# Puts the include folder on the target's public path (its users' path).
function(quillmere_include_root target root)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# For tests and benchmarks, which may include each other's helpers: the whole
# folder (relative to the project) at its own path.
function(quillmere_public_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  quillmere_include_root(${target} ${root})
endfunction()

# The folder (relative to the project) and every folder below it, into `out`.
function(quillmere_folder_tree out folder)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*)
  set(result ${folder})
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${entry})
      list(APPEND result ${relative})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# quillmere_library(name FOLDERS folder... LINKS target... [QT])
# Folders are relative to the project; a folder's main.cpp is its program and
# stays out. Links are public, so a library's users may include what it links
# (an include may run down the stack, never up). With QT, moc runs on the
# headers; headers are listed so that moc sees a new QObject header at once.
# The library is made only once its folders have sources; the layers above
# link it only when it exists.
function(quillmere_library name)
  cmake_parse_arguments(ARG "QT" "" "FOLDERS;LINKS" ${ARGN})
  set(sources "")
  set(headers "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND headers ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  quillmere_public_headers(${name} ${ARG_FOLDERS})
  foreach(link ${ARG_LINKS})
    if(TARGET ${link} OR link MATCHES "::")
      target_link_libraries(${name} PUBLIC ${link})
    endif()
  endforeach()
endfunction()
