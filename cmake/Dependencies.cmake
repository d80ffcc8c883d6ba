# All of these come from Debian packages (scripts/install-deps).
if(EMSCRIPTEN)
  # The browser build: the same targets, made from the web libraries.
  include(cmake/Web.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenAL REQUIRED)
if(CARGORUN_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Bullet's own CONFIG package is broken on Debian; the module gives only
# variables, so wrap them in a target.
find_package(Bullet REQUIRED)
add_library(cargorun_bullet INTERFACE)
target_include_directories(cargorun_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(cargorun_bullet INTERFACE ${BULLET_LIBRARIES})

pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
