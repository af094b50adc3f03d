#pragma once

#include <string>

#include "tools/lab/Lab.h"

namespace labhelper {

// A copy of the receive helper in the lab's shared folder, which any user may run. capable: given
// CAP_NET_RAW as an installed one is; "" then where file capabilities cannot be granted here.
std::string HelperCopy(lab::Lab& lab, bool capable);

} // namespace labhelper
