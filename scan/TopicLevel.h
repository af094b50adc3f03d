#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace scan {

// The most bytes one level of our topics holds: brokers accept whole topics up to 65,535 bytes, and
// a bounded level keeps every topic of ours far below that.
inline constexpr std::size_t kMaxTopicLevelBytes = 128;

// Any bytes as one topic level: made valid UTF-8 (each invalid sequence U+FFFD), then '/', '+', '#',
// '%', NUL and the other control characters written as %XX (upper-case hex), so the level splits
// nothing, matches no wildcard and reads back unambiguously; cut at kMaxTopicLevelBytes on a
// character boundary.
std::string TopicLevel(std::string_view bytes);

// Why a name given on the command line (--site, --name) cannot be a topic level, or nullopt when it
// can: it is empty, longer than kMaxTopicLevelBytes, not UTF-8, or holds '/', '+', '#' or a control
// character.
std::optional<std::string> TopicLevelProblem(std::string_view name);

} // namespace scan
