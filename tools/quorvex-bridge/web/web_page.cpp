/*
 * Serves the built-in page as a view of kWebPage with kWebPageSize bytes, no copy.
 */
#include "tools/quorvex-bridge/web/web_page.h"

#include "web_page_data.h"

namespace quorvex::bridge {

std::string_view WebPage() { return {kWebPage, kWebPageSize}; }

}  // namespace quorvex::bridge
