// The bridge's own web page (GET /): plain HTML, CSS and script in one document, no outside
// resources, so that it works on a site network without internet access.
#pragma once

#include <string_view>

namespace quorvex::bridge {

std::string_view WebPage();

}  // namespace quorvex::bridge
