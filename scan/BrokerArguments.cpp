/*
 * Turns the broker arguments into BrokerOptions. ReadBrokerArguments parses the URL, checks how
 * the options combine and whether each TLS file can be read, then reads the password, stopping
 * with a message on err at the first problem. BrokerText formats the host and port for messages.
 */
#include "scan/BrokerArguments.h"

#include <ostream>

#include <unistd.h>

#include "platform/host/ShownText.h"
#include "scan/ArgumentCheck.h"

namespace scan {
namespace {

bool Readable(const char* option, const std::string& path, std::ostream& err) {
    // An empty path means the option was not given, and it passes. access checks with the real
    // user and group IDs.
    if (path.empty() || ::access(path.c_str(), R_OK) == 0)
        return true;
    err << "tavlin-scan: " << option << ": \"" << host::ShownText(path) << "\" cannot be read\n";
    return false;
}

} // namespace

bool ReadBrokerArguments(const BrokerArguments& given, std::istream& in, BrokerOptions& options,
                         std::ostream& err) {
    // Parsed first because options.tls, tested below, is read only after this call has filled
    // options.
    const std::string problem = ParseBrokerUrl(given.url, options);
    if (!problem.empty()) {
        err << "tavlin-scan: --broker: \"" << host::ShownText(given.url) << "\" " << problem << "\n";
        return false;
    }
    if (!given.passwordFile.empty() && given.username.empty()) {
        err << "tavlin-scan: --password-file needs --username\n";
        return false;
    }
    if (given.certFile.empty() != given.keyFile.empty()) {
        err << "tavlin-scan: --cert and --key go together\n";
        return false;
    }
    if (!options.tls && (!given.caFile.empty() || !given.certFile.empty())) {
        err << "tavlin-scan: --cafile, --cert and --key need an mqtts:// broker\n";
        return false;
    }
    if (!Readable("--cafile", given.caFile, err) || !Readable("--cert", given.certFile, err) ||
        !Readable("--key", given.keyFile, err))
        return false;
    options.caFile = given.caFile;
    options.certFile = given.certFile;
    options.keyFile = given.keyFile;
    options.username = given.username;
    // Read last, so standard input is consumed only after every other check has passed.
    if (!given.passwordFile.empty() && !ReadPassword(given.passwordFile, in, options.password, err))
        return false;
    return true;
}

std::string BrokerText(const BrokerOptions& options) {
    return host::ShownText(options.host) + ":" + std::to_string(options.port);
}

} // namespace scan
