# Makes one tune pack's archive: run from content/packs with -DCODE=PM00k -DARCHIVE=<path>.
# The archive holds PM00k/<title>.ssc, .png and the music, and nothing else; it is written
# beside its final name and renamed, so a stopped build never leaves half an archive.
file(GLOB files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CODE}/*)
list(SORT files)
list(LENGTH files count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "${CODE}: expected its chart, picture and music, found: ${files}")
endif()
get_filename_component(folder ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
# A fixed time stamp keeps the archive the same from build to build.
file(ARCHIVE_CREATE OUTPUT ${ARCHIVE}.part PATHS ${files} FORMAT zip MTIME "2026-01-01 00:00:00")
file(RENAME ${ARCHIVE}.part ${ARCHIVE})
