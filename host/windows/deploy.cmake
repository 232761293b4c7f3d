# The folder that runs as it is: the program, app.dll in its data folder, the
# Qt libraries and plugins the app uses, OpenSSL's and the mingw runtime's
# DLLs, and GStreamer for calls (deploy_libraries.cmake). Qt finds its plugins in the program's folder (windeployqt's layout).
set(VELMINA_WINDOWS_DEPLOY_DIR "${CMAKE_BINARY_DIR}/deploy" CACHE PATH "Where the runnable Windows folder is laid out")
set(deploy "${VELMINA_WINDOWS_DEPLOY_DIR}")
set(qt_prefix "${QT6_INSTALL_PREFIX}")
set(qt_dlls Core Gui Widgets Network Svg Concurrent WebSockets Multimedia)
set(plugins platforms/qwindows platforms/qoffscreen platforms/qminimal
  imageformats/qsvg imageformats/qjpeg imageformats/qgif imageformats/qico
  imageformats/qwebp
  iconengines/qsvgicon tls/qschannelbackend tls/qcertonlybackend styles/qwindowsvistastyle
  multimedia/windowsmediaplugin)
set(runtime libstdc++-6 libgcc_s_seh-1 libwinpthread-1 libcrypto-3-x64 libssl-3-x64 librlottie)

set(commands COMMAND ${CMAKE_COMMAND} -E make_directory "${deploy}/data")
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:Velmina>" "${deploy}/Velmina.exe")
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:app>" "${deploy}/data/app.dll")
foreach(name ${qt_dlls})
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different "${qt_prefix}/bin/Qt6${name}.dll" "${deploy}/")
endforeach()
foreach(name ${runtime})
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different "${qt_prefix}/bin/${name}.dll" "${deploy}/")
endforeach()
foreach(plugin ${plugins})
  get_filename_component(folder "${plugin}" DIRECTORY)
  list(APPEND commands
    COMMAND ${CMAKE_COMMAND} -E make_directory "${deploy}/${folder}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${qt_prefix}/plugins/${plugin}.dll" "${deploy}/${folder}/")
endforeach()
# Qt's own texts in Russian (the Windows prefix has no translations; Debian's
# qt6-translations-l10n holds the same Qt release's), found through qt.conf.
list(APPEND commands
  COMMAND ${CMAKE_COMMAND} -E make_directory "${deploy}/translations"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different /usr/share/qt6/translations/qtbase_ru.qm "${deploy}/translations/"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_CURRENT_SOURCE_DIR}/qt.conf" "${deploy}/")
# The text's fonts from the build machine's packages (Manrope, the default;
# Noto Sans and DejaVu Sans, its stand-ins and fallbacks), which the app
# makes its own at start (CarriedFonts): a Windows machine has none of
# them, and Wine offers whatever the Linux machine has.
file(GLOB carried_fonts /usr/share/fonts/truetype/manrope/Manrope-*.ttf
  /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoSans-Italic.ttf /usr/share/fonts/truetype/noto/NotoSans-BoldItalic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory "${deploy}/data/fonts")
foreach(font IN LISTS carried_fonts)
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different "${font}" "${deploy}/data/fonts/")
endforeach()
# The app's own sounds (the ring tones), where the host looks for them.
list(APPEND commands
  COMMAND ${CMAKE_COMMAND} -E make_directory "${deploy}/data/engine_assets/assets/sounds"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_CURRENT_LIST_DIR}/../../app/resources/assets/sounds"
          "${deploy}/data/engine_assets/assets/sounds")
# Calls: GStreamer's plugins and scanner, and the DLLs everything above
# imports from the prefix (GLib, GStreamer, libnice, opus, ...).
list(APPEND commands
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${qt_prefix} -DDEPLOY=${deploy} -DOBJDUMP=${CMAKE_OBJDUMP}
          -P "${CMAKE_CURRENT_LIST_DIR}/deploy_libraries.cmake")
add_custom_target(velmina_deploy ALL ${commands} DEPENDS Velmina app VERBATIM)
