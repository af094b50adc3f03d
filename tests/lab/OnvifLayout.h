#pragma once

#include <string>
#include <vector>

#include "tools/lab/Lab.h"

namespace labhelper {

// ONVIF cameras on two interfaces of the pc. tvl0: a segment with the pc at 192.168.1.20/24, "near"
// at 192.168.1.30 (port 8080) and "far" at 10.0.0.5 (port 81; outside the pc's subnets, its default
// route leads back over the segment). tvl1: "other" at 10.9.0.5/24. The pc filters strictly by reverse
// path and has no route to 10.0.0.5: the far camera's answer reaches only the packet path, in
// fragments. nearExtra, otherExtra: more camsim options for "near" and "other".
inline void BuildOnvifLayout(lab::Lab& lab, const std::vector<std::string>& nearExtra = {},
                             const std::vector<std::string>& otherExtra = {}) {
    const std::string lan = lab.AddSegment("lan");
    const std::string pcIf = lab.Attach(lan, "", "192.168.1.20/24");
    lab.AddHost("near");
    lab.Attach(lan, "near", "192.168.1.30/24");
    lab.AddHost("far");
    lab.AttachOutside(lan, "far", "10.0.0.5/24", pcIf, "192.168.1.20");
    lab.AddHost("other");
    lab.Link("other", "10.9.0.1/24", "10.9.0.5/24");
    lab.SetReversePathFilter("", 1);
    const auto start = [&lab](const std::string& host, const std::vector<std::string>& extra,
                              const std::string& camera) {
        std::vector<std::string> args{"--onvif-max-delay", "200"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--camera", camera});
        lab.StartCamsim(host, args);
    };
    start("near", nearExtra,
          "proto=onvif,ip=192.168.1.30,port=8080,name=Front door,hardware=NV-1,location=hall");
    start("far", {}, "proto=onvif,ip=10.0.0.5,port=81,name=Far cam,hardware=FC-2");
    start("other", otherExtra, "proto=onvif,ip=10.9.0.5,name=Yard");
}

} // namespace labhelper
