# What makes a build of this tree quick: a compiler cache, headers parsed once per
# group of targets, and a faster linker for the developer builds. None of it changes
# what is built.

# The compiler cache, where there is one: a fresh clone, a second build folder or a new
# preset compiles only what no earlier build compiled. Paths are taken relative to the
# checkout, so clones in other folders share the cache; the precompiled headers are
# hashed by their content.
option(VELMORA_COMPILER_CACHE "Compile through ccache when it is installed" ON)
find_program(VELMORA_CCACHE ccache)
if(VELMORA_COMPILER_CACHE AND VELMORA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true CCACHE_INODECACHE=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${VELMORA_CCACHE})
endif()

# Qt's and the standard library's headers that most of our files include.
option(VELMORA_PRECOMPILED_HEADERS "Parse the common Qt headers once per group of targets" ON)
set(VELMORA_CORE_HEADERS
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
  <QMutex> <QObject> <QPointer> <QString> <QStringList> <QTimer>
  <chrono> <functional> <memory> <optional> <variant> <vector>)
set(VELMORA_WIDGET_HEADERS ${VELMORA_CORE_HEADERS} <QLabel> <QVBoxLayout> <QWidget>)

# velmora_precompile(<target> CORE|WIDGETS|TESTS): the target makes the headers of that group.
# velmora_precompile(<target> FROM <other>): the target uses the other's.
function(velmora_precompile target kind)
  if(NOT VELMORA_PRECOMPILED_HEADERS)
    return()
  endif()
  if(kind STREQUAL "FROM")
    target_precompile_headers(${target} REUSE_FROM ${ARGV2})
  elseif(kind STREQUAL "CORE")
    target_precompile_headers(${target} PRIVATE ${VELMORA_CORE_HEADERS})
  elseif(kind STREQUAL "WIDGETS")
    target_precompile_headers(${target} PRIVATE ${VELMORA_WIDGET_HEADERS})
  elseif(kind STREQUAL "TESTS")
    target_precompile_headers(${target} PRIVATE ${VELMORA_WIDGET_HEADERS} <QTemporaryDir> <gtest/gtest.h>)
  endif()
endfunction()

# gold links a debug build's test programs in a third of the time the default linker takes.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT VELMORA_SANITIZE)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold VELMORA_HAS_GOLD)
  if(VELMORA_HAS_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()
