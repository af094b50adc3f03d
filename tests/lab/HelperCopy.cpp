/*
 * Copies the receive helper into the lab's shared folder, opens it for every user to read and run,
 * and for the capable copy grants raw-socket capability with setcap, giving an empty path when
 * that fails.
 */
#include "tests/lab/HelperCopy.h"

#include <filesystem>

namespace labhelper {

std::string HelperCopy(lab::Lab& lab, bool capable) {
    std::string helper = lab.SharedDir() + (capable ? "/capable" : "/plain") + "-tavlin-recv-helper";
    // Without copy options this throws when the target exists, so each of the two copies can be
    // made only once per shared folder.
    std::filesystem::copy_file(TAVLIN_RECV_HELPER_PATH, helper);
    using std::filesystem::perms;
    std::filesystem::permissions(helper, perms::owner_all | perms::group_read | perms::group_exec |
                                             perms::others_read | perms::others_exec);
    if (!capable)
        return helper;
    return lab.Run("", {"setcap", "cap_net_raw+ep", helper}) == 0 ? helper : std::string();
}

} // namespace labhelper
