#pragma once

namespace net {

// Whether a host firewall may drop camera replies before any socket sees them.
enum class FirewallState {
    None,    // nftables has no input chain that drops by default, and no firewall service runs
    Active,  // an input chain drops by default, or firewalld or ufw is running/enabled
    Unknown, // nftables cannot be read without CAP_NET_ADMIN and no firewall service was seen
};

// Looks without privilege where it can: a running firewalld (its process), ufw enabled in
// /etc/ufw/ufw.conf. With CAP_NET_ADMIN it also reads the nftables chains of the calling thread's
// network namespace (iptables-nft rules are nftables chains too) and finds an input hook whose
// policy is drop. A firewall built from rules alone (policy accept, a final reject rule) is only seen
// through its service.
FirewallState DetectActiveFirewall();

} // namespace net
