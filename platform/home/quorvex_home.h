#pragma once
// Where Quorvex keeps its settings and device links.
#include <string>

namespace quorvex::home {

// $QUORVEX_HOME, else $XDG_CONFIG_HOME/quorvex, else $HOME/.config/quorvex (empty variables
// count as unset). The environment is read on every call, so a change takes effect at once.
std::string QuorvexHome();

}  // namespace quorvex::home
