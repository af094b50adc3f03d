#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cameras/CameraModel.h"
#include "scan/FoundCamera.h"
#include "search/BurstSender.h"
#include "search/DhSearcher.h"
#include "search/MoiSearcher.h"
#include "search/OnvifSearcher.h"

namespace scan {

struct DiscoveryOptions {
    bool dh = true;
    bool moi = true;
    bool onvif = true;
    // Only the addresses of this interface get slots; "" for every interface.
    std::string interfaceName;
};

// The window's discovery without the window: one DH and one MO_I searcher on the host's addresses,
// bursts sent DH first, replies turned into rows of the same camera model as the window's. The
// receivers hand replies over; the owner's thread takes them into rows when it asks for Cameras.
class Discovery {
  public:
    explicit Discovery(DiscoveryOptions options);
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    // Opens the slots. False when no local address can search (none, or none on the interface).
    bool Start();
    // Forgets the rows of the last search, sends a burst on each searcher and waits `wait` after it.
    void Search(std::chrono::milliseconds wait);
    // The rows so far, in arrival order; an ONVIF camera that said Bye from its row's address since it
    // last answered is left out.
    std::vector<FoundCamera> Cameras();
    // What became of the replies so far.
    CameraModel::Counts Counters() const { return m_model.Counters(); }

    // Sends a camera's changed record by its protocol, on its slot, as the window does.
    void Send(const CameraItem& changed);

    // The rows as the model holds them (after Cameras took the waiting replies in).
    const CameraModel& Model() const { return m_model; }

    // The searcher of protocol, or nullptr when it does not search.
    const SearcherEngine* Searcher(CameraProtocol protocol) const;
    CDhSearcher* Dh() { return m_dh.get(); }
    CMoiSearcher* Moi() { return m_moi.get(); }
    COnvifSearcher* Onvif() { return m_onvif.get(); }

  private:
    static int OnDhReply(std::uint32_t code, std::int32_t length, const std::uint8_t* payload, void* context,
                         std::int32_t slot);
    static int OnMoiReply(std::uint32_t code, std::int32_t length, const std::uint8_t* payload, void* context,
                          std::int32_t slot);
    static void OnOnvifReply(const OnvifCamera& camera, void* context, int slot);
    static void OnOnvifBye(const std::string& endpoint, std::uint32_t source, void* context, int slot);
    std::unique_ptr<net::IpAddrTable> SearchTable() const;

    DiscoveryOptions m_options;
    CameraModel m_model;
    std::unique_ptr<CDhSearcher> m_dh;
    std::unique_ptr<CMoiSearcher> m_moi;
    std::unique_ptr<COnvifSearcher> m_onvif;
    BurstSender m_bursts; // the window's sender: the same bursts, the same pauses
    // ONVIF cameras (endpoint reference, address text) whose last word this search was Bye: left out
    // of Cameras until they answer or say Hello again. Filled on the receiver threads.
    std::mutex m_goneLock;
    std::set<std::pair<std::string, std::string>> m_gone;
};

// The name of the interface with index ifindex, or "".
std::string InterfaceName(unsigned ifindex);

} // namespace scan
