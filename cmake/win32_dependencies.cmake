# The Windows build's libraries: the Linux build's, cross-built from
# Debian's sources by tools/win32-libraries.sh into one prefix (static
# archives), plus the header-only ones copied out of the host's
# /usr/include, so that no host header (nor glibc's) reaches the cross
# compiler.
set(VEMORA_WIN32_LIBRARIES "${CMAKE_BINARY_DIR}/libraries" CACHE PATH
    "Prefix of the cross-built libraries (tools/win32-libraries.sh)")
set(prefix ${VEMORA_WIN32_LIBRARIES})
foreach(archive libsqlite3.a libcurl.a libidn2.a libpng16.a)
  if(NOT EXISTS ${prefix}/lib/${archive})
    message(FATAL_ERROR "${prefix}/lib/${archive} is missing: run tools/win32-libraries.sh ${CMAKE_BINARY_DIR}")
  endif()
endforeach()

find_package(Threads REQUIRED)

function(vemora_win32_library target archive)
  cmake_parse_arguments(arg "" "" "DEFINITIONS;LIBS" ${ARGN})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${prefix}/lib/${archive}
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINITIONS}"
    INTERFACE_LINK_LIBRARIES "${arg_LIBS}")
endfunction()

vemora_win32_library(SQLite::SQLite3 libsqlite3.a)
# Schannel for TLS, Winsock for the sockets.
vemora_win32_library(CURL::libcurl libcurl.a DEFINITIONS CURL_STATICLIB LIBS ws2_32 crypt32 bcrypt secur32 advapi32)
vemora_win32_library(PkgConfig::IDN2 libidn2.a DEFINITIONS IDN2_STATIC)
# zlib is Debian's libz-mingw-w64-dev.
find_library(VEMORA_WIN32_ZLIB libz.a REQUIRED)
vemora_win32_library(PNG::PNG libpng16.a LIBS ${VEMORA_WIN32_ZLIB})

set(header_copies ${CMAKE_BINARY_DIR}/host-headers)
file(COPY /usr/include/nlohmann /usr/include/asio /usr/include/asio.hpp DESTINATION ${header_copies})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_copies})
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${header_copies})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads ws2_32 mswsock)

# GoogleTest from Debian's sources, built with the cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
