# Picture capture: the metafile device context, its encoder and the clipboard
# offer, compiled into tokapp. libuemf encodes the metafile records.
find_path(UEMF_INCLUDE_DIR uemf.h REQUIRED)
find_library(UEMF_LIBRARY uemf REQUIRED)

target_sources(tokapp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EmfRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileReplacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetafileDCImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetafileDC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipboardPicture.cpp
)
target_include_directories(tokapp SYSTEM PRIVATE ${UEMF_INCLUDE_DIR})
target_link_libraries(tokapp PRIVATE ${UEMF_LIBRARY})
