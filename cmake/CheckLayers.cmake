# The layering, checked on every source and header: a module includes only the modules below it.
#   engine   -> engine
#   services -> engine, services
#   render   -> engine, render
#   game     -> engine, services, game
#   runtime  -> engine, services, render, game, runtime
#   app      -> everything above but the tests
# Run as: cmake -DROOT=<source dir> -P cmake/CheckLayers.cmake   (exit 1 and one line a fault)
if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: give -DROOT=<source dir>")
endif()
set(allowed_engine engine)
set(allowed_services engine services)
set(allowed_render engine render)
set(allowed_game engine services game)
set(allowed_runtime engine services render game runtime)
set(allowed_app engine services render game runtime)
set(faults 0)
foreach(module engine services render game runtime app)
  file(GLOB_RECURSE files ${ROOT}/${module}/*.h ${ROOT}/${module}/*.hpp ${ROOT}/${module}/*.cpp ${ROOT}/${module}/*.c)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      if(target MATCHES "^(engine|services|render|game|app|runtime|tests)$")
        list(FIND allowed_${module} ${target} at)
        if(at EQUAL -1)
          file(RELATIVE_PATH rel ${ROOT} ${f})
          message("${rel}: ${module} may not include ${target}/ (${line})")
          math(EXPR faults "${faults} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) cross the module layering")
endif()
