# Writes INPUT as a C++ raw string literal into OUTPUT. The delimiter cannot occur in the page:
# the build stops if it does.
file(READ ${INPUT} content)
set(delimiter "quorvex_page")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter ${delimiter}")
endif()
file(WRITE ${OUTPUT}
  "// Generated from index.html at build time; edit the page, not this file.\n"
  "#include \"web_page_data.h\"\n"
  "namespace quorvex::bridge {\n"
  "extern const char kWebPage[] = R\"${delimiter}(${content})${delimiter}\";\n"
  "extern const unsigned long kWebPageSize = sizeof(kWebPage) - 1;\n"
  "}  // namespace quorvex::bridge\n")
