# Builds the seed corpora: cmake -DASSET_DIR=... -DSEED_DIR=... -DCORPUS_DIR=... -P MakeCorpora.cmake
# Names are the files' own, prefixed with their folder, so the same picture in two folders stays
# two seeds.
file(REMOVE_RECURSE "${CORPUS_DIR}")
function(seed name)
  file(MAKE_DIRECTORY "${CORPUS_DIR}/${name}")
  foreach(path ${ARGN})
    file(RELATIVE_PATH relative "${ASSET_DIR}" "${path}")
    string(REPLACE "/" "_" flat "${relative}")
    file(COPY_FILE "${path}" "${CORPUS_DIR}/${name}/asset_${flat}")
  endforeach()
  file(GLOB hand_made "${SEED_DIR}/${name}/*")
  foreach(path ${hand_made})
    get_filename_component(file_name "${path}" NAME)
    file(COPY_FILE "${path}" "${CORPUS_DIR}/${name}/seed_${file_name}")
  endforeach()
endfunction()

# Light maps: the smallest folder's four maps (the larger folders differ only in size).
file(GLOB maps "${ASSET_DIR}/600/*.exr")
seed(hdr_decode ${maps})
# Pictures: the smallest folder's, the icons and the banner.
file(GLOB pictures "${ASSET_DIR}/600/*.png" "${ASSET_DIR}/site/*.png" "${ASSET_DIR}/icons/*/*.png")
seed(image ${pictures})
# The store has no generated files; its seeds are all hand-made.
seed(user_default)
