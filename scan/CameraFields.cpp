/*
 * Lays out one camera as an ordered list of named, typed fields. It renders that list as a JSON
 * object, as CSV cells, or as header names, so all three share one field order. CameraIdentity
 * gives a text key for a camera: its ONVIF endpoint, else its protocol with its P2P identifier or
 * address.
 */
#include "scan/CameraFields.h"

#include "platform/host/CodePage.h"
#include "platform/host/ShownText.h"
#include "scan/CsvText.h"

namespace scan {
namespace {

// Copies the view that FieldText gives of a fixed-size char array into an owned string.
template <std::size_t N> std::string Text(const char (&field)[N]) {
    return std::string(FieldText(field));
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts)
        joined += (joined.empty() ? "" : " ") + t;
    return joined;
}

} // namespace

std::vector<CameraField> CameraFields(const FoundCamera& camera) {
    const CameraItem& item = camera.item;
    const CameraInfo& info = item.info;
    return {
        {"protocol", std::string(ProtocolKey(item.eProtocol))},
        {"label", camera.label},
        {"name", Text(info.szName)},
        {"ip", Text(info.szIp)},
        {"port", static_cast<long long>(HttpPort(info))},
        {"mask", Text(info.szMask)},
        {"gateway", Text(info.szGateway)},
        {"dns", Text(info.szDns)},
        {"extra_address", Text(info.szExtraAddr)},
        {"dhcp", info.bDhcp != 0},
        {"p2p_id", Text(info.szP2pId)},
        {"sys_version", Text(info.szSysVersion)},
        {"app_version", Text(info.szAppVersion)},
        {"user", Text(info.szUser)},
        {"password_set", !FieldText(info.szPassword).empty()},
        {"subnet_match", item.bSubnetMatch != 0},
        {"slot", static_cast<long long>(item.nSlot)},
        {"interface", camera.interfaceName},
        {"interface_address", camera.interfaceAddress},
        // ONVIF cameras (empty for the others). Lists are joined by single spaces, as WS-Discovery
        // itself sends them.
        {"endpoint", camera.onvif ? camera.onvif->endpoint : std::string()},
        {"xaddrs", camera.onvif ? Joined(camera.onvif->xaddrs) : std::string()},
        {"scopes", camera.onvif ? Joined(camera.onvif->scopes) : std::string()},
        {"hardware", camera.onvif ? camera.onvif->hardware : std::string()},
        {"location", camera.onvif ? camera.onvif->location : std::string()},
    };
}

nlohmann::ordered_json CameraJson(const FoundCamera& camera) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const CameraField& field : CameraFields(camera)) {
        // Strings pass through ValidUtf8 first, because nlohmann's dump throws on invalid UTF-8 by
        // default.
        if (const auto* s = std::get_if<std::string>(&field.value))
            object[field.name] = host::ValidUtf8(*s);
        else
            std::visit([&](const auto& v) { object[field.name] = v; }, field.value);
    }
    return object;
}

std::vector<std::string> CameraCsvCells(const FoundCamera& camera) {
    std::vector<std::string> texts;
    for (const CameraField& field : CameraFields(camera)) {
        if (const auto* s = std::get_if<std::string>(&field.value))
            texts.push_back(CsvTextCell(host::ShownText(*s)));
        else if (const auto* n = std::get_if<long long>(&field.value))
            texts.push_back(std::to_string(*n));
        else
            texts.emplace_back(std::get<bool>(field.value) ? "true" : "false");
    }
    return texts;
}

std::vector<std::string> CameraFieldNames() {
    std::vector<std::string> names;
    // Names come from the same CameraFields run on an empty camera, so the header matches every
    // row's field order and count.
    for (const CameraField& field : CameraFields(FoundCamera{}))
        names.emplace_back(field.name);
    return names;
}

std::string CameraIdentity(const FoundCamera& camera) {
    // An ONVIF camera names itself: its endpoint reference.
    if (camera.onvif && !camera.onvif->endpoint.empty())
        return "onvif:" + camera.onvif->endpoint;
    const std::string_view p2p = FieldText(camera.item.info.szP2pId);
    return std::string(ProtocolKey(camera.item.eProtocol)) + ":" +
           std::string(p2p.empty() ? FieldText(camera.item.info.szIp) : p2p);
}

} // namespace scan
