// The page's bytes, generated from index.html (see embed_page.cmake).
#pragma once

namespace quorvex::bridge {
extern const char kWebPage[];
extern const unsigned long kWebPageSize;
}  // namespace quorvex::bridge
