// Receive-path costs: the protocol checks, the MO_I conversion, the row texts and the WS-Discovery
// codec (XML parsing included), per reply.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cameras/CameraRules.h"
#include "onvif/WsDiscovery.h"
#include "search/DhCodec.h"
#include "search/MoiCodec.h"

namespace {

// Builds a 1400-byte datagram: a four-byte header, then a CameraInfo with an address, a system
// version and a name with non-ASCII UTF-8 bytes; the rest stays zero.
std::vector<std::uint8_t> DhReply() {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szIp, "192.168.1.10");
    SetFieldText(info.szSysVersion, "67.1.61.0");
    SetFieldText(info.szName, "Kamera \xC5\xBC\xC3\xB3\xC5\x82w \xE5\x89\x8D\xE9\x97\xA8");
    std::vector<std::uint8_t> d(1400, 0);
    const std::uint8_t header[] = {0x44, 0x48, 0x01, 0x08};
    std::memcpy(d.data(), header, 4);
    std::memcpy(d.data() + 4, &info, sizeof info);
    return d;
}

void BM_DhCheck(benchmark::State& state) {
    const auto d = DhReply();
    // Only the first 324 bytes are handed to the check.
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckDhDatagram(std::span(d.data(), 324)));
}
BENCHMARK(BM_DhCheck);

void BM_MoiCheckAndDecode(benchmark::State& state) {
    std::vector<std::uint8_t> d(1400, 0);
    const char magic[] = "MO_I";
    std::memcpy(d.data(), magic, 4);
    d[4] = 1;
    d[15] = 65;
    d[23 + 34] = 192;
    for (auto _ : state) {
        // An 88-byte datagram is checked, and the payload the check returns is decoded in the same
        // iteration.
        const MoiCheckResult r = CheckMoiDatagram(std::span(d.data(), 88));
        benchmark::DoNotOptimize(DecodeMoiSearchReply(r.payload));
    }
}
BENCHMARK(BM_MoiCheckAndDecode);

void BM_RowTexts(benchmark::State& state) {
    const auto d = DhReply();
    CameraInfo info;
    // The record is read back from the datagram, so the row texts are made from the same bytes the
    // DH benchmark checks.
    std::memcpy(&info, d.data() + 4, sizeof info);
    for (auto _ : state) {
        // Three column texts per iteration, for a DH record.
        benchmark::DoNotOptimize(ModelLabel(info, CameraProtocol::Dh));
        benchmark::DoNotOptimize(NameColumnText(info));
        benchmark::DoNotOptimize(AddressColumnText(info));
    }
}
BENCHMARK(BM_RowTexts);

void BM_SubnetTestReadingTheTable(benchmark::State& state) {
    const auto d = DhReply();
    CameraInfo info;
    std::memcpy(&info, d.data() + 4, sizeof info);
    for (auto _ : state)
        benchmark::DoNotOptimize(SubnetMatchOnHost(info));
}
BENCHMARK(BM_SubnetTestReadingTheTable);

// A ProbeMatches of about 2 KB, as ONVIF cameras send them: one match, 20 scopes.
std::vector<std::uint8_t> ProbeMatches(const std::string& padding = "") {
    // Sixteen vendor scopes plus the four fixed ones give twenty scopes; the padding is placed
    // inside the ProbeMatch after MetadataVersion.
    std::string scopes;
    for (int i = 0; i < 16; ++i)
        scopes += "onvif://www.onvif.org/extension/vendor/feature-" + std::to_string(i) + " ";
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
        "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
        "<SOAP-ENV:Header><wsa:MessageID>urn:uuid:0a1b2c3d-0000-4000-8000-00000000cafe</wsa:MessageID>"
        "<wsa:RelatesTo>urn:uuid:11111111-2222-4333-8444-555555555555</wsa:RelatesTo>"
        "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
        "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action></"
        "SOAP-ENV:Header>"
        "<SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch><wsa:EndpointReference><wsa:Address>"
        "urn:uuid:c0ffee00-0000-4000-8000-000000000001</wsa:Address></wsa:EndpointReference>"
        "<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes>" +
        scopes +
        "onvif://www.onvif.org/name/Kamera%20%E5%89%8D%E9%97%A8 onvif://www.onvif.org/hardware/IPC-X1 "
        "onvif://www.onvif.org/location/country/norway onvif://www.onvif.org/type/video_encoder</d:Scopes>"
        "<d:XAddrs>http://192.168.1.10/onvif/device_service</d:XAddrs><d:MetadataVersion>1</"
        "d:MetadataVersion>" +
        padding + "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Only the text's bytes, with no terminator.
    return {text.begin(), text.end()};
}

void BM_WsDiscoveryProbeMatches(benchmark::State& state) {
    const auto d = ProbeMatches();
    for (auto _ : state) {
        const auto parsed = onvif::ParseDiscovery(d);
        // std::get throws when the parse gives another alternative, so a refused message ends the
        // benchmark instead of being timed.
        const auto& message = std::get<onvif::DiscoveryMessage>(parsed);
        benchmark::DoNotOptimize(onvif::ReadScopes(message.matches[0].scopes));
    }
    // Bytes per iteration times iterations, so the report shows throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_WsDiscoveryProbeMatches);

// What a hostile sender costs: 4,000 nested elements (28 KB) are read up to depth 65, then refused.
void BM_WsDiscoveryDeepRefused(benchmark::State& state) {
    std::string deep;
    // 4,000 opening tags of 3 bytes and 4,000 closing tags of 4 bytes make 28,000 bytes.
    for (int i = 0; i < 4000; ++i)
        deep += "<a>";
    for (int i = 0; i < 4000; ++i)
        deep += "</a>";
    const auto d = ProbeMatches(deep);
    for (auto _ : state)
        benchmark::DoNotOptimize(onvif::ParseDiscovery(d));
}
BENCHMARK(BM_WsDiscoveryDeepRefused);

} // namespace

BENCHMARK_MAIN();
