# Sources of the boot-code update tool's library, shared by the product build
# and the test builds that compile their own copies of it.
set(MEKQORJ_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MekQorj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MekQorjAdapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MekQorjBootUpdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MekQorjJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MekQorjRoutines.cpp
)
set(MEKQORJ_MAIN ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
