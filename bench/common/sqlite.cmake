# A benchmark's raw-query reference (bench/common/rawquery.h) reads through SQLite's own interface
# when its headers are there, and through a forward-only QSqlQuery otherwise.
function(kvd_bench_raw_query target)
  target_link_libraries(${target} PRIVATE Qt6::Sql)
  find_package(SQLite3 QUIET)
  if(SQLite3_FOUND)
    target_link_libraries(${target} PRIVATE SQLite::SQLite3)
    target_compile_definitions(${target} PRIVATE KVD_SQLITE_API=1)
  endif()
endfunction()
