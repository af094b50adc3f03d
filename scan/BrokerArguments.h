#pragma once

#include <iosfwd>
#include <string>

#include "scan/MqttClient.h"

namespace scan {

// The broker as the command line names it, before anything is read or checked.
struct BrokerArguments {
    std::string url; // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
    std::string username;
    std::string passwordFile; // "-" for standard input
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// Checks the arguments and reads the password (ReadPassword: bounded, no NUL). False with a message
// on err naming the argument when one is wrong: a URL that is not mqtt:// or mqtts://, a password
// without a user name, a certificate without its key (or the other way round), TLS files without
// mqtts://, a file that cannot be read. Nothing is sent before this passes.
bool ReadBrokerArguments(const BrokerArguments& given, std::istream& in, BrokerOptions& options,
                         std::ostream& err);

// "HOST:PORT" for messages.
std::string BrokerText(const BrokerOptions& options);

} // namespace scan
