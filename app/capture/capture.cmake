# Picture capture: the capture command, the metafile device context, its
# encoder, the clipboard offer and the keeper that holds a picture on the
# clipboard after the program ends, compiled into tokapp. libuemf encodes the
# metafile records; Xlib serves the keeper, which outlives the toolkit.
find_path(UEMF_INCLUDE_DIR uemf.h REQUIRED)
find_library(UEMF_LIBRARY uemf REQUIRED)
find_package(X11 REQUIRED)

target_sources(tokapp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PictureCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmfRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileReplacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetafileDCImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetafileDC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipboardPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipboardKeeper.cpp
)
target_include_directories(tokapp SYSTEM PRIVATE ${UEMF_INCLUDE_DIR})
target_link_libraries(tokapp PRIVATE ${UEMF_LIBRARY} X11::X11)
