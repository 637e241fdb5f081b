# Copies the whisper.cpp tools built by scripts/setup into the bundle's resources.
set(_runtime_out "${VELMORA_BUNDLE_RESOURCES}/WhisperRuntime")
set(_vad_model "${VELMORA_VAD_MODEL}")
if(NOT _vad_model)
  if(DEFINED ENV{VELMORA_VAD_MODEL})
    set(_vad_model "$ENV{VELMORA_VAD_MODEL}")
  else()
    set(_vad_model "${VELMORA_CACHE_DIR}/ggml-silero-v6.2.0.bin")
  endif()
endif()

if(EXISTS "${VELMORA_WHISPER_RUNTIME_DIR}/bin/whisper-cli")
  add_custom_target(whisper_runtime ALL
    COMMAND ${CMAKE_COMMAND}
      -DSRC=${VELMORA_WHISPER_RUNTIME_DIR} -DOUT=${_runtime_out} -DVAD=${_vad_model}
      -P ${CMAKE_CURRENT_LIST_DIR}/CopyWhisperRuntime.cmake
    COMMENT "Copying the whisper.cpp tools into the bundle"
    VERBATIM)
else()
  message(WARNING "No whisper.cpp tools in ${VELMORA_WHISPER_RUNTIME_DIR}: run scripts/setup. "
                  "The bundle is built without a speech runtime.")
endif()

# whisper.cpp's library, for our own programs that run its models: the static libraries setup
# keeps beside the tools it builds here, or a release runtime's shared ones.
set(_whisper_dev "${VELMORA_WHISPER_RUNTIME_DIR}/dev")
if(EXISTS "${_whisper_dev}/lib/libwhisper.a")
  find_package(OpenMP REQUIRED)
  find_package(Threads REQUIRED)
  add_library(VelmoraWhisperLibrary INTERFACE)
  target_include_directories(VelmoraWhisperLibrary SYSTEM INTERFACE "${_whisper_dev}/include")
  target_link_libraries(VelmoraWhisperLibrary INTERFACE
    "${_whisper_dev}/lib/libwhisper.a" "${_whisper_dev}/lib/libggml.a"
    "${_whisper_dev}/lib/libggml-cpu.a" "${_whisper_dev}/lib/libggml-base.a"
    OpenMP::OpenMP_CXX Threads::Threads ${CMAKE_DL_LIBS} m)
elseif(EXISTS "${VELMORA_WHISPER_RUNTIME_DIR}/bin/libwhisper.so" AND EXISTS "${_whisper_dev}/include/whisper.h")
  add_library(VelmoraWhisperLibrary INTERFACE)
  target_include_directories(VelmoraWhisperLibrary SYSTEM INTERFACE "${_whisper_dev}/include")
  target_link_libraries(VelmoraWhisperLibrary INTERFACE
    "${VELMORA_WHISPER_RUNTIME_DIR}/bin/libwhisper.so" "${VELMORA_WHISPER_RUNTIME_DIR}/bin/libggml.so"
    "${VELMORA_WHISPER_RUNTIME_DIR}/bin/libggml-base.so")
endif()

# The speech activity of a recording as it is made, beside the tools and their libraries.
if(TARGET VelmoraWhisperLibrary)
  add_executable(velmora-vad src/SpeechActivity/main.cpp)
  target_link_libraries(velmora-vad PRIVATE VelmoraWhisperLibrary)
  set_target_properties(velmora-vad PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${_runtime_out}/bin"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "\$ORIGIN")
endif()
