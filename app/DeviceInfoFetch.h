#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "onvif/DeviceFacts.h"
#include "onvif/DeviceUrl.h"

// Reads ONVIF cameras' device information off the UI thread: each read runs on a thread of its own
// (an HTTP call may take the client's whole time-out), and its result goes to the UI thread through
// the poster. The window keeps answering meanwhile.
//
// Threads: Start and destruction run on the owner's (UI) thread. Destruction asks reads still
// running to stop and waits for them, so nothing posts through an owner that is gone.
class DeviceInfoFetch {
  public:
    // What a read does: the device information, or nullopt when the camera does not tell it.
    // A read ends soon once stop asks it to (the window is closing); what it returns then is dropped.
    using Source = std::function<std::optional<onvif::DeviceInformation>(const onvif::DeviceUrl&,
                                                                         const std::stop_token& stop)>;
    using Poster = std::function<void(std::function<void()>)>;
    using Deliver = std::function<void(const std::optional<onvif::DeviceInformation>&)>;

    DeviceInfoFetch() = default;
    ~DeviceInfoFetch();
    DeviceInfoFetch(const DeviceInfoFetch&) = delete;
    DeviceInfoFetch& operator=(const DeviceInfoFetch&) = delete;

    // Reads url through source on a new thread; deliver then runs with the result wherever post runs
    // it (the UI thread). Without a thread to be had, nothing is read and deliver never runs.
    void Start(Source source, onvif::DeviceUrl url, Poster post, Deliver deliver);

    // The read a window does by default: GetDeviceInformation without credentials, with the client's
    // time-outs.
    static std::optional<onvif::DeviceInformation> ReadWithoutLogin(const onvif::DeviceUrl& url,
                                                                    const std::stop_token& stop);

  private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_workers;
};
