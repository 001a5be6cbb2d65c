# Project-wide compile settings applied to our own targets only (system headers stay quiet).
add_library(stackmen_options INTERFACE)
target_compile_options(stackmen_options INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor
  -ffp-contract=off)
if(STACKMEN_WERROR)
  target_compile_options(stackmen_options INTERFACE -Werror)
endif()
if(STACKMEN_SANITIZE)
  target_compile_options(stackmen_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(stackmen_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds a library made of every source under DIR/src (or DIR when it has no src/), with DIR/include public.
function(stackmen_module name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    stackmen_precompile(${name})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  if(EXISTS ${dir}/include)
    target_include_directories(${name} ${scope} ${dir}/include)
  endif()
  target_link_libraries(${name} ${scope} stackmen_options)
  set(STACKMEN_SCOPE ${scope} PARENT_SCOPE)
endfunction()

# Makes `#include "NAME/..."` find PATH for TARGET, and nothing else beside it: a folder of the build
# tree holding one link NAME -> PATH goes on the include path (the repository root never does).
function(stackmen_include_link target scope name path)
  set(dir ${CMAKE_BINARY_DIR}/include_links/${target})
  get_filename_component(parent ${dir}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${path} ${dir}/${name} SYMBOLIC)
  target_include_directories(${target} ${scope} ${dir})
endfunction()
