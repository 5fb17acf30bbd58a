# Builds the seed corpora:
#   cmake -DASSET_DIR=... -DSEED_DIR=... -DGENERATED_SEED_DIR=... -DCORPUS_DIR=... -P MakeCorpora.cmake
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
# The generated bombs (fuzz/write_image_seeds.cpp).
file(GLOB generated "${GENERATED_SEED_DIR}/*")
foreach(path ${generated})
  get_filename_component(file_name "${path}" NAME)
  file(COPY_FILE "${path}" "${CORPUS_DIR}/image/generated_${file_name}")
endforeach()
# The store has no generated files; its seeds are hand-made, and the ones about its bounds are
# made here (a byte giving the program's value "true", then the file): root attributes just over
# the count the load accepts and just under it, by the thousand within its size, and a file just over its size.
seed(user_default)
function(attribute_store out count tail)
  set(attributes "")
  foreach(i RANGE 1 ${count})
    string(APPEND attributes " a${i}=\"\"")
  endforeach()
  string(ASCII 4 value_length)
  file(WRITE "${out}" "${value_length}true<?xml version=\"1.0\"?>\n<userDefaultRoot${attributes}>\n"
       "    <seen_info>true</seen_info>\n${tail}</userDefaultRoot>\n")
endfunction()
attribute_store("${CORPUS_DIR}/user_default/made_attributes_250.xml" 250 "")
attribute_store("${CORPUS_DIR}/user_default/made_attributes_300.xml" 300 "")
attribute_store("${CORPUS_DIR}/user_default/made_attributes_6000.xml" 6000 "")
string(REPEAT "x" 66000 large_value)
attribute_store("${CORPUS_DIR}/user_default/made_over_64_KiB.xml" 0 "    <big>${large_value}</big>\n")
# Table manifests: hand-made ones (the sample table's is added when the asset tool writes it).
file(GLOB manifests "${ASSET_DIR}/../tables/*/table.json")
seed(table_manifest ${manifests})

# The banner path: raw server answers. The generated banner and the hand-made pictures, each as a
# plain 200 answer and as a chunked one; the hand-made answers (errors, redirects, damage) as
# they are.
file(MAKE_DIRECTORY "${CORPUS_DIR}/banner")
function(http_answer out body)
  file(SIZE "${body}" length)
  file(WRITE "${out}.head" "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: ${length}\r\nConnection: close\r\n\r\n")
  execute_process(COMMAND cat "${out}.head" "${body}" OUTPUT_FILE "${out}" RESULT_VARIABLE failed)
  math(EXPR hex_length "${length}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex_length}" 2 -1 hex_length)
  file(WRITE "${out}.chunked.head" "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n${hex_length}\r\n")
  file(WRITE "${out}.chunked.tail" "\r\n0\r\n\r\n")
  execute_process(COMMAND cat "${out}.chunked.head" "${body}" "${out}.chunked.tail"
                  OUTPUT_FILE "${out}_chunked" RESULT_VARIABLE failed_chunked)
  file(REMOVE "${out}.head" "${out}.chunked.head" "${out}.chunked.tail")
  if(failed OR failed_chunked)
    message(FATAL_ERROR "cannot write ${out}")
  endif()
endfunction()
http_answer("${CORPUS_DIR}/banner/asset_site_img_news_zarim.png" "${ASSET_DIR}/site/img_news_zarim.png")
file(GLOB small_pictures "${SEED_DIR}/image/*" "${GENERATED_SEED_DIR}/*")
foreach(path ${small_pictures})
  get_filename_component(file_name "${path}" NAME)
  http_answer("${CORPUS_DIR}/banner/seed_image_${file_name}" "${path}")
endforeach()
file(GLOB hand_made "${SEED_DIR}/banner/*")
foreach(path ${hand_made})
  get_filename_component(file_name "${path}" NAME)
  file(COPY_FILE "${path}" "${CORPUS_DIR}/banner/seed_${file_name}")
endforeach()
