#include "app/DeviceInfoFetch.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "onvif/DeviceClient.h"

DeviceInfoFetch::~DeviceInfoFetch() {
    // Every read is told first, so they end side by side rather than one after the other.
    for (Worker& worker : m_workers)
        worker.thread.request_stop();
    for (Worker& worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

void DeviceInfoFetch::Start(Source source, onvif::DeviceUrl url, Poster post, Deliver deliver) {
    // Reads that have ended have posted their result already: their threads join at once.
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.done->load())
            return false;
        worker.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::jthread thread([source = std::move(source), url = std::move(url), post = std::move(post),
                             deliver = std::move(deliver), done](const std::stop_token& stop) {
            std::optional<onvif::DeviceInformation> info = source(url, stop);
            if (!stop.stop_requested())
                post([deliver, info = std::move(info)] { deliver(info); });
            done->store(true);
        });
        m_workers.push_back({std::move(thread), std::move(done)});
    } catch (const std::system_error&) {
        // No thread: the dialog keeps what discovery told.
    }
}

std::optional<onvif::DeviceInformation> DeviceInfoFetch::ReadWithoutLogin(const onvif::DeviceUrl& url,
                                                                          const std::stop_token& stop) {
    onvif::HttpLimits limits;
    limits.stop = stop;
    onvif::DeviceClient client(url.address, url, std::nullopt, limits);
    return client.GetDeviceInformation().value;
}
