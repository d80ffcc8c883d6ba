# The browser build's libraries, under the target names the native build
# finds (Dependencies.cmake), so no module knows which build it is in:
#   - SDL2 and Bullet compiled with emcc from Debian's sources by
#     scripts/web-deps, which writes where they are to current.cmake;
#   - OpenAL and GLES 3 (WebGL 2) are emscripten's own;
#   - nlohmann-json, RapidJSON, CLI11, stb and the OpenAL extension headers from
#     Debian's headers, staged one folder each so /usr/include itself (glibc's
#     headers) never comes before emscripten's.
set(CARGORUN_WEB_CACHE "$ENV{HOME}/.cache/cargorun-web" CACHE PATH
    "Where scripts/web-deps keeps the web libraries")
if(DEFINED ENV{CARGORUN_WEB_CACHE})
  set(CARGORUN_WEB_CACHE "$ENV{CARGORUN_WEB_CACHE}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${CARGORUN_WEB_CACHE}/current.cmake")
  message(FATAL_ERROR "no web libraries in ${CARGORUN_WEB_CACHE}: run scripts/install-deps --web")
endif()
include("${CARGORUN_WEB_CACHE}/current.cmake")

set(stage ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${stage}/AL)
foreach(dir nlohmann CLI stb rapidjson)
  if(NOT EXISTS ${stage}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${stage}/${dir} SYMBOLIC)
  endif()
endforeach()
# Debian's AL headers whole: emscripten's lack alext.h and efx.h, and its
# al.h would not match theirs.
foreach(h al.h alc.h alext.h efx.h efx-creative.h efx-presets.h)
  if(NOT EXISTS ${stage}/AL/${h})
    file(CREATE_LINK /usr/include/AL/${h} ${stage}/AL/${h} SYMBOLIC)
  endif()
endforeach()

add_library(Threads::Threads INTERFACE IMPORTED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${stage})
add_library(PkgConfig::RAPIDJSON INTERFACE IMPORTED)
target_include_directories(PkgConfig::RAPIDJSON SYSTEM INTERFACE ${stage})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${stage})

# -I, not -isystem: emscripten's sysroot has SDL 1's headers on its system
# path, and those would win over these.
add_library(SDL2::SDL2 STATIC IMPORTED)
set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_LOCATION ${CARGORUN_WEB_SDL2}/lib/libSDL2.a)
target_compile_options(SDL2::SDL2 INTERFACE -I${CARGORUN_WEB_SDL2}/include/SDL2)

add_library(OpenAL::OpenAL INTERFACE IMPORTED)
target_include_directories(OpenAL::OpenAL SYSTEM BEFORE INTERFACE ${stage})
target_link_options(OpenAL::OpenAL INTERFACE -lopenal)

# stb: Debian ships the implementations only inside its native libstb, so
# they are compiled here once from the same headers.
add_library(cargorun_stb_impl STATIC ${CMAKE_SOURCE_DIR}/web/stb_impl.c)
target_include_directories(cargorun_stb_impl SYSTEM PRIVATE ${stage}/stb)
target_compile_options(cargorun_stb_impl PRIVATE -w)
add_library(PkgConfig::STB INTERFACE IMPORTED)
target_include_directories(PkgConfig::STB SYSTEM INTERFACE ${stage} ${stage}/stb)
target_link_libraries(PkgConfig::STB INTERFACE cargorun_stb_impl)

add_library(PkgConfig::GLES INTERFACE IMPORTED)
target_link_options(PkgConfig::GLES INTERFACE -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2
                    -sFULL_ES3)
add_library(PkgConfig::EGL INTERFACE IMPORTED)

add_library(cargorun_bullet INTERFACE)
target_include_directories(cargorun_bullet SYSTEM INTERFACE ${CARGORUN_WEB_BULLET}/include/bullet)
target_link_libraries(cargorun_bullet INTERFACE
  ${CARGORUN_WEB_BULLET}/lib/libBulletDynamics.a
  ${CARGORUN_WEB_BULLET}/lib/libBulletCollision.a
  ${CARGORUN_WEB_BULLET}/lib/libLinearMath.a)

# No threads in the browser build: any static host serves it.
add_compile_definitions(CARGORUN_NO_THREADS)
# C++ exceptions on: a bad option in the page's address shows the option
# parser's message.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
