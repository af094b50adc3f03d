#pragma once

namespace i18n {

// The warning shown once per start where the reverse-path filter drops camera replies on an
// interface and no packet socket can be had. Stored like the other texts (window code page; the
// Chinese texts are GBK). The body's three "%s" are, in order: the interface names, the setcap line,
// the sysctl lines (each already indented). language 0..4; anything else gives English.
const char* ReplyPathWarningText(int language);
// Appended to the body when a firewall is active.
const char* ReplyPathFirewallText(int language);

} // namespace i18n
